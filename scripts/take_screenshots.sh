#!/usr/bin/env bash
# Takes the pictures in docs/screenshots/: the window and each of its
# dialogs, in Japanese and in English, on a private X server. Give it a
# folder of a few pictures and one of large ones (the progress dialog needs a
# job that lasts), both in a neutral place such as /home/yuki/Pictures: their
# paths show in the file and print dialogs.
# Usage: scripts/take_screenshots.sh BUILD_DIR PICTURES LARGE_PICTURES
set -euo pipefail
build=$(realpath "$1")
pictures=$(realpath "$2")
large=$(realpath "$3")
velloquin="$build/bin/velloquin"
close_request="$build/bin/send_close_request"
out="$(cd "$(dirname "$0")/.." && pwd)/docs/screenshots"
mkdir -p "$out"
work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" CUPS_SERVER="$work/no-cups.sock"
export HOME="$(dirname "$(dirname "$pictures")")"
# No browser takes the help pages: the program's own help window shows them.
export BROWSER=/nonexistent/browser
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

visible() { xdotool search --onlyvisible --class velloquin 2>/dev/null | sort; }

# new_window: the window that appeared since `visible` was saved in $work/before
# and stayed (an open menu comes and goes).
new_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(comm -13 "$work/before" <(visible) | tail -n 1)
    if [ -n "$id" ]; then
      sleep 0.6
      comm -13 "$work/before" <(visible) | grep -qx "$id" && { echo "$id"; return; }
    fi
    sleep 0.1
  done
  echo "no new window appeared" >&2
  return 1
}

# shot NAME KEYS...: presses the keys in the main window, pictures the window
# they open, and closes it as a window manager would.
shot() {
  local name=$1
  shift
  visible >"$work/before"
  xdotool windowfocus --sync "$window" key "$@"
  local id
  id=$(new_window)
  import -window "$id" "$out/$lang-$name.png"
  "$close_request" "$id"
  for _ in $(seq 50); do visible | grep -qx "$id" || break; sleep 0.1; done
}

for lang in ja en; do
  case $lang in
    # The Japanese settings menu has no key of its own: it is left of 出力画像 (Alt+O).
    ja) export LANG=C.UTF-8; settings=(alt+o Left); margins=p ;;
    en) export LANG=en_US.UTF-8; settings=(alt+s); margins=m ;;
  esac
  rm -rf "$XDG_CONFIG_HOME"
  (cd "$pictures" && exec "$velloquin" ./*) >/dev/null 2>&1 &
  app=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --class velloquin | head -n 1)
  xdotool windowfocus --sync "$window"
  sleep 1
  import -window "$window" "$out/$lang-window.png"
  shot print ctrl+p
  shot margins "${settings[@]}" "$margins"
  shot accepted-files "${settings[@]}" a
  # Its mnemonic is shared with the decoders' submenu: reached by position.
  shot sheet-options "${settings[@]}" Down Down Down Down Down Down Return
  shot about alt+h a
  shot add-files Insert
  shot confirm-clear ctrl+n
  shot preview alt+f v
  shot help F1
  xdotool windowfocus --sync "$window" key ctrl+q
  wait "$app" || true

  # A long print into a PDF file: its progress, then the question a close asks.
  rm -rf "$XDG_CONFIG_HOME"
  "$velloquin" "$large" >/dev/null 2>&1 &
  app=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --class velloquin | head -n 1)
  visible >"$work/before"
  xdotool windowfocus --sync "$window" key ctrl+p
  dialog=$(new_window)
  visible >"$work/before"
  xdotool windowfocus --sync "$dialog" key Return
  progress=$(new_window)
  import -window "$progress" "$out/$lang-progress.png"
  visible >"$work/before"
  "$close_request" "$window"
  question=$(new_window)
  import -window "$question" "$out/$lang-confirm-quit-printing.png"
  xdotool windowfocus --sync "$question" key Return
  wait "$app" || true
  app=""
  rm -f "$HOME/print.pdf"
done
echo "pictures in $out"
