#!/usr/bin/env bash
# Makes N copies of the shared real photographs (TAVOLEN_REAL_PHOTOS, default
# ../shared/photos beside the checkout: camera photos, a 14.7 MP progressive
# 4:4:4 wallpaper, progressive 4:2:2, grayscale, CMYK, EXIF orientation 6,
# tiny ones, a PNG named .jpg), one kind after the other in name order, each
# copy made unique by a comment of its own (a COM marker by wrjpgcom, a tEXt
# chunk in the PNG), so that no two files share their content or their
# identity; the pixels and the coding are the original's. Cached: copies
# already there are kept.
#
#   bench/pictures/make_real.sh N [FOLDER]
#   Copies go to FOLDER/real (FOLDER: $TAVOLEN_BENCH_PHOTOS or build/bench-photos),
#   named photo-0001-<original name>; prints that folder.
set -euo pipefail
n=${1:?usage: make_real.sh N [FOLDER]}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
src=${TAVOLEN_REAL_PHOTOS:-$root/../shared/photos}
dir=${2:-${TAVOLEN_BENCH_PHOTOS:-$root/build/bench-photos}}/real
mkdir -p "$dir"
mapfile -t originals < <(find "$src" -maxdepth 1 -type f -iname '*.jpg' | LC_ALL=C sort)
[ ${#originals[@]} -gt 0 ] || { echo "no photographs in $src" >&2; exit 1; }

make_copy() {  # make_copy I ORIGINAL DIR
  local i=$1 original=$2 dir=$3
  local out
  out=$(printf '%s/photo-%04d-%s' "$dir" "$i" "$(basename "$original")")
  [ -s "$out" ] && return 0
  if [ "$(head -c 2 "$original" | od -An -tx1 | tr -d ' ')" = ffd8 ]; then
    wrjpgcom -comment "tavolen benchmark copy $i" "$original" >"$out.tmp"
  else
    # A PNG: a tEXt chunk of its own after the header chunk.
    /usr/bin/python3 - "$original" "$out.tmp" "$i" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
body = b'Comment\0tavolen benchmark copy ' + sys.argv[3].encode()
chunk = struct.pack('>I', len(body)) + b'tEXt' + body + struct.pack('>I', zlib.crc32(b'tEXt' + body))
at = 8 + 8 + struct.unpack('>I', data[8:12])[0] + 4  # after IHDR
open(sys.argv[2], 'wb').write(data[:at] + chunk + data[at:])
PY
  fi
  mv "$out.tmp" "$out"
}
export -f make_copy
for i in $(seq 1 "$n"); do
  printf '%s\0%s\0' "$i" "${originals[$(( (i - 1) % ${#originals[@]} ))]}"
done | xargs -0 -n 2 -P "$(nproc)" bash -c 'make_copy "$1" "$2" "$0"' "$dir"
echo "$dir"
