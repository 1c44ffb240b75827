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

. scripts/xvfb-session.sh
# meter-sim with a memory of 150 readings.
start_meter_sim 150
# The port window proposes the simulator's line, which is typed in again below.
propose "$work/meter"
start_tintrix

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
