#!/bin/sh
# Remakes the PNG fixtures with ImageMagick, the independent encoder that the
# decoder's pixels are compared against (through stb_image).
set -e
cd "$(dirname "$0")"
plasma="-seed 7 -size 37x23 plasma:"
convert $plasma -strip PNG24:rgb_37x23.png
convert $plasma -strip -interlace PNG PNG24:rgb_37x23_interlaced.png
convert $plasma -strip \( -size 37x23 gradient:white-black \) -alpha off -compose CopyOpacity -composite PNG32:rgba_37x23.png
convert $plasma -strip -colors 12 -fill none -draw "rectangle 0,0 9,9" -transparent "$(convert $plasma -colors 12 -format '%[pixel:p{0,0}]' info:)" PNG8:palette_trns_37x23.png
convert $plasma -strip -colors 12 -interlace PNG PNG8:palette_37x23_interlaced.png
convert -seed 3 -size 1x1 plasma: -strip PNG24:rgb_1x1.png
convert -seed 5 -size 257x3 plasma: -strip -interlace PNG PNG24:rgb_257x3_interlaced.png
