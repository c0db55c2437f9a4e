#!/usr/bin/env bash
# The throttle stick holds the pointer on a real X server: a press on the
# stick's knob, a drag with real input far past the stick's top and off to
# either side, and the pointer is found inside the stick, the throttle at
# 1000; after the release the pointer goes wherever it is moved. The pointer
# is let go as well, with the button still held, when the focus goes to
# another window, when the window is minimised and when the panel ends. Once
# on a plain screen and once with a device-pixel ratio of 2, each in an X
# session of its own.
#
# usage: stick_confinement_e2e.sh <tarvex> <tarvex-ecusim> <output folder> [<scale factor>]
set -euo pipefail

tarvex="$1"
ecusim="$2"
out="$3"
mkdir -p "$out"
here="$(dirname "${BASH_SOURCE[0]}")"

if [[ $# -lt 4 ]]; then
    "$0" "$tarvex" "$ecusim" "$out" 1
    "$0" "$tarvex" "$ecusim" "$out" 2
    echo "1 passed, 0 failed"
    exit 0
fi

scale="$4"
# shellcheck source=tests/support/x_session.sh
source "$here/../support/x_session.sh"

fail() {
    echo "FAIL (scale $scale): $*" >&2
    xdotool mouseup 1 >/dev/null 2>&1 || true
    [[ -f "$work/sim.log" ]] && { echo "--- controller log (tail)" >&2; tail -n 5 "$work/sim.log" >&2; }
    [[ -f "$work/panel.log" ]] && { echo "--- panel output" >&2; cat "$work/panel.log" >&2; }
    exit 1
}

screen_w=1920
screen_h=1080
start_x_session "${screen_w}x${screen_h}" 180 || fail "no X session"
start_controller "$ecusim" SIM0 "$work/sim.log" --print-commands ||
    fail "the virtual controller did not publish SIM0"
sim_log="$work/sim.log"

start_panel "$work/panel.log" env QT_SCALE_FACTOR="$scale" "$tarvex"
window="$(panel_window)" || fail "no window titled 'Tarvex V0.1.9'"
wait_for 50 window_maximised "$window" || fail "the window is not maximised"
wait_for 50 grep -q '  command 10 00  ' "$sim_log" || fail "no mode frame reached the controller"
client_size "$window"
# The client area's origin on the screen.
geometry="$(xwininfo -id "$window")"
origin_x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")"
origin_y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")"

n=$(lines); click_at 34 38; expect_command "$n" "14 00" "Enable Ctrl"

# The stick's rectangle on the screen, in device pixels, from its place in
# the dialog template (203, 7, 53 x 159 dialog units) scaled to the client
# area; the layout rounds each edge, so an edge may lie a few pixels off.
left=$((origin_x + 203 * client_w / 264))
top=$((origin_y + 7 * client_h / 173))
right=$((origin_x + (203 + 53) * client_w / 264))
bottom=$((origin_y + (7 + 159) * client_h / 173))
slack=$((client_w / 200 + 2))
echo "stick (scale $scale): x $left..$right, y $top..$bottom, edges within $slack px"

# The pointer's place on the screen: sets px and py.
pointer() {
    eval "$(xdotool getmouselocation --shell | grep -E '^[XY]=')"
    px="$X"
    py="$Y"
}
# True when the pointer is within the stick (allowing for the edges' slack)
# and within the slack of the given edge point.
pointer_near() {  # <x> <y>
    pointer
    ((px >= left - slack && px < right + slack && py >= top - slack && py < bottom + slack)) &&
        ((px >= $1 - slack && px <= $1 + slack && py >= $2 - slack && py <= $2 + slack))
}
# Moves the pointer with real input to <x> <y> and waits up to five seconds
# for it to come to rest near <edge x> <edge y>, inside the stick.
drag_to() {  # <x> <y> <edge x> <edge y> <what>
    xdotool mousemove "$1" "$2"
    wait_for 50 pointer_near "$3" "$4" ||
        fail "$5: the pointer is at $px,$py, outside the stick (x $left..$right, y $top..$bottom)"
    echo "ok: $5: the pointer stayed in the stick, at $px,$py"
}

# The knob sits at the bottom of the stick while the throttle is 0: its
# height is a third of the stick's width. The press is in its middle.
knob_x=$(((left + right) / 2))
knob_y=$((bottom - (right - left) / 6))
n=$(lines)
xdotool mousemove "$knob_x" "$knob_y" sleep 0.2 mousedown 1
# Far above the stick and off to the left, then to the right, in several
# motions as a hand makes them.
drag_to "$knob_x" $((top - 150)) "$knob_x" "$top" "straight up past the top"
drag_to 40 5 "$left" "$top" "far up and to the left"
drag_to $((screen_w - 5)) 5 $((right - 1)) "$top" "far up and to the right"
drag_to "$knob_x" $((screen_h - 1)) "$knob_x" $((bottom - 1)) "down past the bottom"
drag_to $((left - 300)) -50 "$left" "$top" "back up past the top and to the left"
expect_command "$n" "17 E8" "the stick dragged to its top: throttle 1000 in Stop"
import -window root "$out/drag-x$scale.png"

xdotool mouseup 1
n=$(lines)
sleep 0.3
expect_command "$n" "17 E8" "the throttle stays at 1000 after the release"

# The pointer is free: it rests at each place it is moved to, far from the
# stick, and stays there. The panel hears of a change of focus a moment after
# the fact, so the pointer is moved again until it stays, for five seconds.
free_at() {  # <x> <y>
    pointer
    [[ "$px" == "$1" && "$py" == "$2" ]]
}
moved_to() {  # <x> <y>
    xdotool mousemove "$1" "$2"
    sleep 0.1
    free_at "$1" "$2"
}
expect_free() {  # <what>
    local target
    for target in "40 5" "$((screen_w - 5)) 200" "$knob_x $((screen_h - 1))"; do
        # shellcheck disable=SC2086
        wait_for 50 moved_to $target || fail "$1: the pointer did not stay at $target: at $px,$py"
        sleep 0.3
        # shellcheck disable=SC2086
        free_at $target || fail "$1: the pointer was moved from $target to $px,$py"
    done
    echo "ok (scale $scale): $1: the pointer moves freely"
}
expect_free "after the release"

# A press in the middle of the stick, held, and the pointer held in the
# stick once more.
hold_in_stick() {  # <what>
    xdotool mousemove "$knob_x" $(((top + bottom) / 2)) sleep 0.2 mousedown 1
    drag_to "$knob_x" 0 "$knob_x" "$top" "$1"
}

# The focus goes to another window during the drag: the pointer is let go
# while the button is still held.
xmessage -geometry +20+20 "another window" >"$work/xmessage.log" 2>&1 &
pids+=($!)
other="$(visible_window_titled xmessage)" || fail "the other window did not show"
hold_in_stick "held before the focus leaves"
xdotool windowactivate --sync "$other" >/dev/null 2>&1 || fail "the other window took no focus"
expect_free "the focus went to another window during the drag"
xdotool mouseup 1

# The window is minimised during the drag; once it is back, a movement
# across it with no button held is not pulled into the stick. The other
# window still has the focus: the press on the stick activates the panel,
# and holds the pointer from the start.
hold_in_stick "a press on the stick of a panel without the focus"
xdotool windowminimize --sync "$window" || fail "the window was not minimised"
expect_free "the window was minimised during the drag"
xdotool mouseup 1
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || fail "the window did not come back"
wait_for 50 window_maximised "$window" || fail "the window is not maximised again"
outside_stick_x=$((origin_x + 100 * client_w / 264))
outside_stick_y=$((origin_y + 100 * client_h / 173))
wait_for 50 moved_to "$outside_stick_x" "$outside_stick_y" ||
    fail "back from the minimised state, the pointer is at $px,$py, not at $outside_stick_x,$outside_stick_y"
expect_free "back from the minimised state"

# The panel ends during the drag (SIGTERM, as a session manager sends it):
# it ends cleanly, and the pointer is free.
hold_in_stick "held before the panel ends"
kill -TERM "$panel_pid"
wait_for 50 sh -c "! kill -0 $panel_pid" || fail "SIGTERM during the drag did not end the panel"
wait "$panel_pid" || fail "the panel ended with status $? during the drag"
expect_free "the panel ended during the drag"
xdotool mouseup 1
