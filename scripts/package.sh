#!/usr/bin/env bash
# Builds the Debian package (Tintrix and meter-sim, the menu entry, icons, metainfo
# and documents) into build/ (or $TINTRIX_BUILD_DIR) and prints its path.
# Install it with: apt install ./build/tintrix_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build=$(realpath "${TINTRIX_BUILD_DIR:-build}")
(cd "$build" && cpack -G DEB)
ls "$build"/tintrix_*.deb
