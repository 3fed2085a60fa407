#!/usr/bin/env bash
# Renders the program icon (icon.svg) into the sizes of the desktop's icon
# theme, for the installed program's menu entry. The results are committed
# under resources/desktop/icons/, so the build needs no SVG renderer; the
# install step puts icon.svg itself in the theme's scalable size.
# Needs rsvg-convert (Debian package librsvg2-bin).
# Run from anywhere: bash resources/art/make_icons.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
theme="$here/../desktop/icons/hicolor"
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "$theme/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$theme/${size}x${size}/apps/quillmere.png" "$here/icon.svg"
done
