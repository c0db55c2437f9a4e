# A private X session for programs under test: Xvfb with a window manager, a
# private runtime folder (where virtual ports are published), and the end of
# everything started in it when the script exits. Sourced by the
# whole-program test and the whole-program measurements.
#
# Provides: $work (a temporary folder), pids (processes to end on exit),
# wait_for and start_x_session.

work="$(mktemp -d)"
pids=()
end_x_session() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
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
start_x_session() {
    local geometry="$1" first="$2" display=""
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    for n in $(seq "$first" $((first + 50))); do
        if [[ ! -e "/tmp/.X11-unix/X$n" && ! -e "/tmp/.X$n-lock" ]]; then display=":$n"; break; fi
    done
    [[ -n "$display" ]] || { echo "no free X display number" >&2; return 1; }
    export DISPLAY="$display"
    Xvfb "$DISPLAY" -screen 0 "${geometry}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for 100 xdpyinfo || { echo "Xvfb did not start" >&2; return 1; }
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        { echo "the window manager did not start" >&2; return 1; }
}

# Keys to a window, made active first; modifiers still held by an earlier
# step are let go.
keys_to() {  # <window> <keys...>
    local target="$1"; shift
    xdotool windowactivate --sync "$target" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers "$@"
}

# Prints the first visible window whose whole title is <title>, waiting up to
# five seconds for it.
visible_window_titled() {  # <title as a regular expression>
    local w=""
    for _ in $(seq 50); do
        w="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
        [[ -n "$w" ]] && { echo "$w"; return 0; }
        sleep 0.1
    done
    return 1
}
