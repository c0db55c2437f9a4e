#!/usr/bin/env bash
# The one way Wine is run in this tree: builds, tests and the whole-program
# test all go through here, and nothing else starts wine64 or wineserver.
#
# Wine turns every serial device node it finds (/dev/ttyS*, /dev/ttyUSB*,
# /dev/ttyACM*) into a COM port and lists it among the machine's ports. On
# the machines that build Tarvex /dev/ttyS0 is the system console: a Windows
# program that opened "COM1" could write to it. So every Wine process, the
# prefix creation and the wineserver included, runs in a private mount
# namespace in which each of those nodes is covered by a bind mount of
# /dev/null, and the script refuses to start Wine when it cannot make that
# so. The namespace also gets its own wineserver socket folder, so no
# wineserver started elsewhere is ever joined, and one lock per prefix keeps
# two runs from sharing a prefix at the same time.
#
# While the command runs, every process of the namespace is watched: an open
# descriptor on a real serial line, a virtual console or the console fails
# the run, whatever the command's own result.
#
# A COM port is mapped to a pseudo-terminal by a value in the prefix's
# registry (HKEY_LOCAL_MACHINE\Software\Wine\Ports, COM1 = a device path),
# and that value outlives the run. So mappings point only into
# $TARVEX_WINE_PORTS, a folder that is empty outside the run: the command
# places a symbolic link to its terminal there, and a mapping left in the
# prefix can never lead to a terminal that has since been given to someone
# else.
#
# usage: wine_run.sh <prefix folder> <command> [args...]
#   The command runs with WINEPREFIX=<prefix folder> (created on first use),
#   TARVEX_WINE_PORTS=<prefix folder>.ports (a private, empty folder),
#   WINEDEBUG=-all, WINEDLLOVERRIDES="mscoree,mshtml=" and Wine's own
#   programs (wine64, wineserver) first on PATH; typically
#   `wine_run.sh build/win/wineprefix wine64 program.exe`, or a script that
#   makes several Wine calls. When it ends, every Wine process of the prefix
#   is ended. Exit status: the command's, or 97 when Wine was not started
#   because the serial nodes could not be covered, 96 when a process of the
#   run held a serial line or console open.
set -euo pipefail

readonly wine_bin=/usr/lib/wine
readonly refused=97
readonly touched=96

# Device nodes that Wine maps to COM ports.
serial_nodes() {
    local node
    for node in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
        [[ -e "$node" ]] && printf '%s\n' "$node"
    done
    return 0
}

refuse() {
    echo "wine_run.sh: refusing to run Wine: $*" >&2
    exit "$refused"
}

# True when the node is the null device (character device 1:3).
is_null_device() {
    [[ "$(stat -L -c '%F %t:%T' "$1" 2>/dev/null)" == "character special file 1:3" ]]
}

# Lists "<pid> <fd> <major>:<minor>" for every descriptor of a process in
# this mount namespace that is open on a serial line (major 4 from minor 64,
# 188 for USB adapters, 166 for ACM modems), a virtual console (major 4 below
# 64) or the console (5:1).
dangerous_descriptors() {
    local pid name kind major minor
    for pid in /proc/[0-9]*; do
        [[ "$pid/ns/mnt" -ef /proc/self/ns/mnt ]] || continue
        while read -r name kind major minor; do
            [[ "$kind" == "c" ]] || continue
            major=$((16#$major))
            minor=$((16#$minor))
            if ((major == 4 || major == 188 || major == 166 || (major == 5 && minor == 1))); then
                echo "${pid#/proc/} ${name##*/} $major:$minor"
            fi
        done < <(stat -L -c '%n %A %t %T' "$pid"/fd/* 2>/dev/null | sed -E 's/^(\S+) (.)\S* /\1 \2 /')
    done
}

inside_namespace() {
    local prefix="$1"; shift
    local node
    # Cover every serial node, then check from in here that each one now is
    # the null device. Nothing of Wine has started yet.
    while IFS= read -r node; do
        mount --bind /dev/null "$node" || refuse "cannot cover $node"
    done < <(serial_nodes)
    while IFS= read -r node; do
        is_null_device "$node" || refuse "$node is still a device after covering it"
    done < <(serial_nodes)

    # A wineserver socket folder of this namespace alone.
    local sockets="/tmp/.wine-$(id -u)"
    mkdir -p "$sockets"
    mount -t tmpfs -o mode=0700 tmpfs "$sockets" || refuse "cannot make a private $sockets"
    mount -t tmpfs -o mode=0700 tmpfs "$prefix.ports" || refuse "cannot make a private $prefix.ports"
    export TARVEX_WINE_PORTS="$prefix.ports"

    export WINEPREFIX="$prefix"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
    export PATH="$wine_bin:$PATH"
    export WINELOADER="$wine_bin/wine64"
    export WINESERVER="$wine_bin/wineserver"

    local violations
    violations="$(mktemp)"
    # The watcher leaves the prefix lock to the run (fd 9) and ends with it.
    local run=$$
    (
        exec 9>&-
        while kill -0 "$run" 2>/dev/null; do
            dangerous_descriptors >>"$violations"
            sleep 0.2
        done
    ) &
    local watcher=$!

    # Commands run in the background so that a signal to this script (a
    # test's time-out, the end of its caller) is acted on at once: the
    # command is ended and the clean-up below still runs.
    local status=0 child=""
    trap '[[ -n "$child" ]] && kill -TERM "$child" 2>/dev/null' TERM INT HUP
    if [[ ! -f "$prefix/system.reg" ]]; then
        mkdir -p "$prefix"
        wine64 wineboot --init >/dev/null 2>&1 &
        child=$!
        wait "$child" || status=$?
        wait "$child" 2>/dev/null || true
        wineserver -w || true
    fi
    if ((status == 0)); then
        "$@" &
        child=$!
        wait "$child" || status=$?
        # A signal ends the first wait early; this one waits for the end.
        wait "$child" 2>/dev/null || true
    fi
    trap - TERM INT HUP
    dangerous_descriptors >>"$violations"
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    dangerous_descriptors >>"$violations"

    if [[ -s "$violations" ]]; then
        echo "wine_run.sh: a process held a serial line or console open:" >&2
        sort -u "$violations" >&2
        rm -f "$violations"
        exit "$touched"
    fi
    rm -f "$violations"
    exit "$status"
}

if [[ "${1:-}" == "--inside-private-namespace" ]]; then
    shift
    inside_namespace "$@"
fi

(($# >= 2)) || { echo "usage: wine_run.sh <prefix folder> <command> [args...]" >&2; exit 2; }
((EUID == 0)) || refuse "a private mount namespace needs root"
command -v unshare >/dev/null || refuse "unshare is missing"
[[ -x "$wine_bin/wine64" && -x "$wine_bin/wineserver" ]] || refuse "wine64 is not installed"

prefix="$(realpath -m "$1")"; shift
mkdir -p "$(dirname "$prefix")" "$prefix.ports"
# One run per prefix at a time; the lock is held by every process of the
# run, the wineserver included, until the last one has ended.
exec 9>"$prefix.lock"
flock 9
exec unshare --mount --propagation private -- \
    "$(realpath "${BASH_SOURCE[0]}")" --inside-private-namespace "$prefix" "$@"
