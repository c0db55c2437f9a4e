#!/usr/bin/env bash
# The whole program on a real X server: Xvfb with a window manager, the built
# panel and virtual controller, synthetic input through xdotool, and the
# command frames the controller received as the check.
#
# usage: panel_e2e.sh <tarvex> <tarvex-ecusim> <output folder>
set -euo pipefail

tarvex="$1"
ecusim="$2"
out="$3"
mkdir -p "$out"

# shellcheck source=tests/support/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"

fail() {
    echo "FAIL: $*" >&2
    [[ -f "$work/sim.log" ]] && { echo "--- controller log (tail)" >&2; tail -n 20 "$work/sim.log" >&2; }
    [[ -f "$work/panel.log" ]] && { echo "--- panel output" >&2; cat "$work/panel.log" >&2; }
    exit 1
}

start_x_session 1920x1080 90 || fail "no X session"

# The controller runs four times faster, so the engine is soon running.
start_controller "$ecusim" SIM0 "$work/sim.log" --print-commands --speed 4 ||
    fail "the virtual controller did not publish SIM0"
sim0_pid="$controller_pid"
sim_log="$work/sim.log"

started=$(date +%s%N)
start_panel "$work/panel.log" "$tarvex"
window="$(panel_window)" || fail "no window titled 'Tarvex V0.1.9'"
shown=$(date +%s%N)
echo "window shown after $(((shown - started) / 1000000)) ms"

# Maximised: the window manager says so.
wait_for 300 window_maximised "$window" ||
    fail "the window is not maximised: $(xprop -id "$window" _NET_WM_STATE)"

# Every tick sends a mode frame; before any action it carries mode 0.
wait_for 300 grep -q '^command 10 00$' "$work/sim.log" || fail "no mode frame reached the controller"

# Client size, to place clicks by the template's proportions.
client_size "$window"

# Telemetry shows: the labels are there and the readouts fill in (the
# controller is stopped, no error). Read again until they do, or 30 s pass.
telemetry_text() {
    import -window "$window" "$work/telemetry.png"
    convert "$work/telemetry.png" -colorspace Gray -resize 200% "$work/telemetry-ocr.png"
    tesseract "$work/telemetry-ocr.png" - 2>/dev/null | tr '\n' ' '
}
deadline=$((SECONDS + 30))
until text="$(telemetry_text)"; [[ "$text" == *"No Error"* && "$text" == *EngineStatus* ]]; do
    ((SECONDS < deadline)) || fail "awaited the labels and 'No Error' in the readouts, read: $text"
    sleep 0.3
done
echo "ok: telemetry shows"

# Only these mode frames reached the controller after line $1 (a regular
# expression of "command" lines); fails when any other one did, or none.
only_commands() {
    local from="$1" allowed="$2" what="$3" seen
    seen="$(tail -n +$((from + 1)) "$sim_log" | grep '^command ' || true)"
    [[ -n "$seen" ]] || fail "$what: no frame reached the controller"
    if grep -qvE "^command ($allowed)\$" <<<"$seen"; then
        fail "$what: unexpected $(grep -vE "^command ($allowed)\$" <<<"$seen" | sort -u | tr '\n' ' ')"
    fi
    echo "ok: $what"
}
# The panel is still there and the ticks still reach the controller.
panel_runs() {  # <what>
    kill -0 "$panel_pid" 2>/dev/null || fail "$1 ended the panel"
    ticks_go_on || fail "$1: the ticks stopped"
    echo "ok: the panel runs on after $1"
}

# A locked control takes no input: three wheel notches over the stick before
# "Enable Ctrl" leave the mode frame at 10 00, and the Stop that "Enable
# Ctrl" sends carries throttle 0.
n=$(lines)
# shellcheck disable=SC2046
xdotool mousemove --window "$window" $(dialog_point 229 86)
for _ in 1 2 3; do xdotool click 4; done
sleep 0.5
only_commands "$n" "10 00" "the wheel over the locked stick moves nothing"
# The status line under the port list says what the link is doing; waits
# until it matches an extended regular expression.
expect_status() {  # <pattern> <what>
    expect_text_at 7 21 54 8 "$1" "$2 (status line)"
}
# Waits until the EngineStatus readout matches an extended regular
# expression: the panel has heard the controller's state.
expect_engine_status() {  # <pattern> <what>
    expect_text_at 109 24 92 12 "$1" "$2 (EngineStatus)"
}
expect_status 'SIM[0O]: *[0-9]+ *frame' "live telemetry"

n=$(lines); click_at 34 38;   expect_command "$n" "14 00" "Enable Ctrl"
sleep 0.3
only_commands "$n" "10 00|14 00" "Enable Ctrl asks for Stop at throttle 0"
n=$(lines); click_at 86 159;  expect_command "$n" "20 02" "TestGlowPlug"
n=$(lines); click_at 133 92;  expect_command "$n" "30 00" "ignition pump upper arrow"
expect_command "$n" "40 [0-9A-F][0-9A-F]" "ignition pump setting"
n=$(lines); click_at 34 106;  expect_command "$n" "18 00" "Ready tile"
sleep 0.5
n=$(lines); click_at 34 67;   expect_command "$n" "1C 00" "Start tile"

