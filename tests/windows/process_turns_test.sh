#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A 32-bit and a 64-bit client in separate processes call at the same time, each loading its own
# script list five times (tests/windows/msvc_turns_client.c): each must get its own answer every
# time, which only a lock shared by both kinds of process gives.
#   process_turns_test.sh SOURCE_DIR DLL32_DIR DLL64_DIR HOSTSIM PREFIX
# PREFIX is a 64-bit Wine prefix, which runs 32-bit programs too.
set -euo pipefail
source=$1 dll32=$2 dll64=$3 hostsim=$4 prefix=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source/tests/windows/msvc_build.sh" i686 "$source" "$dll32" "$work/32" \
    "$source/tests/windows/msvc_turns_client.c"
"$source/tests/windows/msvc_build.sh" x86_64 "$source" "$dll64" "$work/64" \
    "$source/tests/windows/msvc_turns_client.c"
lists="$prefix/drive_c/mva/turns"
mkdir -p "$lists"
printf '1,A\n2,B\n' >"$lists/two.lst"
printf '1,A\n2,B\n3,C\n4,D\n5,E\n' >"$lists/five.lst"

run_both() {
    set -euo pipefail
    export WINEPREFIX=$prefix WINEDEBUG=-all
    # A session first, then both at once.
    local exchange="$prefix/drive_c/mva/tmp"
    printf 'Open,001' >"$exchange/__MV_cmd.txt"
    answered() { [ -e "$exchange/__MV_status.txt" ] && [ ! -e "$exchange/__MV_busy.txt" ]; }
    wait_for answered || true
    [ -e "$exchange/__MV_status.txt" ] || { echo "FAIL: the host never answered Open"; return 1; }
    rm -f "$exchange/"__MV_*
    /usr/lib/wine/wine "$work/32/msvc_turns_client.exe" 'C:\mva\turns\five.lst' 5 &
    thirty_two=$!
    /usr/lib/wine/wine64 "$work/64/msvc_turns_client.exe" 'C:\mva\turns\two.lst' 2 &
    sixty_four=$!
    status=0
    wait $thirty_two || { echo "FAIL: the 32-bit client got $? wrong answers"; status=1; }
    wait $sixty_four || { echo "FAIL: the 64-bit client got $? wrong answers"; status=1; }
    [ $status -eq 0 ] && echo "ok:   a 32-bit and a 64-bit client took turns, five rounds each"
    return $status
}
# shellcheck source=../support/wait_for.sh
. "$source/tests/support/wait_for.sh"
export -f run_both wait_for
export prefix work
"$source/tests/windows/with_stand_in_host.sh" "$hostsim" "$prefix" bash -c run_both
