#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tintrix.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec "${TINTRIX_BUILD_DIR:-build}/Tintrix" "$@"
