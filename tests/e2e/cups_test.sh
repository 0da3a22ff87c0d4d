#!/usr/bin/env bash
# Prints through a real CUPS server: starts a private cupsd (its own folders
# under a temporary folder, listening on a local socket) with a cups-pdf queue
# as its default destination, runs direct mode without --output and finds the
# PDF that cups-pdf wrote; prints as the print dialog hands its printer over,
# and through the dialog itself. The server is stopped in every case.
# Usage: cups_test.sh PATH_TO_VELLOQUIN PATH_TO_PRINT_TO_CUPS      (exit 77: skipped)
velloquin=$1
print_to_cups=$2
source "$(dirname "$0")/lib.sh"

source "$(dirname "$0")/cups_server.sh"
start_cups_server

# The first file names the job, and cups-pdf names its file after the job:
# a name of this run's own tells its PDF from any other.
tag=$(basename "$work" | tr -cd 'A-Za-z0-9')
images="$work/images"
mkdir -p "$images/more"
solid "$images/$tag.png" '#3060c0'
for index in 2 3 4 5; do solid "$images/more/$index.png" '#3060c0'; done
printf 'broken' > "$images/more/6.bmp"
# Five images, two a sheet: three pages; the broken file fails on its own.
run --direct --layout=2x1 "$images/$tag.png" "$images/more"
check "status with a broken file" 1 "$status"
grep -q "6.bmp: " "$work/stderr" || fail "no message for the broken file: $(cat "$work/stderr")"

pdf=$(wait_for_pdf "$tag")
if [ -z "$pdf" ]; then
  fail "no PDF from cups-pdf in $out_dir"
else
  check "pages printed through CUPS" 3 "$(pages "$pdf")"
  check "completed jobs" 1 "$(lpstat -W completed -o "$queue" | wc -l)"
  echo "printed through CUPS: $pdf"
fi
# A colour queue (the cups-pdf description says so) is never asked for grey
# by a run without a dialog, nor is any other.
check "direct job on a colour queue: no grey asked" "" \
  "$("$print_to_cups" --attributes "$queue" "Velloquin - $tag.png" | grep '^print-color-mode=monochrome')"

# A queue whose own default paper is Letter receives Letter pages, whatever
# paper the locale prefers.
lpadmin -p "$queue" -o PageSize=Letter
solid "$images/${tag}letter.png" '#3060c0'
touch "$work/before-letter"
sleep 1
run --direct "$images/${tag}letter.png"
check "letter queue status" 0 "$status"
pdf=""
for _ in $(seq 300); do
  if [ -z "$(lpstat -o "$queue" 2>/dev/null)" ]; then
    pdf=$(find "$out_dir" -maxdepth 1 -name "*${tag}letter*.pdf" -newer "$work/before-letter" 2>/dev/null | head -n 1)
    [ -n "$pdf" ] && break
  fi
  sleep 0.2
done
if [ -z "$pdf" ]; then
  fail "no PDF from cups-pdf for the Letter queue"
else
  printed+=("$pdf")
  check "paper of the Letter queue" "612 x 792 pts (letter)" \
    "$(pdfinfo "$pdf" | sed -n 's/^Page size: *//p')"
fi

# A queue that prints grey only is not asked for grey either: its own
# description decides.
sed 's/^\*ColorDevice:.*/*ColorDevice: False/' "$ppd" >"$work/grey.ppd"
lpadmin -p VelloquinTestGrey -E -v cups-pdf:/ -P "$work/grey.ppd" 2>/dev/null
run --direct --printer=VelloquinTestGrey "$images/${tag}letter.png"
check "grey queue status" 0 "$status"
check "direct job on a grey queue: no grey asked" "" \
  "$("$print_to_cups" --attributes VelloquinTestGrey "Velloquin - ${tag}letter.png" | grep '^print-color-mode=monochrome')"
for _ in $(seq 300); do [ -z "$(lpstat -o VelloquinTestGrey 2>/dev/null)" ] && break; sleep 0.2; done
for pdf in $(find "$out_dir" -maxdepth 1 -name "*${tag}letter*.pdf" 2>/dev/null); do printed+=("$pdf"); done

# The paper and orientation chosen in the print dialog's Properties, A4
# across on this Letter queue, reach the job, and the sheet is laid out
# across: two tall pictures side by side, each as high as the sheet. cups-pdf
# turns the sheet onto the paper, so the two lie one above the other there,
# each from edge to edge (laid out upright, they would stand narrow in the
# middle).
solid "$images/${tag}across.png" '#d02020' 40x60
solid "$images/${tag}across2.png" '#2040d0' 40x60
attributes=$(QT_QPA_PLATFORM=offscreen "$print_to_cups" --dialog "$queue" A4 landscape \
  "$images/${tag}across.png" "$images/${tag}across2.png" 2>"$work/stderr")