# The engine comes up with the stick down; then five wheel steps over the
# stick raise the throttle to 50 of 1000.
expect_engine_status 'Ign|Preheat|Fuel|Run' "the engine starts"
n=$(lines)
# shellcheck disable=SC2046
xdotool mousemove --window "$window" $(dialog_point 229 86)
for _ in 1 2 3 4 5; do xdotool click 4; done
expect_command "$n" "1C 32" "five wheel steps up on the stick"

# A picture of the running panel, with the window manager's title bar.
sleep 2
import -window root "$out/screenshot.png"
echo "screenshot: $out/screenshot.png"

# The engine runs: a stray Esc, or Enter on a readout, does not end the panel.
keys_to "$window" Escape
sleep 0.3
panel_runs "Esc while the engine runs"
click_at 150 30   # the EngineStatus readout
keys_to "$window" Return
sleep 0.3
panel_runs "Enter on a readout while the engine runs"

# Alt+F4 (the window manager's close) asks first; the ticks go on while the
# question waits, Esc gives no answer, and Enter takes the default, No.
keys_to "$window" alt+F4
question="$(visible_window_titled Tarvex)" || fail "Alt+F4 while the engine runs did not ask"
echo "ok: Alt+F4 asks first"
import -window root "$out/question.png"
ticks_go_on || fail "the ticks stopped while the question was open"
keys_to "$question" Escape
sleep 0.3
xdotool search --onlyvisible --name '^Tarvex$' >/dev/null 2>&1 || fail "Esc answered the question"
keys_to "$question" Return
wait_for 300 sh -c "! xdotool search --onlyvisible --name '^Tarvex\$'" || fail "Enter did not answer the question"
panel_runs "No to the question"
# The controller stops sending with its line up (stopped, not unplugged):
# after two seconds the line says how long telemetry has been missing; when
# it sends again the rate is back.
kill -STOP "$sim0_pid"
expect_status 'SIM[0O]: *no telemetry for [0-9]+ *s' "controller stopped"
kill -CONT "$sim0_pid"
expect_status 'SIM[0O]: *[0-9]+ *frame' "controller sends again"

# The panel ends within thirty seconds of <what>, with status 0, and nothing
# reaches the controller afterwards.
panel_ends() {  # <what>
    local n
    wait_for 300 sh -c "! kill -0 $panel_pid" || fail "$1 did not end the panel"
    wait "$panel_pid" || fail "the panel ended with status $?"
    n=$(lines)
    sleep 0.5
    [[ "$(lines)" -eq "$n" ]] || fail "frames were sent after the panel ended"
}

# Hot-plug: a second controller appears, then the first one goes away. The
# panel moves to the port that is left, locked again: the new controller
# hears only the locked mode frame until its own "Enable Ctrl".
start_controller "$ecusim" SIM1 "$work/sim1.log" --print-commands ||
    fail "the second controller did not publish SIM1"
sleep 0.5
grep -q '^command' "$work/sim1.log" && fail "SIM1 received frames while SIM0 was chosen"
kill "$sim0_pid"
sim_log="$work/sim1.log"
wait_for 300 grep -q '^command 10 00$' "$sim_log" ||
    fail "after SIM0 went away the panel did not move to SIM1"
# shellcheck disable=SC2046
xdotool mousemove --window "$window" $(dialog_point 229 86)
for _ in 1 2 3; do xdotool click 4; done
sleep 1
only_commands 0 "10 00" "SIM1 hears only the locked mode frame, Start at 50 never reaches it"
n=$(lines); click_at 34 38;   expect_command "$n" "14 00" "Enable Ctrl on SIM1"
only_commands 0 "10 00|14 00" "SIM1's own Enable Ctrl asks for Stop at throttle 0"
n=$(lines); click_at 34 106;  expect_command "$n" "18 00" "Ready tile on SIM1"
expect_engine_status 'Ready' "the panel hears that SIM1's engine is Ready, not stopped"

# Alt+F4 again; this time Yes (Shift+Tab from No, then Enter) ends the panel,
# and nothing is sent afterwards.
keys_to "$window" alt+F4
question="$(visible_window_titled Tarvex)" || fail "Alt+F4 with the engine Ready did not ask"
keys_to "$question" shift+Tab Return
panel_ends "Yes"
echo "ok: Yes ends the panel, nothing is sent afterwards"

# A new panel on the same controller starts locked; once "Enable Ctrl" has
# stopped the engine, Esc ends the panel at once, as before.
start_panel "$work/panel.log" "$tarvex"
window="$(panel_window)" || fail "the second panel did not show"
wait_for 300 window_maximised "$window" || fail "the second panel is not maximised"
client_size "$window"
n=$(lines); click_at 34 38;   expect_command "$n" "14 00" "Enable Ctrl on the second panel"
expect_engine_status 'St[o0]p' "SIM1's engine goes from Ready to Stop, and the panel hears it"
keys_to "$window" Escape
panel_ends "Esc with the engine stopped"
echo "ok: with the engine stopped Esc ends the panel, nothing is sent afterwards"
echo "1 passed, 0 failed"
