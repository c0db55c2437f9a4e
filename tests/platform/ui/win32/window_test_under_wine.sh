#!/usr/bin/env bash
# Runs a Windows window test under Wine on a private X server (Xvfb with a
# window manager): Wine needs a display to create windows. Wine itself runs
# only through tests/support/wine_run.sh.
#
# usage: window_test_under_wine.sh <wine prefix> <test program> [args...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
# shellcheck source=tests/support/wine_session.sh
source "$root/tests/support/wine_session.sh" "$root/tests/support/wine_run.sh" "$1"
shift
start_x_session 1024x768 140 || fail "no X session"
# A crash ends the program at once: Wine's debugger, which would wait for
# someone to look, is named by a command that does not exist.
"$wine_run" "$prefix" sh -c '
    wine64 reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" \
        /v Debugger /t REG_SZ /d no-debugger /f >/dev/null 2>&1
    exec "$@"' sh ${TARVEX_WINE_ENV:+env $TARVEX_WINE_ENV} wine64 "$@"