check "dialog job, A4 across on a Letter queue" "media=A4 orientation-requested=landscape" \
  "$(printf '%s\n' "$attributes" | sort | tr '\n' ' ' | sed 's/ $//')"
pdf=$(wait_for_pdf "${tag}across")
if [ -z "$pdf" ]; then
  fail "no PDF from cups-pdf for the dialog's A4 job: $(cat "$work/stderr")"
else
  check "paper of the dialog's job" "595 x 842 pts (A4)" "$(pdfinfo "$pdf" | sed -n 's/^Page size: *//p')"
  upper=$(colour_at "$pdf" 1 0.1 0.25)
  lower=$(colour_at "$pdf" 1 0.1 0.75)
  # Which way cups-pdf turns the sheet is its own affair.
  if [ "${upper%% *}" -gt 128 ] 2>/dev/null; then first=$upper second=$lower; else first=$lower second=$upper; fi
  expect_colour "dialog job: first picture across its half" "208 32 32" "$first"
  expect_colour "dialog job: second picture across its half" "32 64 208" "$second"
fi

# What the print dialog sets on its printer reaches the job as the server
# holds it: copies, their collation, grey.
wait_for_empty_queue() {
  for _ in $(seq 300); do
    [ -z "$(lpstat -o "$queue" 2>/dev/null)" ] && return
    sleep 0.2
  done
}
attributes=$(QT_QPA_PLATFORM=offscreen "$print_to_cups" "$queue" 2 uncollated grey "${tag}copies" 2>"$work/stderr")
check "dialog job, two uncollated grey copies" \
  "copies=2 multiple-document-handling=separate-documents-uncollated-copies print-color-mode=monochrome" \
  "$(printf '%s\n' "$attributes" | sort | tr '\n' ' ' | sed 's/ $//')"
wait_for_empty_queue
attributes=$(QT_QPA_PLATFORM=offscreen "$print_to_cups" "$queue" 3 collated colour "${tag}collated" 2>"$work/stderr")
check "dialog job, three collated colour copies" \
  "copies=3 multiple-document-handling=separate-documents-collated-copies" \
  "$(printf '%s\n' "$attributes" | grep -v '^print-color-mode=color$' | sort | tr '\n' ' ' | sed 's/ $//')"
wait_for_empty_queue

# A signal before the job is submitted: the spool file goes, nothing reaches
# the queue, and the private folder goes with whatever libcups left in it.
# The program spools into velloquin-PID-XXXXXX/velloquin-XXXXXX under TMPDIR:
# that file, not any other, says the job is being drawn.
jobs_before=$(lpstat -W all -o "$queue" | wc -l)
spool="$work/spool"
mkdir -p "$spool"
convert -size 1500x1500 plasma: -depth 8 PNG24:"$images/big.png" 2>/dev/null
many=()
for _ in $(seq 60); do many+=("$images/big.png"); done
TMPDIR="$spool" "$velloquin" --direct "${many[@]}" >"$work/stdout" 2>"$work/stderr" &
pid=$!
own_spool() { compgen -G "$spool/velloquin-$pid-??????/velloquin-??????" >/dev/null; }
for _ in $(seq 1200); do
  own_spool && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
own_spool || fail "no spool file appeared: $(ls -AR "$spool")"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
check "terminated printer run: status" 143 "$status"
check "terminated printer run: spool folder" "" "$(ls -A "$spool")"
check "terminated printer run: jobs" "$jobs_before" "$(lpstat -W all -o "$queue" | wc -l)"

# A paused queue that still accepts jobs holds this one: printed, and said so.
cupsdisable "$queue"
run --direct "$images/$tag.png"
check "paused queue status" 0 "$status"
grep -q '保留' "$work/stderr" || fail "paused queue: no word of the held job: $(cat "$work/stderr")"
cancel -a "$queue" 2>/dev/null

# A stopped queue is a printer failure: status 2 and the printer's message.
cupsdisable "$queue"
cupsreject "$queue"
run --direct "$images/$tag.png"
check "stopped queue status" 2 "$status"
grep -q 'プリンタ' "$work/stderr" || fail "stopped queue: no printer message: $(cat "$work/stderr")"

finish
