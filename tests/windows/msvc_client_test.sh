#!/usr/bin/env bash
# Builds tests/windows/msvc_client.c as a Visual Studio user would (clang in MSVC mode, lld-link
# with its defaults and, on x86, Safe SEH), checks that its import table names exactly the ten
# exports, and runs it under Wine against the native stand-in host.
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
    machine=i386 link_flags=(/safeseh /machine:x86)
    kernel32='ExitProcess@4'
    expected=$(for f in $functions; do echo "_$f"; done | LC_ALL=C sort)
else
    machine=i386:x86-64 link_flags=(/machine:x64)
    kernel32='ExitProcess'
    expected=$(for f in $functions; do echo "${f%@*}"; done | LC_ALL=C sort)
fi

# The one system function the client needs, as an MSVC import library.
printf 'LIBRARY kernel32.dll\nEXPORTS\n    %s\n' "$kernel32" >"$work/kernel32.def"
llvm-dlltool -m "$machine" -k -d "$work/kernel32.def" -l "$work/kernel32.lib"

clang --target="$arch-pc-windows-msvc" -ffreestanding -fno-stack-protector -O1 -Wall -Werror \
      -I "$source/interface/include" -c "$source/tests/windows/msvc_client.c" -o "$work/client.obj"
lld-link /nologo "${link_flags[@]}" /subsystem:console /entry:ClientMain /nodefaultlib \
         "$work/client.obj" "$dll_dir/QorSLIMbusMorvane_IF.lib" "$work/kernel32.lib" \
         /out:"$work/client.exe"

imports=$(llvm-readobj --coff-imports "$work/client.exe" | awk '
    /Name: / {on = ($2 == "QorSLIMbusMorvane_IF.dll"); next}
    on && /Symbol: / {print $2}' | LC_ALL=C sort)
[ "$imports" = "$expected" ] ||
    fail "the client's imports differ:"$'\n'"$(diff <(echo "$expected") <(echo "$imports"))"
echo "ok:   the client imports exactly the ten exports"

cp "$dll_dir/QorSLIMbusMorvane_IF.dll" "$work/"
status=0
"$source/tests/windows/with_stand_in_host.sh" "$hostsim" "$prefix" "$@" "$work/client.exe" ||
    status=$?
[ "$status" -eq 0 ] || fail "the client saw wrong answers (bits $status)"
echo "ok:   the client ran under Wine against the stand-in host"
