#!/usr/bin/env bash
# Runs Tintrix against meter-sim, the way a user would (the port window is
# answered under Xvfb), while it mirrors the meter's display, and prints for each
# run the CPU that Tintrix used as a percentage of one core and its wake-ups a
# second: the voluntary context switches of all its threads (each one a sleep
# that ended), summed over /proc/PID/task/*/status before and after the run.
# The CPU is the time its threads ran, to the nanosecond (/proc/PID/task/*/
# schedstat); the clock-tick count of /proc/PID/stat is printed beside it, but
# at a few hundred microseconds per wake-up it samples too coarsely to compare.
# Goals: at most 0.25 % of one core and at most 15 wake-ups a second.
#
# usage: [POINTER=away] [WM=openbox] [REFERENCE=1] bench/panel_cpu.sh [build-dir] [seconds] [runs] [meter-sim options...]
#   (meter-sim's readings change all the time by default; --no-lively keeps the
#   display still, so that only the line and the waits cost anything; with a
#   window manager the panel is the active window, as while the user watches it.
#   REFERENCE=1 measures bench_qtfloor in Tintrix's place, without meter-sim: a
#   bare Qt window that only repaints one readout as often as the frames come,
#   the floor under Tintrix's figures on this machine and display)
# needs: xvfb xdotool (apt-get install xvfb xdotool)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-30}
runs=${3:-1}
shift $(($# < 3 ? $# : 3))
simOptions=("$@")
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb xdotool)" >&2; exit 2; }
done

work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
    kill ${tintrix:-} ${sim:-} ${wm:-} ${xvfb:-} 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
if [ -n "${WM:-}" ]; then
    command -v "$WM" >/dev/null || { echo "needs $WM" >&2; exit 2; }
    sleep 1
    "$WM" >/dev/null 2>&1 &
    wm=$!
fi
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work
# Without an accessibility bus Qt sends no label changes over D-Bus.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS QT_ACCESSIBILITY QT_LINUX_ACCESSIBILITY_ALWAYS_ON

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$tintrix/stat"; }
# Per thread: "tid name voluntary-switches nanoseconds-run".
switches() {
    for task in /proc/"$tintrix"/task/*; do
        printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
            "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status") $(cut -d' ' -f1 "$task/schedstat")"
    done 2>/dev/null
}

summary="$work/summary"
for run in $(seq "$runs"); do
    : >"$work/sim.out"
    if [ -n "${REFERENCE:-}" ]; then
        "$build/bench/bench_qtfloor" "${simOptions[@]}" >/dev/null 2>&1 &
        tintrix=$!
        sleep 1
    else
        "$build/sim/meter-sim" "${simOptions[@]}" --link "$work/meter" >"$work/sim.out" &
        sim=$!
        for _ in $(seq 50); do [ -e "$work/meter" ] && break; sleep 0.1; done

        "$build/Tintrix" >/dev/null 2>&1 &
        tintrix=$!
        window=""
        for _ in $(seq 100); do
            window=$(xdotool search --pid "$tintrix" --name '^COM Port$' 2>/dev/null | head -n1) &&
                [ -n "$window" ] && break
            sleep 0.1
        done
        [ -n "$window" ] || { echo "the port window did not show" >&2; exit 1; }
        # Type the device into TxtCOM and press OK.
        xdotool mousemove --window "$window" 30 12 click --repeat 3 1
        xdotool type --window "$window" "$work/meter"
        xdotool mousemove --window "$window" 108 20 click 1   # CmdOK
    fi
    # That leaves the pointer over the panel's right edge. There, each time a
    # blinking readout shows again, Qt asks the X server where the pointer is
    # (for enter and leave events): a round trip. POINTER=away moves it off the
    # window, as when the user works in another one.
    [ "${POINTER:-over}" = away ] && xdotool mousemove 1000 900
    sleep 3

    switches >"$work/before"
    before=$(cpu)
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(cpu)
    end=$(date +%s.%N)
    switches >"$work/after"
    frames=$(grep -c '^rx M' "$work/sim.out" || true)

    awk -v run="$run" -v b="$before" -v a="$after" -v s="$start" -v e="$end" -v t="$ticks" \
        -v m="$frames" -v summary="$summary" '
        FNR == NR { was[$1] = $3; ran[$1] = $4; next }
        { woke = $3 - was[$1]; total += woke; byName[$2] += woke; ns += $4 - ran[$1] }
        END {
            wall = e - s; used = (a - b) / t
            printf "run %d, %.1f s: CPU %.3f s = %.3f %% of one core (clock ticks: %.3f %%), %.1f wake-ups/s", run, wall, ns / 1e9, 100 * ns / 1e9 / wall, 100 * used / wall, total / wall
            printf " (" ; sep = ""
            for (n in byName) { printf "%s%s %.1f", sep, n, byName[n] / wall; sep = ", " }
            printf "); keep-alive letters the meter received: %d\n", m
            printf "%.3f %.1f\n", 100 * ns / 1e9 / wall, total / wall >> summary
        }' "$work/before" "$work/after"

    kill $tintrix ${sim:-} 2>/dev/null || true
    wait $tintrix ${sim:-} 2>/dev/null || true
    tintrix="" sim=""
done

sort -n -k1 "$summary" | awk '
    { cpu[NR] = $1; sum += $1; if (NR == 1 || $2 < wmin) wmin = $2; if ($2 > wmax) wmax = $2; wsum += $2 }
    END {
        printf "over %d run(s): CPU %.3f to %.3f %% (median %.3f %%) of one core, goal <= 0.25 %%;", NR, cpu[1], cpu[NR], cpu[int((NR + 1) / 2)]
        printf " wake-ups %.1f to %.1f a second (mean %.1f), goal <= 15\n", wmin, wmax, wsum / NR
    }'
