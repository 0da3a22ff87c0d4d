#!/bin/sh
# Builds the print benchmark in Release and runs it: a 64-photo 8x8 sheet
# against ImageMagick's montage and the decode floor, and 1,000 photos as 4x4
# sheets against the decode floor, with the peak memory and the PDF sizes;
# then the 8x8 sheet of photos tagged Adobe RGB against the same untagged,
# 32 HEIC and 32 WebP photos on an 8x4 sheet against their libraries, and 64
# SVG drawings on an 8x8 sheet at their cells' size against whole pictures.
# The photos are generated; nothing is read from the repository.
#
# Usage: bench/run.sh [BUILD_DIR]   (default: build-bench)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOQUIN_BENCH=ON -DVELLOQUIN_TESTS=OFF >/dev/null
cmake --build "$build" --target print_sheet_bench velloquin_tiff_module velloquin_gdkpixbuf_module -j1
"$build/bin/print_sheet_bench"
