#!/usr/bin/env bash
# Runs Tintrix against meter-sim for 30 seconds, the way a user would (the port
# window is answered under Xvfb), and prints the CPU that Tintrix used as a
# percentage of one core. Goal: at most 1 %.
#
# usage: bench/panel_cpu.sh [build-dir] [seconds]
# needs: xvfb xdotool (apt-get install xvfb xdotool)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-30}
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb xdotool)" >&2; exit 2; }
done

work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
    kill "${tintrix:-}" "${sim:-}" "${xvfb:-}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
"$build/sim/meter-sim" --link "$work/meter" >"$work/sim.out" &
sim=$!
for _ in $(seq 50); do [ -e "$work/meter" ] && break; sleep 0.1; done

export DISPLAY=$display
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work
"$build/Tintrix" >/dev/null 2>&1 &
tintrix=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^COM Port$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the port window did not show" >&2; exit 1; }
# Type the device into TxtCOM and press OK.
xdotool mousemove --window "$window" 30 12 click --repeat 3 1
xdotool type --window "$window" "$work/meter"
xdotool mousemove --window "$window" 108 20 click 1   # CmdOK
sleep 2

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$tintrix/stat"; }
before=$(cpu)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu)
end=$(date +%s.%N)
frames=$(grep -c '^rx M' "$work/sim.out" || true)
awk -v b="$before" -v a="$after" -v s="$start" -v e="$end" -v t="$ticks" -v m="$frames" 'BEGIN {
    wall = e - s; used = (a - b) / t
    printf "Tintrix against meter-sim for %.1f s: CPU %.2f s = %.2f %% of one core (goal: at most 1 %%)\n", wall, used, 100 * used / wall
    printf "keep-alive letters the meter received: %d\n", m
}'
