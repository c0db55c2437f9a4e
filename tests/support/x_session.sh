# shellcheck shell=bash
# A private X session for programs under test: Xvfb with a window manager, a
# private runtime folder (where virtual ports are published), and the end of
# everything started in it when the script exits. Sourced by the
# whole-program tests and the whole-program measurements.
#
# Provides: $work (a temporary folder), pids (processes to end on exit),
# wait_for, start_x_session, keys_to and visible_window_titled; and for the
# panel's tests the steps they share: start_controller, start_panel,
# panel_window, window_maximised, client_size, dialog_point, click_at,
# text_at, expect_text_at, lines and expect_command. expect_text_at and
# expect_command fail through the sourcing script's fail <message>.
#
# Every wait is for what the test needs to see, with a limit that only a
# fault reaches: on a machine busy with other work the program is slow, not
# wrong, and each step of a loop below can itself take long.

work="$(mktemp -d)"
pids=()

# signal_own_child <signal> <pid>: sends <signal> to <pid> only while that
# process is still a child of this shell. A child that has ended has been
# reaped by the shell at once, and the system may since have given its
# number to any other process on the machine (a panel or a controller of
# another test's session, on a machine that starts thousands of processes
# an hour): a list of the pids a long run started holds many such numbers.
signal_own_child() {
    local stat ppid
    stat="$(cat "/proc/$2/stat" 2>/dev/null)" || return 1
    # After the command's name, in parentheses that it may itself contain:
    # the state, then the parent's pid.
    read -r _ ppid _ <<<"${stat##*) }"
    [[ "$ppid" == "$$" || "$ppid" == "$BASHPID" ]] || return 1
    kill "-$1" "$2" 2>/dev/null
}

