#!/usr/bin/env bash
# The picture benchmark: a whole generation of N camera photos (4000 x 3000,
# 3-5 MB) through tavolen-batch, for each photo set, on all cores and on two,
# beside three comparison points:
#   decode floor  djpeg decoding every photo at the scale our save uses
#                 (1/4 for the worked example's 183 x 141 pt, 1/8 for the
#                 48 MP ones: floor_scales.sh), all at once on the cores
#                 given, without a memory bound
#   copy floor    cat of all photos into one file
#   XlsxWriter    the same layout into an .xlsx with the photos unchanged
#                 (single-threaded: measured once per set and N, on all cores)
# and at the end one table of every set, core count and N: our wall time
# (median of the repeats), peak memory (largest), the floor (median), the
# ratio and its target, XlsxWriter's time and how many times faster we are,
# and the load average while it ran.
#
#   bench/pictures/run.sh [N ...]        (default: 100 500)
# Env: TAVOLEN_BENCH_SETS   sets to run (default "baseline progressive mixed";
#                           "turned" and "progressive-large" too: the sets of make_sets.sh;
#                           "real": make_real.sh's, see real_mix.sh; TAVOLEN_BENCH_SET names one)
#      TAVOLEN_BENCH_CORES  core counts (default "all 2"; 2 runs under taskset -c 0,1)
#      TAVOLEN_BENCH_REPEAT runs of ours and of the floor per row (default 3)
#      TAVOLEN_BENCH_XLSXWRITER=0 leaves XlsxWriter out
#      TAVOLEN_BENCH_PHOTOS photo cache (default build/bench-photos)
#      TAVOLEN_BATCH the batch command (default build/tavolen-batch or build/src/app/tavolen-batch)
#      TAVOLEN_BENCH_OUT results folder (default build/bench-pictures)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/scripts/deps.sh"
tavolen_install_deps bench
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100 500)
max=0
for n in "${counts[@]}"; do [ "$n" -gt "$max" ] && max=$n; done
read -r -a sets <<<"${TAVOLEN_BENCH_SETS:-${TAVOLEN_BENCH_SET:-baseline progressive mixed}}"
read -r -a core_counts <<<"${TAVOLEN_BENCH_CORES:-all 2}"
repeat=${TAVOLEN_BENCH_REPEAT:-3}
source "$here/find_batch.sh"
out_root=${TAVOLEN_BENCH_OUT:-$root/build/bench-pictures}
mkdir -p "$out_root"
summary="$out_root/summary.txt"
: >"$summary.rows"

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

