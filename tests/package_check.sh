#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build, unpacked
# into a scratch root (dpkg -x), and its files checked there: the programs answer
# --version with the package's version, the menu entry and the metainfo validate,
# the icon is there at every size.
#
# usage: package_check.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "needs $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/out/tintrix_*.deb)
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: $(basename "$deb"), Depends: $depends"

# Dependencies found in the binaries, not typed by hand.
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6printsupport6 \
    libqt6charts6 libqt6svg6; do
    check "depends on $lib" grep -q "$lib" <<<"$depends"
done
# Nothing runs at install time: in particular nobody's groups change.
check "no maintainer scripts" test -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t |
    grep -E 'preinst|postinst|prerm|postrm|config')"

root=$work/root
dpkg-deb -x "$deb" "$root"
for program in Tintrix meter-sim; do
    check "$program --version prints $version" \
        test "$("$root/usr/bin/$program" --version)" = "$program $version"
done
check "Start is not packaged" test ! -e "$root/usr/bin/Start"

desktop=$root/usr/share/applications/org.tintrix.Tintrix.desktop
metainfo=$root/usr/share/metainfo/org.tintrix.Tintrix.metainfo.xml
check "desktop-file-validate" desktop-file-validate "$desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
check "the menu entry starts the packaged program" \
    test -x "$root/usr/bin/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
check "the metainfo names this version" grep -q "<release version=\"$version\"" "$metainfo"

# The icon the menu entry names, at each size: a PNG of exactly that size.
icon=$(sed -n 's/^Icon=//p' "$desktop")
png_size() { # width x height from the PNG header
    local b
    b=($(od -An -tu1 -j16 -N8 "$1"))
    echo "$(((b[0] << 24) + (b[1] << 16) + (b[2] << 8) + b[3]))x$(((b[4] << 24) + (b[5] << 16) + (b[6] << 8) + b[7]))"
}
for size in 16 22 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    check "icon ${size}x${size}" test -f "$png" -a "$(head -c 8 "$png" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a
    [ -f "$png" ] && check "icon ${size}x${size} is that size" test "$(png_size "$png")" = "${size}x${size}"
done
check "scalable icon" grep -q "<svg" "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg"

doc=$root/usr/share/doc/tintrix
check "README" test -s "$doc/README.md"
check "licence" grep -q "MIT License" "$doc/copyright"
check "guide" test -s "$doc/guide/index.html"

if ((failures)); then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "all checks passed"
