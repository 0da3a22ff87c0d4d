#!/bin/sh
# Writes the BMP fixtures with ImageMagick, an independent encoder, and beside
# each accepted one the pixels ImageMagick itself reads from it (raw RGBA,
# top row first), which the decoder's output is compared with.
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 7x5 -seed 3 plasma:red-blue "$work/rgb.png"
convert "$work/rgb.png" -alpha set -channel A -fx '(i+j)/10' +channel "$work/rgba.png"

# BMP3 files carry the 40-byte header; the default output a 124-byte one.
convert "$work/rgb.png" -type TrueColor BMP3:rgb24.bmp
convert "$work/rgb.png" -type TrueColor rgb24_v5.bmp
convert "$work/rgb.png" -colors 30 -type Palette -compress none BMP3:pal8.bmp
convert "$work/rgb.png" -colors 30 -type Palette -compress none pal8_v5.bmp
convert "$work/rgba.png" -define bmp3:alpha=true BMP3:rgba32.bmp
# Refused: 32 bits with bit fields, and 4 bits per pixel.
convert "$work/rgba.png" rgba32_v5.bmp
convert "$work/rgb.png" -colors 16 -type Palette -compress none BMP3:pal4.bmp

for name in rgb24 rgb24_v5 pal8 pal8_v5 rgba32; do
    convert "$name.bmp" -depth 8 "rgba:$name.rgba"
done
