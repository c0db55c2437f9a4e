#!/usr/bin/env bash
# The link layer under an hour of faults: the real panel on a private X server
# (Xvfb with a window manager) and real virtual controllers with a faster
# clock, under a seeded random schedule of faults every few seconds. Asserts
# nothing while it runs; prints its figures at the end. With --check it fails
# on a frame sent to a controller that had not had its own "Enable Ctrl", on a
# crash of the panel, on a leak (see the limits below), or when the operator
# lost command: a click on Enable Ctrl left unanswered, or the panel silent
# on an open port for over two seconds outside the faults.
#
# usage: soak.sh <tarvex> <tarvex-ecusim> <output folder>
#                [--duration SECONDS (3600)] [--seed N] [--check]
#
# The faults: a controller hangs up (ends cleanly) or is killed with SIGKILL
# and comes back under the same name; it comes back sending noise and corrupt
# frames; it is stopped (SIGSTOP, so it falls silent with its port open) for
# half a second to four seconds; the operator picks
# the other port in the list; the operator presses Enable Ctrl, Ready, Start
# and turns the wheel over the stick; a second panel starts and tries the same
# ports for three seconds; another local user creates and closes
# pseudo-terminals 200 times a second for three seconds.
#
# The figures:
# - stray frames: for each controller instance (each start), from its
#   --print-commands log, the command frames other than the locked mode frame
#   (10 00) that arrived before its first Stop-mode frame (14..17: what
#   Enable Ctrl sends), and after every later locked mode frame before the
#   next Stop-mode frame. A new instance has heard no Enable Ctrl of its own;
#   an enabled panel never sends the locked frame, so one that arrives marks
#   a relock (after a silence of over two seconds), after which the panel
#   may command nothing until Enable Ctrl. And for each silence of over two
#   seconds, the frames that reached the controller after it if none of them
#   was the locked frame: the panel kept control through the silence.
# - longest tick gap: the longest time between two command frames reaching
#   any controller (the panel sends to one port at a time), leaving out the
#   time from a fault that takes the open port away (hang-up, kill, stop,
#   port pick) until two seconds after it. A gap that spans such faults
#   counts with its stretches between them: a panel that falls silent for
#   good shows there, however many faults come while it is silent.
# - window answer time: from the operator's click on "Enable Ctrl" (the
#   button press sent to the window) to the Stop-mode frame it makes reaching
#   a controller: the window's main thread takes the click, and the next
#   20 ms transmit tick sends the frame. Clicks while a fault has taken the
#   port away are left out; a click answered by no frame within 5 s counts
#   as unanswered.
# - the panel's descriptors (/proc/PID/fd), threads and resident memory at
#   the start (after a 90 s warm-up) and the end, with their slope per hour
#   by least squares over the samples after the warm-up.
set -uo pipefail

tarvex="$1"
ecusim="$2"
out="$3"
shift 3
duration=3600
seed=$((RANDOM * 32768 + RANDOM))
check=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --duration) duration="$2"; shift 2 ;;
        --seed) seed="$2"; shift 2 ;;
        --check) check=1; shift ;;
        *) echo "soak.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done
# Limits for --check. A descriptor or a thread that one reconnect leaves
# behind shows as a rise of dozens in a run with a fault every few seconds;
# two allows for a dialog or a timer that is still open at the end. Resident
# memory grows in steps for the first 90 to 130 s while the allocator and
# Qt's caches settle (40 to 43 MiB, then flat, in a ten-minute run whose
# slope after its warm-up was 2.2 MiB an hour); over the minute and a half
# left of a three-minute run that settling still reads as up to 28 MiB an
# hour. So the short run fails only above 64 MiB an hour (about 90 KiB per
# fault at a fault every five seconds): a coarse limit, where the descriptor
# and thread counts are exact. The hour-long run is the finer measure of
# memory. The panel writes every 20 ms, and its longest gap outside the
# fault windows was 22 to 35 ms in every hour's run: a gap of two seconds
# (the time after which a silent line counts as lost) is a panel that has
# stopped.
max_fd_rise=2
max_thread_rise=2
max_rss_slope_kib_per_hour=$((64 * 1024))
max_tick_gap_ms=2000
speed=8
warmup=90

