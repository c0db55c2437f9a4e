#!/usr/bin/env bash
# The trend window of the Windows program under Wine on a real X server:
# opened by Ctrl+T over the running panel, its rpm and temperature curves
# drawn and moving with the telemetry of a running engine. Wine runs only
# through tests/support/wine_run.sh. Screenshots stay in the output folder.
#
# usage: trends_wine_e2e.sh <tarvex.exe> <Linux tarvex-ecusim> <output folder>
#                           <wine_run.sh> <wine prefix>
set -euo pipefail

program="$1"
ecusim="$2"
# shellcheck source=tests/support/wine_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh" "$4" "$5" "$3"
show_at_failure "panel output" "$work/panel.log" 40

# The colours of the rpm and temperature curves (the chart's own).
rpm_colour="#0050C0"
temperature_colour="#D00000"
pixels_of() {  # <image> <colour>
    convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" \
        -format "%[fx:round(mean*w*h)]" info:
}
moved_pixels() {  # <image a> <image b> <colour>
    convert "$1" -alpha off -fill black +opaque "$3" -fill white -opaque "$3" "$work/mask-a.png"
    convert "$2" -alpha off -fill black +opaque "$3" -fill white -opaque "$3" "$work/mask-b.png"
    compare -metric AE "$work/mask-a.png" "$work/mask-b.png" null: 2>&1 || true
}

start_x_session 1280x800 120 || fail "no X session"
start_controller "$ecusim" SIM0 "$work/sim.log" --print-commands --speed 4 ||
    fail "the virtual controller did not publish SIM0"
sim_log="$work/sim.log"
pty="$(readlink -f "$XDG_RUNTIME_DIR/tarvex/ports/SIM0")"
[[ -c "$pty" ]] || fail "SIM0 leads to no terminal"

# COM1 is the controller's terminal, through the run's private ports folder.
"$wine_run" "$prefix" bash -c '
    ln -sfn "$1" "$TARVEX_WINE_PORTS/COM1"
    wine64 reg add "HKLM\\Software\\Wine\\Ports" /v COM1 /d "$TARVEX_WINE_PORTS/COM1" /f >/dev/null
' sh "$pty" || fail "cannot map COM1"
"$wine_run" "$prefix" bash -c '
    ln -sfn "$1" "$TARVEX_WINE_PORTS/COM1"
    exec wine64 "$2"
' sh "$pty" "$program" >"$work/panel.log" 2>&1 &
pids+=($!)
window="$(visible_window_titled "$panel_title" 1200)" || fail "no panel window"
wait_for 600 grep -q '  command 10 00  ' "$sim_log" || fail "no mode frame reached the controller"
sleep 2
client_size "$window"

n=$(lines); click_at 34 38; expect_command "$n" "14 00" "Enable Ctrl"
sleep 2   # the tiles take clicks once the panel has enabled them
n=$(lines); click_at 34 106; expect_command "$n" "18 00" "Ready tile"
sleep 2
n=$(lines); click_at 34 67; expect_command "$n" "1C 00" "Start tile"

keys_to "$window" ctrl+t
trends="$(visible_window_titled 'Tarvex Trends' 200)" || fail "Ctrl+T opened no 'Tarvex Trends' window"
echo "ok: Ctrl+T opens the trend window"

appeared() {
    import -window "$trends" "$out/wine-first.png"
    [[ "$(pixels_of "$out/wine-first.png" "$rpm_colour")" -gt 20 &&
        "$(pixels_of "$out/wine-first.png" "$temperature_colour")" -gt 20 ]]
}
wait_for 200 appeared || fail "no rpm or temperature curve under Wine"
echo "ok: the rpm and temperature curves are drawn"
moved() {
    import -window "$trends" "$out/wine-later.png"
    [[ "$(moved_pixels "$out/wine-first.png" "$out/wine-later.png" "$rpm_colour")" -gt 20 ]]
}
wait_for 200 moved || fail "the rpm curve did not move under Wine"
echo "ok: the curves move with the telemetry"
echo "PASS"
