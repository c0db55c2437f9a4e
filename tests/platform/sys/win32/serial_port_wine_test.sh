#!/usr/bin/env bash
# The Win32 serial port under Wine against a pseudo-terminal: COM1 is mapped
# to a terminal whose far end sends every byte back and reports the line
# that the port set. Passes when the test program passes and the terminal
# was set to 9600 baud, 8 data bits, no parity, two stop bits and no flow
# control (it starts at 19200 baud, one stop bit, with flow control).
#
# usage: serial_port_wine_test.sh <wine_run.sh> <wine prefix> <test program>
set -euo pipefail
program="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# No X session: the program opens no window.
# shellcheck source=tests/support/wine_session.sh
source "$here/../../../support/wine_session.sh" "$1" "$2"

/usr/bin/python3 "$here/../../../support/pty_echo.py" >"$work/peer.log" 2>&1 &
pids+=($!)

for _ in $(seq 100); do
    grep -q '^pty ' "$work/peer.log" && break
    sleep 0.1
done
pty="$(sed -n 's/^pty //p' "$work/peer.log")"
show_at_failure "the echoing terminal's output" "$work/peer.log" 100
[[ -c "$pty" ]] || fail "the echoing terminal did not start"

status=0
"$wine_run" "$prefix" bash -c '
    set -e
    ln -sfn "$1" "$TARVEX_WINE_PORTS/COM1"
    wine64 reg add "HKLM\\Software\\Wine\\Ports" /v COM1 /d "$TARVEX_WINE_PORTS/COM1" /f >/dev/null
    wineserver -w
    TARVEX_TEST_ECHO_PORT=COM1 wine64 "$2"
' sh "$pty" "$program" || status=$?

echo "--- the terminal's line, as the far end saw it"
grep '^line ' "$work/peer.log" || true
if ((status != 0)); then
    echo "FAIL: the test program under Wine ended with $status" >&2
    exit "$status"
fi
grep -qx 'line 9600 8N2 flow=no' "$work/peer.log" ||
    { echo "FAIL: the terminal was never set to 9600 8N2 without flow control" >&2; exit 1; }
echo "ok: the terminal was set to 9600 8N2 without flow control"
