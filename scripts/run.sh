#!/usr/bin/env bash
# Sets up and builds, then prints the sample images (samples/: BMP, PNG,
# JPEG, GIF and a TIFF read by the plug-in module) four to a sheet with their
# names into velloquin-samples.pdf in the current folder. No printer needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" "$root/build"
out="$PWD/velloquin-samples.pdf"
"$root/build/bin/velloquin" --direct --layout=2x2 --captions \
  --accept='*.bmp;*.png;*.jpg;*.gif;*.tif' \
  --output="$out" "$root/samples"
echo "run: wrote $out"
