#!/usr/bin/env bash
# make test: every stage, each timed. The Windows stage's packages (MinGW-w64, Wine, qemu) take
# minutes to install on a new machine, so they install in the background while the native
# stages build and test; the native packages are in place before, so only one installer ever
# holds the package lock.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build

timings=()
timed() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    timings+=("$(printf '%-16s %4d s' "$name" $((SECONDS - start)))")
}
report() {
    echo "make test: time by stage"
    printf '  %s\n' "${timings[@]}"
}
trap report EXIT

timed deps-native scripts/install-deps.sh native

windows_log=build/deps-windows.log
windows_start=$SECONDS
scripts/install-deps.sh windows >"$windows_log" 2>&1 </dev/null &
windows_deps=$!

timed native make --no-print-directory test-native
timed asan make --no-print-directory test-asan
timed fuzz make --no-print-directory test-fuzz

waited=$SECONDS
if ! wait "$windows_deps"; then
    echo "make test: installing the Windows stage's packages failed:" >&2
    cat "$windows_log" >&2
    exit 1
fi
timings+=("$(printf '%-16s %4d s (in the background; %d s waited for)' deps-windows \
    $((SECONDS - windows_start)) $((SECONDS - waited)))")
timed windows make --no-print-directory test-windows
