#!/usr/bin/env bash
# Takes the README's pictures of the charts (docs/plot-*.png) from the real
# program: Tintrix under Xvfb against meter-sim, driven with xdotool as a user
# would: the meter's tolerances read with "Cal", its memory downloaded and
# plotted, then a live run logged and plotted. Run it again after the charts change.
#
# usage: scripts/plot-screenshots.sh   (as root on Debian 12, like the others)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh screenshots
scripts/build.sh >/dev/null
build=$(realpath "${TINTRIX_BUILD_DIR:-build}")
out=$(realpath docs)
# Live rows come one every 2.5 s: about this many make the live pictures.
live_seconds=${LIVE_SECONDS:-75}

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
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -p "$XDG_CONFIG_HOME/Tintrix" "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"

# meter-sim with a memory of 150 readings; its control lines on descriptor 3.
mkfifo "$work/control"
"$build/sim/meter-sim" --link "$work/meter" --records 150 <"$work/control" >"$work/sim.out" &
pids+=($!)
exec 3>"$work/control"
for _ in $(seq 50); do [ -e "$work/meter" ] && break; sleep 0.1; done
[ -e "$work/meter" ] || { echo "meter-sim did not start" >&2; exit 1; }
# The port window proposes the simulator's line, which is typed in again below.
printf '[port]\nlast=%s\n' "$work/meter" >"$XDG_CONFIG_HOME/Tintrix/Tintrix.conf"

# Tintrix, with the machine's serial ports hidden behind /dev/null where we may
# (the port window's default, COM1, may be this machine's console).
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
    unshare --mount sh -c 'for f in /dev/ttyS*; do [ -e "$f" ] && mount --bind /dev/null "$f"; done
                           exec "$0"' "$build/Tintrix" >"$work/tintrix.out" 2>&1 &
else
    "$build/Tintrix" >"$work/tintrix.out" 2>&1 &
fi
pids+=($!)

window() { # the first visible window whose name matches; waits up to 10 s
    local id=""
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "no window \"$1\"" >&2; exit 1; }
    echo "$id"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
put_aside() { xdotool windowmove "$1" 1400 0; }
shot() { xdotool mousemove 1270 1010; sleep 0.5; import -window "$1" "$out/$2"; }
# The toolbar key of a list window, counted from 0 (each key 31 pixels wide).
key() { click "$1" $((16 + 31 * $2)) 14; }

port=$(window '^COM Port$')
xdotool windowfocus "$port"
xdotool key ctrl+a
xdotool type --delay 20 "$work/meter"
click "$port" 108 20 # OK
panel=$(window '^Panel')
sleep 2

# "Cal": the target and tolerances, which judge the points.
click "$panel" 80 14
settings=$(window '^Settings$')
sleep 1
put_aside "$settings"

# "Memory": the 150 stored readings into Data List, then its charts.
click "$panel" 112 14
datalist=$(window 'Completed$')
sleep 8
key "$datalist" 1
plot=$(window '^Plot - Data List$')
xdotool windowmove "$plot" 640 0 # clear of the panel, whose keys are clicked
xdotool windowsize "$plot" 640 560
sleep 1
shot "$plot" plot-memory-plane.png
click "$plot" 140 46 # the run chart's tab
sleep 1
shot "$plot" plot-memory-run.png
put_aside "$plot"
put_aside "$datalist"

# "Measure": live logging into List, its charts following.
click "$panel" 17 14
list=$(window '^List$')
sleep 2
key "$list" 1
plot=$(window '^Plot - List$')
xdotool windowmove "$plot" 640 0 # clear of the panel, whose keys are clicked
xdotool windowsize "$plot" 640 560
sleep "$live_seconds"
click "$panel" 17 14 # stop
sleep 1
# The run chart of ΔE*ab (five down the quantity box, turned with the wheel),
# then the plane.
xdotool mousemove --window "$plot" 350 14
for _ in 1 2 3 4 5; do xdotool click 5; sleep 0.2; done
sleep 1
shot "$plot" plot-live-run.png
click "$plot" 50 46
sleep 1
shot "$plot" plot-live-plane.png

for f in "$out"/plot-*.png; do convert "$f" -strip -define png:compression-level=9 "$f"; done
ls -l "$out"/plot-*.png
