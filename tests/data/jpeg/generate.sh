#!/bin/sh
# Remakes the JPEG fixtures with ImageMagick, the independent encoder that the
# decoder's pixels are compared against (through stb_image).
set -e
cd "$(dirname "$0")"
plasma="-seed 7 -size 37x23 plasma:"
convert $plasma -strip -quality 90 -sampling-factor 2x2 baseline_420_37x23.jpg
convert $plasma -strip -quality 90 -sampling-factor 1x1 baseline_444_37x23.jpg
convert $plasma -strip -quality 90 -interlace JPEG progressive_37x23.jpg
convert -seed 5 -size 3x2 plasma: -strip -quality 95 colour_3x2.jpg
convert $plasma -strip -colorspace Gray grey_37x23.jpg
convert $plasma -strip -colorspace CMYK cmyk_37x23.jpg
