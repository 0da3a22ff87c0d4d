#!/usr/bin/env bash
# What a sheet says of its pictures: captions from templates and EXIF, page
# headers and footers read back with their positions, gaps and cut marks
# measured on the rendered page, and the orders the files print in.
# Usage: sheet_test.sh PATH_TO_VELLOQUIN
velloquin=$1
source "$(dirname "$0")/lib.sh"
exif_jpeg="$(cd "$(dirname "$0")" && pwd)/exif_jpeg.py"

photos="$work/photos"
mkdir -p "$photos"
cd "$photos"
solid plain.jpg '#ff0000' 64x48
python3 "$exif_jpeg" plain.jpg shot.jpg make=Canon "model=Canon EOS R5" "date=2024:05:02 10:00:42" \
  exposure=1/250 fnumber=28/10 iso=200 focal=35/1 "lens=RF24-105mm F4"
touch -d '2023-01-15 08:30:00' plain.jpg
cd - >/dev/null

# ---- every caption field, read back from the page
every='{name}|{stem}|{ext}|{folder}|{index}|{count}|{page}|{pages}|{width}|{height}|{date}|{time}|{camera}|{lens}|{exposure}|{aperture}|{iso}|{focal}|{{}}'
run --direct --layout=2x1 --font-size=5 --output="$work/fields.pdf" "--caption-text=$every" \
  "$photos/shot.jpg" "$photos/plain.jpg" "$photos/shot.jpg"
check "fields status" 0 "$status"
pdftotext -layout "$work/fields.pdf" "$work/fields.txt"
grep -qF 'shot.jpg|shot|jpg|photos|1|3|1|2|64|48|2024-05-02|10:00|Canon EOS R5|RF24-105mm F4|1/250 s|f/2.8|ISO 200|35 mm|{}' "$work/fields.txt" ||
  fail "the first caption: $(cat "$work/fields.txt")"
# No EXIF: the modification time, and empty EXIF fields.
grep -qF 'plain.jpg|plain|jpg|photos|2|3|1|2|64|48|2023-01-15|08:30||||||' "$work/fields.txt" ||
  fail "the caption without EXIF: $(cat "$work/fields.txt")"
grep -qF 'shot.jpg|shot|jpg|photos|3|3|2|2|' "$work/fields.txt" || fail "the third caption: $(cat "$work/fields.txt")"
# Each caption stands at the foot of its own cell: 2x1 on A4 is two cells
# one above the other, the first caption at the bottom of the upper one.
pdftotext -bbox "$work/fields.pdf" "$work/fields.html"
python3 - "$work/fields.html" <<'PY' || fail "caption positions: $(head -40 "$work/fields.html")"
import re, sys
html = open(sys.argv[1], encoding="utf-8").read()
pages = re.findall(r'<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>', html, re.S)
assert len(pages) == 2, len(pages)
height = float(pages[0][1])
words = re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', pages[0][2])
first = [w for w in words if w[4].startswith("shot.jpg|shot|jpg|photos|1|")]
second = [w for w in words if w[4].startswith("plain.jpg|")]
assert first and second, words
assert 0.40 * height < float(first[0][3]) <= 0.5 * height, first
assert 0.90 * height < float(second[0][3]) <= height, second
PY

# ---- a header and a footer on a three-page job, where they stand
mkdir -p "$work/trip"
for n in 1 2 3 4 5; do cp "$photos/plain.jpg" "$work/trip/$n.jpg"; done
run --direct --layout=2x1 --output="$work/lines.pdf" --header='Trip: {folder} — page {page} of {pages}' \
  --footer='{count} photos, printed {today}' "$work/trip"
check "header status" 0 "$status"
check "header pages" 3 "$(pages "$work/lines.pdf")"
pdftotext -bbox "$work/lines.pdf" "$work/lines.html"
today=$(date +%Y-%m-%d)
python3 - "$work/lines.html" "$today" <<'PY' || fail "header and footer lines: $(cat "$work/lines.html" | head -60)"
import re, sys
html = open(sys.argv[1], encoding="utf-8").read()
pages = re.findall(r'<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>', html, re.S)
assert len(pages) == 3, len(pages)
for number, (width, height, body) in enumerate(pages, 1):
    words = [(float(y0), float(y1), w) for y0, y1, w in
             re.findall(r'<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>', body)]
    top = " ".join(w for y0, y1, w in words if y1 < float(height) * 0.1)
    bottom = " ".join(w for y0, y1, w in words if y0 > float(height) * 0.9)
    assert top == f"Trip: trip — page {number} of 3", (number, top)
    assert bottom == f"5 photos, printed {sys.argv[2]}", (number, bottom)
    assert len(words) == len(top.split()) + len(bottom.split()), words
