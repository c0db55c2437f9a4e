#!/usr/bin/env bash
# The transmit tick of the real panel, seen from the wire, while the machine
# does what any local user can make it do. The panel runs on a private X
# server with a virtual controller (tarvex-ecusim on a pseudo-terminal, 100
# telemetry frames a second) that stamps every command frame it receives;
# the gaps between consecutive mode frames are the gaps between ticks. The
# panel records the run (--record) for the whole measurement.
#
# Phases, each <seconds> long (15 by default), in this order:
#   rest      nothing else;
#   sleepers  4,000 sleeping processes of another user (root only: the user
#             tarvextest, as the tests use it; the processes are started in a
#             process group of their own, end by themselves within ten
#             minutes and are ended with the phase);
#   ptmx      a pseudo-terminal opened and closed ten times a second (each
#             change in /dev/pts makes the panel read its port list again);
#   frozen    the record's file system frozen (fsfreeze on a loop-mounted
#             ext4 image, root only), with the panel recording on it, for
#             as long as the panel takes to say that its recording stopped
#             (the record's queue holds 8,192 rows and overflows) and
#             <seconds> more, or <frozen seconds> at most (300 by default);
#             the panel's title then says what became of the recording.
# A phase that cannot run is skipped with the reason. Prints for each phase
# the number of ticks and the gaps' median, 99th percentile and maximum in
# milliseconds; checks nothing.
#
# usage: tick_under_load.sh <tarvex> <tarvex-ecusim> [seconds [frozen seconds]]
set -euo pipefail

tarvex="$(realpath "$1")"
ecusim="$(realpath "$2")"
seconds="${3:-15}"
frozen_seconds="${4:-300}"
sleeper_count=4000
sleeper_user=tarvextest

# shellcheck source=tests/support/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/x_session.sh"

# What this script starts beyond the session's own: ended first, the file
# system thawed before anything else, and the image unmounted before the
# session's folder goes.
record_mount=""
frozen=""
sleepers_group=""
churn_pid=""
end_measurement() {
    [[ -z "$frozen" ]] || fsfreeze -u "$record_mount" || true
    [[ -z "$sleepers_group" ]] || kill -- "-$sleepers_group" 2>/dev/null || true
    [[ -z "$churn_pid" ]] || kill "$churn_pid" 2>/dev/null || true
    if [[ -n "${panel_pid:-}" ]]; then
        kill "$panel_pid" 2>/dev/null || true
        wait "$panel_pid" 2>/dev/null || true
    fi
    [[ -z "$record_mount" ]] || umount "$record_mount" || true
    end_x_session
}
trap end_measurement EXIT

start_x_session 1280x800 190 || exit 1
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)," \
    "$(find /proc -maxdepth 1 -name '[0-9]*' 2>/dev/null | wc -l) processes"

# The record goes to a file system of its own when one can be made.
skip_frozen=""
if [[ "$(id -u)" != 0 ]]; then
    skip_frozen="not root: no loop mount, no fsfreeze"
else
    truncate -s 64M "$work/record.img"
    mkdir "$work/record"
    if mkfs.ext4 -q -F "$work/record.img" && mount -o loop "$work/record.img" "$work/record"; then
        record_mount="$work/record"
    else
        skip_frozen="the loop-mounted file system could not be made"
    fi
fi
record_file="${record_mount:-$work}/run.csv"

sim_log="$work/sim.log"
start_controller "$ecusim" SIM0 "$sim_log" --rate 100 --print-commands ||
    { echo "the controller did not publish its port" >&2; exit 1; }
start_panel "$work/panel.log" "$tarvex" --record "$record_file"
# The title names the record while the panel records.
window="$(visible_window_titled "$panel_title( - .*)?" 300)" ||
    { echo "no panel window" >&2; cat "$work/panel.log" >&2; exit 1; }
ticks_go_on || { echo "no command frames reach the controller" >&2; exit 1; }
client_size "$window"
choose_100_frames_a_second "$sim_log" ||
    { echo "the controller was not asked for 100 frames a second" >&2; exit 1; }
sleep 2

