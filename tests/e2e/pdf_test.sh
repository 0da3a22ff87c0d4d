#!/usr/bin/env bash
# The real executable prints into PDF files; pages are counted and cells
# rasterized to check their colours.
# Usage: pdf_test.sh PATH_TO_VELLOQUIN
velloquin=$1
source "$(dirname "$0")/lib.sh"

images="$work/images"
mkdir -p "$images/sub"
cd "$images"
solid 1-red.bmp '#ff0000'
solid 2-green.png '#00ff00'
printf 'not a png at all' > 3-broken.png
solid 4-blue.jpg '#0000ff'
solid 5-yellow.gif '#ffff00'
solid sub/6-magenta.tif '#ff00ff'
convert -size 40x40 xc:none -strip PNG32:7-clear.png
printf 'notes' > notes.txt
cd - >/dev/null

# Four to a sheet, files in a given order: the cells can be checked.
run --direct --layout=2x2 --output="$work/grid.pdf" \
  "$images/1-red.bmp" "$images/2-green.png" "$images/3-broken.png" "$images/4-blue.jpg" \
  "$images/5-yellow.gif" "$images/sub/6-magenta.tif" "$images/7-clear.png"
check "status with a broken file" 1 "$status"
grep -q "^$images/3-broken.png: " "$work/stderr" || fail "no message for the broken file: $(cat "$work/stderr")"
check "lines on stderr" 1 "$(wc -l <"$work/stderr")"
check "pages of six images, four a sheet" 2 "$(pages "$work/grid.pdf")"
expect_colour "page 1 top left" "255 0 0" "$(colour_at "$work/grid.pdf" 1 0.25 0.25)"
expect_colour "page 1 top right" "0 255 0" "$(colour_at "$work/grid.pdf" 1 0.75 0.25)"
expect_colour "page 1 bottom left" "0 0 255" "$(colour_at "$work/grid.pdf" 1 0.25 0.75)"
expect_colour "page 1 bottom right" "255 255 0" "$(colour_at "$work/grid.pdf" 1 0.75 0.75)"
expect_colour "page 2 top left (TIFF)" "255 0 255" "$(colour_at "$work/grid.pdf" 2 0.25 0.25)"
expect_colour "page 2 top right (transparent over white)" "255 255 255" "$(colour_at "$work/grid.pdf" 2 0.75 0.25)"
[ ! -e "$XDG_CONFIG_HOME/velloquin/velloquin.dat" ] || fail "direct mode wrote the settings file"

# A whole folder, recursively, with every format accepted: one page each.
run --direct --accept='*.bmp;*.png;*.jpg;*.gif;*.tif' --output="$work/folder.pdf" "$images"
check "folder status with a broken file" 1 "$status"
check "folder pages" 6 "$(pages "$work/folder.pdf")"
grep -q "3-broken.png: " "$work/stderr" || fail "folder: no message for the broken file"

# The default patterns take no TIFF and no text file from a folder.
run --direct --output="$work/default.pdf" "$images"
check "default patterns pages" 5 "$(pages "$work/default.pdf")"

# Transparency over black, captions on: the centre is black.
run --direct --alpha=black --captions --output="$work/black.pdf" "$images/7-clear.png"
check "over black status" 0 "$status"
expect_colour "transparent over black" "0 0 0" "$(colour_at "$work/black.pdf" 1 0.5 0.5)"

# A landscape image on a portrait sheet is turned; with --no-rotate it is not.
solid "$images/wide.png" '#00ffff' 120x40
run --direct --output="$work/turned.pdf" "$images/wide.png"
expect_colour "turned image reaches the upper part" "0 255 255" "$(colour_at "$work/turned.pdf" 1 0.5 0.2)"
run --direct --no-rotate --output="$work/flat.pdf" "$images/wide.png"
expect_colour "unturned image leaves the upper part" "255 255 255" "$(colour_at "$work/flat.pdf" 1 0.5 0.2)"

# Lossless sources reach the PDF pixel for pixel; a JPEG is compressed again,
# close to its decode. pdfimages gives back the picture as the PDF holds it.
picture_of() {  # picture_of PDF: the first picture of the PDF as PNG, its path
  rm -f "$work/picture"-*.png
  pdfimages -png "$1" "$work/picture"
  echo "$work/picture-000.png"
}
encoding_of() { pdfimages -list "$1" | awk 'NR == 3 {print $9}'; }
convert -size 1x1 xc:red xc:blue +append -write mpr:pair +delete -size 13x9 tile:mpr:pair BMP3:"$images/columns.bmp"
convert -seed 3 -size 37x23 plasma: -colors 16 -type Palette -depth 8 -compress none "$images/palette.tif"
# Chroma halved as cameras store it (Qt's encoder halves it too).
convert -seed 5 -size 160x120 plasma: -quality 85 -sampling-factor 2x2 "$images/photo.jpg"
for name in columns.bmp palette.tif photo.jpg; do
  run --direct --no-rotate --output="$work/$name.pdf" "$images/$name"
  check "$name: status" 0 "$status"
