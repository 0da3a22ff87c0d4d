#!/usr/bin/env bash
# Command-line behaviour of the real executable: help, version, listing, bad
# switches and runs with nothing to print.
# Usage: cli_test.sh PATH_TO_VELLOQUIN
velloquin=$1
source "$(dirname "$0")/lib.sh"

run --help
check "--help status" 0 "$status"
grep -q -- '--output=FILE.pdf' "$work/stdout" || fail "--help does not describe --output"

run --version
check "--version status" 0 "$status"
grep -q '^velloquin [0-9]' "$work/stdout" || fail "--version printed '$(cat "$work/stdout")'"

# Bad values: one line naming the switch, status 2, nothing printed.
for bad in --layout=3x3 --margins=1,2,3 --font-size=17 --alpha=grey --captions=left --trim=yes --output=; do
  run --direct --output="$work/never.pdf" "$bad" /nonexistent.png
  check "status for $bad" 2 "$status"
  check "stderr lines for $bad" 2 "$(wc -l <"$work/stderr")"
  switch=${bad%%=*}
  grep -q -- "^velloquin: $switch" "$work/stderr" || fail "$bad: message '$(head -n 1 "$work/stderr")'"
done
[ ! -e "$work/never.pdf" ] || fail "a bad switch still printed"

# Nothing to print: missing files and an empty folder.
mkdir -p "$work/empty"
run --direct --output="$work/never.pdf" "$work/missing.png" "$work/empty"
check "nothing to print status" 2 "$status"
check "nothing to print message" "$work/missing.png: ファイルが見つかりません。
印刷可能なファイルが指定されていません。" "$(cat "$work/stderr")"
[ ! -e "$work/never.pdf" ] || fail "an empty run made a PDF"

# No printer: a CUPS printer that does not exist.
solid "$work/red.bmp" red 3x2
run --direct --printer=velloquin-no-such-printer "$work/red.bmp"
check "missing printer status" 2 "$status"
check "missing printer message" "プリンタの準備が出来ていません。" "$(cat "$work/stderr")"

# --list prints the rows and nothing else; unknown switches are ignored, each
# with a warning that makes the status 1, and "--" ends the switches.
printf 'x' > "$work/-dash.gif"
cp "$work/red.bmp" "$work/twice.BMP"
cd "$work"
run --list --frobnicate -- red.bmp twice.BMP -dash.gif
cd - >/dev/null
check "--list status" 1 "$status"
check "--list warning" "velloquin: --frobnicate: 知らないスイッチは無視します（ファイルなら ./--frobnicate か -- の後に指定して下さい）。" "$(cat "$work/stderr")"
expected=$(printf '%s\n' \
  "red.bmp	BMP	1k	3x2 24bit	$work/red.bmp" \
  "twice.BMP	BMP	1k	3x2 24bit	$work/twice.BMP" \
  "-dash.gif	GIF	1k	不明	$work/-dash.gif")
check "--list rows" "$expected" "$(cat "$work/stdout")"

# Output that did not arrive is no success: a full disk or a closed standard
# output ends the run with the system's reason and status 2; a closed pipe
# ends it silently by SIGPIPE, as it ends other tools.
for i in $(seq 3000); do printf '' > "$work/many-$i.gif" 2>/dev/null || true; done
status=0
"$velloquin" --list "$work" >/dev/full 2>"$work/stderr" || status=$?
check "--list into a full disk: status" 2 "$status"
check "--list into a full disk: message" "velloquin: ファイルの書き込みに失敗しました。  No space left on device" \
  "$(sed 's/^/velloquin: /' "$work/stderr" | head -n 1)"
status=0
"$velloquin" --help >&- 2>"$work/stderr" || status=$?
check "--help with standard output closed: status" 2 "$status"
grep -q "ファイルの書き込みに失敗しました。" "$work/stderr" || fail "--help with standard output closed: $(cat "$work/stderr")"
( piped=0; "$velloquin" --list "$work" 2>"$work/stderr" || piped=$?; echo "$piped" >"$work/pipe-status" ) |
  head -n 1 >/dev/null
check "--list into a closed pipe: status" 141 "$(cat "$work/pipe-status")"
check "--list into a closed pipe: message" "" "$(cat "$work/stderr")"
rm -f "$work"/many-*.gif

