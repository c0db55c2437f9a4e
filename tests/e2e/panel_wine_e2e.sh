#!/usr/bin/env bash
# The Windows program under Wine on a real X server: Xvfb with a window
# manager, two Linux virtual controllers on their pseudo-terminals, COM1 and
# COM12 mapped to them (a name above COM9 opens only as \\.\COM12),
# synthetic input through xdotool, and the command frames the controllers
# received as the check. Wine runs only through
# tests/support/wine_run.sh, so no serial device can be reached, and that
# script fails the run if any of its processes held one open.
#
# usage: panel_wine_e2e.sh <tarvex.exe> <Linux tarvex-ecusim> <output folder>
#                          <wine_run.sh> <wine prefix>
set -euo pipefail

program="$1"
ecusim="$2"
# shellcheck source=tests/support/wine_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh" "$4" "$5" "$3"
show_at_failure "COM1's controller log (tail)" "$work/sim.log" 20
show_at_failure "COM12's controller log (tail)" "$work/sim12.log" 20
show_at_failure "panel output" "$work/panel.log" 40

start_x_session 1280x800 110 || fail "no X session"

start_controller "$ecusim" SIM0 "$work/sim.log" --print-commands --speed 4 ||
    fail "the virtual controller did not publish SIM0"
sim_log="$work/sim.log"
pty="$(readlink -f "$XDG_RUNTIME_DIR/tarvex/ports/SIM0")"
[[ -c "$pty" ]] || fail "SIM0 leads to no terminal"

start_controller "$ecusim" SIM1 "$work/sim12.log" --print-commands ||
    fail "the second virtual controller did not publish SIM1"
sim12_log="$work/sim12.log"
pty12="$(readlink -f "$XDG_RUNTIME_DIR/tarvex/ports/SIM1")"
[[ -c "$pty12" ]] || fail "SIM1 leads to no terminal"

# COM1 and COM12 are the controllers' terminals, through the run's private
# ports folder.
"$wine_run" "$prefix" bash -c '
    ln -sfn "$1" "$TARVEX_WINE_PORTS/COM1"
    ln -sfn "$2" "$TARVEX_WINE_PORTS/COM12"
    wine64 reg add "HKLM\\Software\\Wine\\Ports" /v COM1 /d "$TARVEX_WINE_PORTS/COM1" /f >/dev/null
    wine64 reg add "HKLM\\Software\\Wine\\Ports" /v COM12 /d "$TARVEX_WINE_PORTS/COM12" /f >/dev/null
' sh "$pty" "$pty12" || fail "cannot map COM1 and COM12"

# Starts tarvex.exe under Wine with COM1 and COM12 mapped to the controllers'
# terminals and waits up to two minutes (Wine's first start is slow) for its
# window: sets run_pid and window.
start_wine_panel() {
    "$wine_run" "$prefix" bash -c '
        ln -sfn "$1" "$TARVEX_WINE_PORTS/COM1"
        ln -sfn "$2" "$TARVEX_WINE_PORTS/COM12"
        exec wine64 "$3"
    ' sh "$pty" "$pty12" "$program" >"$work/panel.log" 2>&1 &
    run_pid=$!
    pids+=("$run_pid")
    window="$(visible_window_titled "$panel_title" 1200)" || return 1
}

# <what> must have ended the Wine run of the panel within twenty seconds, with
# status 0, and nothing may reach the controller afterwards.
expect_panel_ended() {  # <what>
    for _ in $(seq 200); do
        kill -0 "$run_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$run_pid" 2>/dev/null && fail "$1 did not end the panel"
    wait "$run_pid" || fail "after $1 the Wine run ended with status $?"
    local n
    n=$(lines)
    sleep 0.5
    [[ "$(lines)" -eq "$n" ]] || fail "frames were sent after $1 ended the panel"
}

start_wine_panel || fail "no window titled like '$panel_title'"

# The panel opened COM1: every tick sends a mode frame, mode 0 at first.
wait_for 600 grep -q '  command 10 00  ' "$work/sim.log" || fail "no mode frame reached the controller"
echo "ok: tarvex.exe lists and opens COM1"

sleep 2
client_size "$window"

# The port list by keyboard: a click opens it, a key moves the selection in
# the open list and Enter picks it. The list is in character order and Wine
# lists its own COM ports too (COM1, COM12, COM2, ...): Down from COM1 takes
# COM12 and Home takes COM1. The panel then sends to the picked port alone:
# the locked mode frame at every tick, and what the operator commands there.
pick_port() {  # <key that takes the entry> <what>
    click_at 30 14
    sleep 0.5
    keys_to "$window" "$1" Return
}
grep -q '  command ' "$sim12_log" && fail "COM12 received frames while COM1 was chosen"
pick_port Down "COM12"
sim_log="$sim12_log"
wait_for 100 sh -c "[ \$(grep -c '  command 10 00  ' '$sim12_log') -gt 5 ]" ||
    fail "after the pick of COM12 no mode frames reached COM12"
