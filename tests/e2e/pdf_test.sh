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

# A PDF that cannot be written is a printer failure.
run --direct --output="$work/no/such/folder/out.pdf" "$images/1-red.bmp"
check "unwritable output status" 2 "$status"
[ -s "$work/stderr" ] || fail "unwritable output: nothing on stderr"

# A display that cannot be reached does not stop a direct print.
DISPLAY=:97 run --direct --output="$work/stale-display.pdf" "$images/1-red.bmp"
check "unreachable display status" 0 "$status"
check "unreachable display pages" 1 "$(pages "$work/stale-display.pdf")"

finish
