#!/usr/bin/env bash
# The picture benchmark (run.sh) on real photographs of mixed kinds: N
# unique copies of the shared photographs (make_real.sh: a 14.7 MP
# progressive 4:4:4 wallpaper, progressive and baseline camera photos,
# grayscale, CMYK, a turned one, tiny ones, a PNG, one after the other)
# through tavolen-batch --no-cache with the worked example's settings,
# against the decode floor of the same files: djpeg of every photograph our
# save decodes, at the scale it uses (floor_scales.sh: 1/4 for the
# wallpaper, 3/8 for 2560 x 1600, 1/2 for 1680 x 1050, 7/8 for 751 x 563;
# the ones stored as they are, or turned losslessly, are not decoded), all
# at once on the cores given, without a memory bound. On all cores and on
# two (taskset -c 0,1), N = 100 and 500, peak RSS from /usr/bin/time -v;
# targets: 1.2 x the floor on all cores, 1.1 x on two, peak < 150 MB.
#
#   bench/pictures/real_mix.sh [N ...]        (default: 100 500)
# Env as run.sh's (TAVOLEN_BENCH_CORES, TAVOLEN_BENCH_REPEAT, default 5 here,
# TAVOLEN_BENCH_PHOTOS, TAVOLEN_BATCH, TAVOLEN_BENCH_OUT; XlsxWriter left out
# unless TAVOLEN_BENCH_XLSXWRITER=1), and TAVOLEN_REAL_PHOTOS: the
# photographs copied (default ../shared/photos beside the checkout).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export TAVOLEN_BENCH_SETS=real TAVOLEN_BENCH_SET=real
export TAVOLEN_BENCH_REPEAT=${TAVOLEN_BENCH_REPEAT:-5}
export TAVOLEN_BENCH_XLSXWRITER=${TAVOLEN_BENCH_XLSXWRITER:-0}
exec "$here/run.sh" "$@"