done
for name in columns.bmp palette.tif; do
  check "$name: encoding" image "$(encoding_of "$work/$name.pdf")"
  check "$name: differing pixels" 0 "$(compare -metric AE "$images/$name" "$(picture_of "$work/$name.pdf")" null: 2>&1 || true)"
done
check "photo.jpg: encoding" jpeg "$(encoding_of "$work/photo.jpg.pdf")"
psnr=$(compare -metric PSNR "$images/photo.jpg" "$(picture_of "$work/photo.jpg.pdf")" null: 2>&1 || true)
awk -v p="$psnr" 'BEGIN {exit !(p >= 34)}' || fail "photo.jpg: PSNR $psnr below 34 dB"

# A photo that kept every colour sample (4:4:4) keeps them in the PDF, and
# its colour detail with them: fine coloured stripes against the file's own
# decode, reduced by area averaging to the size the PDF holds.
convert -seed 7 -size 300x200 plasma: \( -size 300x200 pattern:vertical2 -negate \) \
  -compose multiply -composite -sampling-factor 1x1 -quality 95 "$images/rich.jpg"
run --direct --no-rotate --layout=1x1 --output="$work/rich.pdf" "$images/rich.jpg"
check "4:4:4 photo: status" 0 "$status"
rm -f "$work/rich"-*.jpg
pdfimages -j "$work/rich.pdf" "$work/rich"
check "4:4:4 photo: sampling in the PDF" "1x1,1x1,1x1" "$(identify -format '%[jpeg:sampling-factor]' "$work/rich-000.jpg")"
held=$(identify -format '%wx%h' "$work/rich-000.jpg")
psnr=$(convert "$images/rich.jpg" -filter box -resize "$held!" "$work/rich-reference.png" &&
  compare -metric PSNR "$work/rich-reference.png" "$work/rich-000.jpg" null: 2>&1 || true)
awk -v p="$psnr" 'BEGIN {exit !(p >= 38)}' || fail "4:4:4 photo: PSNR $psnr below 38 dB"

# Pictures go at most as finely as asked: a 2000-pixel photo in a cell of
# about 8 cm wide is held at 100 pixels an inch, about 320 pixels.
convert -seed 9 -size 2000x1500 plasma: "$images/large.png"
run --direct --no-rotate --layout=2x2 --picture-ppi=100 --output="$work/coarse.pdf" "$images/large.png"
check "--picture-ppi=100: status" 0 "$status"
pdfimages -list "$work/coarse.pdf" | awk 'NR == 3 {exit !($13 <= 100 && $14 <= 100 && $13 >= 95)}' ||
  fail "--picture-ppi=100: the picture is held at $(pdfimages -list "$work/coarse.pdf" | awk 'NR == 3 {print $13 "x" $14}') ppi"
for value in 71 1201 abc; do
  run --direct --picture-ppi=$value --output="$work/never.pdf" "$images/large.png"
  check "--picture-ppi=$value: status" 2 "$status"
done

# A picture thinner than a device pixel still prints its line.
python3 - "$images" <<'PYTHON'
import struct, sys
def gif(path, width, height):
    # Two colours, every pixel 0: a clear code before each pixel keeps every code 3 bits.
    codes = [4, 0] * (width * height) + [5]
    bits = value = 0
    data = bytearray()
    for code in codes:
        value |= code << bits
        bits += 3
        while bits >= 8:
            data.append(value & 0xFF)
            value >>= 8
            bits -= 8
    if bits:
        data.append(value)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    with open(path, "wb") as out:
        out.write(b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff")
        out.write(b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\2" + blocks + b"\0;")
gif(sys.argv[1] + "/column.gif", 1, 65535)
gif(sys.argv[1] + "/row.gif", 65535, 1)
PYTHON
for name in column.gif row.gif; do
  run --direct --no-rotate --output="$work/$name.pdf" "$images/$name"
  check "$name: status" 0 "$status"
  pdftoppm -r 300 -gray -singlefile "$work/$name.pdf" "$work/thin"
  darkest=$(convert "$work/thin.pgm" -format '%[fx:int(255*minima)]' info:)
  [ "$darkest" -lt 128 ] || fail "$name: no line on the page (darkest grey $darkest)"
done

# Colour management: a PNG whose profile swaps red and green prints its
# stored green as red, and so does every other kind of file with it; one whose profile is cut short prints as stored and is named once
# on stderr, the run still succeeding. --list reads no profile.
python3 - "$images" "$(dirname "$0")/../data/icc/swapped_red_green.icc" <<'PYTHON'
import struct, sys, zlib
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
def png(path, icc, width=40, height=40, rgb=(0, 255, 0)):
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"iCCP", b"swap\0\0" + zlib.compress(icc)) + chunk(b"IDAT", zlib.compress(rows)))
        out.write(chunk(b"IEND", b""))
