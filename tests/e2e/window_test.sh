#!/usr/bin/env bash
# The window as a user meets it: the real executable on a private X server
# (Xvfb), driven by real X input (xdotool). The layout is changed on the
# toolbar, a margin set in the margins dialog, the list printed on the default
# printer (a private CUPS server's PDF queue); the window is closed and
# started again, and its settings are kept.
# Usage: window_test.sh PATH_TO_VELLOQUIN      (exit 77: skipped)
velloquin=$1
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/cups_server.sh"
command -v Xvfb >/dev/null || skip "Xvfb is not installed"
command -v xdotool >/dev/null || skip "xdotool is not installed"
start_cups_server

xvfb_pid=""
app_pid=""
stop_all() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  stop_server
}
trap stop_all EXIT INT TERM

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { fail "Xvfb did not start"; finish; }
export DISPLAY=":$(head -n 1 "$work/display")"

# Positions on the toolbar and the menu bar of a window at the screen's
# top-left corner (there is no window manager to move it), Qt's Fusion style.
layout_button="153 33"
print_button="99 33"
settings_menu="110 8"

tag=$(basename "$work" | tr -cd 'A-Za-z0-9')
images="$work/images"
mkdir -p "$images"
solid "$images/$tag.png" '#d02020' 60x40
solid "$images/b.png" '#d02020' 60x40
solid "$images/c.png" '#d02020' 60x40

start_window() {
  "$velloquin" "$images/$tag.png" "$images/b.png" "$images/c.png" >"$work/window.out" 2>"$work/window.err" &
  app_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --class velloquin | head -n 1)
  [ -n "$window" ] || { fail "the window did not appear: $(cat "$work/window.err")"; finish; }
  sleep 0.5
  xdotool windowfocus --sync "$window"
}

click() {  # click "X Y"
  xdotool mousemove --sync $1 click 1
  sleep 0.3
}

close_window() {
  xdotool windowfocus --sync "$window" key ctrl+q
  status=0
  timeout 20 tail --pid="$app_pid" -f /dev/null || status=$?
  wait "$app_pid" || status=$?
  app_pid=""
}

# print_and_check WHAT: prints on the default printer and checks the sheets:
# three pictures two to a sheet, 20 mm of white above the first.
print_and_check() {
  touch "$work/before"
  sleep 1
  click "$print_button"
  pdf=$(wait_for_pdf "$tag")
  if [ -z "$pdf" ]; then
    fail "$1: nothing printed: $(cat "$work/window.err")"
    return
  fi
  check "$1: pages" 2 "$(pages "$pdf")"
  # A4 is 297 mm high: 10 mm down lies in the 20 mm margin, 30 mm down in the first picture.
  expect_colour "$1: top margin" "255 255 255" "$(colour_at "$pdf" 1 0.5 0.034)"
  expect_colour "$1: first picture" "208 32 32" "$(colour_at "$pdf" 1 0.5 0.2)"
  rm -f "$pdf"
}

start_window
click "$layout_button"
click "$settings_menu"
xdotool key p
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '余白設定' | head -n 1)
if [ -z "$dialog" ]; then
  fail "the margins dialog did not open"
else
  xdotool windowfocus --sync "$dialog" key alt+t key ctrl+a type 20
  xdotool key Return
  sleep 0.3
fi
print_and_check "first run"
close_window
check "first window's exit status" 0 "$status"
[ -s "$XDG_CONFIG_HOME/velloquin/velloquin.dat" ] || fail "closing the window wrote no settings"

# The same window again: the layout and the margin were kept.
start_window
print_and_check "second run"
close_window

# SIGTERM (a logout, a closed terminal) ends the window as a close would: the
# layout changed just before is saved, the private temporary folder goes.
cp "$XDG_CONFIG_HOME/velloquin/velloquin.dat" "$work/settings-before"
mkdir -p "$work/tmp"
TMPDIR="$work/tmp" start_window
click "$layout_button"
kill -TERM "$app_pid"
status=0
timeout 20 tail --pid="$app_pid" -f /dev/null || status=$?
wait "$app_pid" || status=$?
app_pid=""
check "terminated window's status" 143 "$status"
cmp -s "$work/settings-before" "$XDG_CONFIG_HOME/velloquin/velloquin.dat" &&
  fail "the terminated window did not save the changed layout"
check "terminated window's temporary folder" "" "$(ls -A "$work/tmp")"

# The display dies while the print dialog's job is being drawn: Qt ends the
# program, and neither the half-drawn spool file nor the private folder is left.
Xvfb -displayfd 6 -screen 0 1024x768x24 -nolisten tcp 6>"$work/display2" 2>/dev/null &
doomed_xvfb=$!
for _ in $(seq 100); do [ -s "$work/display2" ] && break; sleep 0.1; done
doomed=":$(head -n 1 "$work/display2")"
many="$work/many"
mkdir -p "$many" "$work/tmp2"
convert -size 1500x1500 plasma: -depth 8 PNG24:"$many/big.png" 2>/dev/null
for i in $(seq 2 40); do cp "$many/big.png" "$many/big$i.png"; done
DISPLAY=$doomed TMPDIR="$work/tmp2" "$velloquin" "$many" >/dev/null 2>"$work/doomed.err" &
doomed_pid=$!
doomed_window=$(DISPLAY=$doomed timeout 20 xdotool search --sync --onlyvisible --class velloquin | head -n 1)
DISPLAY=$doomed xdotool windowfocus --sync "$doomed_window" key ctrl+p
sleep 1.5
DISPLAY=$doomed xdotool key Return
spooling() { compgen -G "$work/tmp2/velloquin-$doomed_pid-??????/velloquin-??????" >/dev/null; }
for _ in $(seq 400); do spooling && break; sleep 0.05; done
spooling || fail "display lost: the job was never begun: $(ls -AR "$work/tmp2")"
kill "$doomed_xvfb"
timeout 20 tail --pid="$doomed_pid" -f /dev/null || fail "display lost: the program did not end"
check "display lost: temporary folder" "" "$(ls -A "$work/tmp2")"

finish
