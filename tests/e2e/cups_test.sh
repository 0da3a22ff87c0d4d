#!/usr/bin/env bash
# Prints through a real CUPS server: starts a private cupsd (its own folders
# under a temporary folder, listening on a local socket) with a cups-pdf queue
# as its default destination, runs direct mode without --output and finds the
# PDF that cups-pdf wrote. The server is stopped in every case.
# Usage: cups_test.sh PATH_TO_VELLOQUIN      (exit 77: skipped)
velloquin=$1
source "$(dirname "$0")/lib.sh"

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "cupsd and the cups-pdf backend need root"
command -v cupsd >/dev/null || skip "cupsd is not installed"
[ -x /usr/lib/cups/backend/cups-pdf ] || skip "the cups-pdf backend is not installed"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -r "$ppd" ] || skip "no cups-pdf PPD"

# cups-pdf writes into the folder its own configuration names, for the user
# who sent the job.
user=$(id -un)
user_home=$(getent passwd "$user" | cut -d: -f6)
out_setting=$(awk '$1 == "Out" {print $2}' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n 1)
out_dir=${out_setting:-'${HOME}/PDF'}
out_dir=${out_dir//\$\{HOME\}/$user_home}
out_dir=${out_dir//\$\{USER\}/$user}
out_dir_existed=no
[ -d "$out_dir" ] && out_dir_existed=yes

server="$work/cups"
chmod 755 "$work"
mkdir -p "$server"/{etc,spool,cache,state,log}
mkdir -p -m 1777 "$server/tmp"
cat >"$server/etc/cups-files.conf" <<CONF
ServerRoot $server/etc
RequestRoot $server/spool
CacheDir $server/cache
StateDir $server/state
TempDir $server/tmp
ErrorLog $server/log/error_log
AccessLog $server/log/access_log
PageLog $server/log/page_log
Printcap $server/printcap
DataDir /usr/share/cups
ServerBin /usr/lib/cups
FileDevice No
CONF
cat >"$server/etc/cupsd.conf" <<CONF
Listen $server/cups.sock
LogLevel info
WebInterface No
Browsing Off
DefaultShared No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

cupsd_pid=""
stop_server() {
  if [ -n "$cupsd_pid" ] && kill -0 "$cupsd_pid" 2>/dev/null; then
    kill "$cupsd_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$cupsd_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$cupsd_pid" 2>/dev/null || true
  fi
  rm -f "${printed[@]}" 2>/dev/null || true
  [ "$out_dir_existed" = yes ] || rmdir "$out_dir" 2>/dev/null || true
  cleanup_work
}
printed=()
trap stop_server EXIT INT TERM

# Should this script be killed outright, timeout still ends the server; a
# signal to timeout goes on to cupsd.
timeout 280 cupsd -f -c "$server/etc/cupsd.conf" -s "$server/etc/cups-files.conf" >"$server/log/stdout" 2>&1 &
cupsd_pid=$!
export CUPS_SERVER="$server/cups.sock"
for _ in $(seq 100); do
  [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && break
  kill -0 "$cupsd_pid" 2>/dev/null || { cat "$server/log/stdout" "$server/log/error_log" >&2 2>/dev/null; fail "cupsd did not start"; finish; }
  sleep 0.1
done
lpstat -r >/dev/null 2>&1 || { fail "cupsd does not answer on $CUPS_SERVER"; finish; }

queue=VelloquinTestPDF
lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd" 2>/dev/null
lpadmin -d "$queue"
check "default destination" "system default destination: $queue" "$(lpstat -d)"

# The first file names the job, and cups-pdf names its file after the job:
# a name of this run's own tells its PDF from any other.
tag=$(basename "$work" | tr -cd 'A-Za-z0-9')
images="$work/images"
mkdir -p "$images/more"
solid "$images/$tag.png" '#3060c0'
for index in 2 3 4 5; do solid "$images/more/$index.png" '#3060c0'; done
printf 'broken' > "$images/more/6.bmp"
touch "$work/before"
sleep 1

# Five images, two a sheet: three pages; the broken file fails on its own.
run --direct --layout=2x1 "$images/$tag.png" "$images/more"
check "status with a broken file" 1 "$status"
grep -q "6.bmp: " "$work/stderr" || fail "no message for the broken file: $(cat "$work/stderr")"

# Wait for the job to leave the queue and for cups-pdf's file.
pdf=""
for _ in $(seq 300); do
  if [ -z "$(lpstat -o "$queue" 2>/dev/null)" ]; then
    pdf=$(find "$out_dir" -maxdepth 1 -name "*$tag*.pdf" -newer "$work/before" 2>/dev/null | head -n 1)
    [ -n "$pdf" ] && break
  fi
  sleep 0.2
done
if [ -z "$pdf" ]; then
  fail "no PDF from cups-pdf in $out_dir"
  tail -n 30 "$server/log/error_log" >&2 || true
else
  printed+=("$pdf")
  check "pages printed through CUPS" 3 "$(pages "$pdf")"
  check "completed jobs" 1 "$(lpstat -W completed -o "$queue" | wc -l)"
  echo "printed through CUPS: $pdf"
fi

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

# A signal before the job is submitted: the spool file goes, nothing reaches the queue.
jobs_before=$(lpstat -W all -o "$queue" | wc -l)
spool="$work/spool"
mkdir -p "$spool"
convert -size 1500x1500 plasma: -depth 8 PNG24:"$images/big.png" 2>/dev/null
many=()
for _ in $(seq 60); do many+=("$images/big.png"); done
TMPDIR="$spool" "$velloquin" --direct "${many[@]}" >"$work/stdout" 2>"$work/stderr" &
pid=$!
for _ in $(seq 600); do
  [ -n "$(ls -A "$spool")" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$(ls -A "$spool")" ] || fail "no spool file appeared"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
check "terminated printer run: status" 143 "$status"
check "terminated printer run: spool folder" "" "$(ls -A "$spool")"
check "terminated printer run: jobs" "$jobs_before" "$(lpstat -W all -o "$queue" | wc -l)"

# A stopped queue is a printer failure: status 2 and the printer's message.
cupsdisable "$queue"
cupsreject "$queue"
run --direct "$images/$tag.png"
check "stopped queue status" 2 "$status"
grep -q 'プリンタ' "$work/stderr" || fail "stopped queue: no printer message: $(cat "$work/stderr")"

finish
