# A private CUPS server for the end-to-end scripts; sourced after lib.sh.
# start_cups_server: cupsd with its own folders under $work, listening on a
# local socket, with a cups-pdf queue ($queue) as its default destination;
# exits 77 (skipped) where that cannot be had. wait_for_pdf TAG: the path of
# the PDF that cups-pdf wrote for a job named after TAG. The server stops and
# the PDFs go when the script ends.

skip() { echo "SKIP: $*"; exit 77; }

start_cups_server() {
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
  touch "$work/before"
  sleep 1
}

wait_for_pdf() {  # wait_for_pdf TAG
  local tag=$1 pdf=""
  for _ in $(seq 300); do
    if [ -z "$(lpstat -o "$queue" 2>/dev/null)" ]; then
      pdf=$(find "$out_dir" -maxdepth 1 -name "*$tag*.pdf" -newer "$work/before" 2>/dev/null | head -n 1)
      [ -n "$pdf" ] && break
    fi
    sleep 0.2
  done
  if [ -n "$pdf" ]; then
    printed+=("$pdf")
    echo "$pdf"
  else
    tail -n 30 "$server/log/error_log" >&2 || true
  fi
}