end_x_session() {
    for pid in "${pids[@]}"; do signal_own_child TERM "$pid" || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap end_x_session EXIT

# wait_for <tenths of a second> <command...>: true once the command succeeds.
wait_for() {
    local tenths="$1"; shift
    for _ in $(seq "$tenths"); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

# start_x_session <width>x<height> <first display number to try>: exports
# DISPLAY and XDG_RUNTIME_DIR; says why and returns 1 when it cannot.
# Other sessions on the machine may start an X server at the same moment:
# a display counts as ours only once its lock file names our server, and
# the next number is tried when another server took it first. The server
# runs with -noreset: by default it resets when its last client leaves, and
# a client that connects during that reset (the window manager, right after
# the readiness probe has disconnected) is refused.
start_x_session() {
    local geometry="$1" first="$2" n xvfb=""
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    for n in $(seq "$first" $((first + 50))); do
        [[ -e "/tmp/.X11-unix/X$n" || -e "/tmp/.X$n-lock" ]] && continue
        Xvfb ":$n" -screen 0 "${geometry}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        xvfb=$!
        if wait_for 300 sh -c "kill -0 $xvfb && [ \"\$(tr -d ' ' </tmp/.X$n-lock)\" = $xvfb ] &&
                               DISPLAY=:$n xdpyinfo"; then
            break
        fi
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
        xvfb=""
    done
    [[ -n "$xvfb" ]] || { echo "no X server started: $(cat "$work/xvfb.log" 2>/dev/null)" >&2; return 1; }
    pids+=("$xvfb")
    export DISPLAY=":$n"
    start_window_manager
}

# Starts openbox on $DISPLAY and waits until it has taken the screen; one
# that exits before that (a refused connection on a busy machine) is started
# again, up to three times.
start_window_manager() {
    local attempt wm
    for attempt in 1 2 3; do
        openbox >"$work/openbox.log" 2>&1 &
        wm=$!
        pids+=("$wm")
        if wait_for 300 sh -c "kill -0 $wm && xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"; then
            return 0
        fi
        kill -0 "$wm" 2>/dev/null && break
        echo "the window manager exited (attempt $attempt): $(cat "$work/openbox.log")" >&2
    done
    echo "the window manager did not start: $(cat "$work/openbox.log")" >&2
    return 1
}

# Keys to a window, made active first; modifiers still held by an earlier
# step are let go.
keys_to() {  # <window> <keys...>
    local target="$1"; shift
    xdotool windowactivate --sync "$target" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers "$@"
}

# Prints the first visible window whose whole title is <title>, waiting up to
# thirty seconds for it, or the tenths of a second given.
visible_window_titled() {  # <title as a regular expression> [<tenths of a second>]
    local w=""
    for _ in $(seq "${2:-300}"); do
        w="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
        [[ -n "$w" ]] && { echo "$w"; return 0; }
        sleep 0.1
    done
    return 1
}

# ---- The panel and its virtual controller ----------------------------------

# The title of the panel's main window, as a regular expression.
panel_title='Tarvex V0\.1\.9'

# Starts the virtual controller in the background, published under <port
# name>, its output in <log>; its pid in controller_pid. Returns 1 when it has
# not published the port within thirty seconds.
start_controller() {  # <tarvex-ecusim> <port name> <log> [options...]
    local program="$1" name="$2" log="$3"
    shift 3
    "$program" --name "$name" "$@" >"$log" 2>&1 &
    controller_pid=$!
    pids+=("$controller_pid")
    wait_for 300 grep -q "^$name -> " "$log"
}

# Starts the panel (or whatever runs it) in the background, its output in
# <log>; its pid in panel_pid.
start_panel() {  # <log> <command...>
    local log="$1"
    shift
    "$@" >"$log" 2>&1 &
    panel_pid=$!
    pids+=("$panel_pid")
}

# Prints the panel's main window once it is shown, waiting up to thirty
# seconds.
panel_window() {
    visible_window_titled "$panel_title" 300
}

# True when the window manager has <window> maximised both ways.
window_maximised() {  # <window>
    local state
    state="$(xprop -id "$1" _NET_WM_STATE)" || return 1
    [[ "$state" == *_NET_WM_STATE_MAXIMIZED_VERT* && "$state" == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}

# Sets client_w and client_h to the size of <window>'s client area, in device
# pixels.
client_size() {  # <window>
    eval "$(xdotool getwindowgeometry --shell "$1")"
    client_w="$WIDTH"
    client_h="$HEIGHT"
}

# The panel's dialog template is 264 x 173 dialog units, scaled to the client
# area (client_size sets it): the pixel position of a point in it, and a click
# there on $window.
dialog_point() {  # <x in dialog units> <y in dialog units>
    echo "$(($1 * client_w / 264)) $(($2 * client_h / 173))"
}
# shellcheck disable=SC2154  # $window is the sourcing script's
click_at() {  # <x> <y> in dialog units
    # The pause lets the program see the pointer arrive before the press: a
    # press that comes with the move can be lost when the machine is busy.
    # shellcheck disable=SC2046
    xdotool mousemove --window "$window" $(dialog_point "$1" "$2") sleep 0.2 click 1
}

# Chooses "100Hz" in the panel's update-rate list ($window; client_size
# set) and waits until the controller whose command log is <log> heard the
# request: the panel asks a controller for 20 frames a second until the
# operator chooses another rate, whatever rate the controller started at.
choose_100_frames_a_second() {  # <log> [<first line of the log to look from>]
    click_at 188 15
    sleep 0.5
    keys_to "$window" End Return
    wait_for 50 sh -c "tail -n +${2:-1} '$1' | grep -q ' command 20 09'"
}

# The text that OCR reads in a rectangle of the dialog template on $window
# (client_size sets the scale): the rectangle is cut out and enlarged first,
# since the panel's text is small. Printed on one line.
text_at() {  # <x> <y> <width> <height>, in dialog units
    local x=$(($1 * client_w / 264)) y=$(($2 * client_h / 173))
    local w=$(($3 * client_w / 264)) h=$(($4 * client_h / 173))
    import -window "$window" "$work/text-at.png"
    convert "$work/text-at.png" -crop "${w}x${h}+${x}+${y}" +repage -colorspace Gray \
        -resize 400% "$work/text-at-ocr.png"
    tesseract "$work/text-at-ocr.png" - --psm 6 2>/dev/null | tr '\n' ' '
}
# Waits up to thirty seconds until the text in a rectangle (as text_at takes
# it) matches an extended regular expression; fails with the text last read.
expect_text_at() {  # <x> <y> <width> <height> <pattern> <what>
    local pattern="$5" what="$6" text="" deadline=$((SECONDS + 30))
    while :; do
        text="$(text_at "$1" "$2" "$3" "$4")"
        if grep -Eq "$pattern" <<<"$text"; then
            echo "ok: $what: '$text'"
            return 0
        fi
        ((SECONDS < deadline)) || break
        sleep 0.3
    done
    fail "$what: awaited /$pattern/ within 30 s, last read '$text'"
}

# The controller's log that lines and expect_command read is $sim_log (its
# --print-commands output): its number of lines, and a wait of up to thirty
# seconds for "command <frame>" (between the time and the frame's meaning)
# after line <from>.
# shellcheck disable=SC2154  # $sim_log is the sourcing script's
lines() { wc -l <"$sim_log"; }
expect_command() {  # <from> <frame as a regular expression> <what>
    local from="$1" frame="$2" what="$3"
    wait_for 300 sh -c "tail -n +$((from + 1)) '$sim_log' | grep -qE '  command $frame  '" ||
        fail "$what: no 'command $frame' reached the controller; after line $from it received: $(
            tail -n +$((from + 1)) "$sim_log" | sed -n 's/.*  command \([0-9A-F][0-9A-F] [0-9A-F][0-9A-F]\)  .*/\1/p' |
                sort | uniq -c | tr -s ' \n' ' ')"
    echo "ok: $what -> $frame"
}
# True once more than five further frames have reached the controller,
# within thirty seconds: the transmit tick goes on (a loaded machine slows the
# program down, so the check waits for progress rather than counting in a
# fixed pause).
ticks_go_on() {
    local n
    n=$(lines)
    wait_for 300 sh -c "[ \$(wc -l <'$sim_log') -gt $((n + 5)) ]"
}
