#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages built from the source package (scripts/build-debian-packages.sh), checked
# as Debian and a user would: lintian --pedantic shows no tag on the .dsc, the .changes and the
# .debs; each package holds its own files, in the multiarch directory, and declares its
# dependencies; the programs are hardened and have no RUNPATH; the runtime and -dev packages
# alone, unpacked into a scratch tree, build a C client with pkg-config and with CMake; the
# tools run from their unpacked package; the README's first calls work on them.
# Usage: package_test.sh PACKAGES_DIR SOURCE_DIR
set -euo pipefail
packages=$1
source=$2
work=$(mktemp -d)
# The scratch tree stands in for /usr, whose paths hold only plain letters: the README's
# pkg-config line cannot take a blank, and lintian cannot read its own files under a non-ASCII
# path. A caller's TMPDIR that holds either gives way to /tmp here.
# shellcheck source=../../scripts/plain-folder.sh
. "$source/scripts/plain-folder.sh"
if ! plain_path "$work"; then
    rmdir "$work"
    work=$(plain_folder "$work" morvane-package-test)
fi
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$("$source/scripts/version.sh")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch
expected_client=$'QorSLIMbusMorvane_IF 1.00\n-6 is QOR_MORVANE_COMMAND_BUSY: the host is busy'

deb() {
    local found
    found=$(find "$packages" -maxdepth 1 -name "$1_${version}_*.deb" -print -quit)
    [ -n "$found" ] || fail "no package $1 made"
    echo "$found"
}
for file in "morvane_$version.dsc" "morvane_$version.tar.xz"; do
    [ -f "$packages/$file" ] || fail "the source package's $file is missing"
done
changes=$(find "$packages" -maxdepth 1 -name "morvane_${version}_*.changes" -print -quit)
[ -n "$changes" ] || fail "no .changes"
# lintian over the .changes, which names the .dsc and every .deb: no tag, each remaining one
# overridden with its reason in the source.
report=$(TMPDIR=$work lintian --pedantic -I --tag-display-limit 0 "$changes" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$report" ] || fail "lintian --pedantic: $report"
runtime=$(deb libqorslimbusmorvane-if1)
dev=$(deb libqorslimbusmorvane-if-dev)
tools=$(deb morvane-tools)
dialog=$(deb morvane-testdialog)
python=$(deb python3-morvane)

for package in libqorslimbusmorvane-if1 morvane-tools morvane-testdialog; do
    deb "$package-dbgsym" >/dev/null
done

# Listings are read whole before they are searched: a search that stops at its first match
# would cut dpkg-deb's output short, which pipefail takes for a failure.
listing() { dpkg-deb -c "$1"; }

# Package | a file it holds | a dependency it declares.
while IFS='|' read -r package file needed; do
    [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "$package: version"
    contents=$(listing "$package")
    grep -qx "$file" <<<"$(awk '{print $6}' <<<"$contents")" || fail "$file missing from $package"
    [[ "$(dpkg-deb -f "$package" Depends)" == *"$needed"* ]] ||
        fail "$package: Depends lacks $needed: $(dpkg-deb -f "$package" Depends)"
done <<TABLE
$runtime|./$libdir/libQorSLIMbusMorvane_IF.so.$version|libstdc++6
$dev|./usr/include/QorSLIMbusMorvane_IF_results.h|libqorslimbusmorvane-if1 (= $version)
$dev|./$libdir/cmake/QorSLIMbusMorvane_IF/QorSLIMbusMorvane_IFConfig.cmake|libqorslimbusmorvane-if1
$tools|./usr/share/man/man1/morvanectl.1.gz|libpugixml
$tools|./usr/share/morvane/samples/testcsv.csv|libqorslimbusmorvane-if1
$tools|./$libdir/morvane/traced/libQorSLIMbusMorvane_IF.so.1.0.0|libstdc++6
$dialog|./usr/share/applications/TestMorvaneDll.desktop|libqt6widgets6
$python|./usr/lib/python3/dist-packages/morvane/__init__.py|libqorslimbusmorvane-if1
$python|./usr/lib/python3/dist-packages/morvane/_tables.py|python3
$python|./usr/lib/python3/dist-packages/morvane-$version.dist-info/METADATA|python3
TABLE
# Package | Multi-Arch: the library and its -dev package side by side for several
# architectures, the tools and the Python package serving any.
while IFS='|' read -r package multi; do
    [ "$(dpkg-deb -f "$package" Multi-Arch)" = "$multi" ] ||
        fail "$(basename "$package"): Multi-Arch is \"$(dpkg-deb -f "$package" Multi-Arch)\", not \"$multi\""
done <<TABLE
$runtime|same
$dev|same
$tools|foreign
$dialog|no
$python|foreign
TABLE
grep -q "$libdir/libQorSLIMbusMorvane_IF.so.1 -> " <<<"$(listing "$runtime")" || fail "SONAME link"
grep -q "$libdir/libQorSLIMbusMorvane_IF.so -> " <<<"$(listing "$dev")" || fail "the -dev link"
for package in "$runtime" "$dev"; do
    if grep -qi qt <<<"$(dpkg-deb -f "$package" Depends)"; then
        fail "$package depends on Qt: $(dpkg-deb -f "$package" Depends)"
    fi
done
# Each package's copyright: machine-readable, the project under Expat, CLI11's notice where the
# programs that contain it are, and no placeholder.
for package in "$runtime" "$dev" "$tools" "$dialog" "$python"; do
    name=$(dpkg-deb -f "$package" Package)
    copyright=$(dpkg-deb --fsys-tarfile "$package" | tar -xO "./usr/share/doc/$name/copyright")
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        <<<"$copyright" || fail "$name: copyright is not machine-readable"
    grep -q '^License: Expat$' <<<"$copyright" || fail "$name: no Expat licence"
    if [ "$name" = morvane-tools ]; then
        grep -q '^Files: usr/bin/morvane-hostsim$' <<<"$copyright" &&
            grep -q '^Files: usr/bin/morvanectl$' <<<"$copyright" &&
            grep -q '^License: BSD-3-clause$' <<<"$copyright" || fail "$name: no CLI11 notice"
        grep -q '2013-2022 Niels Lohmann' <<<"$copyright" || fail "$name: no notice of nlohmann's JSON"
    fi
    if grep -qi 'all rights reserved\|placeholder' <<<"$copyright"; then
        fail "$name: copyright holds a placeholder"
    fi
done
dpkg-deb -e "$runtime" "$work/control"
grep -qx 'activate-noawait ldconfig' "$work/control/triggers" || fail "no ldconfig trigger"
grep -qxF "libQorSLIMbusMorvane_IF 1 libqorslimbusmorvane-if1 (>= $version)" "$work/control/shlibs" ||
    fail "shlibs: $(cat "$work/control/shlibs")"

# The runtime and -dev packages alone, in a tree of their own.
root=$work/root
dpkg-deb -x "$runtime" "$root"
dpkg-deb -x "$dev" "$root"
pc=$root/$libdir/pkgconfig/QorSLIMbusMorvane_IF.pc
grep -qx 'prefix=/usr' "$pc" || fail "the .pc file's prefix: $(grep '^prefix=' "$pc")"
[[ $(PKG_CONFIG_LIBDIR="$root/$libdir/pkgconfig" pkg-config --libs QorSLIMbusMorvane_IF) =~ \
   ^[[:space:]]*-lQorSLIMbusMorvane_IF[[:space:]]*$ ]] || fail "pkg-config names system directories"
flags=$(PKG_CONFIG_LIBDIR="$root/$libdir/pkgconfig" \
        pkg-config --define-variable=prefix="$root/usr" --cflags --libs QorSLIMbusMorvane_IF)
cc "$source/tests/install/client/client.c" $flags -Wl,-rpath,"$root/$libdir" -o "$work/with-pkg-config"
[ "$("$work/with-pkg-config")" = "$expected_client" ] || fail "pkg-config-built client"
cmake -S "$source/tests/install/client" -B "$work/with-cmake" -G Ninja \
      -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_BUILD_RPATH="$root/$libdir" >/dev/null
cmake --build "$work/with-cmake" >/dev/null
[ "$("$work/with-cmake/client")" = "$expected_client" ] || fail "CMake-built client"

# The tools from their own package, on the unpacked library.
dpkg-deb -x "$tools" "$root"
dpkg-deb -x "$dialog" "$root"
# Hardened as dpkg-buildflags has it (full RELRO, bind-now, PIE), with no RUNPATH: the
# installed programs find the library in the multiarch directory.
for binary in usr/bin/morvanectl usr/bin/morvane-hostsim usr/bin/TestMorvaneDll \
              "$libdir/libQorSLIMbusMorvane_IF.so.$version" \
              "$libdir/morvane/traced/libQorSLIMbusMorvane_IF.so.$version"; do
    dynamic=$(readelf -d "$root/$binary")
    ! grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic" || fail "$binary has a RUNPATH: $(grep -E 'R(UN)?PATH' <<<"$dynamic")"
    grep -q 'BIND_NOW' <<<"$dynamic" || fail "$binary is not linked with -z now"
    grep -q 'GNU_RELRO' <<<"$(readelf -lW "$root/$binary")" || fail "$binary has no RELRO"
done
for binary in usr/bin/morvanectl usr/bin/morvane-hostsim usr/bin/TestMorvaneDll; do
    [[ "$(readelf -hW "$root/$binary")" == *"DYN (Position-Independent Executable"* ]] || fail "$binary is not PIE"
    # _FORTIFY_SOURCE: the checked variants of the C library's functions.
    grep -q '__[a-z_]*_chk@' <<<"$(readelf -sW --dyn-syms "$root/$binary")" || fail "$binary is not fortified"
done
out=$(LD_LIBRARY_PATH="$root/$libdir" "$root/usr/bin/morvanectl" dll-version)
[ "$out" = "DLL software version = 1.00" ] || fail "unpacked morvanectl printed: $out"

# The runtime's symbols file names the ten functions the library exports, no more, no less.
mkdir "$work/symbols"
dpkg-deb -e "$runtime" "$work/symbols/control"
dpkg-deb -x "$runtime" "$work/symbols/root"
[ -f "$work/symbols/control/symbols" ] || fail "the runtime package has no symbols file"
(cd "$work/symbols" && dpkg-gensymbols -q -c4 -v"$version" -plibqorslimbusmorvane-if1 \
    -e"root/$libdir/libQorSLIMbusMorvane_IF.so.$version" -I"control/symbols" -O/dev/null) ||
    fail "the symbols file differs from the library's exports"
[[ "$(dpkg-deb -f "$python" Recommends)" == *morvane-tools* ]] || fail "python3-morvane does not recommend morvane-tools"
[[ "$(dpkg-deb -f "$dev" Suggests)" == *morvane-tools* ]] || fail "the -dev package does not suggest morvane-tools"

# The control fields: no Homepage until the project has one, no placeholder address; the
# changelog is NEWS.md's, its date the entry's.
news_date=$(sed -n "s/^## $version (\([0-9-]*\))\$/\1/p" "$source/NEWS.md")
[ -n "$news_date" ] || fail "NEWS.md has no entry for $version"
for package in "$runtime" "$dev" "$tools" "$dialog" "$python"; do
    [ -z "$(dpkg-deb -f "$package" Homepage)" ] || fail "$(basename "$package") has a Homepage"
    ! dpkg-deb -f "$package" Maintainer | grep -q 'example\.com' || fail "$(basename "$package"): placeholder Maintainer"
done
changelog=$work/changelog
mkdir "$changelog" && dpkg-deb -x "$runtime" "$changelog"
zcat "$changelog/usr/share/doc/libqorslimbusmorvane-if1/changelog.gz" >"$changelog/text"
[ "$(dpkg-parsechangelog -l "$changelog/text" -S Version)" = "$version" ] || fail "the changelog's version"
[ "$(date -u -d "$(dpkg-parsechangelog -l "$changelog/text" -S Date)" +%F)" = "$news_date" ] ||
    fail "the changelog's date is not NEWS.md's: $(dpkg-parsechangelog -l "$changelog/text" -S Date)"

# The -dev package's README is for its users: nothing of the project's own build, and every
# relative link resolves beside it once installed.
doc=$work/dev-doc
dpkg-deb -x "$dev" "$doc"
readme=$doc/usr/share/doc/libqorslimbusmorvane-if-dev/README.md
[ -f "$readme" ] || fail "the -dev package has no README"
! grep -qE 'make (test|run)|docs/|\.ci' "$readme" || fail "the -dev README speaks of the project's own build"
for link in $(grep -oE '\]\([^)#:]+\)' "$readme" | sed 's/^](//; s/)$//'); do
    [ -e "$(dirname "$readme")/$link" ] || fail "the -dev README links $link, which is not installed beside it"
done

# The README's first calls from C, Python and the shell, as written there, on the unpacked
# packages. The shipped library talks through the calling user's own ~/.mva/tmp/, so they run
# in a mount namespace with an empty home in its place: the user's real directory is never
# touched.
home=$(getent passwd "$(id -u)" | cut -d: -f6)
readme_block() {
    awk '/^## A first call/ {on = 1} /^## / && !/first call/ {on = 0} on' "$source/README.md" |
        awk -v lang="$1" '$0 == "```" lang {f = 1; next} /^```/ {f = 0} f'
}
mkdir "$work/readme"
readme_block c >"$work/readme/first.c"
readme_block python >"$work/readme/first.py"
# Its sudo line installs the build; here the unpacked packages stand in its place.
readme_block sh | grep -v '^sudo ' >"$work/readme/first.sh"
for file in first.c first.py first.sh; do
    [ -s "$work/readme/$file" ] || fail "the README shows no $file"
done
dpkg-deb -x "$python" "$root"
case "$work/" in
    "${home%/}"/*) fail "the scratch tree $work lies in the home directory that the test hides" ;;
esac
first_calls() {
    set -e
    cd "$work/readme"
    export PATH="$root/usr/bin:$PATH" LD_LIBRARY_PATH="$root/$libdir"
    export PYTHONPATH="$root/usr/lib/python3/dist-packages"
    export PKG_CONFIG_LIBDIR="$root/$libdir/pkgconfig"
    # pkg-config of a scratch tree: the .pc file's prefix moved there, as the README's line runs
    # it on an installed system.
    pkg-config() { command pkg-config --define-variable=prefix="$root/usr" "$@"; }
    # A stand-in of the test's own serves the C and Python calls, and is gone before the shell
    # line starts its own.
    host=$(morvane-hostsim --background --log-file host.log)
    trap 'kill $host 2>/dev/null || true' EXIT
    eval "$(sed -n 's|.*/\* \(cc first.c .*\) \*/.*|\1|p' first.c)" -o first
    ./first >c.out
    python3 first.py >python.out 2>python.err
    python3 -c 'import importlib.metadata as m, morvane; print(m.version("morvane"), morvane.__version__)' \
        >metadata.out 2>metadata.err
    # Stopped the way the README shows, and another started at once: the README's own.
    kill "$host"
    timeout 10 tail --pid="$host" -f /dev/null || { echo "the test's stand-in did not stop" >&2; exit 1; }
    . ./first.sh >shell.out 2>shell.err </dev/null
    # Debian's CI test of the packages (debian/tests), on the same unpacked tree.
    mkdir -p "$work/autopkgtest"
    AUTOPKGTEST_TMP=$work/autopkgtest "$source/debian/tests/stand-in-host" >autopkgtest.out 2>autopkgtest.err
}
# shellcheck source=mount-namespace.sh
. "$source/tests/install/mount-namespace.sh"
read -ra mount_namespace <<<"$(mount_namespace_options)"
if [ ${#mount_namespace[@]} -gt 0 ]; then
    export -f first_calls
    export work root libdir source
    unshare "${mount_namespace[@]}" bash -c 'mount -t tmpfs none "$1" && first_calls' bash "$home" ||
        fail "the README's first calls: $(cat "$work"/readme/*.err 2>/dev/null)"
    [ "$(cat "$work/readme/shell.out")" = $'Open = 0\nQor Morvane software version = 01.02.03\nClose = 0' ] ||
        fail "the README's shell line printed: $(cat "$work/readme/shell.out")"
    [ "$(cat "$work/readme/c.out")" = 0 ] || fail "the README's C call printed: $(cat "$work/readme/c.out")"
    [ "$(cat "$work/readme/python.out")" = "(1, 2, 3)" ] ||
        fail "the README's Python call printed: $(cat "$work/readme/python.out")"
    [ "$(cat "$work/readme/metadata.out")" = "$version $version" ] ||
        fail "importlib.metadata and morvane.__version__ said: $(cat "$work/readme/metadata.out")"
    grep -q "^stand-in-host: morvanectl and Python called the installed library$" "$work/readme/autopkgtest.out" ||
        fail "debian/tests/stand-in-host: $(cat "$work/readme/autopkgtest.out" "$work/readme/autopkgtest.err")"
elif [ "${MORVANE_INSTALL_TEST_VISIBLE_BUILD:-}" = 1 ]; then
    echo "NOT CHECKED: the README's first calls (no mount namespace to hide the home directory in)"
else
    fail "cannot hide the home directory (no mount namespace is granted here); set MORVANE_INSTALL_TEST_VISIBLE_BUILD=1 to check without it"
fi
echo "package test passed"
