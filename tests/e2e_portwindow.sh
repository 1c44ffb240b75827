#!/usr/bin/env bash
# The real program's port window as a user meets it: Tintrix remembers a device
# path (meter-sim's terminal, published under a long by-id name), the user selects
# the box's text in one of the usual ways and presses Enter. Exactly that device
# must open: meter-sim sees the program's bytes, nothing else is opened, and the
# port remembered afterwards is still that path.
#
# Tintrix runs fenced, in a private mount namespace in which /dev/ttyS0 (the port
# window's "COM1", often the machine's console) is a pseudo-terminal of this
# test's, played by a second meter-sim: a wrong choice lands there, where the test
# sees it, never on the console. Any other /dev/ttyS* is hidden behind /dev/null.
#
# usage: e2e_portwindow.sh BUILD_DIR
# Skips (exit 77) when not root or when unshare, Xvfb or xdotool is missing.
set -euo pipefail
build=$(realpath "$1")
skip() {
    echo "SKIP: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root, for a private mount namespace that fences /dev/ttyS0"
for tool in unshare Xvfb xdotool; do
    command -v "$tool" >/dev/null || skip "needs $tool (scripts/install-deps.sh installs it)"
done
unshare --mount --propagation private true 2>/dev/null ||
    skip "unshare --mount is not permitted here (no CAP_SYS_ADMIN)"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}
# Waits up to $1 tenths of a second for a command to succeed.
await() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# A display of our own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
await 100 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime \
    HOME=$work/home
mkdir -p "$XDG_CONFIG_HOME/Tintrix" "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
conf=$XDG_CONFIG_HOME/Tintrix/Tintrix.conf
device=$work/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0
mkdir -p "$(dirname "$device")"

# meter-sim on a terminal published under a link; prints "rx X" for each byte.
start_sim() { # link, output
    "$build/sim/meter-sim" --link "$1" </dev/null >"$2" 2>&1 &
    pids+=($!)
    await 50 test -e "$1" || { echo "meter-sim did not start" >&2; exit 1; }
}
window() { # pid, name: the visible window of that process with that name
    xdotool search --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1
}
has_window() { [ -n "$(window "$@")" ]; }
received() { grep -c '^rx ' "$1" || true; }
heard() { [ "$(received "$1")" -gt 0 ]; }
unheard() { [ "$(received "$1")" -eq 0 ]; }
# In the sanitizers' build, a report ends up in the program's output.
no_report() { ! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$1"; }
# Qt's lock files that name the process, left by a killed run.
remove_locks() {
    local f
    for f in /run/lock/LCK..*; do
        [ -f "$f" ] && [ "$(head -n1 "$f" | tr -d ' ')" = "$1" ] && rm -f "$f"
    done
    return 0
}

run() { # name of the way, xdotool keys...
    local way=$1
    shift
    echo "== $way"
    rm -f "$device" "$work/fence"
    start_sim "$device" "$work/meter.out"
    local meter_pid=${pids[-1]}
    start_sim "$work/fence" "$work/fence.out"
    local fence_pid=${pids[-1]}
    local fence_pty
    fence_pty=$(readlink -f "$work/fence")
    printf '[port]\nlast=%s\n' "$device" >"$conf"

    if [ -e /dev/ttyS0 ]; then
        unshare --mount --propagation private bash -c '
            mount --bind "$0" /dev/ttyS0 || exit 1
            for f in /dev/ttyS*; do
                [ "$f" = /dev/ttyS0 ] || mount --bind /dev/null "$f" || exit 1
            done
            exec "$@"' "$fence_pty" "$build/Tintrix" >"$work/tintrix.out" 2>&1 &
    else
        # Nothing to fence: COM1 names no device here and cannot open.
        unshare --mount --propagation private "$build/Tintrix" >"$work/tintrix.out" 2>&1 &
    fi
    local tintrix=$!
    pids+=("$tintrix")

    await 150 has_window "$tintrix" '^COM Port$' || {
        echo "no port window" >&2
        cat "$work/tintrix.out" >&2
        exit 1
    }
    xdotool windowfocus --sync "$(window "$tintrix" '^COM Port$')"
    sleep 0.3
    xdotool key --delay 80 "$@"

    check "$way: the main window opens" await 150 has_window "$tintrix" '^Panel'
    check "$way: meter-sim on the remembered device hears the program" \
        await 100 heard "$work/meter.out"
    # The program polls continuously once the panel is up: a second or so on a
    # wrong line would show many bytes.
    sleep 1
    check "$way: nothing reaches the fenced /dev/ttyS0" unheard "$work/fence.out"
    check "$way: the remembered port is still the device" \
        grep -qxF "last=$device" "$conf"

    kill "$tintrix" 2>/dev/null || true
    wait "$tintrix" 2>/dev/null || true
    remove_locks "$tintrix"
    check "$way: no sanitizer report" no_report "$work/tintrix.out"
    kill "$meter_pid" "$fence_pid" 2>/dev/null || true
    wait "$meter_pid" "$fence_pid" 2>/dev/null || true
}

run "Ctrl+A, Enter" ctrl+a Return
run "Home, Shift+End, Enter" Home shift+End Return
run "Tab, Shift+Tab, Enter" Tab shift+Tab Return

if ((failures)); then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "all checks passed"
