#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (-DTINTRIX_SANITIZE=ON, g++) into build-asan/ (or
# $TINTRIX_SANITIZE_DIR) and runs it: any report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TINTRIX_SANITIZE_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINTRIX_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "== The test suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$(nproc)"
