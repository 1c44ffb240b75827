#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through CTest;
# then builds and runs it again under AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer (scripts/sanitize.sh), replays every fuzz corpus and runs each
# fuzz target for 30 s (scripts/fuzz.sh). CI runs this.
#
#   scripts/test.sh --quick    the plain test suite only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build=${TINTRIX_BUILD_DIR:-build}
# Tests run without a display; the end-to-end tests use pseudo-terminals.
export QT_QPA_PLATFORM=offscreen
echo "== The test suite"
ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$(nproc)"
[ "${1:-}" = --quick ] && exit 0

scripts/sanitize.sh
scripts/fuzz.sh 30
echo "== All passed in $((SECONDS / 60)) min $((SECONDS % 60)) s"
