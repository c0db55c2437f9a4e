#!/usr/bin/env bash
# The trend window of the whole program on a real X server: opened by Ctrl+T
# over the running panel, its curves drawn and moving with the telemetry of
# a running engine, readable at 1024 x 600. Screenshots of each step stay in
# the output folder.
#
# usage: trends_e2e.sh <tarvex> <tarvex-ecusim> <output folder>
set -euo pipefail

tarvex="$1"
ecusim="$2"
out="$3"
mkdir -p "$out"

# shellcheck source=tests/support/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"

fail() {
    echo "FAIL: $*" >&2
    [[ -f "$work/panel.log" ]] && { echo "--- panel output" >&2; cat "$work/panel.log" >&2; }
    exit 1
}

# The colours of the rpm and temperature curves (the chart's own).
rpm_colour="#0050C0"
temperature_colour="#D00000"

# Pixels of <image> that are exactly <colour>.
pixels_of() {  # <image> <colour>
    convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" \
        -format "%[fx:round(mean*w*h)]" info:
}
# Pixels where the <colour> pixels of two images differ.
moved_pixels() {  # <image a> <image b> <colour>
    convert "$1" -alpha off -fill black +opaque "$3" -fill white -opaque "$3" "$work/mask-a.png"
    convert "$2" -alpha off -fill black +opaque "$3" -fill white -opaque "$3" "$work/mask-b.png"
    compare -metric AE "$work/mask-a.png" "$work/mask-b.png" null: 2>&1 || true
}
shot() {  # <window> <name>
    import -window "$1" "$out/$2.png"
}

start_x_session 1920x1080 140 || fail "no X session"
start_controller "$ecusim" SIM0 "$work/sim.log" --print-commands --speed 4 ||
    fail "the virtual controller did not publish SIM0"
sim_log="$work/sim.log"
start_panel "$work/panel.log" "$tarvex"
window="$(panel_window)" || fail "no panel window"
wait_for 50 window_maximised "$window" || fail "the panel is not maximised"
client_size "$window"

# The engine is started: Enable Ctrl, Ready, Start.
n=$(lines); click_at 34 38; expect_command "$n" "14 00" "Enable Ctrl"
n=$(lines); click_at 34 106; expect_command "$n" "18 00" "Ready tile"
sleep 0.5
n=$(lines); click_at 34 67; expect_command "$n" "1C 00" "Start tile"

# Closed, there is no trend window; Ctrl+T opens it.
xdotool search --onlyvisible --name '^Tarvex Trends$' >/dev/null 2>&1 &&
    fail "a trend window shows before Ctrl+T"
keys_to "$window" ctrl+t
trends="$(visible_window_titled 'Tarvex Trends' 100)" || fail "Ctrl+T opened no 'Tarvex Trends' window"
echo "ok: Ctrl+T opens the trend window"
xdotool windowsize --sync "$trends" 1280 800 2>/dev/null || true

# The curves appear: rpm and temperature pixels in their colours.
appeared() {
    shot "$trends" first
    [[ "$(pixels_of "$out/first.png" "$rpm_colour")" -gt 20 &&
        "$(pixels_of "$out/first.png" "$temperature_colour")" -gt 20 ]]
}
wait_for 100 appeared || fail "no rpm or temperature curve: $(pixels_of "$out/first.png" "$rpm_colour") rpm, $(pixels_of "$out/first.png" "$temperature_colour") temperature pixels"
echo "ok: the rpm and temperature curves are drawn"

# They move with the telemetry: later pixels differ where the curves are.
moved() {
    shot "$trends" later
    [[ "$(moved_pixels "$out/first.png" "$out/later.png" "$rpm_colour")" -gt 20 ]]
}
wait_for 100 moved || fail "the rpm curve did not move: $(moved_pixels "$out/first.png" "$out/later.png" "$rpm_colour") pixels changed"
echo "ok: the curves move with the telemetry"

# The panel keeps sending while the trend window is open.
n=$(lines)
wait_for 50 sh -c "[ \$(wc -l <'$sim_log') -gt $((n + 5)) ]" || fail "the panel stopped sending"
echo "ok: the panel sends on with the trend window open"

# At 1024 x 600 the captions stay readable.
xdotool windowsize --sync "$trends" 1024 600 2>/dev/null || true
small_captions() {
    shot "$trends" small
    convert "$out/small.png" -colorspace Gray -resize 200% "$work/small-ocr.png"
    tesseract "$work/small-ocr.png" "$work/small" >/dev/null 2>&1
    grep -q "RPM" "$work/small.txt" && grep -q "Temperature" "$work/small.txt"
}
wait_for 50 small_captions || fail "captions unreadable at 1024 x 600: $(tr '\n' ' ' <"$work/small.txt")"
echo "ok: the captions read at 1024 x 600"

# Esc hides the window; Ctrl+T brings it back.
keys_to "$trends" Escape
wait_for 50 sh -c "! xdotool search --onlyvisible --name '^Tarvex Trends\$' | grep -q ." ||
    fail "Esc left the trend window shown"
keys_to "$window" ctrl+t
visible_window_titled 'Tarvex Trends' 100 >/dev/null || fail "Ctrl+T did not open the trend window again"
echo "ok: Esc closes the trend window and Ctrl+T opens it again"
kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended"
echo "PASS"
