#!/usr/bin/env bash
# The window as a user meets it: the real executable on a private X server
# (Xvfb), driven by real X input (xdotool) through the program's own menu
# keys, never by screen positions. The layout is changed in its menu, a margin
# set in the margins dialog, the list printed through the print dialog on the
# default printer (a private CUPS server's PDF queue); the window is closed and
# started again, and its settings are kept. Last, a window manager that draws
# frames (openbox) runs on the same display, and starts and closes keep the
# window's size. Each step waits for the window or dialog it expects.
# Usage: window_test.sh PATH_TO_VELLOQUIN PATH_TO_SEND_CLOSE_REQUEST  (exit 77: skipped)
velloquin=$1
send_close_request=$2
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/cups_server.sh"
command -v Xvfb >/dev/null || skip "Xvfb is not installed"
command -v xdotool >/dev/null || skip "xdotool is not installed"
command -v openbox >/dev/null || skip "openbox is not installed"
command -v xprop >/dev/null || skip "xprop is not installed"
start_cups_server

xvfb_pid=""
app_pid=""
wm_pid=""
stop_all() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  stop_server
}
trap stop_all EXIT INT TERM

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { fail "Xvfb did not start"; finish; }
export DISPLAY=":$(head -n 1 "$work/display")"
# The server answers a client before the window is started.
for _ in $(seq 300); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

tag=$(basename "$work" | tr -cd 'A-Za-z0-9')
images="$work/images"
mkdir -p "$images"
solid "$images/$tag.png" '#d02020' 60x40
solid "$images/b.png" '#d02020' 60x40
solid "$images/c.png" '#d02020' 60x40

