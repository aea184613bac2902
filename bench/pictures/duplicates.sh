#!/usr/bin/env bash
# A list that names the same photographs many times: N entries cycling over
# K camera photos (make_photos.sh), against a run of the K photos once, with
# the worked example's settings (183 x 141 pt). Each photograph is prepared
# once however often the list names it, so the long list costs the short
# one's decodes plus the writing of N pictures that share K stored ones.
# Runs of both alternate; medians of the repeats; target: the long list
# within 2 x the short one.
#
#   bench/pictures/duplicates.sh [N [K]]      (default: 500 10)
# Env: TAVOLEN_BENCH_SET    baseline (default), progressive, mixed or turned (make_sets.sh)
#      TAVOLEN_BENCH_REPEAT runs of each (default 5)
#      TAVOLEN_BENCH_CORES  "all" (default) or a count of cores (taskset -c 0-(count-1))
#      TAVOLEN_BENCH_PHOTOS photo cache (default build/bench-photos)
#      TAVOLEN_BATCH the batch command (default build/tavolen-batch or build/src/app/tavolen-batch)
#      TAVOLEN_BENCH_OUT results folder (default build/bench-duplicates)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
n=${1:-500}
k=${2:-10}
repeat=${TAVOLEN_BENCH_REPEAT:-5}
spec=${TAVOLEN_BENCH_CORES:-all}
source "$here/find_batch.sh"
out=${TAVOLEN_BENCH_OUT:-$root/build/bench-duplicates}
set_name=${TAVOLEN_BENCH_SET:-baseline}
case $set_name in
  baseline) photos=$("$here/make_photos.sh" "$k") ;;
  progressive | mixed | turned) photos=$("$here/make_sets.sh" "$k" | tail -1)/$set_name ;;
  *) echo "unknown set $set_name" >&2; exit 2 ;;
esac
if [ "$spec" = all ]; then pin=(); else pin=(taskset -c "0-$((spec - 1))"); fi

rm -rf "$out"
mkdir -p "$out/app" "$out/result"
cp "$root/templates/list.dat" "$out/app/list.dat"
printf '[Soft]\r\n画像縦=5\r\n画像横=6.5\r\nコメント=4\r\n画像行=1\r\nページ行=2\r\n繰返数=3\r\nフォルダ=\r\n' |
  iconv -f UTF-8 -t CP932 >"$out/app/Ostrel.ini"
ls "$photos"/photo-*.jpg | sort | sed -n "1,${k}p" >"$out/once.txt"
[ "$(wc -l <"$out/once.txt")" -eq "$k" ] || { echo "fewer than $k photos in $photos" >&2; exit 1; }
for i in $(seq 0 $((n - 1))); do sed -n "$((i % k + 1))p" "$out/once.txt"; done >"$out/repeated.txt"

run() {  # run LIST NAME: prints wall seconds and peak kilobytes
  /usr/bin/time -f '%e %M' -o "$out/$2.time" "${pin[@]}" "$batch" --no-cache --program-folder "$out/app" \
    --folder "$out/result/" --file-name "$2" --title bench --subtitle bench --comment bench --list "$1" \
    >"$out/$2.log" 2>&1 || { cat "$out/$2.log" >&2; exit 1; }
  cat "$out/$2.time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$out/once.walls"
: >"$out/repeated.walls"
printf '%-10s %8s %8s %10s\n' list wall_s peak_MB output_MB
for _ in $(seq 1 "$repeat"); do
  for what in once repeated; do
    read -r wall kb < <(run "$out/$what.txt" "$what")
    echo "$wall" >>"$out/$what.walls"
    printf '%-10s %8.2f %8.1f %10.1f\n' "$what" "$wall" "$(echo "$kb/1024" | bc -l)" \
      "$(echo "$(stat -c %s "$out/result/$what.xls")/1048576" | bc -l)"
  done
done
once=$(median <"$out/once.walls")
repeated=$(median <"$out/repeated.walls")
echo "$set_name, cores $spec, load $(cut -d' ' -f1 /proc/loadavg): $k photos once $once s, $n entries naming them" \
  "$repeated s, ratio $(echo "$repeated/$once" | bc -l | cut -c1-5) (target <= 2)"