mkdir -p "$out"
rm -f "$out"/cmd-*.log "$out"/events.log "$out"/samples.log "$out"/clicks.log "$out"/windows.log
touch "$out/windows.log" "$out/clicks.log"
# shellcheck source=tests/support/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/x_session.sh"

fail() { echo "FAIL: $*" >&2; echo "0 passed, 1 failed"; exit 1; }

start_x_session 1920x1080 120 || fail "no X session"
RANDOM="$seed"
echo "seed $seed, $duration s, controllers at speed $speed"

now() { echo "$EPOCHREALTIME"; }
event() { echo "$(now) $*" >>"$out/events.log"; }
# A time window in which the open port is taken away: no tick gap counts in
# it. Ends two seconds after <end>.
link_fault_window() { echo "$1 $(awk -v e="$2" 'BEGIN { printf "%.6f", e + 2 }')" >>"$out/windows.log"; }

# ---- controllers --------------------------------------------------------
names=(SIM0 SIM1)
declare -A sim_pid stamp_pid instances
# Starts a controller instance under <name>; its commands, each with the time
# it arrived, go to cmd-<name>-<k>.log.
start_sim() {  # <name> [options...]
    local name="$1" k log fifo
    shift
    k=$((${instances[$name]:-0} + 1))
    instances[$name]=$k
    log="$out/cmd-$name-$k.log"
    fifo="$work/fifo-$name-$k"
    mkfifo "$fifo"
    # The stamping reader first, so that the controller's output has a reader.
    # The controller's own time before each command ("12.340 s  command 1C
    # 32  mode Start ...") gives way to the wall-clock time of its arrival.
    (while IFS= read -r line; do
        [[ "$line" =~ ^[0-9.]+\ s\ \ (.*)$ ]] && line="${BASH_REMATCH[1]}"
        printf '%s %s\n' "$EPOCHREALTIME" "$line"
    done <"$fifo" >"$log") &
    stamp_pid[$name]=$!
    pids+=("$!")
    "$ecusim" --name "$name" --print-commands --speed "$speed" "$@" >"$fifo" 2>>"$out/sim-errors.log" &
    sim_pid[$name]=$!
    pids+=("$!")
    event "start $name#$k $*"
    wait_for 100 grep -q " $name -> " "$log" || event "not-published $name#$k"
}
# Ends the instance under <name> with <signal> and waits for it.
end_sim() {  # <name> <signal>
    local name="$1" signal="$2"
    signal_own_child CONT "${sim_pid[$name]}"
    signal_own_child "$signal" "${sim_pid[$name]}"
    wait "${sim_pid[$name]}" 2>/dev/null
    wait "${stamp_pid[$name]}" 2>/dev/null
}

for name in "${names[@]}"; do start_sim "$name" || true; done

# ---- the panel ----------------------------------------------------------
start_panel "$out/panel.log" "$tarvex"
window="$(panel_window)" || fail "no panel window"
wait_for 50 window_maximised "$window" || true
client_size "$window"
event "panel $panel_pid window $window"

sample() {
    local fds threads rss
    fds=$(find "/proc/$panel_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$panel_pid/status" 2>/dev/null)
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$panel_pid/status" 2>/dev/null)
    [[ -n "$threads" ]] && echo "$(now) $fds $threads $rss" >>"$out/samples.log"
}
# Samples every five seconds until the panel ends or the run does.
(
    while signal_own_child 0 "$panel_pid"; do
        sample
        sleep 5
    done
) &
sampler=$!
pids+=("$sampler")

# ---- the faults ---------------------------------------------------------
other_user=""
if [[ "$(id -u)" == 0 ]]; then
    id tarvextest >/dev/null 2>&1 || useradd -m tarvextest >/dev/null 2>&1 || true
    id tarvextest >/dev/null 2>&1 && other_user=tarvextest
