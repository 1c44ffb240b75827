# Sourced by the scripts that take pictures from the real program: a virtual
# display, settings in a scratch folder, meter-sim on a pseudo-terminal steered
# through descriptor 3, Tintrix started without touching the machine's serial
# ports, and the xdotool steps that drive it. Expects $build and $out to be set.

work=$(mktemp -d)
display=:$((120 + RANDOM % 100))
pids=()
cleanup() {
    exec 3>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
unset QT_QPA_PLATFORM
# The program's settings in a scratch folder, never the user's.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
# Data files go to a Documents folder, where Tintrix is started too.
mkdir -p "$XDG_CONFIG_HOME/Tintrix" "$XDG_RUNTIME_DIR" "$HOME/Documents"
chmod 700 "$XDG_RUNTIME_DIR"

# meter-sim with this many stored records, taking its control lines from a FIFO
# held open on descriptor 3.
start_meter_sim() {
    mkfifo "$work/control"
    "$build/sim/meter-sim" --link "$work/meter" --records "$1" <"$work/control" >"$work/sim.out" &
    pids+=($!)
    exec 3>"$work/control"
    for _ in $(seq 50); do [ -e "$work/meter" ] && break; sleep 0.1; done
    [ -e "$work/meter" ] || { echo "meter-sim did not start" >&2; exit 1; }
}

# The port window proposes the port Tintrix remembers.
propose() { printf '[port]\nlast=%s\n' "$1" >"$XDG_CONFIG_HOME/Tintrix/Tintrix.conf"; }

# Starts Tintrix. The port window's default, "COM1", is /dev/ttyS0, which may be
# the machine's console: where we may, the serial ports are hidden behind
# /dev/null for this run, so that no slip can open one.
start_tintrix() {
    cd "$HOME/Documents"
    if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
        unshare --mount sh -c 'for f in /dev/ttyS*; do [ -e "$f" ] && mount --bind /dev/null "$f"; done
                               exec "$0"' "$build/Tintrix" >"$work/tintrix.out" 2>&1 &
    else
        "$build/Tintrix" >"$work/tintrix.out" 2>&1 &
    fi
    tintrix=$!
    pids+=("$tintrix")
    cd - >/dev/null
}

# The first visible window whose name matches; waits up to 10 s for it.
window() {
    local id=""
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "no window \"$1\"" >&2; exit 1; }
    echo "$id"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
put_aside() { xdotool windowmove "$1" 1400 0; } # out of the picture, still open
# The pointer is moved away first, so that no key shows as hovered.
shot() { xdotool mousemove 1270 1010; sleep 0.5; import -window "$1" "$out/$2"; }