for set_name in "${sets[@]}"; do
  case $set_name in
    baseline) photos=$("$here/make_photos.sh" "$max") ;;
    progressive | mixed | turned) photos=$("$here/make_sets.sh" "$max" | tail -1)/$set_name ;;
    progressive-large) photos=$("$here/make_sets.sh" "$max" "" progressive-large | tail -1)/$set_name ;;
    real) photos=$("$here/make_real.sh" "$max" | tail -1) ;;
    *) echo "unknown set $set_name" >&2; exit 2 ;;
  esac
  # Wall time targets: the progressive set may take 4 x its floor on all cores and 2 x on two.
  for spec in "${core_counts[@]}"; do
    if [ "$spec" = all ]; then
      pin=()
      cores=$(nproc)
    else
      pin=(taskset -c "0-$((spec - 1))")
      cores=$spec
    fi
    if [ "$set_name" = progressive ] || [ "$set_name" = progressive-large ]; then
      target=$([ "$spec" = all ] && echo 4 || echo 2)
    elif [ "$set_name" = real ]; then
      target=$([ "$spec" = all ] && echo 1.2 || echo 1.1)
    else
      target=1.5
    fi
    out="$out_root/$set_name-c$cores"
    mkdir -p "$out"
    echo "set: $set_name, cores: $cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$out/results.txt"
    printf '%-6s %-12s %10s %10s %12s %6s\n' N what wall_s peak_MB output_MB load | tee -a "$out/results.txt"
    for n in "${counts[@]}"; do
      work="$out/n$n"
      rm -rf "$work"
      mkdir -p "$work/app" "$work/result"
      cp "$root/templates/list.dat" "$work/app/list.dat"
      # The worked example's settings: H 5, W 6.5, C 4, G 1, P 2, k 3.
      printf '[Soft]\r\n画像縦=5\r\n画像横=6.5\r\nコメント=4\r\n画像行=1\r\nページ行=2\r\n繰返数=3\r\nフォルダ=\r\n' |
        iconv -f UTF-8 -t CP932 >"$work/app/Ostrel.ini"
      # sed reads to the end: head would leave sort writing into a closed pipe (fatal under pipefail).
      ls "$photos"/photo-* | sort | sed -n "1,${n}p" >"$work/list.txt"
      "$here/floor_scales.sh" <"$work/list.txt" >"$work/scaled.txt"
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
          "xargs -P $cores -L1 sh -c 'djpeg -scale \$0 -outfile /dev/null \$1' < '$work/scaled.txt'")
        l=$(load1)
        printf '%-6s %-12s %10.2f %10s %12s %6s\n' "$n" decode-floor "$wall" - - "$l" | tee -a "$out/results.txt"
        echo "$wall" >>"$work/floor.walls"
        echo "$l" >>"$work/loads"
      done
      ours_wall=$(median <"$work/ours.walls")
      floor_wall=$(median <"$work/floor.walls")
      load=$(median <"$work/loads")

      read -r wall rss < <(measure "$work/copy" sh -c "xargs cat < '$work/list.txt' > '$work/copy.bin'")
      printf '%-6s %-12s %10.2f %10s %12.1f\n' "$n" copy-floor "$wall" - \
        "$(echo "$(stat -c %s "$work/copy.bin")/1048576" | bc -l)" | tee -a "$out/results.txt"
      rm -f "$work/copy.bin"

      xlsx_wall=- speedup=-
      if [ "${TAVOLEN_BENCH_XLSXWRITER:-1}" != 0 ] && [ "$spec" = "${core_counts[0]}" ]; then
        read -r wall rss < <(measure "$work/xlsxwriter" /usr/bin/python3 "$here/xlsxwriter_layout.py" \
          "$work/xlsxwriter.xlsx" "$work/list.txt")
        xsize=$(stat -c %s "$work/xlsxwriter.xlsx")
        printf '%-6s %-12s %10.2f %10.1f %12.1f\n' "$n" xlsxwriter "$wall" "$(echo "$rss/1024" | bc -l)" \
          "$(echo "$xsize/1048576" | bc -l)" | tee -a "$out/results.txt"
        xlsx_wall=$wall
        speedup=$(echo "$wall/$ours_wall" | bc -l | cut -c1-5)
        echo "  xlsxwriter / output = $(echo "$xsize/$size" | bc -l | cut -c1-5)  (target >= 10)" |
          tee -a "$out/results.txt"
      fi
      ratio=$(echo "$ours_wall/$floor_wall" | bc -l | cut -c1-5)
      printf '| %s | %s | %s | %.2f s | %.0f MB | %.2f s | %s | <= %s | %s | %s | %s |\n' "$set_name" "$cores" "$n" \
        "$ours_wall" "$(echo "$peak/1024" | bc -l)" "$floor_wall" "$ratio" "$target" "$xlsx_wall" "$speedup" \
        "$load" >>"$summary.rows"
      echo "$set_name $cores $n $peak" >>"$summary.rows.peaks"
    done
  done
done

{
  echo "Medians of $repeat runs (ours and floor interleaved); peak is the largest of them; load is the median"
  echo "1-minute load average after each run. Targets: ours/floor as given, XlsxWriter/ours >= 4, peak < 150 MB"
  echo "and within 20 MB from the first N to the last."
  echo
  echo "| Set | Cores | N | Ours | Peak | Floor | Ours/floor | Target | XlsxWriter s | XlsxWriter/ours | Load |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
  cat "$summary.rows"
  echo
  awk '{ k = $1 " " $2; if (!(k in first)) first[k] = $4; last[k] = $4 }
       END { for (k in first) printf "peak growth %s cores, first to last N: %.1f MB (target < 20)\n", k, (last[k] - first[k]) / 1024 }' \
    "$summary.rows.peaks" | sort
} | tee "$summary"
rm -f "$summary.rows" "$summary.rows.peaks"
