#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build, unpacked
# into a scratch root (dpkg -x), and its files checked there: the programs answer
# --version with the package's version and --help lists every option, the menu
# entry and the metainfo validate, the data files' type is declared and taken by
# the menu entry, the manual pages read cleanly, the icon is there at every size.
#
# usage: package_check.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli man \
    update-mime-database file; do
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
for program in Tintrix tintrix-cli meter-sim; do
    check "$program --version prints $version" \
        test "$("$root/usr/bin/$program" --version)" = "$program $version"
done
check "Start is not packaged" test ! -e "$root/usr/bin/Start"
help=$("$root/usr/bin/Tintrix" --help)
for option in "-h, --help" "-v, --version" "[FILE]..." "  --  " "-platform"; do
    check "Tintrix --help names $option" grep -qF -- "$option" <<<"$help"
done

cli_help=$("$root/usr/bin/tintrix-cli" --help)
for word in ports display measure download settings --port --json --csv --cgats --standard \
    --trace --timeout; do
    check "tintrix-cli --help names $word" grep -qw -- "$word" <<<"$cli_help"
done
check "tintrix-cli needs no window library" \
    test -z "$(ldd "$root/usr/bin/tintrix-cli" | grep -E 'libQt6(Gui|Widgets|PrintSupport|Charts)')"

desktop=$root/usr/share/applications/org.tintrix.Tintrix.desktop
metainfo=$root/usr/share/metainfo/org.tintrix.Tintrix.metainfo.xml
check "desktop-file-validate" desktop-file-validate "$desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
check "the menu entry starts the packaged program" \
    test -x "$root/usr/bin/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
check "the metainfo names this version" grep -q "<release version=\"$version\"" "$metainfo"
for word in statistics plots exports; do
    check "the metainfo mentions $word" grep -qi "$word" "$metainfo"
done

# The data files' type: declared for *.tnd, taken by the menu entry with the files
# it is given, and read by the MIME database without an error.
type=application/x-tintrix-data
check "the menu entry takes files" grep -qx 'Exec=Tintrix %F' "$desktop"
check "the menu entry opens $type" grep -qx "MimeType=$type;" "$desktop"
check "the metainfo provides $type" grep -q "<mediatype>$type</mediatype>" "$metainfo"
mime=$work/mime
mkdir -p "$mime/packages"
cp "$root"/usr/share/mime/packages/*.xml /usr/share/mime/packages/freedesktop.org.xml \
    "$mime/packages/"
check "update-mime-database reads the type without an error" \
    test -z "$(update-mime-database -V "$mime" 2>&1 | grep -iE 'warn|error|invalid|unknown')"
check "*.tnd is $type" grep -qx "50:$type:\*.tnd" "$mime/globs2"
check "its comment is \"Tintrix data file\"" \
    grep -q "<comment>Tintrix data file</comment>" "$mime/$type.xml"

# The manual pages: gzip'd at the highest level without a name or time in the
# header (as Debian keeps them), and read by man without a warning.
for page in Tintrix tintrix-cli meter-sim; do
    gz=$root/usr/share/man/man1/$page.1.gz
    check "$page(1) is installed" test -f "$gz"
    [ -f "$gz" ] || continue
    check "$page(1) is compressed at the highest level, without name or time" \
        test "$(file -b "$gz" | sed 's/, original size.*//')" = "gzip compressed data, max compression, from Unix"
    check "man -l reads $page(1) without a warning" \
        test -z "$(MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$gz" 2>&1 >/dev/null)"
    check "$page(1) renders" grep -q "^NAME" <(MANWIDTH=80 man -l "$gz" 2>/dev/null)
done
check "Tintrix(1) names every option" \
    test "$(MANWIDTH=200 man -l "$root/usr/share/man/man1/Tintrix.1.gz" 2>/dev/null |
        grep -cE '^ +(-h, --help|-v, --version|--)( |$)')" -eq 3
cli_page=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/tintrix-cli.1.gz" 2>/dev/null)
for option in --port --json --csv --cgats --standard --record --job --trace --timeout --help \
    --version --follow --count --out --format; do
    check "tintrix-cli(1) names $option" grep -q -- "$option" <<<"$cli_page"
done
for code in 0 1 64 66 69 73 74 75 77 130 141 143; do
    check "tintrix-cli(1) names the exit status $code" grep -qE "^ +$code( |$)" <<<"$cli_page"
done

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
check "the copyright file says what Qt Charts' GPL makes of the whole" \
    grep -qx "License: GPL-3+" "$doc/copyright"
check "guide" test -s "$doc/guide/index.html"

if ((failures)); then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "all checks passed"