fi
churn() {  # three seconds of pseudo-terminals made and closed, 200 a second
    local program='import os, time
end = time.monotonic() + 3
while time.monotonic() < end:
    fd = os.open("/dev/ptmx", os.O_RDWR | os.O_NOCTTY)
    os.close(fd)
    time.sleep(0.005)'
    if [[ -n "$other_user" ]]; then
        setpriv --reuid="$other_user" --regid="$other_user" --clear-groups \
            /usr/bin/python3 -c "$program" &
    else
        /usr/bin/python3 -c "$program" &
    fi
    pids+=("$!")
}
pick() { echo "${names[$((RANDOM % ${#names[@]}))]}"; }
fault() {
    local kind=$((RANDOM % 9)) name t0
    name="$(pick)"
    t0="$(now)"
    case "$kind" in
        0) event "fault hang-up $name"; end_sim "$name" TERM; start_sim "$name"
           link_fault_window "$t0" "$(now)" ;;
        1) event "fault kill $name"; end_sim "$name" KILL; start_sim "$name"
           link_fault_window "$t0" "$(now)" ;;
        2) event "fault noise $name"; end_sim "$name" TERM; start_sim "$name" --noise 0.05 --corrupt 0.05
           link_fault_window "$t0" "$(now)" ;;
        3) # Silence on an open port: the controller stops (and so stops
           # sending) for a short while, which keeps control, or for longer
           # than two seconds, after which the panel lets go.
           local pauses=(0.5 1 1.5 3 4) pause
           pause="${pauses[$((RANDOM % ${#pauses[@]}))]}"
           event "fault stop $name ${pause}s"
           signal_own_child STOP "${sim_pid[$name]}"; sleep "$pause"
           signal_own_child CONT "${sim_pid[$name]}"
           event "cont $name ${pause}s"
           link_fault_window "$t0" "$(now)" ;;
        4) event "operator pick"
           click_at 34 13; sleep 0.3
           local move=Down
           ((RANDOM % 2)) || move=Up
           # Return takes the entry only in the open list: with the list
           # closed (a click lost on a busy machine) the move itself picks,
           # and a Return would reach the panel, which Enter ends while the
           # engine is stopped. The open list is a window of the panel's own.
           if (($(xdotool search --onlyvisible --pid "$panel_pid" 2>/dev/null | wc -l) > 1)); then
               keys_to "$window" "$move" Return
           else
               event "the port list did not open: a move in the closed list"
               keys_to "$window" "$move"
           fi
           # Leaving an engine that is not stopped asks first: the operator
           # answers No (the default) or Yes.
           local question
           if question="$(visible_window_titled Tarvex 10)"; then
               if ((RANDOM % 2)); then
                   event "operator keeps the port"; keys_to "$question" Return
               else
                   event "operator changes the port"; keys_to "$question" shift+Tab space
               fi
           fi
           link_fault_window "$t0" "$(now)" ;;
        5|6) event "operator enable/start/throttle"
           # Enable Ctrl, the press timed apart from the pointer's move.
           # shellcheck disable=SC2046
           xdotool mousemove --window "$window" $(dialog_point 34 38) sleep 0.2
           now >>"$out/clicks.log"
           xdotool click 1; sleep 0.3
           ((RANDOM % 2)) && { click_at 34 106; sleep 0.5; }  # Ready
           ((RANDOM % 2)) && { click_at 34 67; sleep 0.5; }   # Start
           # shellcheck disable=SC2046
           xdotool mousemove --window "$window" $(dialog_point 229 86)
           for _ in $(seq $((RANDOM % 6))); do xdotool click $((RANDOM % 3 ? 4 : 5)); done ;;
        7) event "fault second panel"
           "$tarvex" >"$work/panel2.log" 2>&1 &
           local second=$!
           pids+=("$second")
           sleep 3
           signal_own_child TERM "$second"; wait "$second" 2>/dev/null ;;
        8) event "fault churn ${other_user:-self}"; churn ;;
    esac
}

started=$(date +%s)
until (($(date +%s) - started >= duration)); do
    signal_own_child 0 "$panel_pid" || break
    fault
    sleep "$((2 + RANDOM % 3))"
done
for name in "${names[@]}"; do signal_own_child CONT "${sim_pid[$name]}"; done
sleep 1
sample
panel_alive=1
panel_end=""
if ! signal_own_child 0 "$panel_pid"; then
    panel_alive=0
    wait "$panel_pid" 2>/dev/null
    status=$?
    # 128 + n is the shell's way of saying that signal n ended it.
    if ((status > 128)); then
        panel_end="killed by signal $((status - 128)) ($(kill -l $((status - 128)) 2>/dev/null))"
    else
        panel_end="exit status $status"
    fi
    event "panel ended: $panel_end"
