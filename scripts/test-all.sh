#!/usr/bin/env bash
# make test: every stage, each timed. Most of the time goes to compiling on few cores, and most
# tests wait on the exchange's 200 ms looks, so the stages overlap: each suite runs while the
# next build compiles (at a lower priority, so that the tests' timing is not disturbed), and the
# Windows stage's packages (MinGW-w64, Wine, qemu) install in the background from the start. The
# native packages are in place before, so only one installer ever holds the package lock.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build

timings=()
started=$SECONDS
record() { timings+=("$(printf '%-14s %4d s%s' "$1" "$2" "${3:-}")"); }
report() {
    echo "make test: time by stage (${#timings[@]} stages, $((SECONDS - started)) s in all)"
    printf '  %s\n' "${timings[@]}"
}
trap report EXIT

timed() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    record "$name" $((SECONDS - start))
}
# A suite in the background, its output kept until it is waited for.
declare -A job_pid job_start
background() {
    local name=$1
    shift
    job_start[$name]=$SECONDS
    "$@" >"build/$name.log" 2>&1 </dev/null &
    job_pid[$name]=$!
}
await() {
    local name=$1 status=0
    wait "${job_pid[$name]}" || status=$?
    record "$name" $((SECONDS - job_start[$name])) " (beside the builds)"
    if [ $status -ne 0 ]; then
        cat "build/$name.log"
        echo "make test: $name failed (status $status)" >&2
        exit $status
    fi
    grep -E 'tests passed|Total Test time' "build/$name.log" || true
}

timed deps-native scripts/install-deps.sh native
background deps-windows scripts/install-deps.sh windows

timed dev-build make --no-print-directory build
background dev-tests ctest --preset dev
timed asan-build nice -n 10 sh -c 'cmake --preset asan && cmake --build --preset asan'
await dev-tests
background asan-tests ctest --preset asan
timed fuzz nice -n 10 make --no-print-directory test-fuzz
await deps-windows
timed windows-build nice -n 10 make --no-print-directory windows
await asan-tests
timed windows-tests make --no-print-directory test-windows
