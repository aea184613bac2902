#!/usr/bin/env bash
# The picture benchmark on a template that already holds pictures: a
# finished ledger of N photos used again for N more, against the same run on
# the shipped (empty) template. The ledger is made first by the batch command
# from the same photos at a slightly other size (5.1 x 6.6 cm), so every one of its
# pictures is stored apart from the new ones. Targets: peak memory < 150 MB,
# wall time <= 1.2 x the empty template's.
#
#   bench/pictures/template_run.sh [N]        (default: 500)
# Env as run.sh: TAVOLEN_BENCH_PHOTOS, TAVOLEN_BATCH, TAVOLEN_BENCH_OUT;
# TAVOLEN_BENCH_REPEAT runs of each (default 3, the median is shown).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
n=${1:-500}
repeat=${TAVOLEN_BENCH_REPEAT:-3}
photos=$("$here/make_photos.sh" "$n")
source "$here/find_batch.sh"
out=${TAVOLEN_BENCH_OUT:-$root/build/bench-pictures}/template-n$n
rm -rf "$out"
mkdir -p "$out/ledger-app" "$out/empty-app" "$out/reused-app" "$out/result"

settings() {  # settings HEIGHT WIDTH > Ostrel.ini (the worked example's other values)
  printf '[Soft]\r\n画像縦=%s\r\n画像横=%s\r\nコメント=4\r\n画像行=1\r\nページ行=2\r\n繰返数=3\r\nフォルダ=\r\n' "$1" "$2" |
    iconv -f UTF-8 -t CP932
}
ls "$photos"/photo-*.jpg | sort | sed -n "1,${n}p" >"$out/list.txt"

# The ledger: N pictures at 5.1 x 6.6 cm (about as large as the new ones).
cp "$root/templates/list.dat" "$out/ledger-app/list.dat"
settings 5.1 6.6 >"$out/ledger-app/Ostrel.ini"
"$batch" --no-cache --program-folder "$out/ledger-app" --folder "$out/result/" --file-name ledger --list "$out/list.txt" \
  >/dev/null 2>&1
cp "$root/templates/list.dat" "$out/empty-app/list.dat"
cp "$out/result/ledger.xls" "$out/reused-app/list.dat"
settings 5 6.5 >"$out/empty-app/Ostrel.ini"
settings 5 6.5 >"$out/reused-app/Ostrel.ini"
sync

measure() {  # measure APP: "seconds kilobytes" of one run
  /usr/bin/time -v "$batch" --no-cache --program-folder "$1" --folder "$out/result/" --file-name run --list "$out/list.txt" \
    >"$out/run.out" 2>"$out/run.time" || { cat "$out/run.out" "$out/run.time" >&2; return 1; }
  grep -q '^終了$' "$out/run.out" || { cat "$out/run.out" >&2; return 1; }
  local wall rss
  wall=$(grep "Elapsed (wall clock)" "$out/run.time" | awk '{print $NF}' |
    awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
  rss=$(grep "Maximum resident set size" "$out/run.time" | awk '{print $NF}')
  echo "$wall $rss"
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

declare -A walls rsses
for what in empty reused; do
  : >"$out/$what.walls"
  : >"$out/$what.rss"
done
# Interleaved, so that the machine's load falls on both alike.
for i in $(seq 1 "$repeat"); do
  for what in empty reused; do
    read -r wall rss < <(measure "$out/$what-app")
    echo "$wall" >>"$out/$what.walls"
    echo "$rss" >>"$out/$what.rss"
  done
done
for what in empty reused; do
  walls[$what]=$(median <"$out/$what.walls")
  rsses[$what]=$(sort -n "$out/$what.rss" | tail -1)
done
size=$(stat -c %s "$out/result/run.xls")
ledger=$(stat -c %s "$out/reused-app/list.dat")
printf '%-22s %8s %9s\n' template wall_s peak_MB | tee "$out/results.txt"
printf '%-22s %8.2f %9.1f\n' "empty (shipped)" "${walls[empty]}" "$(echo "${rsses[empty]}/1024" | bc -l)" | tee -a "$out/results.txt"
printf '%-22s %8.2f %9.1f\n' "ledger of $n pictures" "${walls[reused]}" "$(echo "${rsses[reused]}/1024" | bc -l)" |
  tee -a "$out/results.txt"
printf 'ledger %.1f MB, output %.1f MB; time ratio %.2f (target <= 1.2), peak %.1f MB (target < 150)\n' \
  "$(echo "$ledger/1048576" | bc -l)" "$(echo "$size/1048576" | bc -l)" \
  "$(echo "${walls[reused]}/${walls[empty]}" | bc -l)" "$(echo "${rsses[reused]}/1024" | bc -l)" | tee -a "$out/results.txt"