# A process limit that lets no thread start: the pictures are decoded by the
# drawing thread itself, and every file prints. Needs root to act as another
# user (root is not held to the limit).
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && command -v prlimit >/dev/null; then
  limited="$work/limited"
  mkdir -p "$limited"
  for i in 1 2 3; do solid "$limited/$i.png" '#3060c0'; done
  chmod 777 "$work" "$limited"
  status=0
  # The leak checker needs a thread of its own to stop the world: not here.
  HOME="$limited" XDG_CONFIG_HOME="$limited" TMPDIR="$limited" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
    setpriv --reuid 65534 --regid 65534 --clear-groups prlimit --nproc=1 \
    "$velloquin" --direct --output="$limited/out.pdf" "$limited"/1.png "$limited"/2.png "$limited"/3.png \
    >"$work/stdout" 2>"$work/stderr" || status=$?
  check "no thread can start: status" 0 "$status"
  check "no thread can start: pages" 3 "$(pages "$limited/out.pdf")"
  chmod 700 "$work"
fi

# A display that cannot be reached: the program's one line, nothing of Qt's.
status=0
DISPLAY=:97 timeout 60 "$velloquin" >"$work/stdout" 2>"$work/stderr" || status=$?
check "unreachable display: status" 2 "$status"
check "unreachable display: message" "ウィンドウの作成に失敗しました。" "$(cat "$work/stderr")"

# A device or a FIFO named as a file is reported, never read; the rest prints.
mkfifo "$work/pipe.png"
run --direct --output="$work/devices.pdf" /dev/zero "$work/pipe.png" "$work/red.bmp"
check "devices status" 1 "$status"
check "devices messages" "/dev/zero: 通常のファイルではないため読み込めません。
$work/pipe.png: 通常のファイルではないため読み込めません。" "$(cat "$work/stderr")"
[ -s "$work/devices.pdf" ] || fail "the good file beside the devices did not print"

# An English messages locale: the same run, reported in English.
LANG=en_US.UTF-8 run --direct --output="$work/never.pdf" "$work/missing.png" "$work/empty"
check "English: nothing to print status" 2 "$status"
check "English: nothing to print message" "$work/missing.png: File not found.
No printable files were given." "$(cat "$work/stderr")"
LANG=en_US.UTF-8 run --layout=3x3
check "English: bad switch" "velloquin: --layout: expects 1x1, 2x1, 2x2, 4x2, 4x4, 8x4 or 8x8." "$(head -n 1 "$work/stderr")"
LC_ALL=C.UTF-8 LANG=en_US.UTF-8 run --help
grep -q '使い方' "$work/stdout" || fail "LC_ALL before LANG: help not in Japanese"

# Settings that another run holds past the wait: the run goes on with the
# defaults (given order, not the saved sort), says so and ends with 1. The
# settings files themselves, held by anyone, hold nothing up.
mkdir -p "$XDG_CONFIG_HOME/velloquin"
printf 'sort = name\n' > "$XDG_CONFIG_HOME/velloquin/velloquin-sheet.ini"
exec 9>"$XDG_RUNTIME_DIR/velloquin.lock"
flock -x 9
run --list "$work/twice.BMP" "$work/red.bmp"
exec 9>&-
check "settings held: status" 1 "$status"
check "settings held: message" "設定ファイルを読み込めなかったため、今回は設定を保存しません。" "$(cat "$work/stderr")"
check "settings held: defaults" "twice.BMP red.bmp" "$(cut -f 1 "$work/stdout" | xargs)"
exec 9<"$XDG_CONFIG_HOME/velloquin/velloquin-sheet.ini"
flock -x 9
run --list "$work/twice.BMP" "$work/red.bmp"
exec 9<&-
check "settings file held: status" 0 "$status"
check "settings file held: saved sort" "red.bmp twice.BMP" "$(cut -f 1 "$work/stdout" | xargs)"

# Without /proc (a bare container) the program cannot tell where it lies: the
# built-in decoders still read their formats; only the modules need to know.
# The address sanitizer's own runtime needs /proc: not under it.
libraries=$(ldd "$velloquin" 2>/dev/null || true)
if unshare -m true 2>/dev/null && [[ $libraries != *libasan* ]]; then
  status=0
  unshare -m sh -c 'mount -t tmpfs none /proc && exec "$0" --direct --output="$1" "$2"' \
    "$velloquin" "$work/noproc.pdf" "$work/red.bmp" >"$work/stdout" 2>"$work/stderr" || status=$?
  check "without /proc: status" 0 "$status"
  check "without /proc: messages" "" "$(cat "$work/stderr")"
  check "without /proc: pages" 1 "$(pages "$work/noproc.pdf")"
fi

finish
