#!/usr/bin/env bash
# tintrix-cli's exit codes from the causes a test can only make as root, against
# meter-sim on a pseudo-terminal:
#
#   77  run as an unprivileged user, a device of the group dialout that the user
#       is not in: the message names the group and how to join it;
#   73  run as an unprivileged user, a download into a folder it may not write:
#       nothing is asked of the meter;
#   75  the port held by a Tintrix window (the real program under Xvfb, the port
#       chosen in its port window as a user does): the message names Tintrix and
#       its process, whether the port is named as Tintrix named it or by the
#       device's own path; once Tintrix has ended, the port is free.
#
# Tintrix runs fenced, as in e2e_portwindow.sh: in a private mount namespace in
# which /dev/ttyS0 is a pseudo-terminal of this test's.
#
# usage: e2e_cli.sh BUILD_DIR
# Skips (exit 77) when not root or when runuser, unshare, Xvfb or xdotool is missing.
set -euo pipefail
build=$(realpath "$1")
cli=$build/cli/tintrix-cli
skip() {
    echo "SKIP: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root, to run tintrix-cli as another user and to fence /dev/ttyS0"
for tool in runuser unshare Xvfb xdotool; do
    command -v "$tool" >/dev/null || skip "needs $tool (scripts/install-deps.sh installs it)"
done
unshare --mount --propagation private true 2>/dev/null ||
    skip "unshare --mount is not permitted here (no CAP_SYS_ADMIN)"
getent passwd nobody >/dev/null || skip "needs the user nobody"
getent group dialout >/dev/null || skip "needs the group dialout"

work=$(mktemp -d)
chmod 755 "$work"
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
await() { # tenths of a second, command...
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# Runs tintrix-cli as nobody; its exit code in $code, its messages in $work/err.
as_nobody() {
    code=0
    runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME=/nonexistent \
        XDG_RUNTIME_DIR="$work/runtime-nobody" "$cli" "$@" \
        >"$work/out" 2>"$work/err" || code=$?
}
mkdir -p "$work/runtime-nobody"
chown nobody "$work/runtime-nobody"
chmod 700 "$work/runtime-nobody"

"$build/sim/meter-sim" --link "$work/meter" --records 5 </dev/null >"$work/meter.out" 2>&1 &
pids+=($!)
await 50 test -e "$work/meter" || { echo "meter-sim did not start" >&2; exit 1; }
pty=$(readlink -f "$work/meter")

echo "== a device of a group the user is not in"
chgrp dialout "$pty"
chmod 660 "$pty"
as_nobody --port "$pty" settings
check "exit code 77" test "$code" -eq 77
check "the message names the group dialout" grep -q "belongs to the group dialout" "$work/err"
check "and how to join it" grep -q "sudo adduser nobody dialout" "$work/err"
check "nothing reached the meter" test "$(grep -c '^rx ' "$work/meter.out" || true)" -eq 0

echo "== a folder the user may not write"
chmod 666 "$pty"
mkdir "$work/readonly"
chown nobody "$work/readonly"
chmod 555 "$work/readonly"
as_nobody --port "$pty" download --out "$work/readonly/memory.csv"
check "exit code 73" test "$code" -eq 73
check "the message says why" grep -q "memory.csv cannot be written: Permission denied" "$work/err"
check "nothing was written" test -z "$(ls -A "$work/readonly")"
check "nothing was asked of the meter" test "$(grep -c '^rx ' "$work/meter.out" || true)" -eq 0
mkdir "$work/writable"
chown nobody "$work/writable"
as_nobody --port "$pty" download --out "$work/writable/memory.csv"
check "the same download into a folder it may write: done" test "$code" -eq 0
check "five records" test "$(grep -c $'\r' "$work/writable/memory.csv")" -eq 6
chmod 620 "$pty"

echo "== the port held by a Tintrix window"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
await 100 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
"$build/sim/meter-sim" --link "$work/fence" </dev/null >"$work/fence.out" 2>&1 &
pids+=($!)
await 50 test -e "$work/fence" || { echo "the fence's meter-sim did not start" >&2; exit 1; }
fence_pty=$(readlink -f "$work/fence")
(
    export DISPLAY=:$(head -n1 "$work/display")
    unset QT_QPA_PLATFORM
    export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime \
        HOME=$work/home
    mkdir -p "$XDG_CONFIG_HOME/Tintrix" "$XDG_RUNTIME_DIR" "$HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
    printf '[port]\nlast=%s\n' "$work/meter" >"$XDG_CONFIG_HOME/Tintrix/Tintrix.conf"
    if [ -e /dev/ttyS0 ]; then
        exec unshare --mount --propagation private bash -c '
            mount --bind "$0" /dev/ttyS0 || exit 1
            for f in /dev/ttyS*; do
                [ "$f" = /dev/ttyS0 ] || mount --bind /dev/null "$f" || exit 1
            done
            exec "$@"' "$fence_pty" "$build/Tintrix"
    fi
    exec unshare --mount --propagation private "$build/Tintrix"
) >"$work/tintrix.out" 2>&1 &
tintrix=$!
pids+=("$tintrix")
export DISPLAY=:$(head -n1 "$work/display")
window() { xdotool search --onlyvisible --pid "$tintrix" --name "$1" 2>/dev/null | head -n1; }
has_window() { [ -n "$(window "$1")" ]; }
await 150 has_window '^COM Port$' || { echo "no port window" >&2; cat "$work/tintrix.out" >&2; exit 1; }
xdotool windowfocus --sync "$(window '^COM Port$')"
sleep 0.3
# The box proposes the port that opened last: the meter's.
xdotool key --delay 80 Return
check "Tintrix's main window opens" await 150 has_window '^Panel'
check "Tintrix talks to the meter" await 100 grep -q '^rx M' "$work/meter.out"
lines_before=$(wc -l <"$work/meter.out")
for port in "$work/meter" "$pty"; do
    code=0
    "$cli" --port "$port" settings >"$work/out" 2>"$work/err" || code=$?
    check "tintrix-cli on $port: exit code 75" test "$code" -eq 75
    check "it says Tintrix (pid $tintrix) holds it" \
        grep -qF "$port is held by Tintrix (pid $tintrix)" "$work/err"
done
check "meanwhile nothing but Tintrix's keep-alive reached the meter" \
    test -z "$(tail -n +$((lines_before + 1)) "$work/meter.out" | grep -v '^rx M$' || true)"
kill "$tintrix"
wait "$tintrix" 2>/dev/null || true
code=0
"$cli" --port "$work/meter" settings >"$work/out" 2>"$work/err" || code=$?
check "once Tintrix has ended, the port is free (its lock left behind holds nothing)" \
    test "$code" -eq 0
for f in /run/lock/LCK..*; do
    [ -f "$f" ] && [ "$(head -n1 "$f" | tr -d ' ')" = "$tintrix" ] && rm -f "$f"
done
check "no sanitizer report from Tintrix" \
    bash -c "! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' '$work/tintrix.out'"

if ((failures)); then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "all checks passed"
