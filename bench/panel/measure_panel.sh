#!/usr/bin/env bash
# Measures the whole program on a real X server (Xvfb with a window manager):
# time from start to the window shown and to the first command frame on the
# wire, resident memory once running, and the panel's CPU while maximised and
# receiving 100 telemetry frames per second. Prints figures; checks nothing.
#
# usage: measure_panel.sh <tarvex> <tarvex-ecusim> [runs]
set -euo pipefail

tarvex="$(realpath "$1")"
ecusim="$(realpath "$2")"
runs="${3:-5}"

source "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/x_session.sh"

now_ns() { date +%s%N; }

start_x_session 1920x1080 150 || exit 1

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# The controller, its command lines stamped with the time they arrived.
"$ecusim" --print-commands --rate 100 > >(while IFS= read -r line; do
    printf '%s %s\n' "$(now_ns)" "$line"
done >"$work/sim.log") 2>&1 &
pids+=($!)
wait_for 100 grep -q 'SIM0 -> ' "$work/sim.log" || { echo "no SIM0" >&2; exit 1; }

ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() {  # utime + stime of a process, in clock ticks
    awk '{print $14 + $15}' "/proc/$1/stat"
}

for run in $(seq "$runs"); do
    : >"$work/sim.log.mark"
    before_lines="$(wc -l <"$work/sim.log")"
    started="$(now_ns)"
    "$tarvex" >"$work/panel.log" 2>&1 &
    panel="$!"
    pids+=("$panel")

    window=""
    while [[ -z "$window" ]]; do
        window="$(xdotool search --name '^Tarvex V0\.1\.9$' 2>/dev/null | head -n 1 || true)"
        (( $(now_ns) - started < 10000000000 )) || { echo "no window" >&2; cat "$work/panel.log" >&2; exit 1; }
        [[ -n "$window" ]] || sleep 0.01
    done
    shown="$(now_ns)"
    wait_for 100 sh -c "tail -n +$((before_lines + 1)) '$work/sim.log' | grep -q ' command '" ||
        { echo "no command frame" >&2; exit 1; }
    first_frame="$(tail -n +$((before_lines + 1)) "$work/sim.log" | grep -m1 ' command ' | cut -d' ' -f1)"

    sleep 3
    if ! kill -0 "$panel" 2>/dev/null; then
        status=0; wait "$panel" || status=$?
        echo "run $run: the panel ended by itself (status $status)" >&2
        cat "$work/panel.log" >&2
        exit 1
    fi
    rss_kb="$(awk '/^VmRSS:/ {print $2}' "/proc/$panel/status")"
    maximised="$(xprop -id "$window" _NET_WM_STATE | grep -c MAXIMIZED_VERT || true)"

    cpu_before="$(cpu_ticks "$panel")"
    wall_before="$(now_ns)"
    sleep 10
    cpu_after="$(cpu_ticks "$panel")"
    wall_after="$(now_ns)"
    cpu_percent="$(awk -v c=$((cpu_after - cpu_before)) -v t="$ticks_per_second" \
        -v w=$((wall_after - wall_before)) 'BEGIN { printf "%.2f", 100 * c / t / (w / 1e9) }')"

    printf 'run %d: window shown %d ms, first command frame %d ms, VmRSS %d kB (%.1f MB), ' \
        "$run" $(((shown - started) / 1000000)) $(((first_frame - started) / 1000000)) \
        "$rss_kb" "$(awk -v k="$rss_kb" 'BEGIN { print k / 1024 }')"
    printf 'CPU %s%% of one core over 10 s at 100 frames/s (maximised: %s)\n' \
        "$cpu_percent" "$([[ "$maximised" -gt 0 ]] && echo yes || echo no)"

    kill "$panel"
    wait "$panel" 2>/dev/null || true
    # The next panel must find the window of this one gone.
    wait_for 50 sh -c "! xdotool search --name '^Tarvex V0\\.1\\.9\$'"
    sleep 0.5
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
