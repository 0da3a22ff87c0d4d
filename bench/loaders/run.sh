#!/bin/sh
# Builds the decode benchmark in Release and runs it on pictures made by
# ImageMagick: each loader's speed as a ratio to stb_image (and, for GIF, to
# giflib) measured in the same run.
#
# Usage: bench/loaders/run.sh [BUILD_DIR]   (default: build-bench)
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOQUIN_BENCH=ON -DVELLOQUIN_TESTS=OFF >/dev/null
cmake --build "$build" --target loaders_decode_bench -j1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo="-seed 11 -size 1600x1200 plasma: -blur 0x1"
convert $photo PNG24:"$work/photo_rgb.png"
convert $photo -interlace PNG PNG24:"$work/photo_rgb_interlaced.png"
convert $photo -alpha set -channel A -evaluate set 70% +channel PNG32:"$work/photo_rgba.png"
convert $photo -colors 256 PNG8:"$work/photo_palette.png"
convert $photo -quality 90 "$work/photo_baseline.jpg"
convert $photo -quality 90 -interlace JPEG "$work/photo_progressive.jpg"
convert $photo -colors 256 "$work/photo_dithered.gif"
convert $photo -colors 256 -interlace GIF "$work/photo_interlaced.gif"
convert $photo -colors 16 +dither "$work/photo_16colours.gif"
convert -size 1600x1200 gradient:navy-gold -colors 64 +dither "$work/gradient_64colours.gif"

"$build/bin/loaders_decode_bench" "$work"/*.png "$work"/*.jpg "$work"/*.gif
