#!/usr/bin/env bash
# A run recorded by the real panel, looked at again with --view on a real X
# server: the window opens alone under the record's name and sends nothing,
# the cursor over a moment reads the values the controller sent then (read
# back from the window's own pixels), and the wheel and a drag zoom and pan.
# A file that is not a record is named with its line on standard error.
# Screenshots of each step stay in the output folder.
#
# usage: trends_view_e2e.sh <tarvex> <tarvex-ecusim> <output folder>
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
    [[ -f "$work/view.log" ]] && { echo "--- view output" >&2; cat "$work/view.log" >&2; }
    exit 1
}
shot() {  # <window> <name>
    import -window "$1" "$out/$2.png"
}
# OCR of a rectangle of a screenshot, enlarged first; printed on one line.
ocr() {  # <image> <x> <y> <w> <h>
    convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -resize 300% "$work/ocr.png"
    tesseract "$work/ocr.png" - --psm 6 2>/dev/null | tr '\n' ' '
}

start_x_session 1920x1080 140 || fail "no X session"

# ---- A record made by the real panel over a starting engine ----------------------
start_controller "$ecusim" SIM0 "$work/sim.log" --print-commands --speed 4 ||
    fail "the virtual controller did not publish SIM0"
sim_log="$work/sim.log"
record="$work/run.csv"
start_panel "$work/panel.log" "$tarvex" --record "$record"
window="$(visible_window_titled "$panel_title - recording run\\.csv" 300)" ||
    fail "no panel window recording run.csv"
wait_for 50 window_maximised "$window" || fail "the panel is not maximised"
client_size "$window"
n=$(lines); click_at 34 38; expect_command "$n" "14 00" "Enable Ctrl"
n=$(lines); click_at 34 106; expect_command "$n" "18 00" "Ready tile"
sleep 0.5
n=$(lines); click_at 34 67; expect_command "$n" "1C 00" "Start tile"
sleep 8
kill -TERM "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
rows=$(($(wc -l <"$record") - 1))
((rows > 50)) || fail "the panel recorded only $rows rows"
echo "ok: the panel recorded $rows rows"

# ---- Not a record ---------------------------------------------------------------
printf 'hello\n' >"$work/not-a-record.csv"
rc=0
"$tarvex" --view "$work/not-a-record.csv" >"$work/bad.out" 2>"$work/bad.err" || rc=$?
[[ $rc -eq 1 ]] || fail "--view of a file that is not a record ended with $rc"
grep -q "not-a-record.csv line 1: not a Tarvex record" "$work/bad.err" ||
    fail "--view did not name the line: $(cat "$work/bad.err")"
echo "ok: a file that is not a record is named with its line, exit 1"

# ---- --view: alone, nothing sent -----------------------------------------------
sent_before=$(grep -c "command" "$sim_log" || true)
start_panel "$work/view.log" "$tarvex" --view "$record"
view="$(visible_window_titled 'Tarvex Trends - run\.csv' 100)" ||
    fail "--view opened no 'Tarvex Trends - run.csv' window"
xdotool search --onlyvisible --name '^Tarvex V' >/dev/null 2>&1 && fail "--view opened the panel"
xdotool windowsize --sync "$view" 1280 800 2>/dev/null || true
sleep 1
shot "$view" whole
echo "ok: --view opens the trend window alone"

# ---- The cursor reads what the controller sent then -------------------------------
eval "$(xdotool getwindowgeometry --shell "$view")"
# The pointer at 30 % of the width, 30 % down: inside the recorded run,
# which the whole-run view draws over at least 30 s.
px=$((WIDTH * 3 / 10))
py=$((HEIGHT * 3 / 10))
xdotool mousemove --window "$view" "$px" "$py"
sleep 1
shot "$view" cursor
# The readout box at the top of the first plot starts with the run time
# (m:ss.t); the first caption holds the rpm there.
text="$(ocr "$out/cursor.png" 0 $((HEIGHT * 5 / 100)) "$WIDTH" $((HEIGHT * 8 / 100)))"
# The row's wall-clock time (ISO 8601) is the surer read: the run time's
# colon is sometimes read as a full stop, and a run time searched for in
# the whole text may then be found inside the wall-clock time instead.
stamp="$(grep -Eo 'T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z' <<<"$text" | head -n 1 || true)"
moment="$(sed -E 's/[0-9T:.-]*T[0-9:.]+Z//g' <<<"$text" | grep -Eo '\b[0-9]+[:.][0-9]{2}\.[0-9]\b' | head -n 1 || true)"
rpm="$(grep -Eo 'RPM +[0-9]+ ?rpm' <<<"$text" | grep -Eo '[0-9]+' | head -n 1 || true)"
[[ (-n "$stamp" || -n "$moment") && -n "$rpm" ]] || fail "no cursor time or rpm read: '$text'"
if [[ -n "$stamp" ]]; then
    # Some row within 0.3 s of that wall-clock time (seconds of the day) holds that rpm.
    moment="${stamp:1:12}"
    seconds="$(awk -F: '{ printf "%.3f", $1 * 3600 + $2 * 60 + $3 }' <<<"$moment")"
    column=1
else
    # Some row within 0.3 s of that run time holds that rpm.
    seconds="$(awk -F'[:.]' '{ printf "%.1f", $1 * 60 + $2 + $3 / 10 }' <<<"$moment")"
    column=2
fi
awk -F, -v t="$seconds" -v r="$rpm" -v c="$column" '
    NR > 1 {
        at = $c
        if (c == 1) { split(substr(at, 12, 12), hms, ":"); at = hms[1] * 3600 + hms[2] * 60 + hms[3] }
        if (at >= t - 0.3 && at <= t + 0.3 && $6 == r) found = 1
    }
    END { exit !found }' "$record" ||
    fail "the cursor at $moment reads $rpm rpm, which no row near that time holds ('$text')"
echo "ok: the cursor at $moment reads $rpm rpm, as the record holds"

# ---- Zoom and pan -------------------------------------------------------------------
xdotool mousemove --window "$view" "$px" "$py" click 4 click 4 click 4
sleep 1
shot "$view" zoomed
compare -metric AE "$out/cursor.png" "$out/zoomed.png" null: 2>"$work/zoom.diff" || true
(($(cut -d' ' -f1 <"$work/zoom.diff" | cut -d. -f1) > 1000)) || fail "the wheel did not zoom"
grep -q "not following" <<<"$(ocr "$out/zoomed.png" $((WIDTH / 2)) 0 $((WIDTH / 2)) $((HEIGHT / 8)))" ||
    echo "note: the 'not following' note was not read by OCR"
xdotool mousemove --window "$view" "$px" "$py" mousedown 1 mousemove --window "$view" \
    $((px + 200)) "$py" sleep 0.3 mouseup 1
sleep 1
shot "$view" panned
compare -metric AE "$out/zoomed.png" "$out/panned.png" null: 2>"$work/pan.diff" || true
(($(cut -d' ' -f1 <"$work/pan.diff" | cut -d. -f1) > 1000)) || fail "the drag did not pan"
echo "ok: the wheel zooms and a drag pans"

sent_after=$(grep -c "command" "$sim_log" || true)
[[ "$sent_after" -eq "$sent_before" ]] || fail "--view sent $((sent_after - sent_before)) commands"
echo "ok: nothing was sent while the record was looked at"
kill -0 "$panel_pid" 2>/dev/null || fail "the view ended"
echo "PASS"
