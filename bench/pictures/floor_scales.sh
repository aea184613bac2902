#!/usr/bin/env bash
# The decode floor's work: for each photograph named on standard input (one
# path a line), the scale our save decodes it at, placed at the worked
# example's 183 x 141 pt, as "k/8 PATH" for djpeg -scale: the smallest k/8
# below 1 that leaves 220 ppi both ways (a quarter-turned photograph
# measured upright), e.g. 2/8 for 4000 x 3000, 1/8 for 8000 x 6000, 3/8 for
# 2560 x 1600. A PNG, or a photograph with no such factor (stored as it is,
# or turned losslessly), is not decoded and not printed.
set -euo pipefail
while IFS= read -r f; do
  printf '%s %s\n' "$(identify -ping -format '%m %w %h %[EXIF:Orientation]' "$f[0]" 2>/dev/null)" "$f"
done | awk '{
    if ($1 != "JPEG") next
    w = $2; h = $3; o = $4; path = $5
    if (o !~ /^[0-9]+$/) path = $4  # no orientation tag
    if (o ~ /^[5-8]$/) { t = w; w = h; h = t }
    for (k = 1; k <= 7; k++) {
      if (int((w * k + 7) / 8) >= 220 * 183 / 72 && int((h * k + 7) / 8) >= 220 * 141 / 72) { print k "/8", path; next }
    }
  }'
