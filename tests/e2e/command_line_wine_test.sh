#!/usr/bin/env bash
# tarvex.exe's answers to --help, --version and a wrong argument under Wine:
# on standard output or error when they lead somewhere (a redirection), and
# in a message box when they lead nowhere and no console started the
# program (started from Explorer, or a file dropped on it). Wine runs only
# through tests/support/wine_run.sh.
#
# usage: command_line_wine_test.sh <tarvex.exe> <output folder> <wine_run.sh> <wine prefix>
set -euo pipefail

program="$1"
# shellcheck source=tests/support/wine_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh" "$3" "$4" "$2"

# run <stdout file> <stderr file> <arguments...>: the program's exit status in
# status.
run() {
    local stdout_file="$1" stderr_file="$2"
    shift 2
    status=0
    "$wine_run" "$prefix" wine64 "$program" "$@" >"$stdout_file" 2>"$stderr_file" || status=$?
}

start_x_session 1024x768 170 || fail "no X session"

run "$work/version.out" "$work/version.err" --version
[[ $status -eq 0 ]] || fail "--version ended with $status"
version="$(cat "$work/version.out")"
[[ "$version" =~ ^tarvex\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$version'"
echo "ok: --version on standard output: '$version'"

run "$work/help.out" "$work/help.err" --help
[[ $status -eq 0 ]] || fail "--help ended with $status"
grep -q '^Usage: tarvex \[--help | --version | --record FILE | --view FILE\]' "$work/help.out" ||
    fail "--help printed: $(cat "$work/help.out")"
echo "ok: --help on standard output"

run "$work/wrong.out" "$work/wrong.err" dropped-file.csv
[[ $status -eq 2 ]] || fail "a wrong argument ended with $status"
grep -q "^tarvex: unexpected argument 'dropped-file.csv'" "$work/wrong.err" ||
    fail "a wrong argument said: $(cat "$work/wrong.err")"
[[ ! -s "$work/wrong.out" ]] || fail "a wrong argument wrote to standard output"
echo "ok: a wrong argument on standard error, status 2"

# Standard output and error closed, as for a program started from Explorer:
# the text is shown in a message box, which Enter closes.
# shellcheck disable=SC2016  # the inner shell expands $1
"$wine_run" "$prefix" bash -c 'exec wine64 "$1" --version >&- 2>&-' sh "$program" &
boxed=$!
pids+=("$boxed")
box="$(visible_window_titled 'Tarvex' 1200)" || fail "no message box titled 'Tarvex' for --version"
import -window "$box" "$work/box.png"
convert "$work/box.png" -colorspace Gray -resize 300% "$work/box-ocr.png"
text="$(tesseract "$work/box-ocr.png" - --psm 6 2>/dev/null | tr '\n' ' ')"
# OCR of the box's small text may lose the dots of the version.
digits="${version#tarvex }"
grep -Eq "tarvex ${digits//./[.,]?}" <<<"$text" || fail "the message box read '$text'"
keys_to "$box" Return
status=0
wait "$boxed" || status=$?
[[ $status -eq 0 ]] || fail "--version with the box ended with $status"
echo "ok: --version with nowhere to print shows a message box: '$text'"
