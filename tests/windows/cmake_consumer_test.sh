#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release archive as a Visual Studio user with CMake takes it: unzipped, found with
# find_package by a project built with clang-cl and lld-link (Safe SEH on x86), which must link
# the MSVC import library; the client then runs under Wine against the stand-in host. Also: the
# MinGW import library's members carry no build-machine path.
#   cmake_consumer_test.sh ARCH BUILD_DIR VERSION SOURCE_DIR HOSTSIM PREFIX WINE_RUN [ARGS...]
set -euo pipefail
arch=$1 build=$2 version=$3 source=$4 hostsim=$5 prefix=$6
shift 6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
flavour=win32 machine=i386 kernel32=(ExitProcess@4)
if [ "$arch" = x86_64 ]; then
    flavour=win64 machine=i386:x86-64 kernel32=(ExitProcess)
fi

(cd "$build" && flock .cpack.lock cpack -G ZIP -B "$work/zip" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack"; }
(cd "$work" && cmake -E tar xf "zip/QorSLIMbusMorvane_IF-$version-$flavour.zip")
release=$work/QorSLIMbusMorvane_IF-$version-$flavour
[ -d "$release" ] || fail "no $flavour archive"

members=$(ar t "$release/lib/libQorSLIMbusMorvane_IF.dll.a")
if grep -F "$(tr '/.-' '___' <<<"${build#/}")" <<<"$members"; then
    fail "the MinGW import library names the build machine's path"
fi

{ echo "LIBRARY kernel32.dll"; echo "EXPORTS"; printf '    %s\n' "${kernel32[@]}"; } >"$work/kernel32.def"
"$MORVANE_LLVM_DLLTOOL" -m "$machine" -k -d "$work/kernel32.def" -l "$work/kernel32.lib"
cmake -S "$source/tests/windows/cmake_consumer" -B "$work/consumer" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$source/tests/windows/cmake_consumer/clang-cl.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$release" -DMORVANE_ARCH="$arch" \
      -DMORVANE_KERNEL32_LIB="$work/kernel32.lib" -DMORVANE_CLANG_CL="$MORVANE_CLANG_CL" \
      -DMORVANE_LLD_LINK="$MORVANE_LLD_LINK" -DMORVANE_LLVM_LIB="$MORVANE_LLVM_LIB" \
      -DMORVANE_LLVM_RC="$MORVANE_LLVM_RC" -DMORVANE_LLVM_MT="$MORVANE_LLVM_MT" \
      >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "the consumer did not configure"; }
cmake --build "$work/consumer" -v >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "the consumer did not build"; }
grep -q "lib[/\\\\]QorSLIMbusMorvane_IF\.lib" "$work/build.log" ||
    { cat "$work/build.log"; fail "the consumer did not link QorSLIMbusMorvane_IF.lib"; }
echo "ok:   a clang-cl CMake project links the $flavour archive's QorSLIMbusMorvane_IF.lib"

# Cross-compiled with the project's own MinGW-w64 toolchain file, as README-Windows.txt says.
toolchain=$source/cmake/toolchains/mingw-$([ "$arch" = x86_64 ] && echo x86_64 || echo i686).cmake
grep -qF -- "-DQorSLIMbusMorvane_IF_DIR=<unzipped folder>/lib/cmake/QorSLIMbusMorvane_IF" \
    "$release/README-Windows.txt" || fail "README-Windows.txt no longer says how to cross-compile"
cmake -S "$source/tests/install/client" -B "$work/mingw-consumer" -G Ninja --toolchain "$toolchain" \
      -DQorSLIMbusMorvane_IF_DIR="$release/lib/cmake/QorSLIMbusMorvane_IF" \
      >"$work/mingw.log" 2>&1 && cmake --build "$work/mingw-consumer" >>"$work/mingw.log" 2>&1 ||
    { cat "$work/mingw.log"; fail "a MinGW-w64 cross build with the archive's CMake package"; }
echo "ok:   a MinGW-w64 cross build finds the $flavour archive's package as README-Windows.txt says"

cp "$release/bin/QorSLIMbusMorvane_IF.dll" "$work/consumer/"
status=0
"$source/tests/windows/with_stand_in_host.sh" "$hostsim" "$prefix" "$@" \
    "$work/consumer/msvc_client.exe" || status=$?
[ "$status" -eq 0 ] || fail "the client saw wrong answers (bits $status)"
echo "ok:   the client ran under Wine against the stand-in host"
