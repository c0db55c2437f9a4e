#!/usr/bin/env bash
# A record looked at with the Windows program's --view under Wine on a real
# X server: the trend window opens alone under the record's name, the cursor
# over a moment reads the values of the row recorded then (read back from
# the window's own pixels), and the wheel and a drag zoom and pan. The
# record is written here, in the record's own format, so that every row's
# values and wall-clock time are known. Wine runs only through
# tests/support/wine_run.sh. Screenshots of each step stay in the output
# folder.
#
# usage: trends_view_wine_e2e.sh <tarvex.exe> <output folder> <wine_run.sh> <wine prefix>
set -euo pipefail

program="$1"
# shellcheck source=tests/support/wine_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh" "$3" "$4" "$2"
show_at_failure "view output" "$work/view.log" 40

shot() {  # <window> <name>
    import -window "$1" "$out/$2.png"
}
# OCR of a rectangle of a screenshot, enlarged first; printed on one line.
ocr() {  # <image> <x> <y> <w> <h>
    convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -resize 300% "$work/ocr.png"
    tesseract "$work/ocr.png" - --psm 6 2>/dev/null | tr '\n' ' '
}

# ---- A record of 30 s, 10 rows a second ------------------------------------------
# Each row's rpm is its own (20000 + 370 per row), so a value read names its
# row; the wall clock starts at 19:16:36.250 on 2026-12-14; the engine goes
# from state 2 to 3 at 10 s.
record="$work/run.csv"
{
    echo "utc,t_s,frame,engine_state,error_code,rpm,temperature_c,pump_v,power_v,rc_v,throttle_pct,switch,max_pump_v,max_rpm,ign_pump_v,rpm_acc,current_a,protocol_version,mode_cmd,throttle_cmd"
    awk 'BEGIN {
        for (i = 0; i <= 300; i++) {
            ms = 36250 + 100 * i              # from 19:16:00.000
            s = int(ms / 1000); m = 16 + int(s / 60); s %= 60
            printf "2026-12-14T19:%02d:%02d.%03dZ,%d.%03d,%d,%d,0,%d,%d,1.5,11.8,5.1,40,2,12.5,120000,0.06,45,30.0,5,3,500\n",
                m, s, ms % 1000, int(i / 10), (i % 10) * 100, 1 + i % 6, i < 100 ? 2 : 3,
                20000 + 370 * i, 300 + i
        }
    }'
} >"$record"
cp "$record" "$out/run.csv"

start_x_session 1280x800 120 || fail "no X session"

# The record by its Windows name: Wine shows the Linux root as drive Z:.
windows_record="Z:${record//\//\\}"
# shellcheck disable=SC2016  # the inner shell expands $1 and $2
"$wine_run" "$prefix" bash -c 'exec wine64 "$1" --view "$2"' sh "$program" "$windows_record" \
    >"$work/view.log" 2>&1 &
pids+=($!)
view="$(visible_window_titled '^Tarvex Trends - run\.csv$' 1200)" ||
    fail "--view opened no 'Tarvex Trends - run.csv' window"
xdotool search --onlyvisible --name '^Tarvex V' >/dev/null 2>&1 && fail "--view opened the panel"
xdotool windowsize --sync "$view" 1200 750 2>/dev/null || true
sleep 2
shot "$view" wine-whole
echo "ok: --view opens the trend window alone under the record's name"

# ---- The cursor reads the row of its moment ----------------------------------------
eval "$(xdotool getwindowgeometry --shell "$view")"
# At 40 % of the width the whole-run view (0 to 30 s) stands at about 12 s.
px=$((WIDTH * 4 / 10))
py=$((HEIGHT * 3 / 10))
read_cursor() {
    xdotool mousemove --window "$view" "$px" "$py"
    sleep 1
    shot "$view" wine-cursor
    # The first strip's caption (its rpm) and the readout box under it,
    # which starts with the run time and the row's wall-clock time.
    text="$(ocr "$out/wine-cursor.png" 0 $((HEIGHT * 4 / 100)) "$WIDTH" $((HEIGHT * 16 / 100)))"
    stamp="$(grep -Eo 'T19:[0-9]{2}:[0-9]{2}\.[0-9]{3}' <<<"$text" | head -n 1 || true)"
    rpm="$(grep -Eo 'RPM +[0-9]+ ?rpm' <<<"$text" | grep -Eo '[0-9]+' | head -n 1 || true)"
    [[ -n "$stamp" && -n "$rpm" ]]
}
wait_for 5 read_cursor || fail "no wall-clock time or rpm read at the cursor: '$text'"
# The cursor reads the row nearest its moment, whose wall-clock time it
# shows: rows stand 100 ms apart from 19:16:36.250, so the row is the one
# nearest that time (either neighbour where the time lies half-way).
rows_near="$(awk -v stamp="$stamp" 'BEGIN {
    split(substr(stamp, 2, 12), hms, ":")
    at = ((hms[2] - 16) * 60 + hms[3]) * 1000 - 36250
    row = int(at / 100 + 0.5); print row
    rest = at - 100 * int(at / 100)
    if (rest >= 48 && rest <= 52) print (rest < 50 ? row + 1 : row - 1)
}')"
matched=""
for row in $rows_near; do
    ((row >= 0 && row <= 300)) || fail "the cursor's time $stamp lies outside the record"
    [[ "$rpm" -eq $((20000 + 370 * row)) ]] && matched="$row"
done
[[ -n "$matched" ]] ||
    fail "the cursor at $stamp reads $rpm rpm; the row there holds $((20000 + 370 * ${rows_near%%$'\n'*})) ('$text')"
((matched > 50 && matched < 250)) || fail "the cursor stands at row $matched, not inside the run"
echo "ok: the cursor at $stamp reads $rpm rpm, as the row recorded then holds"

# ---- Zoom and pan ---------------------------------------------------------------------
xdotool mousemove --window "$view" "$px" "$py" click 4 click 4 click 4
sleep 1
shot "$view" wine-zoomed
compare -metric AE "$out/wine-cursor.png" "$out/wine-zoomed.png" null: 2>"$work/zoom.diff" || true
(($(cut -d' ' -f1 <"$work/zoom.diff" | cut -d. -f1) > 1000)) || fail "the wheel did not zoom"
xdotool mousemove --window "$view" "$px" "$py" mousedown 1 mousemove --window "$view" \
    $((px + 200)) "$py" sleep 0.3 mouseup 1
sleep 1
shot "$view" wine-panned
compare -metric AE "$out/wine-zoomed.png" "$out/wine-panned.png" null: 2>"$work/pan.diff" || true
(($(cut -d' ' -f1 <"$work/pan.diff" | cut -d. -f1) > 1000)) || fail "the drag did not pan"
echo "ok: the wheel zooms and a drag pans"
echo "PASS"