def tiff(path, icc, width=40, height=40, rgb=(0, 255, 0)):
    pixels = bytes(rgb) * (width * height)
    bits_at = 8 + len(pixels)
    icc_at = bits_at + 6
    directory_at = icc_at + len(icc) + len(icc) % 2
    fields = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, bits_at), (259, 3, 1, 1), (262, 3, 1, 2),
              (273, 4, 1, 8), (277, 3, 1, 3), (278, 4, 1, height), (279, 4, 1, len(pixels)),
              (34675, 7, len(icc), icc_at)]
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", directory_at) + pixels + struct.pack("<3H", 8, 8, 8) + icc)
        out.write(bytes(len(icc) % 2) + struct.pack("<H", len(fields)))
        out.write(b"".join(struct.pack("<HHII", *field) for field in fields) + struct.pack("<I", 0))
swapped = open(sys.argv[2], "rb").read()
png(sys.argv[1] + "/swapped-profile.png", swapped)
tiff(sys.argv[1] + "/swapped-profile.tif", swapped)
png(sys.argv[1] + "/damaged-profile.png", swapped[:100])
PYTHON
run --direct --output="$work/swapped.pdf" "$images/swapped-profile.png"
check "swapped profile: status" 0 "$status"
check "swapped profile: stderr" "" "$(cat "$work/stderr")"
expect_colour "stored green under a swapping profile" "255 0 0" "$(colour_at "$work/swapped.pdf" 1 0.5 0.5)"
# The same profile in every other kind of file that carries one: a JPEG's
# APP2 segments (the built-in decoder), a TIFF (its module), and a WebP's,
# AVIF's and HEIC's (the GdkPixbuf module's reader).
convert "$images/swapped-profile.png" -quality 95 "$images/swapped-profile.jpg"
made=(png tif jpg)
if command -v cwebp >/dev/null; then
  cwebp -quiet -metadata icc "$images/swapped-profile.png" -o "$images/swapped-profile.webp" && made+=(webp)
fi
if command -v avifenc >/dev/null; then
  avifenc --icc "$(dirname "$0")/../data/icc/swapped_red_green.icc" "$images/swapped-profile.png" \
    "$images/swapped-profile.avif" >/dev/null && made+=(avif)
fi
if command -v heif-enc >/dev/null; then
  heif-enc -q 95 "$images/swapped-profile.png" -o "$images/swapped-profile.heic" >/dev/null && made+=(heic)
fi
for kind in "${made[@]:1}"; do
  run --direct --output="$work/swapped-$kind.pdf" "$images/swapped-profile.$kind"
  check "swapped profile in a $kind file: status" 0 "$status"
  check "swapped profile in a $kind file: stderr" "" "$(cat "$work/stderr")"
  expect_colour "stored green under a $kind file's swapping profile" "255 0 0" \
    "$(colour_at "$work/swapped-$kind.pdf" 1 0.5 0.5)"
done
run --direct --output="$work/damaged-profile.pdf" "$images/damaged-profile.png"
check "damaged profile: status" 0 "$status"
check "damaged profile: stderr" "$images/damaged-profile.png: 埋め込まれたカラープロファイルを使えないため、無視しました。" \
  "$(cat "$work/stderr")"
expect_colour "stored green under a damaged profile" "0 255 0" "$(colour_at "$work/damaged-profile.pdf" 1 0.5 0.5)"
run --list "$images/damaged-profile.png"
check "damaged profile listed: status" 0 "$status"
check "damaged profile listed: stderr" "" "$(cat "$work/stderr")"

# A PDF that cannot be written is a printer failure.
run --direct --output="$work/no/such/folder/out.pdf" "$images/1-red.bmp"
check "unwritable output status" 2 "$status"
[ -s "$work/stderr" ] || fail "unwritable output: nothing on stderr"

# A display that cannot be reached does not stop a direct print.
DISPLAY=:97 run --direct --output="$work/stale-display.pdf" "$images/1-red.bmp"
check "unreachable display status" 0 "$status"
check "unreachable display pages" 1 "$(pages "$work/stale-display.pdf")"

# --paper chooses the PDF's sheet.
for paper in "Letter:612 x 792" "B5:516 x 729" "A3:842 x 1191"; do
  name=${paper%%:*}
  run --direct --paper="$name" --output="$work/paper.pdf" "$images/1-red.bmp"
  check "--paper=$name status" 0 "$status"
  pdfinfo "$work/paper.pdf" | grep -q "Page size: *${paper#*:}" || fail "--paper=$name: $(pdfinfo "$work/paper.pdf" | grep 'Page size')"
done

finish
