#!/usr/bin/env bash
# Makes the benchmark's other photo sets from the N baseline photos of
# make_photos.sh (cached like them):
#   progressive/  the same photos made progressive by jpegtran (same pixels)
#   mixed/        every sixth photo of one kind: baseline, progressive,
#                 4:4:4, grayscale, CMYK, large (8000 x 6000, 48 MP); the
#                 kind is in the file name (photo-0001-444.jpg)
#   turned/       the baseline photos, every second one given an EXIF
#                 orientation by exiftool (in turn 6, 8, 3: taken with the
#                 camera turned right, left, upside down), same pixels
# and, only when asked for by name (about 1.5 GB for 100 photos):
#   progressive-large/  every photo at 8000 x 6000 (48 MP, stored at 1/8),
#                 made progressive by jpegtran (photo-0001-large.jpg)
#
#   bench/pictures/make_sets.sh N [FOLDER] [progressive-large]
set -euo pipefail
n=${1:?usage: make_sets.sh N [FOLDER] [progressive-large]}
here=$(cd "$(dirname "$0")" && pwd)
dir=$("$here/make_photos.sh" "$n" "${2:-}")
large=0
[ "${3:-}" = progressive-large ] && large=1
mkdir -p "$dir/progressive" "$dir/mixed" "$dir/turned"
[ "$large" = 1 ] && mkdir -p "$dir/progressive-large"

make_set_photo() {
  local i=$1 dir=$2 large=$3
  local name base prog
  name=$(printf 'photo-%04d' "$i")
  base="$dir/$name.jpg"
  if [ "$large" = 1 ]; then
    local big="$dir/progressive-large/$name-large.jpg"
    if [ ! -s "$big" ]; then
      convert -limit thread 1 "$base" -sample 8000x6000 -sampling-factor 2x2 -quality 90 "jpeg:$big.base.tmp"
      jpegtran -progressive "$big.base.tmp" >"$big.tmp" && rm "$big.base.tmp" && mv "$big.tmp" "$big"
    fi
  fi
  prog="$dir/progressive/$name.jpg"
  if [ ! -s "$prog" ]; then
    jpegtran -progressive -copy all "$base" >"$prog.tmp" && mv "$prog.tmp" "$prog"
  fi
  local turned="$dir/turned/$name.jpg"
  if [ ! -s "$turned" ]; then
    cp "$base" "$turned.tmp"
    if [ $((i % 2)) -eq 0 ]; then
      local turns=(6 8 3)
      exiftool -q -q -overwrite_original "-Orientation#=${turns[$(( (i / 2) % 3 ))]}" "$turned.tmp"
    fi
    mv "$turned.tmp" "$turned"
  fi
  local kinds=(baseline progressive 444 gray cmyk large)
  local kind=${kinds[$(( (i - 1) % 6 ))]}
  local out="$dir/mixed/$name-$kind.jpg"
  [ -s "$out" ] && return 0
  case $kind in
    baseline) cp "$base" "$out.tmp" ;;
    progressive) cp "$prog" "$out.tmp" ;;
    444) djpeg "$base" | cjpeg -quality 90 -sample 1x1 >"$out.tmp" ;;
    gray) jpegtran -grayscale -copy all "$base" >"$out.tmp" ;;
    cmyk) convert -limit thread 1 "$base" -colorspace CMYK -quality 90 "jpeg:$out.tmp" ;;
    large) convert -limit thread 1 "$base" -sample 8000x6000 -sampling-factor 2x2 -quality 90 "jpeg:$out.tmp" ;;
  esac
  mv "$out.tmp" "$out"
}
export -f make_set_photo
seq 1 "$n" | xargs -P "$(nproc)" -I{} bash -c 'make_set_photo "$@"' _ {} "$dir" "$large"
echo "$dir"
