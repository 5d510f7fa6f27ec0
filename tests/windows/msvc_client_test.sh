#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds tests/windows/msvc_client.c as a Visual Studio user would (msvc_build.sh), checks that
# its import table names exactly the ten exports, and runs it under Wine against the native
# stand-in host.
#   msvc_client_test.sh ARCH SOURCE_DIR DLL_DIR HOSTSIM PREFIX WINE_RUN [WINE_RUN_ARGS...]
# ARCH is i686 or x86_64.
set -euo pipefail
arch=$1 source=$2 dll_dir=$3 hostsim=$4 prefix=$5
shift 5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

functions="QorSLIMbusMVOpen@0 QorSLIMbusMVClose@0 QorSLIMbusMVGetSWVersion@0
QorSLIMbusMVGetDLLVersion@0 QorSLIMbusMVFileLoad@4 QorSLIMbusMVFileSave@4
QorSLIMbusMVFileAppend@4 QorSLIMbusMVFileCSVImport@8 QorSLIMbusMVFileXMLExport@4
QorSLIMbusMVFileClearAll@0"
if [ "$arch" = i686 ]; then
    expected=$(for f in $functions; do echo "_$f"; done | LC_ALL=C sort)
else
    expected=$(for f in $functions; do echo "${f%@*}"; done | LC_ALL=C sort)
fi

"$source/tests/windows/msvc_build.sh" "$arch" "$source" "$dll_dir" "$work" \
    "$source/tests/windows/msvc_client.c"

imports=$(llvm-readobj --coff-imports "$work/msvc_client.exe" | awk '
    /Name: / {on = ($2 == "QorSLIMbusMorvane_IF.dll"); next}
    on && /Symbol: / {print $2}' | LC_ALL=C sort)
[ "$imports" = "$expected" ] ||
    fail "the client's imports differ:"$'\n'"$(diff <(echo "$expected") <(echo "$imports"))"
echo "ok:   the client imports exactly the ten exports"

status=0
"$source/tests/windows/with_stand_in_host.sh" "$hostsim" "$prefix" "$@" "$work/msvc_client.exe" ||
    status=$?
[ "$status" -eq 0 ] || fail "the client saw wrong answers (bits $status)"
echo "ok:   the client ran under Wine against the stand-in host"
