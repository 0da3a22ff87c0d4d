#!/usr/bin/env bash
# A print server that accepts connections and never answers: a PDF export
# does not need it at all, and a printer run gives up after its bounded wait
# with the printer's message.
# Usage: hung_server_test.sh PATH_TO_VELLOQUIN      (exit 77: skipped)
velloquin=$1
source "$(dirname "$0")/lib.sh"

command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }

python3 - "$work/port" <<'PYTHON' &
import os, socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(64)
with open(sys.argv[1] + ".new", "w") as out:
    out.write(str(server.getsockname()[1]))
os.rename(sys.argv[1] + ".new", sys.argv[1])
held = []
while True:
    connection, _ = server.accept()
    held.append(connection)
PYTHON
server_pid=$!
stop_server() { kill "$server_pid" 2>/dev/null || true; cleanup_work; }
trap stop_server EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { fail "the hung server did not start"; finish; }
export CUPS_SERVER="127.0.0.1:$(cat "$work/port")"

solid "$work/red.png" '#ff0000'

run --direct --output="$work/out.pdf" "$work/red.png"
check "PDF with a hung server: status" 0 "$status"
check "PDF with a hung server: pages" 1 "$(pages "$work/out.pdf")"

run --direct "$work/red.png"
check "printer with a hung server: status" 2 "$status"
check "printer with a hung server: message" "プリンタの準備が出来ていません。" "$(cat "$work/stderr")"

finish