PY

# ---- gaps and cut marks, measured at 100 dpi
solid "$work/red.png" '#ff0000' 40x40
run --direct --layout=2x2 --trim --margins=10,10,10,10 --gap=10 --cut-marks --output="$work/gaps.pdf" \
  "$work/red.png" "$work/red.png" "$work/red.png" "$work/red.png"
check "gap status" 0 "$status"
pdftoppm -r 100 -f 1 -l 1 -singlefile "$work/gaps.pdf" "$work/gaps"
python3 - "$work/gaps.ppm" <<'PY' || fail "gaps and cut marks"
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
width, height, pixels = int(parts[1]), int(parts[2]), parts[4]
def at(x, y):
    i = 3 * (y * width + x)
    return tuple(pixels[i:i + 3])
red = lambda p: p[0] > 200 and p[1] < 60 and p[2] < 60
black = lambda p: max(p) < 100
mm = 100 / 25.4
def runs(values):
    found, start = [], None
    for i, v in enumerate(values + [False]):
        if v and start is None: start = i
        if not v and start is not None: found.append((start, i)); start = None
    return found
across = runs([red(at(x, height // 4)) for x in range(width)])
down = runs([red(at(width // 4, y)) for y in range(height)])
assert len(across) == 2 and len(down) == 2, (across, down)
for (a, b) in (across, down):
    gap = b[0] - a[1]
    assert abs(gap - 10 * mm) <= 2, gap
    assert abs(a[0] - 10 * mm) <= 2, a
# Marks in the top margin continue the four vertical cell edges, thin.
top_band = int(8 * mm)
marked = runs([any(black(at(x, y)) for y in range(top_band)) for x in range(width)])
edges = [across[0][0], across[0][1] - 1, across[1][0], across[1][1] - 1]
assert len(marked) == 4, marked
for (start, end), edge in zip(marked, edges):
    assert end - start <= 3 and abs(start - edge) <= 2, (marked, edges)
# Marks in the middle of the horizontal gap, none over a picture.
gap_middle = (down[0][1] + down[1][0]) // 2
assert len(runs([black(at(x, gap_middle)) for x in range(width)])) == 4
for (x0, x1) in across:
    for (y0, y1) in down:
        for y in range(y0 + 1, y1 - 1, 3):
            for x in range(x0 + 1, x1 - 1, 3):
                assert red(at(x, y)), (x, y, at(x, y))
PY

# A gap that leaves no cell is refused before anything prints.
run --direct --layout=8x8 --gap=30 --output="$work/toowide.pdf" "$work/red.png"
check "too wide a gap" 2 "$status"
grep -qF '間隔が大きすぎます（枠の幅が5ミリより狭くなります）。' "$work/stderr" || fail "gap refusal: $(cat "$work/stderr")"
[ ! -e "$work/toowide.pdf" ] || fail "a refused gap wrote a PDF"

# ---- sort orders: EXIF dates, names and modification times all disagree
sorted="$work/sorted"
mkdir -p "$sorted"
python3 "$exif_jpeg" "$photos/plain.jpg" "$sorted/a.jpg" "date=2024:03:01 12:00:00"
python3 "$exif_jpeg" "$photos/plain.jpg" "$sorted/b.jpg" "date=2024:06:01 12:00:00"
python3 "$exif_jpeg" "$photos/plain.jpg" "$sorted/c.jpg" "date=2024:01:01 12:00:00"
# A file without EXIF sorts by its modification time among the dates taken.
cp "$photos/plain.jpg" "$sorted/d.jpg"
touch -d '2024-02-01 12:00:00' "$sorted/d.jpg"
touch -d '2020-01-01' "$sorted/b.jpg"
touch -d '2021-01-01' "$sorted/c.jpg"
touch -d '2022-01-01' "$sorted/a.jpg"
list_order() { run --list "$@"; cut -f1 "$work/stdout" | tr '\n' ' '; }
check "given order" "d.jpg b.jpg a.jpg c.jpg " "$(list_order "$sorted/d.jpg" "$sorted/b.jpg" "$sorted/a.jpg" "$sorted/c.jpg")"
check "--sort=name" "a.jpg b.jpg c.jpg d.jpg " "$(list_order --sort=name "$sorted/d.jpg" "$sorted/b.jpg" "$sorted/a.jpg" "$sorted/c.jpg")"
check "--sort=date" "c.jpg d.jpg a.jpg b.jpg " "$(list_order --sort=date "$sorted")"
check "--sort=modified" "b.jpg c.jpg a.jpg d.jpg " "$(list_order --sort=modified "$sorted")"
run --direct --sort=date --layout=1x1 --caption-text='{name} {date}' --output="$work/sorted.pdf" "$sorted"
check "sorted print status" 0 "$status"
check "printed by date" "c.jpg 2024-01-01 d.jpg 2024-02-01 a.jpg 2024-03-01 b.jpg 2024-06-01 " \
  "$(pdftotext -layout "$work/sorted.pdf" - | grep -o '[a-d]\.jpg [0-9-]*' | tr '\n' ' ')"

# ---- HEIC and AVIF: their EXIF through libheif and libavif
if command -v heif-enc >/dev/null && command -v avifenc >/dev/null; then
  heif-enc -q 50 "$photos/shot.jpg" -o "$photos/shot.heic" >/dev/null 2>&1 || fail "heif-enc"
  avifenc -s 10 "$photos/shot.jpg" "$photos/shot.avif" >/dev/null 2>&1 || fail "avifenc"
  run --direct --layout=2x1 --font-size=6 --caption-text='{ext}: {date} {time} {camera} {exposure} {aperture} {iso} {focal}' \
    --output="$work/heif.pdf" "$photos/shot.heic" "$photos/shot.avif"
  check "HEIC and AVIF status" 0 "$status"
  pdftotext -layout "$work/heif.pdf" "$work/heif.txt"
  for ext in heic avif; do
    grep -qF "$ext: 2024-05-02 10:00 Canon EOS R5 1/250 s f/2.8 ISO 200 35 mm" "$work/heif.txt" ||
      fail "$ext caption: $(cat "$work/heif.txt")"
  done
fi

# ---- hostile templates and EXIF
long=$(head -c 10000 /dev/zero | tr '\0' 'x')
run --direct --output="$work/long.pdf" "--caption-text=$long" "$photos/shot.jpg"
check "a 10,000-character caption" 2 "$status"
grep -qF -- '--caption-text: 長すぎます（500文字まで）。' "$work/stderr" || fail "long caption: $(cat "$work/stderr")"
for bad in '{name' '{{name}' '}' '{na{me}}' $'a\x1b[2Jb' '{nope}'; do
  run --direct --output="$work/bad.pdf" "--header=$bad" "$photos/shot.jpg"
  check "refused header '$bad'" 2 "$status"
  # The refusal, then the pointer to --help.
  check "lines for '$bad'" 2 "$(wc -l <"$work/stderr")"
  head -n 1 "$work/stderr" | grep -q '^velloquin: --header: ' || fail "header refusal: $(cat "$work/stderr")"
done
[ ! -e "$work/long.pdf" ] && [ ! -e "$work/bad.pdf" ] || fail "a refused template printed"
LANG=en_US.UTF-8 run --direct --output="$work/bad.pdf" '--footer={exposure}' "$photos/shot.jpg"
grep -qF 'velloquin: --footer: there is no field {exposure}. The fields are: {folder} {count} {page} {pages} {today}' \
  "$work/stderr" || fail "English refusal: $(cat "$work/stderr")"
python3 "$exif_jpeg" "$photos/plain.jpg" "$photos/liar.jpg" "date=2024:05:02 10:00:42" "lens=Lens" exposure=1/250 \
  lie=date,lens,exposure
touch -d '2023-01-15 08:30:00' "$photos/liar.jpg"
run --direct --output="$work/liar.pdf" '--caption-text=[{date}|{lens}|{exposure}]' "$photos/liar.jpg"
check "lying EXIF counts" 0 "$status"
grep -qF "[2023-01-15||]" <(pdftotext "$work/liar.pdf" -) || fail "lying EXIF caption: $(pdftotext "$work/liar.pdf" -)"

finish
