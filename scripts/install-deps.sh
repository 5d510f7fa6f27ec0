#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build needs, only those missing. Usage: install-deps.sh [stage]
#   native             the Linux build, its tests and tools (default)
#   windows-compilers  additionally what the Windows builds need: the MinGW-w64 cross compilers
#                      (posix threads), LLVM's MSVC-mode tools, and pugixml's source for the
#                      Windows tools (scripts/fetch-pugixml-source.sh); pip, which checks the wheels
#   windows            additionally what runs the Windows tests: Wine, 32-bit Wine, NuGet
#                      (scripts/setup-win32-runtime.sh) and the window tools
set -euo pipefail

native=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev googletest
        libcli11-dev libpugixml-dev nlohmann-json3-dev qt6-base-dev libgl-dev fonts-dejavu-core xvfb xauth
        clang libclang-rt-dev help2man dpkg-dev debhelper dh-python pybuild-plugin-pyproject python3-all
        python3 python3-pytest python3-pip python3-setuptools python3-wheel-whl lintian gnupg clang-format shellcheck
        mono-devel nunit-console chromium stress-ng)
compilers=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
           binutils-mingw-w64-x86-64 llvm lld python3 python3-pip)
runtime=(wine wine64 x11-utils imagemagick xdotool nuget)

stage=${1:-native}
wanted=("${native[@]}")
case "$stage" in
    native) ;;
    windows-compilers) wanted+=("${compilers[@]}") ;;
    windows) wanted+=("${compilers[@]}" "${runtime[@]}") ;;
    *) echo "install-deps.sh: no stage \"$stage\" (native, windows-compilers, windows)" >&2; exit 2 ;;
esac

# One question to dpkg for every package: with everything in place, nothing else runs.
declare -A installed=()
while read -r package status; do
    [ "$status" = "install ok installed" ] && installed[${package%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for package in "${wanted[@]}"; do
    [ -n "${installed[$package]:-}" ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "run as root or install: ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    "$(dirname "$0")/apt-install.sh" "${missing[@]}"
fi

if [ "$stage" != native ]; then
    # pugixml.cpp for the Windows builds of the tools, from Debian's own source package.
    "$(dirname "$0")/fetch-pugixml-source.sh" "$(cd "$(dirname "$0")/.." && pwd)/build/deps"
fi
if [ "$stage" = windows ]; then
    "$(dirname "$0")/setup-win32-runtime.sh"
fi