n=$(lines); click_at 34 38;   expect_command "$n" "14 00" "Enable Ctrl on COM12"
ticks_go_on || fail "the ticks to COM12 stopped"
sim_log="$work/sim.log"
n=$(lines)
sleep 1
[[ "$(lines)" -eq "$n" ]] || fail "COM1 still received frames after the pick of COM12"
echo "ok: COM12 picked by keyboard: the panel sends there alone"
pick_port Home "COM1"
n=$(lines)
wait_for 100 sh -c "[ \$(tail -n +$((n + 1)) '$sim_log' | grep -c '  command 10 00  ') -gt 5 ]" ||
    fail "after the pick of COM1 again no mode frames reached COM1"
sim_log="$sim12_log"
n=$(lines)
sleep 1
[[ "$(lines)" -eq "$n" ]] || fail "COM12 still received frames after the pick of COM1"
sim_log="$work/sim.log"
echo "ok: COM1 picked again by keyboard: the panel sends there alone"

n=$(lines); click_at 34 38;   expect_command "$n" "14 00" "Enable Ctrl"
n=$(lines); click_at 86 159;  expect_command "$n" "20 02" "TestGlowPlug"
n=$(lines); click_at 133 92;  expect_command "$n" "30 00" "ignition pump upper arrow"
expect_command "$n" "40 [0-9A-F][0-9A-F]" "ignition pump setting"
n=$(lines); click_at 34 106;  expect_command "$n" "18 00" "Ready tile"
sleep 2   # the panel hears that the engine is Ready before Start is offered
n=$(lines); click_at 34 67;   expect_command "$n" "1C 00" "Start tile"

# Five wheel steps over the stick raise the throttle to 50 of 1000.
sleep 3
n=$(lines)
# shellcheck disable=SC2046
xdotool mousemove --window "$window" $(dialog_point 229 86)
for _ in 1 2 3 4 5; do xdotool click 4; sleep 0.05; done
expect_command "$n" "1C 32" "five wheel steps up on the stick"

sleep 2
import -window root "$out/screenshot-windows.png"
echo "screenshot: $out/screenshot-windows.png"

panel_runs() {  # <what was just done>
    kill -0 "$run_pid" 2>/dev/null || fail "$1 ended the panel"
    ticks_go_on || fail "$1: the ticks stopped"
    echo "ok: the panel runs on after $1"
}

# The engine runs: a stray Esc, or Enter on a readout, does not end the panel.
keys_to "$window" Escape
sleep 1
panel_runs "Esc while the engine runs"
click_at 150 30   # the EngineStatus readout
keys_to "$window" Return
sleep 1
panel_runs "Enter on a readout while the engine runs"

# The close box (the window manager's Alt+F4) asks first while the engine
# runs: the ticks go on under the question, Enter takes its default (No),
# and Y closes the panel; then Wine's run ends clean (no serial device held).
keys_to "$window" alt+F4
question="$(visible_window_titled Tarvex)" || fail "Alt+F4 while the engine runs did not ask"
import -window root "$out/question-windows.png"
ticks_go_on || fail "the ticks stopped while the question was open"
keys_to "$question" Return
wait_for 30 sh -c "! xdotool search --onlyvisible --name '^Tarvex\$'" || fail "Enter did not answer the question"
sleep 0.5
kill -0 "$run_pid" 2>/dev/null || fail "No to the question ended the panel"
ticks_go_on || fail "the ticks stopped after No"
echo "ok: Alt+F4 asks first, the ticks go on, No keeps the panel"
keys_to "$window" alt+F4
question="$(visible_window_titled Tarvex)" || fail "the second Alt+F4 did not ask"
keys_to "$question" y
expect_panel_ended "Yes to the question"
echo "ok: closing the window ends the panel, nothing is sent afterwards"

# A new panel on the same controller starts locked; once "Enable Ctrl" has
# stopped the engine (it cools down first), Esc ends the panel at once. The
# key comes after a component test: its button, clicked, held the focus when
# the test disabled it, and the focus must have moved on for Esc to reach
# the dialog manager.
start_wine_panel || fail "the second panel did not show"
n=$(lines)
wait_for 600 sh -c "tail -n +$((n + 1)) '$sim_log' | grep -q '  command 10 00  '" ||
    fail "the second panel sent no mode frame"
sleep 1
client_size "$window"
n=$(lines); click_at 34 38;   expect_command "$n" "14 00" "Enable Ctrl on the second panel"
sleep 5   # the engine cools down to Stop, and the panel hears it
n=$(lines); click_at 86 159;  expect_command "$n" "20 02" "TestGlowPlug on the second panel"
sleep 3   # the test ends, the engine is back to Stop, and the panel hears it
keys_to "$window" Escape
expect_panel_ended "Esc with the engine stopped"
echo "ok: with the engine stopped Esc ends the panel, nothing is sent afterwards"
echo "1 passed, 0 failed"
