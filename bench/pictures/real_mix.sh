#!/usr/bin/env bash
# The picture benchmark on real photographs of mixed kinds: N unique copies
# of the shared photographs (make_real.sh: a 14.7 MP progressive 4:4:4
# wallpaper, progressive and baseline camera photos, grayscale, CMYK, a
# turned one, tiny ones, a PNG, one after the other) through
# tavolen-batch --no-cache with the worked example's settings, against the
# decode floor of the same files: djpeg of every photograph our save
# decodes, at the scale it uses (at 183 x 141 pt: 1/4 for the wallpaper, 3/8
# for 2560 x 1600, 1/2 for 1680 x 1050, 7/8 for 751 x 563; the ones stored
# as they are, or turned losslessly, are not decoded), all at once on the
# cores given (xargs -P), without a memory bound. On all cores and on two
# (taskset -c 0,1), N = 100 and 500; peak RSS from /usr/bin/time -v.
#
#   bench/pictures/real_mix.sh [N ...]        (default: 100 500)
# Env: TAVOLEN_BENCH_CORES  core counts (default "all 2"; 2 runs under taskset -c 0,1)
#      TAVOLEN_BENCH_REPEAT runs of ours and of the floor per row (default 5)
#      TAVOLEN_BENCH_PHOTOS photo cache (default build/bench-photos)
#      TAVOLEN_REAL_PHOTOS  the photographs copied (default ../shared/photos)
#      TAVOLEN_BATCH        the batch command (default build/tavolen-batch or build/src/app/tavolen-batch)
#      TAVOLEN_BENCH_OUT    results folder (default build/bench-pictures)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/scripts/deps.sh"
tavolen_install_deps bench
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100 500)
max=0
for n in "${counts[@]}"; do [ "$n" -gt "$max" ] && max=$n; done
read -r -a core_counts <<<"${TAVOLEN_BENCH_CORES:-all 2}"
repeat=${TAVOLEN_BENCH_REPEAT:-5}
source "$here/find_batch.sh"
out_root=${TAVOLEN_BENCH_OUT:-$root/build/bench-pictures}
mkdir -p "$out_root"
photos=$("$here/make_real.sh" "$max" | tail -1)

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
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
load1() { cut -d' ' -f1 /proc/loadavg; }

# The scale our save decodes each photograph at, placed at 183 x 141 pt: the
# smallest k/8 below 1 that leaves 220 ppi both ways (a quarter-turned photo
# measured upright); none for a PNG or a photo without such a factor (stored
# as it is, or turned losslessly). Worked out once per photo folder.
scales="$photos/scales.txt"
if [ ! -s "$scales" ] || [ "$(wc -l <"$scales")" -lt "$max" ]; then
  for f in "$photos"/photo-*; do
    printf '%s %s\n' "$f" "$(identify -ping -format '%m %w %h %[EXIF:Orientation]' "$f[0]" 2>/dev/null)"
  done | awk '{
      if ($2 != "JPEG") next
      w = $3; h = $4
      if ($5 >= 5 && $5 <= 8) { t = w; w = h; h = t }
      for (k = 1; k <= 7; k++) {
        if (int((w * k + 7) / 8) >= 220 * 183 / 72 && int((h * k + 7) / 8) >= 220 * 141 / 72) {
          print $1, k "/8"; next
        }
      }
    }' >"$scales.tmp"
  mv "$scales.tmp" "$scales"
fi

summary="$out_root/real-summary.txt"
: >"$summary.rows"
for spec in "${core_counts[@]}"; do
  if [ "$spec" = all ]; then
    pin=()
    cores=$(nproc)
  else
    pin=(taskset -c "0-$((spec - 1))")
    cores=$spec
  fi
  target=$([ "$spec" = all ] && echo 1.2 || echo 1.1)
  out="$out_root/real-c$cores"
  mkdir -p "$out"
  echo "set: real, cores: $cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$out/results.txt"
  printf '%-6s %-12s %10s %10s %12s %6s\n' N what wall_s peak_MB output_MB load | tee -a "$out/results.txt"
  for n in "${counts[@]}"; do
    work="$out/n$n"
    rm -rf "$work"
    mkdir -p "$work/app" "$work/result"
    cp "$root/templates/list.dat" "$work/app/list.dat"
    # The worked example's settings: H 5, W 6.5, C 4, G 1, P 2, k 3.
    printf '[Soft]\r\n画像縦=5\r\n画像横=6.5\r\nコメント=4\r\n画像行=1\r\nページ行=2\r\n繰返数=3\r\nフォルダ=\r\n' |
      iconv -f UTF-8 -t CP932 >"$work/app/Ostrel.ini"
    ls "$photos"/photo-* | LC_ALL=C sort | sed -n "1,${n}p" >"$work/list.txt"
    awk 'NR == FNR { s[$1] = $2; next } ($0 in s) { print s[$0], $0 }' "$scales" "$work/list.txt" >"$work/scaled.txt"
    sync
    : >"$work/ours.walls"
    : >"$work/floor.walls"
    : >"$work/loads"
    peak=0
    for r in $(seq 1 "$repeat"); do
      # Interleaved, so that both see the same load.
      rm -f "$work/result/bench.xls"
      read -r wall rss < <(measure "$work/ours" "${pin[@]}" "$batch" --no-cache --program-folder "$work/app" \
        --folder "$work/result/" --file-name bench --title bench --subtitle bench --comment bench \
        --list "$work/list.txt")
      size=$(stat -c %s "$work/result/bench.xls")
      l=$(load1)
      printf '%-6s %-12s %10.2f %10.1f %12.1f %6s\n' "$n" ours "$wall" "$(echo "$rss/1024" | bc -l)" \
        "$(echo "$size/1048576" | bc -l)" "$l" | tee -a "$out/results.txt"
      echo "$wall" >>"$work/ours.walls"
      echo "$l" >>"$work/loads"
      [ "$rss" -gt "$peak" ] && peak=$rss

      read -r wall rss < <(measure "$work/decode" "${pin[@]}" sh -c \
        "xargs -P $cores -L1 sh -c 'djpeg -scale \$0 -outfile /dev/null \"\$1\"' < '$work/scaled.txt'")
      l=$(load1)
      printf '%-6s %-12s %10.2f %10s %12s %6s\n' "$n" decode-floor "$wall" - - "$l" | tee -a "$out/results.txt"
      echo "$wall" >>"$work/floor.walls"
      echo "$l" >>"$work/loads"
    done
    ours_wall=$(median <"$work/ours.walls")
    floor_wall=$(median <"$work/floor.walls")
    load=$(median <"$work/loads")
    ratio=$(echo "$ours_wall/$floor_wall" | bc -l | cut -c1-5)
    printf '| real | %s | %s | %.2f s | %.0f MB | %.2f s | %s | <= %s | %s |\n' "$cores" "$n" "$ours_wall" \
      "$(echo "$peak/1024" | bc -l)" "$floor_wall" "$ratio" "$target" "$load" >>"$summary.rows"
  done
done

{
  echo "Medians of $repeat runs (ours and floor interleaved); peak is the largest of them; load is the median"
  echo "1-minute load average after each run. Targets: ours/floor as given, peak < 150 MB."
  echo
  echo "| Set | Cores | N | Ours | Peak | Floor | Ours/floor | Target | Load |"
  echo "|---|---|---|---|---|---|---|---|---|"
  cat "$summary.rows"
} | tee "$summary"
rm -f "$summary.rows"
