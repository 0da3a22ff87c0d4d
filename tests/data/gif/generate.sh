#!/bin/sh
# Remakes the GIF fixtures with ImageMagick, the independent encoder that the
# decoder's pixels are compared against (through stb_image).
set -e
cd "$(dirname "$0")"
plasma="-seed 7 -size 37x23 plasma:"
convert $plasma -strip gif:plasma_37x23.gif
convert $plasma -strip -interlace GIF gif:plasma_37x23_interlaced.gif
convert $plasma -strip -colors 7 gif:plasma_7colours_37x23.gif
convert $plasma -strip -colors 16 -transparent "$(convert $plasma -colors 16 -format '%[pixel:p{0,0}]' info:)" gif:transparent_37x23.gif
convert -seed 9 -size 200x150 plasma: -strip gif:plasma_200x150.gif
