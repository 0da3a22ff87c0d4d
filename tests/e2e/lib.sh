# Helpers for the end-to-end scripts; sourced, with $velloquin set.
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/velloquin-e2e.XXXXXX")
cleanup_work() { rm -rf "$work"; }
trap cleanup_work EXIT

# The user's settings and printers stay out of the test.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY PRINTER LPDEST
# The program's own language unless a test asks for another.
unset LC_ALL LC_MESSAGES
export LANG=C.UTF-8
# No CUPS server unless a test starts its own.
export CUPS_SERVER="$work/no-cups.sock"
# Qt warns on stderr without a runtime folder.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then fail "$1: expected '$2', got '$3'"; fi
}
finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed" >&2; exit 1; fi
  echo "all checks passed"
}

# run ARGS...: runs velloquin, keeping its status in $status and stderr in $work/stderr.
run() {
  status=0
  # A hang fails the check (status 124) instead of the whole suite.
  timeout 120 "$velloquin" "$@" >"$work/stdout" 2>"$work/stderr" || status=$?
}

# solid NAME COLOUR [WIDTHxHEIGHT]: one image of one colour, format from the extension.
solid() {
  local name=$1 colour=$2 size=${3:-40x40} target
  case "$name" in
    *.bmp) target="BMP3:$name" ;;
    *.png) target="PNG24:$name" ;;
    *) target="$name" ;;
  esac
  convert -size "$size" "xc:$colour" -depth 8 -strip -type TrueColor "$target"
}

pages() { pdfinfo "$1" | awk '/^Pages:/ {print $2}'; }

# colour_at PDF PAGE FX FY: "R G B" at the fraction (FX, FY) of the page, rasterized at 20 dpi.
colour_at() {
  local pdf=$1 page=$2 fx=$3 fy=$4 png="$work/raster"
  pdftoppm -r 20 -f "$page" -l "$page" -singlefile -png "$pdf" "$png"
  local size width height x y
  size=$(identify -format '%w %h' "$png.png")
  width=${size% *}
  height=${size#* }
  x=$(awk -v w="$width" -v f="$fx" 'BEGIN {printf "%d", w * f}')
  y=$(awk -v h="$height" -v f="$fy" 'BEGIN {printf "%d", h * f}')
  convert "$png.png" -crop "1x1+$x+$y" -depth 8 txt:- | tail -n 1 |
    sed -E 's/^[^(]*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/'
}

# expect_colour DESCRIPTION "R G B" "R G B": each channel within 48.
expect_colour() {
  local description=$1 expected=$2 actual=$3
  if ! awk -v e="$expected" -v a="$actual" 'BEGIN {
      n = split(e, x, " "); m = split(a, y, " ");
      if (n != 3 || m != 3) exit 1;
      for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < -48 || d > 48) exit 1 }
    }'; then
    fail "$description: expected colour '$expected', got '$actual'"
  fi
}
