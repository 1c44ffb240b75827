#!/usr/bin/env bash
# Takes the guide's pictures of the library of standards (docs/standards.png,
# docs/standard-editor.png) under Xvfb: the Standards window with a few
# standards, then the editor of one of them. Run it again after either changes.
#
# usage: scripts/standards-screenshots.sh   (as root on Debian 12, like the others)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh screenshots
scripts/build.sh >/dev/null
build=$(realpath "${TINTRIX_BUILD_DIR:-build}")
out=$(realpath docs)

. scripts/xvfb-session.sh

"$build/tests/standardsshot" >"$work/shot.out" 2>&1 &
pids+=($!)
standards=$(window '^Standards$')
sleep 1
shot "$standards" standards.png
kill "${pids[-1]}"

"$build/tests/standardsshot" editor >"$work/shot.out" 2>&1 &
pids+=($!)
editor=$(window '^Edit Standard')
sleep 1
shot "$editor" standard-editor.png
echo "Pictures in $out: standards.png standard-editor.png"
