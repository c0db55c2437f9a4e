#!/usr/bin/env bash
# The whole program on a real X server: Xvfb with a window manager, the built
# panel and virtual controller, synthetic input through xdotool, and the
# command frames the controller received as the check. The first panel
# records its run (--record), and the record is checked against what the
# controller sent and what the panel commanded; a panel killed while it
# records leaves only whole lines.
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
record="$out/run.csv"
rm -f "$record" "$out/killed.csv"
start_panel "$work/panel.log" "$tarvex" --record "$record"
# While it records, the title says so and names the file.
window="$(visible_window_titled "$panel_title - recording run\\.csv" 100)" ||
    fail "no window titled 'Tarvex V0.1.9 - recording run.csv'"
shown=$(date +%s%N)
echo "window shown after $(((shown - started) / 1000000)) ms"

# Maximised: the window manager says so.
wait_for 300 window_maximised "$window" ||
    fail "the window is not maximised: $(xprop -id "$window" _NET_WM_STATE)"

# Every tick sends a mode frame; before any action it carries mode 0.
wait_for 300 grep -q '  command 10 00  ' "$work/sim.log" || fail "no mode frame reached the controller"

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
    seen="$(tail -n +$((from + 1)) "$sim_log" | grep '  command ' || true)"
    [[ -n "$seen" ]] || fail "$what: no frame reached the controller"
    if grep -qvE "  command ($allowed)  " <<<"$seen"; then
        fail "$what: unexpected $(grep -vE "  command ($allowed)  " <<<"$seen" | sort -u | tr '\n' ' ')"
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

# The share of the status line's pixels that are red (R > 150, G and B < 90),
# in thousandths: the line is red whenever telemetry is not live.
status_red_share() {
    local crop
    # shellcheck disable=SC2046
    crop="$(dialog_point 54 8 | tr ' ' 'x')+$(dialog_point 7 21 | tr ' ' '+')"
    import -window "$window" -crop "$crop" "$work/status-colour.png"
    convert "$work/status-colour.png" -fx '(r>0.59 && g<0.35 && b<0.35) ? 1 : 0' \
        -format '%[fx:int(1000*mean)]' info:
}

# Hot-plug: a second controller appears, then the first one goes away. The
# panel stays on the port it lost ("unplugged", in red, readouts kept in
# grey) and sends nothing anywhere: the other controller is another engine.
start_controller "$ecusim" SIM1 "$work/sim1.log" --print-commands ||
    fail "the second controller did not publish SIM1"
sim1_pid="$controller_pid"
sleep 0.5
grep -q '  command ' "$work/sim1.log" && fail "SIM1 received frames while SIM0 was chosen"
[[ "$(status_red_share)" -eq 0 ]] || fail "the status line is red while telemetry is live"
kill "$sim0_pid"
expect_status 'SIM[0O]: *unplugged' "the lost port stays chosen"
red="$(status_red_share)"
[[ "$red" -gt 0 ]] || fail "the status line of a lost port is not red"
echo "ok: the lost port's status line is red ($red/1000 of its pixels)"
sleep 1
grep -q '  command ' "$work/sim1.log" && fail "SIM1 received frames after SIM0 was lost"
echo "ok: nothing reached SIM1 after SIM0 was lost"

# Another controller published under the lost name is a new controller: it
# hears only the locked mode frame, also while the locked stick is turned,
# until its own "Enable Ctrl".
start_controller "$ecusim" SIM0 "$work/sim0b.log" --print-commands ||
    fail "the replacing controller did not publish SIM0"
sim0b_pid="$controller_pid"
sim_log="$work/sim0b.log"
wait_for 300 grep -q '  command 10 00  ' "$sim_log" ||
    fail "the panel did not open the controller published under SIM0 again"
# shellcheck disable=SC2046
xdotool mousemove --window "$window" $(dialog_point 229 86)
for _ in 1 2 3; do xdotool click 4; done
sleep 1
only_commands 0 "10 00" "a replaced controller hears only the locked mode frame, Start at 50 never reaches it"
n=$(lines); click_at 34 38;   expect_command "$n" "14 00" "Enable Ctrl on the replacing SIM0"
grep -q '  command ' "$work/sim1.log" && fail "SIM1 received frames while SIM0 was chosen"

# The operator moves to SIM1 while its controller has not reported yet
# (stopped): a component test and a setting arrow send nothing, since they
# depend on what SIM1 reports; once it does, it hears only the locked mode
# frame until its own "Enable Ctrl".
kill -STOP "$sim1_pid"
sim_log="$work/sim1.log"
click_at 34 14
sleep 0.5
xdotool key Down Return
sleep 0.5
click_at 86 159   # TestGlowPlug
click_at 133 92   # the ignition pump's upper arrow
sleep 0.5
kill -CONT "$sim1_pid"
wait_for 50 grep -q '  command 10 00  ' "$sim_log" || fail "the panel did not move to SIM1"
expect_status 'SIM1: *[0-9]+ *frames/s' "SIM1 reports"
only_commands 0 "10 00" "before SIM1 reported, its test and arrow sent nothing"
n=$(lines); click_at 34 38;   expect_command "$n" "14 00" "Enable Ctrl on SIM1"
only_commands 0 "10 00|14 00" "SIM1's own Enable Ctrl asks for Stop at throttle 0"
n=$(lines); click_at 34 106;  expect_command "$n" "18 00" "Ready tile on SIM1"
expect_engine_status 'Ready' "the panel hears that SIM1's engine is Ready, not stopped"

