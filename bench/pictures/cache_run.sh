#!/usr/bin/env bash
# The prepared-picture cache's benchmark: a batch run over N camera photos
# into an empty cache (the first run: every photo decoded, its prepared
# picture kept), then the same run again (the second: every picture taken
# from the cache), on all cores and on two (taskset -c 0,1). Each round
# starts from an empty cache; rounds interleave the two runs; medians of the
# rounds. Also checks that both workbooks are byte for byte the one a run
# with --no-cache writes. A third run, from the cache as the second, gives
# every photo a caption of three lines with {撮影日} (its list file carries
# them): what captions add to a run from prepared pictures.
# Targets: second run >= 5 x faster than the first on all cores (15 on the
# build machine), >= 10 x on two; captions add < 5 % to the second run; peak
# memory < 150 MB in every run; the cache's size within its bound (1 GiB).
#
#   bench/pictures/cache_run.sh [N]        (default: 500)
# Env as run.sh: TAVOLEN_BENCH_PHOTOS, TAVOLEN_BATCH, TAVOLEN_BENCH_OUT;
# TAVOLEN_BENCH_REPEAT rounds (default 3); TAVOLEN_BENCH_CPUS the masks to run
# under (default "all 0,1"; "all" is no mask).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/scripts/deps.sh"
tavolen_install_deps bench
n=${1:-500}
rounds=${TAVOLEN_BENCH_REPEAT:-3}
read -r -a masks <<<"${TAVOLEN_BENCH_CPUS:-all 0,1}"
photos=$("$here/make_photos.sh" "$n")
source "$here/find_batch.sh"
out=${TAVOLEN_BENCH_OUT:-$root/build/bench-pictures}/cache-n$n
rm -rf "$out"
mkdir -p "$out/app" "$out/result"
cp "$root/templates/list.dat" "$out/app/list.dat"
# The worked example's settings: H 5, W 6.5, C 4, G 1, P 2, k 3.
printf '[Soft]\r\n画像縦=5\r\n画像横=6.5\r\nコメント=4\r\n画像行=1\r\nページ行=2\r\n繰返数=3\r\nフォルダ=\r\n' |
  iconv -f UTF-8 -t CP932 >"$out/app/Ostrel.ini"
ls "$photos"/photo-*.jpg | sort | sed -n "1,${n}p" >"$out/list.txt"
[ "$(wc -l <"$out/list.txt")" -eq "$n" ] || { echo "fewer than $n photos in $photos" >&2; exit 1; }
# The same photos, each with three caption lines, one of them filled from its date taken.
awk '{ printf "%s\t工種：基礎工 配筋検査\t撮影日 {撮影日} {撮影時刻}\tNo.{番号} {ファイル名}\n", $0 }' \
  "$out/list.txt" >"$out/captions.txt"
cache="$out/cache"  # XDG_CACHE_HOME of every run: the entries go to $cache/tavolen/

run() {  # run MASK NAME [batch options]: "seconds kilobytes" of one run writing NAME.xls
  local mask=$1 name=$2 list=$out/list.txt
  shift 2
  [ "$name" = captioned ] && list=$out/captions.txt
  local prefix=()
  [ "$mask" != all ] && prefix=(taskset -c "$mask")
  XDG_CACHE_HOME=$cache /usr/bin/time -v "${prefix[@]}" "$batch" --program-folder "$out/app" "$@" \
    --folder "$out/result/" --file-name "$name" --title bench --subtitle bench --comment bench \
    --list "$list" >"$out/run.out" 2>"$out/run.time" || { cat "$out/run.out" "$out/run.time" >&2; return 1; }
  grep -q '^終了$' "$out/run.out" || { cat "$out/run.out" >&2; return 1; }
  local wall rss
  wall=$(grep "Elapsed (wall clock)" "$out/run.time" | awk '{print $NF}' |
    awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
  rss=$(grep "Maximum resident set size" "$out/run.time" | awk '{print $NF}')
  echo "$wall $rss"
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
mb() { echo "$1/1024" | bc -l | xargs printf '%.1f'; }

sync
echo "N=$n, rounds: $rounds, load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$out/results.txt"
printf '%-6s %-6s %9s %9s %9s %9s %9s %8s %9s %10s\n' cpus cores first_s second_s captions_s first_MB second_MB \
  speedup captions% cache_MB |
  tee -a "$out/results.txt"
status=0
for mask in "${masks[@]}"; do
  if [ "$mask" = all ]; then cores=$(nproc); else cores=$(taskset -c "$mask" nproc); fi
  # The workbook without the cache, to compare with.
  rm -rf "$cache"
  run "$mask" plain --no-cache >/dev/null
  [ ! -e "$cache/tavolen" ] || { echo "--no-cache left a cache folder" >&2; status=1; }
  : >"$out/first.walls"; : >"$out/second.walls"; : >"$out/captioned.walls"; : >"$out/rss"; : >"$out/sizes"
  for round in $(seq 1 "$rounds"); do
    rm -rf "$cache"
    read -r wall rss < <(run "$mask" first)
    echo "$wall" >>"$out/first.walls"; echo "$rss" >>"$out/rss"; first_rss=$rss
    # The captioned run before the second in every other round, so that neither gains by its place.
    if [ $((round % 2)) = 0 ]; then
      read -r wall rss < <(run "$mask" captioned)
      echo "$wall" >>"$out/captioned.walls"
    fi
    read -r wall rss < <(run "$mask" second)
    echo "$wall" >>"$out/second.walls"; echo "$rss" >>"$out/rss"; second_rss=$rss
    if [ $((round % 2)) = 1 ]; then
      read -r wall rss < <(run "$mask" captioned)
      echo "$wall" >>"$out/captioned.walls"
    fi
    du -sb "$cache/tavolen" | awk '{print $1}' >>"$out/sizes"
    for name in first second; do
      cmp -s "$out/result/plain.xls" "$out/result/$name.xls" ||
        { echo "round $round: $name.xls differs from the run without the cache" >&2; status=1; }
    done
  done
  first=$(median <"$out/first.walls")
  second=$(median <"$out/second.walls")
  captioned=$(median <"$out/captioned.walls")
  size=$(sort -n "$out/sizes" | tail -1)
  printf '%-6s %-6s %9.2f %9.2f %9.2f %9s %9s %8.1f %9.1f %10.1f\n' "$mask" "$cores" "$first" "$second" "$captioned" \
    "$(mb "$(grep -n . "$out/rss" | awk -F: 'NR % 2 == 1 {print $2}' | sort -n | tail -1)")" \
    "$(mb "$(grep -n . "$out/rss" | awk -F: 'NR % 2 == 0 {print $2}' | sort -n | tail -1)")" \
    "$(echo "$first/$second" | bc -l)" "$(echo "($captioned/$second - 1) * 100" | bc -l)" \
    "$(echo "$size/1048576" | bc -l)" | tee -a "$out/results.txt"
done
{
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "targets: speedup >= 5 on all cores, >= 10 on two; captions < 5 %; peak < 150 MB; cache <= 1024 MB;"
  echo "         first.xls and second.xls byte for byte plain.xls (--no-cache): $([ $status = 0 ] && echo yes || echo NO)"
} | tee -a "$out/results.txt"
exit $status
