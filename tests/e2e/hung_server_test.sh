#!/usr/bin/env bash
# A print server that accepts connections and never answers, and one that
# answers a byte at a time: a PDF export does not need them at all, and a
# printer run gives up after its bounded wait with the printer's message.
# Usage: hung_server_test.sh PATH_TO_VELLOQUIN      (exit 77: skipped)
velloquin=$1
source "$(dirname "$0")/lib.sh"

command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }

# start_server FILE MODE: a server on a free local port, written to FILE.
# "silent" accepts connections and never answers; "drip" reads each request
# and answers one byte every 4 seconds, for ever (bounded: it stops itself
# after five minutes).
server_pids=()
start_server() {
  python3 - "$1" "$2" <<'PYTHON' &
import os, socket, sys, threading, time
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(64)
with open(sys.argv[1] + ".new", "w") as out:
    out.write(str(server.getsockname()[1]))
os.rename(sys.argv[1] + ".new", sys.argv[1])
end = time.time() + 300
def drip(connection):
    connection.settimeout(1)
    try:
        connection.recv(65536)
    except OSError:
        pass
    answer = b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 100000\r\n\r\n"
    answer += b"\x02\x00" * 50000
    for byte in answer:
        if time.time() > end:
            break
        try:
            connection.send(bytes([byte]))
        except OSError:
            break
        time.sleep(4)
held = []
server.settimeout(1)
while time.time() < end:
    try:
        connection, _ = server.accept()
    except socket.timeout:
        continue
    held.append(connection)
    if sys.argv[2] == "drip":
        threading.Thread(target=drip, args=(connection,), daemon=True).start()
PYTHON
  server_pids+=($!)
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
  [ -s "$1" ] || { fail "the $2 server did not start"; finish; }
}
stop_server() { kill "${server_pids[@]}" 2>/dev/null || true; cleanup_work; }
trap stop_server EXIT
start_server "$work/port" silent
start_server "$work/drip-port" drip
export CUPS_SERVER="127.0.0.1:$(cat "$work/port")"

solid "$work/red.png" '#ff0000'

run --direct --output="$work/out.pdf" "$work/red.png"
check "PDF with a hung server: status" 0 "$status"
check "PDF with a hung server: pages" 1 "$(pages "$work/out.pdf")"

run --direct "$work/red.png"
check "printer with a hung server: status" 2 "$status"
check "printer with a hung server: message" "プリンタの準備が出来ていません。" "$(cat "$work/stderr")"

# A server that answers a byte every few seconds holds no answer past the
# patience: the run ends within it (and a margin), not when the answer would.
export CUPS_SERVER="127.0.0.1:$(cat "$work/drip-port")"
started=$(date +%s)
run --direct "$work/red.png"
took=$(( $(date +%s) - started ))
check "printer with a dripping server: status" 2 "$status"
check "printer with a dripping server: message" "プリンタの準備が出来ていません。" "$(cat "$work/stderr")"
[ "$took" -le 45 ] || fail "printer with a dripping server: waited $took s"

# The same bound for a printer named on the command line, its look-up included.
started=$(date +%s)
run --direct --printer=Office "$work/red.png"
took=$(( $(date +%s) - started ))
check "named printer with a dripping server: status" 2 "$status"
check "named printer with a dripping server: message" "プリンタの準備が出来ていません。" "$(cat "$work/stderr")"
[ "$took" -le 45 ] || fail "named printer with a dripping server: waited $took s"

finish