fi
signal_own_child TERM "$sampler"; wait "$sampler" 2>/dev/null
elapsed=$(($(date +%s) - started))

# ---- the figures --------------------------------------------------------
echo "faults: $(grep -c ' fault \| operator ' "$out/events.log") in $elapsed s;" \
    "controller instances: $(find "$out" -name 'cmd-*.log' | wc -l)"

# The frames of a log sent while the panel held no control of it: before the
# first Stop-mode frame, and after each locked frame until the next one.
stray_frames() {  # <log>
    awk '$2 == "command" {
            if ($3 ~ /^1[4-7]$/) { locked = 0; next }
            if ($3 == "10" && $4 == "00") { locked = 1; next }
            if (locked) print $3 " " $4
         }
         BEGIN { locked = 1 }' "$1"
}
stray=0
for log in "$out"/cmd-*.log; do
    n=$(stray_frames "$log" | wc -l)
    if ((n > 0)); then
        echo "  $(basename "$log" .log): $n frames while the panel held no control of it:" \
            "$(stray_frames "$log" | sort | uniq -c | sort -rn | head -3 | tr -s ' \n' ' ')"
    fi
    stray=$((stray + n))
done
# Each silence of over two seconds: the frames read once the controller went
# on (those queued while it was stopped come first) must include the locked
# frame, unless none came at all.
long_silences=0
kept_control=0
while read -r at _ name pause; do
    [[ "$pause" == 3s || "$pause" == 4s ]] || continue
    long_silences=$((long_silences + 1))
    log="$(ls -t "$out"/cmd-"$name"-*.log 2>/dev/null | head -1)"
    [[ -n "$log" ]] || continue
    verdict=$(awk -v from="$at" '$2 == "command" && $1 >= from && $1 <= from + 1 {
                  seen++; if ($3 == "10" && $4 == "00") locked = 1
              } END { print (seen > 0 && !locked) ? seen : 0 }' "$log")
    if ((verdict > 0)); then
        echo "  $name: $verdict frames after a silence of $pause, none of them the locked frame"
        kept_control=$((kept_control + 1))
        stray=$((stray + verdict))
    fi
done < <(awk '$2 == "cont"' "$out/events.log")
echo "silences of over 2 s: $long_silences; control kept through $kept_control of them"
echo "stray frames (sent to a controller while the panel held no control of it): $stray"

# The longest gap between command frames outside the link-fault windows:
# of each gap, the longest stretch that no window covers. The windows are
# in the order their faults began, and a fault ends before the next begins.
awk -v start="$started" '$2 == "command" && $1 >= start { print $1 }' "$out"/cmd-*.log |
    sort -n >"$work/ticks"
