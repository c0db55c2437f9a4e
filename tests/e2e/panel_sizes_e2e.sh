#!/usr/bin/env bash
# The whole program at the screen sizes it serves, on a real X server: the
# combo boxes are as high as their text, also on a screen with a device-pixel
# ratio of 2, and a window dragged by its border through many sizes and
# maximised again looks exactly as when it was first maximised.
#
# usage: panel_sizes_e2e.sh <tarvex> <tarvex-ecusim> <output folder>
#        (one screen: ... <output folder> <width>x<height> [<scale factor>])
set -euo pipefail

tarvex="$1"
ecusim="$2"
out="$3"
mkdir -p "$out"
here="$(dirname "${BASH_SOURCE[0]}")"

if [[ $# -lt 4 ]]; then
    # Each screen in an X session of its own.
    for screen in 1024x600 1280x800 1920x1080 3840x2160; do
        "$0" "$tarvex" "$ecusim" "$out" "$screen" 1
    done
    "$0" "$tarvex" "$ecusim" "$out" 1920x1080 2
    echo "1 passed, 0 failed"
    exit 0
fi

screen="$4"
scale="${5:-1}"
name="${screen}-x${scale}"
# shellcheck source=tests/support/x_session.sh
source "$here/../support/x_session.sh"

fail() {
    echo "FAIL ($name): $*" >&2
    [[ -f "$work/panel.log" ]] && { echo "--- panel output" >&2; cat "$work/panel.log" >&2; }
    exit 1
}

start_x_session "$screen" 120 || fail "no X session"

start_controller "$ecusim" SIM0 "$work/sim.log" || fail "the virtual controller did not publish SIM0"

start_panel "$work/panel.log" env QT_SCALE_FACTOR="$scale" "$tarvex"
window="$(panel_window)" || fail "no window titled 'Tarvex V0.1.9'"
wait_for 300 window_maximised "$window" || fail "the window is not maximised"

# The picture of the client area once it has stopped changing.
settled_picture() {  # <file>
    local previous="$work/previous.png"
    import -window "$window" "$previous"
    for _ in $(seq 30); do
        sleep 0.3
        import -window "$window" "$1"
        [[ "$(compare -metric AE "$1" "$previous" null: 2>&1 || true)" == "0" ]] && return 0
        cp "$1" "$previous"
    done
    fail "the panel did not settle"
}

# The telemetry fills the readouts: the status line gives the frame rate.
client_size "$window"
expect_text_at 7 21 54 8 'SIM[0O]: *[0-9]+ *frame' "live telemetry (status line)"
settled_picture "$out/maximised-$name.png"
echo "$name: client ${client_w} x ${client_h}"

# ---- The combo boxes are as high as their text ------------------------------------
# The field of each combo box is found by its frame in a column through it;
# the text inside must be whole: its ink as high as the font's capitals
# ("SIM0", "20Hz" have no descenders) and clear of the frame.
convert "$out/maximised-$name.png" -colorspace Gray "$work/gray.pgm"
/usr/bin/python3 - "$work/gray.pgm" "$client_w" "$client_h" <<'PY' || fail "a combo box is shorter than its text"
import sys

def read_pgm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]

width, height, pixels = read_pgm(sys.argv[1])
client_w, client_h = int(sys.argv[2]), int(sys.argv[3])
font = client_w // 40  # the layout's character height

def px(x, y):
    return pixels[y * width + x]

failed = False
# The two lists in dialog units: x, y, width of the field.
for what, dx, dy, dw in (("port list", 7, 9, 54), ("update-rate list", 175, 10, 26)):
    left = dx * client_w // 264
    right = (dx + dw) * client_w // 264
    top = dy * client_h // 173
    # The column a quarter into the field, clear of the text's first letter
    # only in its vertical extent: rows that are dark across most of the
    # field's width are the frame's top and bottom lines.
    def frame_row(y):
        dark = sum(1 for x in range(left + 2, right - 2) if px(x, y) < 200)
        return dark > 0.8 * (right - left - 4)
    rows = [y for y in range(max(top - 3, 0), min(top + 4 * font, height)) if frame_row(y)]
    if len(rows) < 2:
        print(f"{what}: no frame found"); failed = True; continue
    frame_top = rows[0]
    frame_bottom = next((y for y in rows if y > frame_top + 3), None)
    if frame_bottom is None:
        print(f"{what}: no bottom line of the frame"); failed = True; continue
    text_right = left + (right - left) * 2 // 3  # the text, left of the arrow
    ink = [y for y in range(frame_top + 1, frame_bottom)
           if any(px(x, y) < 80 for x in range(left + 3, text_right))]
    if not ink:
        print(f"{what}: shows no text"); failed = True; continue
    ink_height = ink[-1] - ink[0] + 1
    field = frame_bottom - frame_top + 1
    print(f"{what}: field {field} px, text ink {ink_height} px (rows {ink[0]}..{ink[-1]} in "
          f"{frame_top}..{frame_bottom}), character height {font} px")
    if ink_height < 0.62 * font:
        print(f"{what}: the text is cut: ink {ink_height} px for capitals of a {font} px font")
        failed = True
    if ink[0] <= frame_top + 1 or ink[-1] >= frame_bottom - 1:
        print(f"{what}: the text touches the frame"); failed = True
sys.exit(1 if failed else 0)
PY
echo "ok ($name): the combo boxes are as high as their text"

# ---- The layout does not depend on the path of sizes ------------------------------
# A copy of a picture of the client area with the status line's text box
# (7, 21, 54 x 8 dialog units) filled.
without_status_line() {  # <picture> <copy>
    local x=$((7 * client_w / 264)) y=$((21 * client_h / 173))
    local right=$(((7 + 54) * client_w / 264)) bottom=$(((21 + 8) * client_h / 173))
    convert "$1" -fill black -draw "rectangle $x,$y $right,$bottom" "$2"
}
if [[ "$screen" == 1920x1080 && "$scale" == 1 ]]; then
    wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz
    wait_for 300 sh -c "! xprop -id $window _NET_WM_STATE | grep -q MAXIMIZED_HORZ" ||
        fail "the window did not leave its maximised state"
    # Forty steps of a border drag, each a few pixels.
    w=1500
    h=900
    for step in $(seq 40); do
        xdotool windowsize "$window" $((w - 7 * step)) $((h - 5 * step))
        sleep 0.05
    done
    sleep 0.5
    wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
    wait_for 300 window_maximised "$window" || fail "the window was not maximised again"
    settled_picture "$out/maximised-again-$name.png"
    # The status line under the port list shows the live frame rate, which
    # may read one more or less by now: its text box is blanked in both
    # pictures (a status line moved by the layout still shows outside it).
    without_status_line "$out/maximised-$name.png" "$work/first.png"
    without_status_line "$out/maximised-again-$name.png" "$work/again.png"
    # The first paint of a large caption smooths its edges a shade
    # differently from later ones; a pixel counts as changed when its colour
    # moved by more than 10 %, as every pixel of a moved control does.
    differ="$(compare -metric AE -fuzz 10% "$work/first.png" "$work/again.png" null: 2>&1 || true)"
    echo "$name: pixels that differ after 40 border steps and a maximise: $differ"
    [[ "$differ" == "0" ]] || fail "$differ pixels differ from the first maximise"
    echo "ok ($name): maximised again, the panel looks as when first maximised"
fi
