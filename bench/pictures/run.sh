#!/usr/bin/env bash
# The picture benchmark: a whole generation of N camera photos (4000 x 3000,
# 3-5 MB) through tavolen-batch, beside three comparison points:
#   decode floor  djpeg decoding every photo at the scale our save uses
#                 (1/4 for the worked example's 183 x 141 pt, 1/8 for the
#                 48 MP ones), all at once on all cores, without a memory bound
#   copy floor    cat of all photos into one file
#   XlsxWriter    the same layout into an .xlsx with the photos unchanged
# and the targets: wall <= 1.5 x decode floor, >= 4 x faster than XlsxWriter,
# output >= 10 x smaller than XlsxWriter's, peak memory < 150 MB at N = 500
# and within 20 MB of N = 100.
#
#   bench/pictures/run.sh [N ...]        (default: 100 500)
# Env: TAVOLEN_BENCH_SET baseline (default), progressive or mixed (the sets of
#      make_sets.sh), TAVOLEN_BENCH_PHOTOS photo cache (default build/bench-photos),
#      TAVOLEN_BENCH_XLSXWRITER=0 leaves XlsxWriter out, TAVOLEN_BATCH the batch command (default build/tavolen-batch or
#      build/src/app/tavolen-batch), TAVOLEN_BENCH_OUT results folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/scripts/deps.sh"
tavolen_install_deps bench
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100 500)
max=0
for n in "${counts[@]}"; do [ "$n" -gt "$max" ] && max=$n; done

set_name=${TAVOLEN_BENCH_SET:-baseline}
case $set_name in
  baseline) photos=$("$here/make_photos.sh" "$max") ;;
  progressive | mixed) photos=$("$here/make_sets.sh" "$max" | tail -1)/$set_name ;;
  *) echo "unknown set $set_name" >&2; exit 2 ;;
esac
source "$here/find_batch.sh"
out=${TAVOLEN_BENCH_OUT:-$root/build/bench-pictures/$set_name}
mkdir -p "$out"
cores=$(nproc)

# Seconds and peak kilobytes of a command, from /usr/bin/time -v.
measure() {  # measure LOG cmd...
  local log=$1
  shift
  /usr/bin/time -v "$@" >"$log.out" 2>"$log.time" || { cat "$log.out" "$log.time" >&2; return 1; }
  local wall rss
  wall=$(grep "Elapsed (wall clock)" "$log.time" | awk '{print $NF}' |
    awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
  rss=$(grep "Maximum resident set size" "$log.time" | awk '{print $NF}')
  echo "$wall $rss"
}

echo "set: $set_name, cores: $cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$out/results.txt"
printf '%-6s %-12s %10s %10s %12s\n' N what wall_s peak_MB output_MB | tee -a "$out/results.txt"
for n in "${counts[@]}"; do
  work="$out/n$n"
  rm -rf "$work"
  mkdir -p "$work/app" "$work/result"
  cp "$root/templates/list.dat" "$work/app/list.dat"
  # The worked example's settings: H 5, W 6.5, C 4, G 1, P 2, k 3.
  printf '[Soft]\r\n画像縦=5\r\n画像横=6.5\r\nコメント=4\r\n画像行=1\r\nページ行=2\r\n繰返数=3\r\nフォルダ=\r\n' |
    iconv -f UTF-8 -t CP932 >"$work/app/Ostrel.ini"
  # sed reads to the end: head would leave sort writing into a closed pipe (fatal under pipefail).
  ls "$photos"/photo-*.jpg | sort | sed -n "1,${n}p" >"$work/list.txt"
  # djpeg's scale for each photo: what our save uses at 183 x 141 pt.
  sed 's/^/1\/4 /; /-large\.jpg$/s/^1\/4/1\/8/' "$work/list.txt" >"$work/scaled.txt"
  sync

  read -r wall rss < <(measure "$work/ours" "$batch" --no-cache --program-folder "$work/app" --folder "$work/result/" \
    --file-name bench --title bench --subtitle bench --comment bench --list "$work/list.txt")
  size=$(stat -c %s "$work/result/bench.xls")
  printf '%-6s %-12s %10.2f %10.1f %12.1f\n' "$n" ours "$wall" "$(echo "$rss/1024" | bc -l)" \
    "$(echo "$size/1048576" | bc -l)" | tee -a "$out/results.txt"
  ours_wall=$wall ours_rss=$rss ours_size=$size

  read -r wall rss < <(measure "$work/decode" sh -c \
    "xargs -P $cores -L1 sh -c 'djpeg -scale \$0 -outfile /dev/null \$1' < '$work/scaled.txt'")
  printf '%-6s %-12s %10.2f %10s %12s\n' "$n" decode-floor "$wall" - - | tee -a "$out/results.txt"
  decode_wall=$wall

  read -r wall rss < <(measure "$work/copy" sh -c "xargs cat < '$work/list.txt' > '$work/copy.bin'")
  printf '%-6s %-12s %10.2f %10s %12.1f\n' "$n" copy-floor "$wall" - \
    "$(echo "$(stat -c %s "$work/copy.bin")/1048576" | bc -l)" | tee -a "$out/results.txt"
  rm -f "$work/copy.bin"

  if [ "${TAVOLEN_BENCH_XLSXWRITER:-1}" = 0 ]; then  # skipped: its figures are the baseline set's
    echo "$n xlsxwriter skipped" | tee -a "$out/results.txt"
    echo "$n $ours_rss" >>"$out/peaks.txt"
    continue
  fi
  read -r wall rss < <(measure "$work/xlsxwriter" /usr/bin/python3 "$here/xlsxwriter_layout.py" \
    "$work/xlsxwriter.xlsx" "$work/list.txt")
  xsize=$(stat -c %s "$work/xlsxwriter.xlsx")
  printf '%-6s %-12s %10.2f %10.1f %12.1f\n' "$n" xlsxwriter "$wall" "$(echo "$rss/1024" | bc -l)" \
    "$(echo "$xsize/1048576" | bc -l)" | tee -a "$out/results.txt"

  {
    echo "N=$n targets (load now: $(cut -d' ' -f1-3 /proc/loadavg)):"
    echo "  wall / decode floor  = $(echo "$ours_wall/$decode_wall" | bc -l | cut -c1-5)  (target <= 1.5)"
    echo "  xlsxwriter / wall    = $(echo "$wall/$ours_wall" | bc -l | cut -c1-5)  (target >= 4)"
    echo "  xlsxwriter / output  = $(echo "$xsize/$ours_size" | bc -l | cut -c1-5)  (target >= 10)"
    echo "  peak memory          = $(echo "$ours_rss/1024" | bc -l | cut -c1-6) MB  (target < 150 at N=500)"
  } | tee -a "$out/results.txt"
  echo "$n $ours_rss" >>"$out/peaks.txt"
done
if [ "$(wc -l <"$out/peaks.txt")" -ge 2 ]; then
  awk 'NR==1{a=$2} END{printf "peak memory growth first to last N: %.1f MB (target < 20)\n", ($2-a)/1024}' \
    "$out/peaks.txt" | tee -a "$out/results.txt"
fi
rm -f "$out/peaks.txt"
