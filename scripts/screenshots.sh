#!/usr/bin/env bash
# Takes the user guide's pictures (help/guide/*.png) from the real program: Tintrix
# under Xvfb against meter-sim, driven with xdotool as a user would, each window
# captured with ImageMagick's import. Run it again after a window changes.
#
# usage: scripts/screenshots.sh            (as root on Debian 12, like the others)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh screenshots
scripts/build.sh >/dev/null
build=$(realpath "${TINTRIX_BUILD_DIR:-build}")
out=$(realpath help/guide)

. scripts/xvfb-session.sh
start_meter_sim 12

# A part of the screen: for menus and lists that open in windows of their own.
shot_area() { import -window root -crop "$1" +repage "$out/$2"; }
geometry() { xdotool getwindowgeometry --shell "$1"; }

propose "$work/meter"
start_tintrix

# The port window showing "COM1", its list open; then the simulator's line,
# typed, for OK.
port=$(window '^COM Port$')
eval "$(geometry "$port")"
xdotool windowfocus "$port"
xdotool key ctrl+a
xdotool type "COM1"
click "$port" 72 12   # the arrow of TxtCOM
sleep 1
shot_area "$((WIDTH + 20))x200+$((X - 10))+$((Y - 10))" port.png
xdotool key Escape
sleep 0.5
xdotool windowfocus "$port"
xdotool key ctrl+a
xdotool type --delay 20 "$work/meter"
click "$port" 108 20  # OK
panel=$(window '^Panel')
sleep 3
shot "$panel" panel.png
eval "$(geometry "$panel")"
shot_area "${WIDTH}x28+0+0" toolbar.png

# The Help key's menu.
click "$panel" $((WIDTH - 18)) 14
sleep 1
shot_area "300x70+$((WIDTH - 160))+0" helpmenu.png
xdotool key Escape
sleep 0.5

# Measure: live logging into List for a few readings, then stop.
click "$panel" 17 14
list=$(window '^List$')
sleep 9
click "$panel" 17 14
sleep 1
shot "$list" list.png

# Save the list, then open the file again into File List.
click "$list" 18 14
save=$(window '^Save As$')
xdotool windowfocus "$save"
xdotool type --delay 20 "$data/readings.tnd"
xdotool key Return
sleep 2
put_aside "$list"
click "$panel" 50 14
open=$(window '^Open$')
shot "$open" opendialog.png
xdotool windowfocus "$open"
xdotool type --delay 20 "$data/readings.tnd"
xdotool key Return
filelist=$(window '^readings.tnd$')
sleep 1
shot "$filelist" filelist.png
put_aside "$filelist"

# Cal: the meter's target and tolerances.
click "$panel" 80 14
settings=$(window '^Settings$')
sleep 1
shot "$settings" settings.png
put_aside "$settings"

# Memory: the stored records into Data List.
click "$panel" 112 14
sleep 4
datalist=$(window 'Completed$')
shot "$datalist" datalist.png
put_aside "$datalist"

# Buttons: the control panel.
click "$panel" 143 14
buttons=$(window '^Control Panel$')
sleep 1
shot "$buttons" controlpanel.png
put_aside "$buttons"

# The meter falls silent: "No COM" after about 8 s.
echo "silence on" >&3
sleep 11
shot "$panel" nocom.png
echo "silence off" >&3
kill "$tintrix"
wait "$tintrix" 2>/dev/null || true

# A port that will not open: an adapter's device that is not there.
missing=/dev/ttyUSB0
for n in $(seq 0 9); do [ -e "/dev/ttyUSB$n" ] || { missing=/dev/ttyUSB$n; break; }; done
propose "$missing"
start_tintrix
port=$(window '^COM Port$')
click "$port" 108 20
box=$(window '^Tintrix$')
sleep 1
shot "$box" nodevice.png
xdotool windowfocus "$box" && xdotool key Return

# Smaller files; the pictures stay exactly as taken.
for f in "$out"/*.png; do convert "$f" -strip -define png:compression-level=9 "$f"; done
ls -l "$out"/*.png