# gaps <first line>: "ticks N, gaps: median A ms, p99 B ms, max C ms" over
# the mode frames the controller stamped after that line.
gaps() {
    tail -n +$(($1 + 1)) "$sim_log" |
        awk '$2 == "s" && $3 == "command" && $4 ~ /^1/ {
                 t = $1 * 1000; if (seen) print t - last; last = t; seen = 1 }' |
        sort -g |
        awk 'NR > 0 { v[NR] = $1 }
             END {
                 if (NR == 0) { print "no ticks"; exit }
                 i = int(0.99 * NR); if (i < 0.99 * NR) i++
                 m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                 printf "ticks %d, gaps: median %g ms, p99 %g ms, max %g ms\n", NR + 1, m, v[i], v[NR] }'
}

# measure <phase> [seconds]: the gaps over the next $seconds seconds, or
# as many as given.
measure() {
    local from
    from="$(lines)"
    sleep "${2:-$seconds}"
    printf '%-9s %s (load %s)\n' "$1:" "$(gaps "$from")" "$(cut -d' ' -f1 /proc/loadavg)"
}

skipped() {  # <phase> <reason>
    printf '%-9s skipped: %s\n' "$1:" "$2"
}

measure rest

if [[ "$(id -u)" != 0 ]]; then
    skipped sleepers "not root: no other user to start them as"
elif ! id -u "$sleeper_user" >/dev/null 2>&1 && ! useradd -m "$sleeper_user" >/dev/null 2>&1; then
    skipped sleepers "the user $sleeper_user could not be made"
else
    # setsid makes the spawner the leader of a new process group (it is no
    # group leader here, so it does not fork): the whole group ends by its id.
    setsid setpriv --reuid="$sleeper_user" --regid="$sleeper_user" --clear-groups \
        bash -c 'for ((i = 0; i < '"$sleeper_count"'; i++)); do sleep 600 & done; echo started; wait' \
        >"$work/sleepers.log" 2>&1 &
    sleepers_group=$!
    if wait_for 1200 grep -q started "$work/sleepers.log"; then
        echo "sleepers: $(find /proc -maxdepth 1 -user "$sleeper_user" -name '[0-9]*' 2>/dev/null |
            wc -l)" \
            "processes of $sleeper_user"
        measure sleepers
    else
        skipped sleepers "the $sleeper_count processes did not start within two minutes"
    fi
    kill -- "-$sleepers_group" 2>/dev/null || true
    wait "$sleepers_group" 2>/dev/null || true
    sleepers_group=""
    # The next phase starts once they have all gone.
    wait_for 600 sh -c "[ \$(find /proc -maxdepth 1 -user $sleeper_user -name '[0-9]*' 2>/dev/null |
        wc -l) -eq 0 ]" || echo "sleepers: some still there after a minute"
    sleep 2
fi

(
    while :; do
        exec {ptmx}<>/dev/ptmx
        sleep 0.05
        exec {ptmx}>&-
        sleep 0.05
    done
) &
churn_pid=$!
measure ptmx
kill "$churn_pid" 2>/dev/null || true
wait "$churn_pid" 2>/dev/null || true
churn_pid=""
sleep 1

if [[ -n "$skip_frozen" ]]; then
    skipped frozen "$skip_frozen"
else
    echo "before the freeze: $(xdotool getwindowname "$window"), record $(wc -c <"$record_file") bytes," \
    "$(($(wc -l <"$record_file") - 1)) rows"
    sync
    from="$(lines)"
    fsfreeze -f "$record_mount"
    frozen=yes
    frozen_at="$(date +%s)"
    # Frozen until the panel says its recording stopped (the queue has
    # overflowed) and <seconds> more, or <frozen seconds> at most.
    stopped_after=""
    while (($(date +%s) - frozen_at < frozen_seconds)); do
        if ! xdotool getwindowname "$window" | grep -q ' - recording '; then
            stopped_after="$(($(date +%s) - frozen_at))"
            sleep "$seconds"
            break
        fi
        sleep 1
    done
    printf '%-9s %s (load %s)\n' "frozen:" "$(gaps "$from")" "$(cut -d' ' -f1 /proc/loadavg)"
    if [[ -n "$stopped_after" ]]; then
        echo "the recording stopped after $stopped_after s frozen"
    else
        echo "the recording did not stop within $frozen_seconds s frozen"
    fi
    echo "while frozen: $(xdotool getwindowname "$window")"
    fsfreeze -u "$record_mount"
    frozen=""
    sleep 2
    echo "after the thaw: $(xdotool getwindowname "$window"), record $(wc -c <"$record_file") bytes"
    from="$(lines)"
    sleep 5
    printf '%-9s %s\n' "thawed:" "$(gaps "$from")"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
