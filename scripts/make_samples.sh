#!/usr/bin/env bash
# Makes the sample images in samples/: one or two in each built-in format
# (BMP, PNG, JPEG, GIF) and a TIFF for the plug-in module. Needs ImageMagick.
# Usage: scripts/make_samples.sh [FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/samples"}
mkdir -p "$out"
command -v convert >/dev/null || { echo "make_samples: ImageMagick's convert is missing" >&2; exit 1; }

# Fixed drawings only (no noise), so that the files are the same on every run.
strip=(-depth 8 -strip -define png:exclude-chunks=date,time)

# Landscape, 24-bit Windows bitmap with the 40-byte header.
convert -size 240x160 gradient:'#ff8a00-#5a1a8c' \
  -fill '#ffe066' -draw 'circle 170,60 170,30' \
  -fill '#2b1a40' -draw 'polygon 0,160 60,100 120,140 180,90 240,130 240,160' \
  "${strip[@]}" -type TrueColor BMP3:"$out/sunset.bmp"

# Portrait PNG.
convert -size 160x240 gradient:'#c8ecff-#1e6fb8' \
  -fill '#ffffff' -draw 'rectangle 55,60 105,239' \
  -fill '#d62828' -draw 'polygon 50,60 80,15 110,60' \
  "${strip[@]}" "$out/tower.png"

# PNG with transparency: printed over white by default.
convert -size 160x160 xc:none \
  -fill '#2a9d8fb0' -draw 'circle 60,80 60,20' \
  -fill '#e76f51b0' -draw 'circle 100,80 100,20' \
  "${strip[@]}" PNG32:"$out/glass.png"

# JPEG.
convert -size 240x160 gradient:'#a7d129-#3e7c17' \
  -fill '#14532d' -draw 'ellipse 120,80 90,40 0,360' \
  -stroke '#d9f99d' -strokewidth 3 -draw 'line 35,80 205,80' \
  "${strip[@]}" -quality 85 -sampling-factor 2x2 "$out/leaf.jpg"

# GIF with a palette.
convert -size 160x160 xc:'#fefae0' \
  -fill '#bc6c25' -draw 'circle 80,80 80,10' \
  -fill '#fefae0' -draw 'circle 80,80 80,40' \
  -fill '#283618' -draw 'rectangle 70,20 90,140' \
  "${strip[@]}" -colors 16 "$out/badge.gif"

# TIFF: printed through the plug-in module.
convert -size 160x240 pattern:vertical2 -fill '#264653' -colorize 60 \
  -fill '#f4a261' -draw 'rectangle 20,90 140,150' \
  "${strip[@]}" -compress lzw "$out/stripes.tif"

echo "make_samples: wrote $(ls "$out" | wc -l) files into $out"
