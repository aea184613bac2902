#!/bin/bash
# Whether the last refinement bit of a progressive photo could be left out by
# a rule on the scan's own coded length: makes progressive copies of the
# given photographs, stores each at 1/4, 3/8 and 1/2 with and without every
# last refinement bit (scan_plan_psnr --every-last-bit) and hands the PSNR to
# last_bit_rule.py, which weighs the candidate rules.
#   bench/pictures/last_bit_calibration.sh BUILD_DIR OUT_DIR [--jpegtran-only] PHOTO...
# Copies: jpegtran -progressive (the source's own coefficients), and for
# quality 75, 90, 95 and 97 ImageMagick (convert -interlace JPEG) and cjpeg
# -progressive. Needs libjpeg-turbo-progs and imagemagick. JOBS (default 6)
# photos are measured at once.
set -euo pipefail
build=${1:?usage: last_bit_calibration.sh BUILD_DIR OUT_DIR [--jpegtran-only] PHOTO...}
out=${2:?usage: last_bit_calibration.sh BUILD_DIR OUT_DIR [--jpegtran-only] PHOTO...}
shift 2
only=0
if [ "${1:-}" = --jpegtran-only ]; then only=1; shift; fi
tool="$build/bench/pictures/scan_plan_psnr"
[ -x "$tool" ] || { echo "no $tool (configure with -DTAVOLEN_BENCH=ON)" >&2; exit 2; }
mkdir -p "$out/photos"
make_copies() {
  local src=$1 base
  base=$(basename "${src%.*}")
  jpegtran -copy all -progressive "$src" > "$out/photos/$base.jpegtran.jpg"
  [ "$only" = 1 ] && return
  for q in 75 90 95 97; do
    convert "$src" -interlace JPEG -quality "$q" "$out/photos/$base.im$q.jpg" 2>/dev/null
    djpeg "$src" 2>/dev/null | cjpeg -progressive -quality "$q" > "$out/photos/$base.cjpeg$q.jpg"
  done
}
for p in "$@"; do
  # Photos that are no JPEG (a PNG named .jpg) have no progressive copy.
  [ "$(head -c 2 "$p" | od -An -tx1 | tr -d ' ')" = ffd8 ] && make_copies "$p"
done
# One photo at the three scales: the placed size just under the one that
# gives the scale, at the program's 220 pixels per inch.
measure() {
  local f=$1 w h s
  read -r w h < <(identify -format "%w %h" "$f" 2>/dev/null)
  for s in 0.25 0.375 0.5; do
    # shellcheck disable=SC2046
    "$tool" --every-last-bit $(awk -v w="$w" -v h="$h" -v s="$s" \
      'BEGIN{printf "%.6f %.6f", (s*w-0.6)*72/220, (s*h-0.6)*72/220}') "$f" | head -1
  done
}
export -f measure
export tool
# shellcheck disable=SC2016  # $1 is the inner shell's
find "$out/photos" -name '*.jpg' -print0 | sort -z |
  xargs -0 -P "${JOBS:-6}" -I{} bash -c 'measure "$1"' _ {} > "$out/psnr.txt"
/usr/bin/python3 "$(dirname "$0")/last_bit_rule.py" "$out/psnr.txt"
