#!/usr/bin/env bash
# "ファイル生成" in the main window after the background preparation, on all
# cores and on two: makes the camera-like photos (bench/pictures/make_photos.sh,
# cached), builds bench_window_run and runs it on every core, then under
# `taskset -c 0,1`. Results go to build/bench-ui/window-run.txt too.
#
#   bench/ui/window_run.sh [N]        (default 500)
# Environment: TAVOLEN_BENCH_PHOTOS (photo folder), TAVOLEN_BENCH_ROUNDS (3),
# TAVOLEN_BUILD (build).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
n=${1:-500}
build=${TAVOLEN_BUILD:-$root/build}
rounds=${TAVOLEN_BENCH_ROUNDS:-3}
photos=$("$root/bench/pictures/make_photos.sh" "$n" "${TAVOLEN_BENCH_PHOTOS:-$root/build/bench-photos}" | tail -1)
cmake -S "$root" -B "$build" -DTAVOLEN_BENCH=ON >/dev/null  # the benchmarks build only when asked
cmake --build "$build" --target bench_window_run -j"$(nproc)" >/dev/null
out="$root/build/bench-ui"
mkdir -p "$out"
status=0
{
  echo "== every core ($(nproc)) =="
  "$build/bench/ui/bench_window_run" "$photos" "$n" "$rounds" || status=1
  echo "== two cores (taskset -c 0,1) =="
  taskset -c 0,1 "$build/bench/ui/bench_window_run" "$photos" "$n" "$rounds" || status=1
} 2>&1 | tee "$out/window-run.txt"
exit $status
