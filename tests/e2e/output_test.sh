#!/usr/bin/env bash
# --output never destroys what it should not: inputs, devices, FIFOs and
# read-only files are refused before anything is printed; links are followed;
# modes are kept; an interrupted run leaves no temporary file behind.
# Usage: output_test.sh PATH_TO_VELLOQUIN
velloquin=$1
source "$(dirname "$0")/lib.sh"

images="$work/images"
mkdir -p "$images"
cd "$images"
solid photo1.jpg '#3060c0' 64x48
solid b.png '#00ff00'
cp photo1.jpg "$work/photo1.original"

mode_of() { stat -c %a "$1"; }
is_pdf() { pdfinfo "$1" >/dev/null 2>&1 && echo yes || echo no; }
no_temporaries() {  # no_temporaries FOLDER: nothing named like our temporary files
  local left
  left=$(find "$1" -maxdepth 1 -name '.*.pdf.??????' | head -n 1)
  [ -z "$left" ] || fail "temporary file left behind: $left"
}

# The output is one of the inputs: nothing printed, the photo untouched.
run --direct --output=photo1.jpg photo1.jpg b.png
check "output is an input: status" 2 "$status"
check "output is an input: message" "photo1.jpg: 出力先が入力ファイルと同じです。" "$(cat "$work/stderr")"
cmp -s photo1.jpg "$work/photo1.original" || fail "the photo was changed"

# The same through a shell glob that picks up a file named like the switch.
: > ./--output=photo1.jpg
status=0
timeout 120 "$velloquin" --direct * >"$work/stdout" 2>"$work/stderr" || status=$?
check "glob taking a name as a switch: status" 2 "$status"
cmp -s photo1.jpg "$work/photo1.original" || fail "glob: the photo was changed"
rm -f ./--output=photo1.jpg

# Another name for the same file: a hard link and a symlink.
ln photo1.jpg "$work/hard.pdf"
ln -s "$images/photo1.jpg" "$work/soft.pdf"
for name in hard soft; do
  run --direct --output="$work/$name.pdf" "$images/photo1.jpg"
  check "$name link to an input: status" 2 "$status"
done
cmp -s photo1.jpg "$work/photo1.original" || fail "links: the photo was changed"
rm -f "$work/hard.pdf" "$work/soft.pdf"

# Targets that are not regular files, or that the user made read-only.
# A faulty build run as root would replace the device node: root gets a private one.
device=/dev/null
if [ "$(id -u)" -eq 0 ]; then
  device="$work/null"
  mknod -m 666 "$device" c 1 3
fi
mkfifo "$work/fifo"
mkdir "$work/folder"
printf 'keep' > "$work/read-only.pdf"
chmod 0444 "$work/read-only.pdf"
for target in "$device" "$work/fifo" "$work/folder" "$work/read-only.pdf"; do
  run --direct --output="$target" b.png
  check "$target: status" 2 "$status"
  grep -q "^$target: 出力先" "$work/stderr" || fail "$target: no message: $(cat "$work/stderr")"
done
[ -c "$device" ] || fail "$device is no longer a character device"
[ -p "$work/fifo" ] || fail "the FIFO was replaced"
check "read-only file content" keep "$(cat "$work/read-only.pdf")"
check "read-only file mode" 444 "$(mode_of "$work/read-only.pdf")"

# A private file stays private; a link is followed and its target replaced.
printf 'old' > "$work/private.pdf"
chmod 0600 "$work/private.pdf"
run --direct --output="$work/private.pdf" b.png
check "private file: status" 0 "$status"
check "private file is a PDF" yes "$(is_pdf "$work/private.pdf")"
check "private file mode" 600 "$(mode_of "$work/private.pdf")"

mkdir "$work/elsewhere"
printf 'old' > "$work/elsewhere/real.pdf"
chmod 0640 "$work/elsewhere/real.pdf"
ln -s ../elsewhere/real.pdf "$work/folder/link.pdf"
run --direct --output="$work/folder/link.pdf" b.png
check "link: status" 0 "$status"
[ -L "$work/folder/link.pdf" ] || fail "the link was replaced"
check "link target is a PDF" yes "$(is_pdf "$work/elsewhere/real.pdf")"
check "link target mode" 640 "$(mode_of "$work/elsewhere/real.pdf")"
no_temporaries "$work/elsewhere"
no_temporaries "$work/folder"

# A name that is not UTF-8 is written as the bytes it is.
name=$'caf\xe9.pdf'
run --direct --output="$work/$name" b.png
check "non-UTF-8 name: status" 0 "$status"
check "non-UTF-8 name is a PDF" yes "$(is_pdf "$work/$name")"

# A signal during a long run: the temporary file goes, the status is the signal's.
# It is written in the run's private folder, on the target's file system.
convert -size 1500x1500 plasma: -depth 8 PNG24:"$work/big.png" 2>/dev/null
many=()
for _ in $(seq 60); do many+=("$work/big.png"); done
mkdir "$work/signals" "$work/tmp"
temporary_of() { find "$work/tmp" -path "$work/tmp/velloquin-$1-*/output-??????" 2>/dev/null | head -n 1; }
for signal in INT TERM HUP; do
  # Background jobs of a script start with SIGINT ignored, which the program respects.
  TMPDIR="$work/tmp" env --default-signal=INT "$velloquin" --direct --output="$work/signals/out.pdf" "${many[@]}" \
    >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  for _ in $(seq 600); do
    [ -n "$(temporary_of "$pid")" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$(temporary_of "$pid")" ] || fail "$signal: no temporary file appeared"
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  check "$signal: status" "$((128 + $(kill -l "$signal")))" "$status"
  check "$signal: folder left empty" "" "$(ls -A "$work/signals")"
  check "$signal: temporary folder left empty" "" "$(ls -A "$work/tmp")"
done

# A processor time limit as bash sets it (soft = hard): SIGXCPU, then
# SIGKILL a second later. Nothing is ever left beside the target, and what a
# SIGKILL leaves in the private folder goes at the next start.
cp "$work/big.png" "$work/signals/keep.png"
status=0
(ulimit -t 1; TMPDIR="$work/tmp" exec "$velloquin" --direct --output="$work/signals/out.pdf" "${many[@]}") \
  >"$work/stdout" 2>"$work/stderr" || status=$?
case $status in 152 | 137) ;; *) fail "processor time limit: status $status" ;; esac
check "processor time limit: beside the target" "keep.png" "$(ls -A "$work/signals")"
TMPDIR="$work/tmp" "$velloquin" --version >/dev/null
check "processor time limit: swept at the next start" "" "$(ls -A "$work/tmp")"

finish