gap=$(awk -v start="$started" '
           FILENAME ~ /windows/ { from[++w] = $1; to[w] = $2; next }
           { if (FNR > 1) {
                 while (k <= w && to[k] <= last) k++
                 cursor = last; stretch = 0
                 for (i = k; i <= w && from[i] < $1; i++) {
                     if (from[i] > cursor && from[i] - cursor > stretch) { stretch = from[i] - cursor; from_at = cursor }
                     if (to[i] > cursor) cursor = to[i]
                 }
                 if ($1 > cursor && $1 - cursor > stretch) { stretch = $1 - cursor; from_at = cursor }
                 if (stretch > longest) { longest = stretch; at = from_at }
             }
             last = $1 }
           BEGIN { k = 1 }
           END { printf "%.0f ms (at +%.0f s)", longest * 1000, (at ? at - start : 0) }' \
          "$out/windows.log" "$work/ticks")
echo "longest gap between ticks on an open port (outside fault recovery): ${gap:-none}"
gap_ms="${gap%% ms*}"

# For each click on Enable Ctrl outside the fault windows while the panel
# was locked (the last frame before it was the locked one, 10 00; once
# enabled, the button sends nothing new), the first Stop-mode frame after it
# on any controller.
awk '$2 == "command" { print $1, $3 $4 }' "$out"/cmd-*.log | sort -n >"$work/frames"
answers=$(awk 'FILENAME ~ /windows/ { from[++w] = $1; to[w] = $2; next }
                 FILENAME ~ /clicks/ { click[++c] = $1; next }
                 { at[++s] = $1; code[s] = $2 }
                 END {
                     j = 1
                     for (i = 1; i <= c; i++) {
                         skip = 0
                         for (k = 1; k <= w; k++) if (from[k] < click[i] + 5 && to[k] > click[i]) skip = 1
                         while (j <= s && at[j] < click[i]) j++
                         if (skip || j == 1 || code[j - 1] != "1000") continue
                         for (m = j; m <= s && at[m] - click[i] <= 5 && code[m] !~ /^1[4-7]/; m++) {}
                         if (m <= s && at[m] - click[i] <= 5) {
                             d = (at[m] - click[i]) * 1000; n++; sum += d; if (d > max) max = d
                         } else lost++
                     }
                     printf "longest %.0f ms, mean %.0f ms over %d clicks, %d unanswered within 5 s",
                            max, (n ? sum / n : 0), n, lost
                 }' "$out/windows.log" "$out/clicks.log" "$work/frames")
echo "window answer time (click on Enable Ctrl to its frame on the wire): $answers"
unanswered="$(sed -n 's/.*, \([0-9]*\) unanswered.*/\1/p' <<<"$answers")"

# Resources after the warm-up: the first and the last sample, and the
# slope. A rise of descriptors or threads is the least of the last three
# samples over the most of the first three, so that a dialog or a port being
# reopened at a sampling moment does not count.
resources=$(awk -v t0="$started" -v warm="$warmup" '
    $1 - t0 >= warm { n++; t[n] = $1; f[n] = $2; h[n] = $3; r[n] = $4 }
    function slope(y,   i, mt, my, sxy, sxx) {
        for (i = 1; i <= n; i++) { mt += t[i]; my += y[i] } mt /= n; my /= n
        for (i = 1; i <= n; i++) { sxy += (t[i] - mt) * (y[i] - my); sxx += (t[i] - mt) ^ 2 }
        return sxx > 0 ? sxy / sxx * 3600 : 0
    }
    function rise(y,   i, first, last) {
        first = y[1]; last = y[n]
        for (i = 1; i <= 3 && i <= n; i++) { if (y[i] > first) first = y[i]; if (y[n + 1 - i] < last) last = y[n + 1 - i] }
        return last - first
    }
    END { printf "%d %d %d %d %d %d %.1f %.1f %.0f %d %d", f[1], f[n], h[1], h[n], r[1], r[n],
                 slope(f), slope(h), slope(r), rise(f), rise(h) }' \
    "$out/samples.log")
read -r fd0 fd1 th0 th1 rss0 rss1 fd_slope th_slope rss_slope fd_rise th_rise <<<"$resources"
echo "descriptors: $fd0 -> $fd1 (slope $fd_slope /h)"
echo "threads: $th0 -> $th1 (slope $th_slope /h)"
echo "resident memory: $rss0 KiB -> $rss1 KiB (slope $rss_slope KiB/h)"
echo "panel: $([[ $panel_alive == 1 ]] && echo "ran to the end" || echo "ENDED DURING THE RUN ($panel_end): $(tail -n 5 "$out/panel.log" | tr '\n' ' ')")"

if ((check)); then
    problems=()
    ((stray == 0)) || problems+=("$stray stray frames")
    ((panel_alive == 1)) || problems+=("the panel ended")
    ((fd_rise <= max_fd_rise)) || problems+=("descriptors rose by $fd_rise")
    ((th_rise <= max_thread_rise)) || problems+=("threads rose by $th_rise")
    ((${unanswered:-0} == 0)) || problems+=("$unanswered clicks on Enable Ctrl unanswered")
    ((${gap_ms:-0} <= max_tick_gap_ms)) ||
        problems+=("the panel sent nothing for $gap_ms ms (limit $max_tick_gap_ms)")
    ((rss_slope <= max_rss_slope_kib_per_hour)) ||
        problems+=("resident memory grows $rss_slope KiB/h (limit $max_rss_slope_kib_per_hour)")
    if ((${#problems[@]} > 0)); then
        fail "$(IFS=';'; echo "${problems[*]}")"
    fi
fi
echo "1 passed, 0 failed"
