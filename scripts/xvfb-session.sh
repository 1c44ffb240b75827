# Sourced by the scripts that take pictures from the real program: a virtual
# display, settings in a scratch folder, meter-sim on a pseudo-terminal steered
# through descriptor 3, Tintrix started without touching the machine's serial
# ports, and the xdotool steps that drive it. Expects $build and $out to be set.

work=$(mktemp -d)
pids=()
cleanup() {
    exec 3>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and tells its number, so that two runs never share one.
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
unset QT_QPA_PLATFORM
# The program's settings in a scratch folder, never the user's.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
# Data files go to a Measurements folder, where Tintrix is started too.
mkdir -p "$XDG_CONFIG_HOME/Tintrix" "$XDG_RUNTIME_DIR" "$HOME/Measurements"
chmod 700 "$XDG_RUNTIME_DIR"

# Where we may (as root), Tintrix runs in a mount namespace of its own: the
# machine's serial ports are hidden there, and /home is a scratch one holding
# /home/alice, this run's home, so that the pictures show a user's data
# folder and not a temporary one. data: the data folder as Tintrix sees it, for
# typing into its dialogs.
fenced=false
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
    fenced=true
    data=/home/alice/Measurements
else
    data=$HOME/Measurements
fi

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
    cd "$HOME/Measurements"
    if $fenced; then
        unshare --mount sh -c 'for f in /dev/ttyS*; do [ -e "$f" ] && mount --bind /dev/null "$f"; done
                               mount -t tmpfs -o mode=755 tmpfs /home && mkdir /home/alice &&
                               mount --bind "$HOME" /home/alice && cd /home/alice/Measurements &&
                               HOME=/home/alice exec "$0"' "$build/Tintrix" >"$work/tintrix.out" 2>&1 &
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