# The replacing SIM0 goes, so that the next panel starts on SIM1.
kill "$sim0b_pid"

# Alt+F4 again; this time Yes (Shift+Tab from No, then Enter) ends the panel,
# and nothing is sent afterwards.
keys_to "$window" alt+F4
question="$(visible_window_titled Tarvex)" || fail "Alt+F4 with the engine Ready did not ask"
keys_to "$question" shift+Tab Return
panel_ends "Yes"
echo "ok: Yes ends the panel, nothing is sent afterwards"

# The record of the first panel's run: the header, then whole rows of the
# columns' forms only, the telemetry's frame types in their turn, the values
# the controller sent, and the commands the panel sent, in their order.
readonly header="utc,t_s,frame,engine_state,error_code,rpm,temperature_c,pump_v,power_v,rc_v,\
throttle_pct,switch,max_pump_v,max_rpm,ign_pump_v,rpm_acc,current_a,protocol_version,mode_cmd,\
throttle_cmd,type3_word,update_rate"
# A type's fields are empty until its first frame has come.
readonly row_form='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z,[0-9]+\.[0-9]{3},([0-9]|1[0-5]),([0-9]+)?,([0-9]+)?,[0-9]+,(-?[0-9]+)?,(([0-9]+\.[0-9])?,){3}([0-9]+)?,([0-3])?,([0-9]+\.[0-9])?,([0-9]+)?,([0-9]+\.[0-9]{2})?,([0-9]+)?,([0-9]+\.[0-9])?,([0-9]+)?,[0-3],[0-9]+,([0-9]+)?,([0-3])?$'
check_whole_record() {  # <file> <what>
    [[ "$(head -n 1 "$1")" == "$header" ]] || fail "$2: the header reads '$(head -n 1 "$1")'"
    [[ "$(tail -c 1 "$1" | wc -l)" -eq 1 ]] || fail "$2: the last line is cut: '$(tail -n 1 "$1")'"
    local bad
    bad="$(tail -n +2 "$1" | grep -vE "$row_form" | head -n 3 || true)"
    [[ -z "$bad" ]] || fail "$2: rows not of the columns' forms: $bad"
}
check_whole_record "$record" "the record"
rows=$(($(wc -l <"$record") - 1))
[[ "$rows" -gt 200 ]] || fail "the record holds only $rows rows"
# Each frame follows the one before it in the controller's turn of types,
# but where the panel changed ports.
breaks="$(tail -n +2 "$record" | cut -d, -f3 | {
    prev=0 n=0
    while read -r t; do
        [[ "$prev" -eq 0 || "$t" -eq $((prev % 6 + 1)) ]] || n=$((n + 1))
        prev="$t"
    done
    echo "$n"
})"
[[ "$breaks" -le 2 ]] || fail "the record's frame types break their turn $breaks times"
# What the controller sent: the engine running (state 11, no error) with
# speed, its limits and protocol version once its type 6 frame came.
grep -qE '^[^,]*,[^,]*,[1-6],11,0,[1-9][0-9]*,' "$record" || fail "no row of the running engine"
grep -qE ',12\.5,120000,[0-9.]+,[0-9]+,[0-9.]+,1,[0-3],[0-9]+,([0-9]+)?,[0-3]$' "$record" ||
    fail "no row with the controller's limits and protocol version"
# Its type-3 word, kept times 2: the RC pulse width, 1000 to 2000 us.
grep -qE '^[^,]*,[^,]*,3,.*,(1[0-9]{3}|2000),([0-3])?$' "$record" || fail "no type-3 row with its word"
# What the panel sent: nothing (0) before Enable Ctrl, then Stop (1), and
# Start (3) at 50 of 1000 once the stick was raised; after these two columns
# come type3_word and update_rate.
first_of() { grep -m 1 -nE "$1,[0-9]*,[0-3]?\$" "$record" | cut -d: -f1 || true; }
locked="$(first_of ',0,0')"; stop="$(first_of ',1,0')"; start_50="$(first_of ',3,50')"
[[ -n "$locked" && -n "$stop" && -n "$start_50" && "$locked" -lt "$stop" && "$stop" -lt "$start_50" ]] ||
    fail "the commands in the record: mode 0 at line ${locked:-none}, Stop at ${stop:-none}, Start at 50 at ${start_50:-none}"
echo "ok: the record holds $rows whole rows, the controller's values and the panel's commands"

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

# A panel killed outright while it records leaves whole lines: the rows are
# written a batch of whole lines at a time.
start_panel "$work/panel.log" "$tarvex" --record "$out/killed.csv"
window="$(visible_window_titled "$panel_title - recording killed\\.csv" 100)" ||
    fail "the recording panel did not show"
wait_for 100 sh -c "[ \$(wc -l <'$out/killed.csv') -gt 100 ]" ||
    fail "the killed panel's record did not grow past 100 rows"
kill -KILL "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
check_whole_record "$out/killed.csv" "the killed panel's record"
echo "ok: a killed panel left $(($(wc -l <"$out/killed.csv") - 1)) whole rows"
echo "1 passed, 0 failed"