# wait_for_window PID: the program's first visible window, polled as
# wait_for_dialog is below, while the program PID runs.
wait_for_window() {
  local id
  for _ in $(seq 1200); do
    id=$(xdotool search --onlyvisible --class velloquin 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.05
  done
}

# start_window [ARGS...]: the program with ARGS (the three pictures when
# none are given), up to its first window. A program that could not reach
# the display (on a loaded machine the X connection fails once in many runs)
# is started once more; a second failure is the test's.
start_window() {
  local attempt
  [ $# -gt 0 ] || set -- "$images/$tag.png" "$images/b.png" "$images/c.png"
  for attempt in 1 2; do
    "$velloquin" "$@" >"$work/window.out" 2>"$work/window.err" &
    app_pid=$!
    window=$(wait_for_window "$app_pid")
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null && break
    wait "$app_pid" 2>/dev/null || true
    echo "attempt $attempt: the program ended before its window appeared: $(cat "$work/window.err")" >&2
  done
  [ -n "$window" ] || { fail "the window did not appear: $(cat "$work/window.err")"; finish; }
  xdotool windowfocus --sync "$window"
}

# wait_for_exit: the window's process ends within 60 s (or is killed, status
# 124); its status in $status.
wait_for_exit() {
  local code=0
  status=0
  timeout 60 tail --pid="$app_pid" -f /dev/null || { kill -9 "$app_pid"; status=124; }
  wait "$app_pid" || code=$?
  [ "$status" -ne 0 ] || status=$code
  app_pid=""
}

# The program's visible windows: the main window, its dialogs, an open menu.
shown_windows() { xdotool search --onlyvisible --class velloquin 2>/dev/null | wc -l; }
wait_for_windows() {  # wait_for_windows COUNT
  for _ in $(seq 600); do [ "$(shown_windows)" -eq "$1" ] && return 0; sleep 0.05; done
  fail "expected $1 visible windows, saw $(shown_windows)"
}
# Polled rather than `search --sync`: a search dies of an X error when a
# window it walks goes away meanwhile (a menu closing as the dialog opens).
# The deadline is long for a sanitizer build on a loaded machine.
# Polls at most TRIES times (1200 unless told), and no longer once the
# window's program has ended.
wait_for_dialog() {  # wait_for_dialog TITLE_PATTERN [TRIES]: prints the window id
  local id
  for _ in $(seq "${2:-1200}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ -z "$app_pid" ] || kill -0 "$app_pid" 2>/dev/null || return 0
    sleep 0.05
  done
}

# choose_layout KEY: the layout menu (出力画像, Alt+O) and its item's key; the
# choice has been made once the menu has closed.
choose_layout() {
  xdotool windowfocus --sync "$window" key alt+o
  wait_for_windows 2
  xdotool key "$1"
  wait_for_windows 1
}

# print_in_dialog: Ctrl+P, then the print dialog's default (the default
# printer). Ctrl+P pressed before the window is active again after a dialog
# closed is not a shortcut of it: while nothing but the window is shown, it
# is pressed once more (with the dialog already on its way, the window no
# longer takes it).
print_in_dialog() {
  local dialog
  xdotool windowfocus --sync "$window" key ctrl+p
  dialog=$(wait_for_dialog '^印刷$' 200)
  if [ -z "$dialog" ] && [ "$(shown_windows)" -eq 1 ]; then
    xdotool windowfocus --sync "$window" key ctrl+p
  fi
  [ -n "$dialog" ] || dialog=$(wait_for_dialog '^印刷$')
  [ -n "$dialog" ] || { fail "the print dialog did not open: $(cat "$work/window.err")"; return; }
  xdotool windowfocus --sync "$dialog" key Return
}

close_window() {
  xdotool windowfocus --sync "$window" key ctrl+q
  wait_for_exit
}

# The window size the settings file holds (the outer size): "WIDTH HEIGHT".
stored_size() {
  od --endian=little -An -t d4 -j 4 -N 8 "$XDG_CONFIG_HOME/velloquin/velloquin.dat" | xargs
}

# print_and_check WHAT: prints on the default printer and checks the sheets:
# three pictures two to a sheet, 20 mm of white above the first.
print_and_check() {
  print_in_dialog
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
choose_layout 1
# The settings menu is the one left of the layout menu; 余白設定 is its P.
xdotool windowfocus --sync "$window" key alt+o
wait_for_windows 2
xdotool key Left p
dialog=$(wait_for_dialog '余白設定')
if [ -z "$dialog" ]; then
  fail "the margins dialog did not open"
else
  xdotool windowfocus --sync "$dialog" key alt+t key ctrl+a type 20
  xdotool key Return
  wait_for_windows 1
fi
print_and_check "first run"
close_window
check "first window's exit status" 0 "$status"
[ -s "$XDG_CONFIG_HOME/velloquin/velloquin.dat" ] || fail "closing the window wrote no settings"

# The same window again: the layout and the margin were kept.
start_window
print_and_check "second run"
close_window
# Without a window manager there is no frame: the size stays as it was.
check "stored size after two starts without a window manager" "320 195" "$(stored_size)"

# SIGTERM (a logout, a closed terminal) ends the window as a close would: the
# layout changed just before is saved, the private temporary folder goes.
cp "$XDG_CONFIG_HOME/velloquin/velloquin.dat" "$work/settings-before"
mkdir -p "$work/tmp"
TMPDIR="$work/tmp" start_window
choose_layout 2
kill -TERM "$app_pid"
wait_for_exit
check "terminated window's status" 143 "$status"
cmp -s "$work/settings-before" "$XDG_CONFIG_HOME/velloquin/velloquin.dat" &&
  fail "the terminated window did not save the changed layout"
check "terminated window's temporary folder" "" "$(ls -A "$work/tmp")"

# A window manager's close request while the print's progress dialog holds
# the window: the program asks whether to stop printing; yes stops the job
# before anything reaches the queue, and the window closes as it would.
many="$work/many"
mkdir -p "$many" "$work/tmp3"
convert -size 1500x1500 plasma: -depth 8 PNG24:"$many/big.png" 2>/dev/null
for i in $(seq 2 100); do ln "$many/big.png" "$many/big$i.png"; done
jobs_before=$(lpstat -W all -o "$queue" | wc -l)
TMPDIR="$work/tmp3" start_window "$many"
print_in_dialog
for _ in $(seq 200); do [ "$(xdotool search --onlyvisible --name '^ヴェロキン$' | wc -l)" -ge 2 ] && break; sleep 0.05; done
"$send_close_request" "$window"
question=$(wait_for_dialog '^確認')
if [ -z "$question" ]; then
  fail "closing during a print: no question"
else
  xdotool windowfocus --sync "$question" key Return
fi
wait_for_exit
check "closed during a print: status" 0 "$status"
check "closed during a print: jobs" "$jobs_before" "$(lpstat -W all -o "$queue" | wc -l)"
check "closed during a print: temporary folder" "" "$(ls -A "$work/tmp3")"

# The display dies while the print dialog's job is being drawn: Qt ends the
# program, and neither the half-drawn spool file nor the private folder is left.
Xvfb -displayfd 6 -screen 0 1024x768x24 -nolisten tcp 6>"$work/display2" 2>/dev/null &
doomed_xvfb=$!
for _ in $(seq 100); do [ -s "$work/display2" ] && break; sleep 0.1; done
doomed=":$(head -n 1 "$work/display2")"
mkdir -p "$work/tmp2"
DISPLAY=$doomed TMPDIR="$work/tmp2" "$velloquin" "$many" >/dev/null 2>"$work/doomed.err" &
doomed_pid=$!
doomed_window=$(DISPLAY=$doomed wait_for_window "$doomed_pid")
DISPLAY=$doomed xdotool windowfocus --sync "$doomed_window" key ctrl+p
doomed_dialog=$(DISPLAY=$doomed wait_for_dialog '^印刷$')
DISPLAY=$doomed xdotool windowfocus --sync "$doomed_dialog" key Return
spooling() { compgen -G "$work/tmp2/velloquin-$doomed_pid-??????/velloquin-??????" >/dev/null; }
for _ in $(seq 400); do spooling && break; sleep 0.05; done
spooling || fail "display lost: the job was never begun: $(ls -AR "$work/tmp2")"
kill "$doomed_xvfb"
timeout 20 tail --pid="$doomed_pid" -f /dev/null || fail "display lost: the program did not end"
check "display lost: temporary folder" "" "$(ls -A "$work/tmp2")"

# A window manager that draws a title bar and borders. Its frame is known
# only after the window is first shown; the window still takes the stored
# outer size, so starts and closes without a resize keep it exactly.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 600); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  fail "openbox did not start: $(cat "$work/openbox.log")"
expected=$(stored_size)
# outer_size: the shown window's size with the frame the window manager drew
# around it, "WIDTH HEIGHT"; empty while the frame is not there yet.
outer_size() {
  local extents client
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)
  client=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/^ *Geometry: *//p' | tr x ' ')
  [ -n "$extents" ] && [ -n "$client" ] || return 0
  echo "$extents $client" | awk '$1 + $2 + $3 + $4 > 0 {print $5 + $1 + $2, $6 + $3 + $4}'
}
for round in 1 2 3 4 5; do
  start_window
  shown=""
  for _ in $(seq 600); do
    shown=$(outer_size)
    [ "$shown" = "$expected" ] && break
    sleep 0.05
  done
  check "start $round under a window manager: outer size on screen" "$expected" "$shown"
  close_window
  check "start $round under a window manager: exit status" 0 "$status"
  check "start $round under a window manager: stored size" "$expected" "$(stored_size)"
done

finish
