#!/usr/bin/env bash
# Makes the app's icons from assets/images/logo.png: the Windows icon
# (assets/icons/varnel.ico, every usual size in one file) and the PNGs that the
# Linux install puts into the desktop's icon theme (assets/icons/<size>/varnel.png).
# The results are committed; run this again only when the logo changes.
# Needs ImageMagick (Debian: imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
convert=/usr/bin/convert
[ -x "$convert" ] || { echo "make_icons: needs ImageMagick's convert (apt-get install imagemagick)" >&2; exit 1; }

logo=assets/images/logo.png
sizes=(16 24 32 48 64 128 256)
# No dates or other metadata: the same logo gives the same bytes.
clean=(-strip -define png:exclude-chunks=date,time)

"$convert" "$logo" "${clean[@]}" -define icon:auto-resize="$(IFS=,; echo "${sizes[*]}")" assets/icons/varnel.ico
for size in "${sizes[@]}"; do
  mkdir -p "assets/icons/$size"
  "$convert" "$logo" -resize "${size}x${size}" "${clean[@]}" "assets/icons/$size/varnel.png"
done
echo "wrote assets/icons/varnel.ico and assets/icons/<size>/varnel.png for sizes ${sizes[*]}"
