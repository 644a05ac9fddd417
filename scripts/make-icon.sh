#!/usr/bin/env bash
# Makes the committed window icon from nothing but ImageMagick and our own font:
#   assets/zykvorn_icon.ico   the wordmark's "z" and its red full stop, white and red on a
#                             dark rounded tile, at 16 to 256 pixels in one file
# Each size is drawn on its own from the 1024-pixel master, so the small ones stay sharp.
# Needs the Debian package imagemagick. The build itself needs none of this.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tile in the page's dark ink, the letter in white, the stop in the wordmark's red.
convert -size 1024x1024 xc:none \
  -fill '#161616' -draw 'roundrectangle 40,40 983,983 230,230' \
  -font assets/fonts/NunitoExtraBold.ttf -pointsize 900 -fill white \
  -gravity center -annotate -70-70 'z' \
  -fill '#E2342B' -draw 'circle 790,742 790,826' \
  "$work/master.png"

sizes=(256 128 64 48 32 24 16)
files=()
for size in "${sizes[@]}"; do
  convert "$work/master.png" -filter Lanczos -resize "${size}x${size}" -depth 8 "$work/$size.png"
  files+=("$work/$size.png")
done
convert "${files[@]}" assets/zykvorn_icon.ico
ls -l assets/zykvorn_icon.ico
