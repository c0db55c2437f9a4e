#!/usr/bin/env bash
# Measures the whole program on a real X server (Xvfb with a window manager),
# side by side with a bare Qt program of the same widgets in kind and number
# (tarvex-bare-qt-panel, built with the benchmarks), run after run in turn
# under the same load: time from start to the window shown (and, for the
# panel, to the first command frame on the wire), the CPU time the program
# had used by then (less swayed by other load on the machine than the wall
# time), resident memory once running, and CPU while maximised with readouts
# changing 100 times a second (the panel receiving 100 telemetry frames per
# second from tarvex-ecusim once "100Hz" is picked in its update-rate list;
# the same pick is made in the bare program's list, so that both are
# measured after the same use). The panel is measured twice: as it starts,
# with its trend window closed ("panel"), and with the trend window opened by
# Ctrl+T once the panel shows ("trends"), its curves redrawn as the frames
# arrive. Also counts, under callgrind, the instructions each program
# executes from its start to the end of its window's first paint, with no
# port to open: a start-up figure that other load on the machine does not
# sway. Prints figures and their medians; checks nothing.
#
# usage: measure_panel.sh <tarvex> <tarvex-ecusim> <tarvex-bare-qt-panel> [runs]
set -euo pipefail

tarvex="$(realpath "$1")"
ecusim="$(realpath "$2")"
bare="$(realpath "$3")"
runs="${4:-5}"

source "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/x_session.sh"

now_ns() { date +%s%N; }

start_x_session 1920x1080 150 || exit 1

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# The controller, its command lines stamped with the time they arrived.
# Stamped by the shell itself: a process started for each of the 50 lines a
# second falls behind on a loaded machine, and late stamps would give one
# panel's frames to the next.
"$ecusim" --print-commands --rate 100 > >(while IFS= read -r line; do
    printf '%s000 %s\n' "${EPOCHREALTIME/./}" "$line"
done >"$work/sim.log") 2>&1 &
pids+=($!)
wait_for 100 grep -q 'SIM0 -> ' "$work/sim.log" || { echo "no SIM0" >&2; exit 1; }

ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() {  # utime + stime of a process, in clock ticks
    awk '{print $14 + $15}' "/proc/$1/stat"
}

# Figures of every run, per program, for the medians.
declare -A shown_ms start_cpu_ms rss_kb cpu_pct start_instructions

# count_start <name> <program>: the instructions (callgrind's Ir, all
# threads) that <program> executes from its start to the end of its window's
# first paint. callgrind writes a part of its profile after each paint, and
# the first part is the count. The program runs with a runtime folder of its
# own, where no virtual port is published: with no port to open, nothing the
# link does in the meantime makes the count vary from run to run. The process
# forked by the session bus's autolaunch is left out (its own profile).
count_start() {
    local name="$1" program="$2"
    local out="$work/callgrind-$name"
    rm -rf "$out"
    mkdir -m 700 "$out" "$out/runtime"
    XDG_RUNTIME_DIR="$out/runtime" valgrind --tool=callgrind \
        --dump-after='QWidgetRepaintManager::paintAndFlush()' \
        --callgrind-out-file="$out/%p" "$program" >"$out/log" 2>&1 &
    local pid="$!"
    pids+=("$pid")
    local count=""
    for _ in $(seq 1200); do
        count="$(awk '/^totals: / { print $2 }' "$out/$pid.1" 2>/dev/null || true)"
        [[ -z "$count" ]] || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [[ -n "$count" ]] || { echo "$name: no count under callgrind" >&2; cat "$out/log" >&2; exit 1; }
    start_instructions[$name]+="$count "
    printf 'run %d %-6s: %d M instructions to the end of the first paint, no port (callgrind)\n' \
        "$run" "$name" $((count / 1000000))
}

