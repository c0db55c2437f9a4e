# shellcheck shell=bash
# What the Wine tests share: their Wine arguments, a private X session
# (x_session.sh) and a failure that says why, saves the screen and shows the
# logs the test named. Wine itself runs only through wine_run.sh.
#
# Sourced with: <wine_run.sh> <wine prefix> [<output folder>]
# Sets wine_run, prefix and out (the output folder, made if given; without
# one no screenshot is kept), and provides what x_session.sh provides, plus
# show_at_failure and fail.

# shellcheck disable=SC2034  # read by the sourcing script
wine_run="$1"
# shellcheck disable=SC2034
prefix="$2"
out="${3:-}"
[[ -z "$out" ]] || mkdir -p "$out"

# shellcheck source=tests/support/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

# show_at_failure <title> <file> <lines>: the last <lines> of <file>, under
# "--- <title>", are shown by fail if the file exists by then.
at_failure=()
show_at_failure() {
    at_failure+=("$1" "$2" "$3")
}

# fail <message>: says it, saves the screen as <output folder>/failure.png
# when there is a display and a folder, shows the logs named, and ends the
# test.
fail() {
    echo "FAIL: $*" >&2
    [[ -n "${DISPLAY:-}" && -n "$out" ]] && import -window root "$out/failure.png" 2>/dev/null &&
        echo "the screen at the failure: $out/failure.png" >&2
    local i
    for ((i = 0; i < ${#at_failure[@]}; i += 3)); do
        if [[ -f "${at_failure[i + 1]}" ]]; then
            echo "--- ${at_failure[i]}" >&2
            tail -n "${at_failure[i + 2]}" "${at_failure[i + 1]}" >&2
        fi
    done
    exit 1
}
