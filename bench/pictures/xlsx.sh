#!/usr/bin/env bash
# The picture benchmark's Office Open XML case: a whole generation of N camera
# photos (4000 x 3000, 3-5 MB, bench/pictures/make_photos.sh) through
# tavolen-batch with templates/list.xlsx as list.dat, beside the same run on
# templates/list.dat (BIFF8) and XlsxWriter writing the same layout (photos
# unchanged). Settings of the worked example. Medians of RUNS runs each.
# Targets: OOXML wall <= 1.1 x the BIFF8 run's, peak memory < 150 MB, >= 4 x
# faster than XlsxWriter.
#
#   bench/pictures/xlsx.sh [N ...]        (default: 100 500)
# Env: TAVOLEN_BENCH_PHOTOS, TAVOLEN_BATCH, TAVOLEN_BENCH_OUT as run.sh;
#      TAVOLEN_BENCH_RUNS runs per measurement (default 3).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100 500)
max=0
for n in "${counts[@]}"; do [ "$n" -gt "$max" ] && max=$n; done
runs=${TAVOLEN_BENCH_RUNS:-3}

photos=$("$here/make_photos.sh" "$max")
source "$here/find_batch.sh"
out=${TAVOLEN_BENCH_OUT:-$root/build/bench-pictures-xlsx}
mkdir -p "$out"

# "seconds peak_kB" of one command, from /usr/bin/time.
measure() {
  local log
  log=$(mktemp)
  /usr/bin/time -f "%e %M" -o "$log" "$@" >/dev/null 2>&1 || { cat "$log" >&2; rm -f "$log"; return 1; }
  tail -1 "$log"
  rm -f "$log"
}
# The median wall time and the largest peak of `runs` runs.
median() {
  local i walls=() peak=0 w m
  for i in $(seq 1 "$runs"); do
    read -r w m < <(measure "$@")
    walls+=("$w")
    [ "$m" -gt "$peak" ] && peak=$m
  done
  printf '%s\n' "${walls[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p" | tr '\n' ' '
  echo "$peak"
}

printf '%-6s %-12s %10s %10s %12s\n' N what wall_s peak_MB output_MB | tee "$out/results.txt"
for n in "${counts[@]}"; do
  work="$out/n$n"
  rm -rf "$work"
  mkdir -p "$work/xls" "$work/xlsx" "$work/result"
  printf '[Soft]\r\n画像縦=5\r\n画像横=6.5\r\nコメント=4\r\n画像行=1\r\nページ行=2\r\n繰返数=3\r\nフォルダ=\r\n' |
    iconv -f UTF-8 -t CP932 >"$work/xls/Ostrel.ini"
  cp "$work/xls/Ostrel.ini" "$work/xlsx/Ostrel.ini"
  cp "$root/templates/list.dat" "$work/xls/list.dat"
  cp "$root/templates/list.xlsx" "$work/xlsx/list.dat"
  ls "$photos"/photo-*.jpg | sort | sed -n "1,${n}p" >"$work/list.txt"
  declare -A wall peak size
  for kind in xls xlsx; do
    read -r wall[$kind] peak[$kind] < <(median "$batch" --no-cache --program-folder "$work/$kind" --folder "$work/result/" \
      --file-name "bench-$kind" --title bench --subtitle bench --comment bench --list "$work/list.txt")
    size[$kind]=$(stat -c %s "$work/result/bench-$kind.$kind")
    printf '%-6s %-12s %10.2f %10.1f %12.1f\n' "$n" "ours-$kind" "${wall[$kind]}" \
      "$(echo "${peak[$kind]}/1024" | bc -l)" "$(echo "${size[$kind]}/1048576" | bc -l)" | tee -a "$out/results.txt"
  done
  read -r xw xm < <(measure /usr/bin/python3 "$here/xlsxwriter_layout.py" "$work/xlsxwriter.xlsx" "$work/list.txt")
  printf '%-6s %-12s %10.2f %10.1f %12.1f\n' "$n" xlsxwriter "$xw" "$(echo "$xm/1024" | bc -l)" \
    "$(echo "$(stat -c %s "$work/xlsxwriter.xlsx")/1048576" | bc -l)" | tee -a "$out/results.txt"
  {
    echo "N=$n targets:"
    echo "  xlsx / xls wall      = $(echo "${wall[xlsx]}/${wall[xls]}" | bc -l | cut -c1-5)  (target <= 1.1)"
    echo "  xlsxwriter / xlsx    = $(echo "$xw/${wall[xlsx]}" | bc -l | cut -c1-5)  (target >= 4)"
    echo "  xlsx peak memory     = $(echo "${peak[xlsx]}/1024" | bc -l | cut -c1-6) MB  (target < 150)"
  } | tee -a "$out/results.txt"
  unset wall peak size
done
