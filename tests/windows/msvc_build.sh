#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds C files as a Visual Studio user would: the public header, clang in MSVC mode, lld-link
# with its defaults (and Safe SEH on x86), the MSVC import library, and no C run time.
#   msvc_build.sh ARCH SOURCE_DIR DLL_DIR OUT_DIR FILE.c...
# Each FILE.c becomes OUT_DIR/FILE.exe, beside a copy of the DLL. ARCH is i686 or x86_64.
set -euo pipefail
arch=$1 source=$2 dll_dir=$3 out=$4
shift 4
if [ "$arch" = i686 ]; then
    machine=i386 link_flags=(/safeseh /machine:x86) kernel32=(ExitProcess@4 GetCommandLineA@0)
else
    machine=i386:x86-64 link_flags=(/machine:x64) kernel32=(ExitProcess GetCommandLineA)
fi
# The tools as the build found them (their names may carry an LLVM version).
lld_link=${MORVANE_LLD_LINK:-lld-link} clang=${MORVANE_CLANG:-clang}
dlltool=${MORVANE_LLVM_DLLTOOL:-llvm-dlltool}
mkdir -p "$out"
# The few system functions the clients need, as an MSVC import library.
{ echo "LIBRARY kernel32.dll"; echo "EXPORTS"; printf '    %s\n' "${kernel32[@]}"; } >"$out/kernel32.def"
"$dlltool" -m "$machine" -k -d "$out/kernel32.def" -l "$out/kernel32.lib"
cp "$dll_dir/QorSLIMbusMorvane_IF.dll" "$out/"
for file in "$@"; do
    name=$(basename "$file" .c)
    "$clang" --target="$arch-pc-windows-msvc" -ffreestanding -fno-stack-protector -O1 -Wall -Werror \
          -I "$source/interface/include" -c "$file" -o "$out/$name.obj"
    "$lld_link" /nologo "${link_flags[@]}" /subsystem:console /entry:ClientMain /nodefaultlib \
             "$out/$name.obj" "$dll_dir/QorSLIMbusMorvane_IF.lib" "$out/kernel32.lib" \
             /out:"$out/$name.exe"
done
