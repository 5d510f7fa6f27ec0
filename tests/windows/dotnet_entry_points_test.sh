#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every entry point that Morvane.dll declares for this kind of DLL is in the DLL's export table:
#   dotnet_entry_points_test.sh OBJDUMP POINTER_SIZE QorSLIMbusMorvane_IF.dll MONO ListEntryPoints.exe Morvane.dll
# 32-bit Windows takes the decorated stdcall names, 64-bit Windows the plain ones.
set -euo pipefail
objdump=$1 pointer_size=$2 dll=$3 mono=$4 lister=$5 assembly=$6
kind=plain
[ "$pointer_size" = 4 ] && kind=decorated

declared=$("$mono" "$lister" "$assembly" "$kind" | LC_ALL=C sort)
exports=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next}
    on && /^\s*$/ {on=0} on {print $NF}' | LC_ALL=C sort)
[ "$(echo "$declared" | wc -l)" -eq 10 ] || { echo "FAIL: Morvane.dll declares $(echo "$declared" | wc -l) $kind entry points, not ten"; exit 1; }
missing=$(LC_ALL=C comm -23 <(echo "$declared") <(echo "$exports"))
if [ -n "$missing" ]; then
    echo "FAIL: Morvane.dll declares $kind entry points that $(basename "$dll") does not export:"
    echo "$missing"
    exit 1
fi
echo "ok:   the ten $kind entry points of Morvane.dll are in the export table of the ${pointer_size}-byte-pointer DLL"
