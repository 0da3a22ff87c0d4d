#!/usr/bin/env bash
# A folder of pictures that only the shipped modules read (HEIC, AVIF, WebP,
# SVG) and of the kinds the built-in decoders hand over (greyscale, few-bit
# and 16-bit PNG, greyscale and CMYK JPEG, 1/4-bit, run-length and bit-field
# BMP) prints in one run; a damaged file among them fails alone.
# Usage: formats_test.sh PATH_TO_VELLOQUIN
velloquin=$1
source "$(dirname "$0")/lib.sh"
for tool in heif-enc avifenc cwebp; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

images="$work/images"
mkdir -p "$images"
cd "$images"
# One colour each, so every page can be checked; the names give the order.
convert -size 40x30 xc:'#808080' -colorspace Gray -define png:color-type=0 01-grey.png
convert -size 40x30 xc:'#ff0000' -define png:color-type=3 -define png:bit-depth=2 02-palette.png
convert -size 40x30 xc:'#00ff00' -depth 16 -define png:bit-depth=16 -define png:color-type=2 03-deep.png
convert -size 40x30 xc:'#404040' -colorspace Gray 04-grey.jpg
convert -size 40x30 xc:'#0000ff' -colorspace CMYK 05-cmyk.jpg
convert -size 40x30 xc:'#000000' -monochrome BMP3:06-one.bmp
convert -size 40x30 xc:'#ffff00' -type Palette -colors 16 BMP3:07-four.bmp
convert -size 40x30 xc:'#ff00ff' -type Palette -compress RLE BMP3:08-rle.bmp
convert -size 40x30 xc:'#00ffff' -define bmp:subtype=RGB565 09-fields.bmp
convert -size 40x30 xc:'#ff8000' PNG24:"$work/orange.png"
heif-enc -q 90 "$work/orange.png" -o 10-photo.heic >/dev/null
convert -size 40x30 xc:'#0080ff' PNG24:"$work/sky.png"
avifenc "$work/sky.png" 11-photo.avif >/dev/null
convert -size 40x30 xc:'#80ff00' PNG24:"$work/lime.png"
cwebp -quiet "$work/lime.png" -o 12-photo.webp
printf '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="#8000ff"/></svg>' \
  > 13-drawing.svg
head -c "$(($(stat -c %s 10-photo.heic) / 2))" 10-photo.heic > 14-broken.heic
cd - >/dev/null

# The whole folder with every file accepted: only the damaged file fails.
run --direct --layout=2x2 --accept='*.*' --output="$work/folder.pdf" "$images"
check "folder status" 1 "$status"
check "folder failures" "$images/14-broken.heic: 展開可能なプラグインがありません。" "$(cat "$work/stderr")"
check "folder pages" 4 "$(pages "$work/folder.pdf")"

# One to a sheet in a given order: every picture with its own colour.
good=("$images"/0*.* "$images"/1[0-3]-*.*)
run --direct --layout=1x1 --output="$work/pages.pdf" "${good[@]}"
check "pages status" 0 "$status"
check "pages" 13 "$(pages "$work/pages.pdf")"
colours=("128 128 128" "255 0 0" "0 255 0" "64 64 64" "0 0 255" "0 0 0" "255 255 0" "255 0 255" "0 255 255"
         "255 128 0" "0 128 255" "128 255 0" "128 0 255")
for page in $(seq 1 13); do
  expect_colour "page $page (${good[$((page - 1))]##*/})" "${colours[$((page - 1))]}" \
    "$(colour_at "$work/pages.pdf" "$page" 0.5 0.5)"
done

# The size column reads the same files in the same order.
run --list "$images/01-grey.png" "$images/05-cmyk.jpg" "$images/10-photo.heic" "$images/13-drawing.svg"
check "list status" 0 "$status"
check "list sizes" "$(printf '%s\n' '40x30 8bit' '40x30 32bit' '40x30 24bit' '3508x2631 32bit')" \
  "$(cut -f 4 "$work/stdout")"

finish