# measure <name> <window title pattern> <program>: one run of one program,
# its figures printed and kept under <name>.
measure() {
    local name="$1" title="$2" program="$3"
    local before_lines started window="" shown first_frame="" rss maximised
    before_lines="$(wc -l <"$work/sim.log")"
    started="$(now_ns)"
    "$program" >"$work/$name.log" 2>&1 &
    local pid="$!"
    pids+=("$pid")

    while [[ -z "$window" ]]; do
        window="$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)"
        (( $(now_ns) - started < 10000000000 )) ||
            { echo "$name: no window" >&2; cat "$work/$name.log" >&2; exit 1; }
        [[ -n "$window" ]] || sleep 0.01
    done
    shown="$(now_ns)"
    local cpu_to_shown=$(( $(cpu_ticks "$pid") * 1000 / ticks_per_second ))
    client_size "$window"
    if [[ "$name" != bare ]]; then
        wait_for 100 sh -c "tail -n +$((before_lines + 1)) '$work/sim.log' | grep -q ' command '" ||
            { echo "no command frame" >&2; exit 1; }
        first_frame="$(tail -n +$((before_lines + 1)) "$work/sim.log" | grep -m1 ' command ' |
            cut -d' ' -f1)"
        choose_100_frames_a_second "$work/sim.log" $((before_lines + 1)) ||
            { echo "$name: the controller was not asked for 100 frames a second" >&2; exit 1; }
    else
        # The same operator's pick in the yardstick's update-rate list, at
        # the same place: an opened list keeps its popup's widgets, so both
        # programs are measured after the same use. The window is measured
        # once maximised: a click placed by the size it had before misses
        # the list.
        wait_for 100 window_maximised "$window" || true
        client_size "$window"
        click_at 188 15
        sleep 0.5
        (($(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l) > 1)) ||
            echo "run $run: bare: the update-rate list did not open" >&2
        keys_to "$window" End Return
    fi

    if [[ "$name" == trends ]]; then
        keys_to "$window" ctrl+t
        visible_window_titled 'Tarvex Trends' 100 >/dev/null ||
            { echo "Ctrl+T opened no trend window" >&2; exit 1; }
    fi

    sleep 3
    if ! kill -0 "$pid" 2>/dev/null; then
        local status=0; wait "$pid" || status=$?
        echo "run $run: $name ended by itself (status $status)" >&2
        cat "$work/$name.log" >&2
        exit 1
    fi
    rss="$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")"
    maximised="$(xprop -id "$window" _NET_WM_STATE | grep -c MAXIMIZED_VERT || true)"

    local cpu_before wall_before cpu_after wall_after cpu
    cpu_before="$(cpu_ticks "$pid")"
    wall_before="$(now_ns)"
    sleep 10
    cpu_after="$(cpu_ticks "$pid")"
    wall_after="$(now_ns)"
    cpu="$(awk -v c=$((cpu_after - cpu_before)) -v t="$ticks_per_second" \
        -v w=$((wall_after - wall_before)) 'BEGIN { printf "%.2f", 100 * c / t / (w / 1e9) }')"

    shown_ms[$name]+="$(((shown - started) / 1000000)) "
    start_cpu_ms[$name]+="$cpu_to_shown "
    rss_kb[$name]+="$rss "
    cpu_pct[$name]+="$cpu "
    printf 'run %d %-6s: window shown %4d ms (CPU %4d ms), ' "$run" "$name" \
        $(((shown - started) / 1000000)) "$cpu_to_shown"
    [[ -z "$first_frame" ]] ||
        printf 'first command frame %4d ms, ' $(((first_frame - started) / 1000000))
    printf 'VmRSS %d kB (%.1f MB), CPU %s%% of one core over 10 s (maximised: %s)\n' \
        "$rss" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$cpu" \
        "$([[ "$maximised" -gt 0 ]] && echo yes || echo no)"

    kill "$pid"
    wait "$pid" 2>/dev/null || true
    # The next program must find the window of this one gone.
    wait_for 50 sh -c "! xdotool search --name '$title'"
    sleep 0.5
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for run in $(seq "$runs"); do
    count_start bare "$bare"
    count_start panel "$tarvex"
    # In turn, so that both see the same load over the whole measurement.
    measure bare '^Bare Qt panel$' "$bare"
    measure panel '^Tarvex V[0-9.]*$' "$tarvex"
    measure trends '^Tarvex V[0-9.]*$' "$tarvex"
done

echo "medians over $runs runs:"
for name in bare panel trends; do
    printf '  %-6s: window shown %s ms (CPU %s ms), VmRSS %s MB, CPU %s%%\n' "$name" \
        "$(median <<<"${shown_ms[$name]}")" "$(median <<<"${start_cpu_ms[$name]}")" \
        "$(awk -v k="$(median <<<"${rss_kb[$name]}")" 'BEGIN { printf "%.1f", k / 1024 }')" \
        "$(median <<<"${cpu_pct[$name]}")"
done
against_bare() {  # <name>
    awk -v ps="$(median <<<"${shown_ms[$1]}")" -v bs="$(median <<<"${shown_ms[bare]}")" \
        -v pr="$(median <<<"${rss_kb[$1]}")" -v br="$(median <<<"${rss_kb[bare]}")" \
        -v pc="$(median <<<"${start_cpu_ms[$1]}")" -v bc="$(median <<<"${start_cpu_ms[bare]}")" \
        -v pu="$(median <<<"${cpu_pct[$1]}")" -v bu="$(median <<<"${cpu_pct[bare]}")" -v n="$1" \
        'BEGIN { printf "  %-6s against bare: start %.2fx (CPU to shown %.2fx), memory %+.1f MB, CPU %.2fx\n",
                 n, ps / bs, pc / bc, (pr - br) / 1024, pu / bu }'
}
awk -v p="$(median <<<"${start_instructions[panel]}")" -v b="$(median <<<"${start_instructions[bare]}")" \
    'BEGIN { printf "  instructions to the end of the first paint: panel %.1f M, bare %.1f M: %.2fx\n",
             p / 1e6, b / 1e6, p / b }'
against_bare panel
against_bare trends
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
