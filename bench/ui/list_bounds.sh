#!/usr/bin/env bash
# The list reader's bounds, in memory and time: the reader that "リストを開く"
# and the batch command's --list share (generation/photo_list.h), run through
# tavolen-batch under /usr/bin/time -v over lists no program should hold in
# memory: a 5 GB file of NUL bytes (sparse, so it costs no disk), a 256 MB
# list of 7.6 million short lines, and a list of 65,536 photographs, the most
# it takes (the run that follows refuses them: more than a run takes).
# Prints each list's answer, its peak resident memory and its time.
#
#   bench/ui/list_bounds.sh          Environment: TAVOLEN_BUILD (build).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${TAVOLEN_BUILD:-$root/build}
cmake --build "$build" --target tavolen-batch -j6 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A program folder of its own: the settings and the template beside the program.
cp "$build/Ostrel.ini" "$root/templates/list.dat" "$work/"
truncate -s 5G "$work/zeros.txt"
line='/home/site/2024-05-12/IMG_0001.JPG'
(set +o pipefail; yes "$line" | head -c 268435440 >"$work/256mb.txt")
(set +o pipefail; yes "$line" | head -n 65536 >"$work/most.txt")
for list in zeros.txt 256mb.txt most.txt; do
  /usr/bin/time -v "$build/tavolen-batch" --no-cache --program-folder "$work" --folder "$work/" --file-name out \
    --list "$work/$list" >"$work/out" 2>"$work/err" || true
  # The list's refusal, else the run's message: the list was taken.
  answer=$(grep -h -m1 '^tavolen-batch: ' "$work/err" || true)
  [ -n "$answer" ] || answer="taken; the run: $(tr '\n' ' ' <"$work/out")"
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/err")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/err")
  printf '%-10s peak %7s KiB  wall %s  %s\n' "$list" "$peak" "$wall" "$answer"
done
