#!/usr/bin/env bash
# Installs what building, running and testing Tintrix need on Debian 12, as root.
# Does nothing (and asks no package server) when everything is already there.
#
# usage: scripts/install-deps.sh [screenshots]
#   screenshots: also what scripts/screenshots.sh needs (ImageMagick)
set -euo pipefail

packages=(
    cmake g++ ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev
    qt6-charts-dev qt6-svg-dev           # the plots of the readings, and their SVG export
    libqt6opengl6-dev                    # Qt Charts' CMake package needs Qt6OpenGL, not pulled in by it
    fonts-liberation fonts-dejavu-core   # metric stand-ins for Arial/Times, and a fixed-pitch face
    poppler-utils                        # reads printed PDF files back in the tests
    libxlsxwriter-dev                    # writes the spreadsheet workbooks of Export
    python3-openpyxl                     # reads them back in the tests, independently
    libreoffice-calc-nogui               # and reads them in two locales, as a user's spreadsheet does
    locales                              # makes a decimal-comma locale for a test
    librsvg2-bin                         # renders the icon's PNG sizes from its SVG
    dpkg-dev file                        # the Debian package: dpkg-shlibdeps finds its dependencies
    desktop-file-utils appstream         # check the menu entry and the metainfo
    shared-mime-info man-db              # check the data files' type and the manual pages
    clang libclang-rt-14-dev             # the fuzz targets (libFuzzer and the sanitizers' runtimes)
    libqt6sql6-sqlite libqt6sql6-psql    # the records database: Qt's SQLite and PostgreSQL drivers
    libsqlite3-dev                       # the records' SQLite errors with the system's reason
    postgresql                           # the records tests' throwaway lab server
    xvfb xdotool                         # the port window's end-to-end test drives the real program
)
if [ "${1:-}" = screenshots ]; then
    packages+=(imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}. Run this as root, or install them first." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi
