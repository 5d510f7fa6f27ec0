#!/usr/bin/env bash
# Makes the Windows release archive with CPack and checks its file list and its guide's line
# ends. Usage: package_zip_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
(cd "$build" && cpack -G ZIP -B "$work" >/dev/null)
name="QorSLIMbusMorvane_IF-$version-win32"
archive="$work/$name.zip"
[ -f "$archive" ] || fail "no $name.zip"
listing=$(cd "$work" && cmake -E tar tf "$archive")
for file in bin/QorSLIMbusMorvane_IF.dll bin/TestMorvaneDll.exe bin/morvane-hostsim.exe \
            bin/morvanectl.exe lib/QorSLIMbusMorvane_IF.lib \
            lib/libQorSLIMbusMorvane_IF.dll.a lib/QorSLIMbusMorvane_IF-i686.def \
            include/QorSLIMbusMorvane_IF.h include/QorSLIMbusMorvane_IF_results.h \
            samples/testload.lst samples/testappend.lst samples/testcsv.csv README-Windows.txt; do
    grep -qx "$name/$file" <<<"$listing" || fail "$file missing from the archive"
done
# Nothing of the build's own test doubles, and nothing but what a user needs.
if grep -E '_testdir|testlib|_tests?\.exe|wineprefix' <<<"$listing"; then
    fail "the archive holds test files"
fi
(cd "$work" && cmake -E tar xf "$archive")
readme="$work/$name/README-Windows.txt"
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] || fail "README-Windows.txt is not CR LF"
echo "ok:   $name.zip holds the deliverables, the tools, the headers, both import libraries and the guide"
