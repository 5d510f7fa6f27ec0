#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test: every stage, each timed. The builds run side by side from the start under one job
# budget (scripts/jobs.sh: the cores, make -jN or MORVANE_JOBS), shared through a pool of tokens
# that the presets' launcher takes for each compilation and link (scripts/job-pool.sh), at a
# lower CPU priority than the suites, so that the tests' timing is not disturbed. The pool serves
# first what a running suite compiles, then the builds by the length of the suite that waits on
# them: the 32-bit Windows build and the native stand-in host (the Wine suite is the longest,
# and runs against that host), the sanitized build, the rest of the dev build, the Debian
# packages, the 64-bit Windows build and the fuzzers, then any other. Each suite starts as soon
# as its build is done, while the other builds compile. The Windows stage's packages install in the background from the start, the compilers
# first, and the Wine prefixes are made as soon as Wine is in. The native packages are in place
# before, so only one installer ever holds the package lock. The suites use exchange directories
# of their own (build/<preset>/test-exchange, each Wine prefix's c:\mva\tmp\). At the end: each
# stage's time, the longest compilations, and the CPU time of all of them against the wall time,
# as a ratio to the machine's floor (the CPU time spread over every core).
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build

timings=()
started=$SECONDS
cores=$(nproc)
record() { timings+=("$(printf '%-18s %4d s%s' "$1" "$2" "${3:-}")"); }
# The CPU time, in seconds, of this shell and every process it waited for (a daemon such as
# Wine's server, which detaches itself, is not counted), from what the builtin times wrote: it
# must run in this shell itself, as a subshell's children are not this shell's.
cpu_seconds() {
    awk '{
        n = split($0, t, /[ \t]+/); total = 0
        for (i = 1; i <= n; i++) if (match(t[i], /^([0-9]+)m([0-9.]+)s$/)) {
            split(t[i], p, /[ms]/); total += p[1] * 60 + p[2]
        }
        all += total
    } END { printf "%.0f", all }' "$1"
}
report() {
    local status=$? wall=$((SECONDS - started)) cpu
    set +e
    # A stage that failed leaves the others running: they end with make test.
    for pid in "${job_pid[@]}"; do end_tree "$pid"; done
    wait 2>/dev/null || true
    # And the Wine servers of a suite that was stopped, which run detached.
    for prefix in build/mingw-i686/wineprefix build/mingw-x64/wineprefix; do
        [ $status -eq 0 ] || [ ! -d "$prefix" ] || WINEPREFIX="$PWD/$prefix" wineserver -k 2>/dev/null
    done
    times >build/.times
    cpu=$(cpu_seconds build/.times)
    rm -f build/.times
    echo "make test: time by stage ($wall s in all)"
    printf '  %s\n' "${timings[@]}"
    # Each compilation's and link's own time, from its token to its end (the launcher's note).
    if [ -s build/job-pool.times ]; then
        sort -rn build/job-pool.times | awk -F '\t' '{ sum += $1; n++ } n <= 3 { top = top sprintf("\n    %6.1f s  %s", $1, $2) }
            END { printf "make test: %d compilations and links, %.0f s in all; the longest:%s\n", n, sum, top }'
    fi
    awk -v cpu="$cpu" -v wall="$wall" -v cores="$cores" -v jobs="${jobs:-$cores}" 'BEGIN {
        floor = cpu / cores
        printf "make test: %d s of CPU time in %d s of wall time on %d cores (%d jobs): the floor, CPU time over cores, is %.0f s; wall time %.2f x the floor (goal 1.25 x)\n",
               cpu, wall, cores, jobs, floor, (floor > 0 ? wall / floor : 0)
    }'
    exit $status
}
# A background stage and everything it started, children first stopped so that none starts more.
end_tree() {
    local child
    kill -STOP "$1" 2>/dev/null || return 0
    for child in $(ps -o pid= --ppid "$1"); do end_tree "$child"; done
    kill -TERM "$1" 2>/dev/null
    kill -CONT "$1" 2>/dev/null || true
}
declare -A job_pid
trap report EXIT

timed() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    record "$name" $((SECONDS - start)) " (from $((start - started)) s)"
}
# A stage in the background, its output kept until it is waited for; it starts once the stages
# named by --after STAGE have ended well (or fails at once when one of them failed).
background() {
    local name=$1 after=()
    shift
    while [ "${1:-}" = --after ]; do
        after+=("$2")
        shift 2
    done
    rm -f "build/$name.start" "build/$name.end" "build/$name.status"
    # Its own start and end are kept: it may end long before it is waited for.
    (
        status=0
        for stage in "${after[@]}"; do
            while [ ! -e "build/$stage.status" ]; do sleep 0.2; done
            [ "$(cat "build/$stage.status")" = 0 ] || { echo "make test: $name did not start: $stage failed"; status=1; }
        done
        echo $SECONDS >"build/$name.start"
        if [ $status -eq 0 ]; then
            if "$@"; then status=0; else status=$?; fi
        fi
        echo $SECONDS >"build/$name.end"
        echo $status >"build/$name.status"
        exit $status
    ) >"build/$name.log" 2>&1 </dev/null &
    job_pid[$name]=$!
}
await() {
    local name=$1 status=0 start end
    wait "${job_pid[$name]}" || status=$?
    unset "job_pid[$name]"
    start=$(cat "build/$name.start" 2>/dev/null || echo $SECONDS)
    end=$(cat "build/$name.end" 2>/dev/null || echo $SECONDS)
    record "$name" $((end - start)) " (beside the others, from $((start - started)) s)"
    if [ $status -ne 0 ]; then
        cat "build/$name.log"
        echo "make test: $name failed (status $status)" >&2
        exit $status
    fi
    grep -E 'tests passed|Total Test time|their times add up' "build/$name.log" || true
}
# One build of a preset, its compilations and links under the shared budget, served in the
# order PRIORITY gives (0 first); of the targets named after it only, if any.
build() {
    local preset=$1 priority=$2 targets=
    shift 2
    [ $# -eq 0 ] || targets="--target $*"
    MORVANE_JOB_PRIORITY=$priority nice -n 10 \
        sh -c "cmake --preset $preset && cmake --build --preset $preset -j $jobs $targets"
}

timed deps-native scripts/install-deps.sh native
jobs=$(scripts/jobs.sh)
# shellcheck source=job-pool.sh
. scripts/job-pool.sh
rm -f build/job-pool.times
job_pool_open build "$jobs"
echo "make test: $jobs jobs on $cores cores, shared by the builds (fewer: make -jN test, or MORVANE_JOBS=N)"

background deps-windows-compilers scripts/install-deps.sh windows-compilers
background deps-windows --after deps-windows-compilers sh -c 'scripts/install-deps.sh windows &&
    scripts/wine32-run.sh build/mingw-i686/wineprefix cmd /c exit &&
    scripts/wine-run.sh build/mingw-x64/wineprefix cmd /c exit'
background dev-hostsim build dev 1 morvane-hostsim
background windows-build-i686 --after deps-windows-compilers build mingw-i686 1
background asan-build build asan 2
background dev-build --after dev-hostsim build dev 3
# The Debian source package and its packages, compiled under the same budget, then checked as
# Debian and a user take them, with the native stand-in host.
background debian env MORVANE_JOB_PRIORITY=4 nice -n 10 scripts/build-debian-packages.sh
# The 64-bit build packs the 32-bit DLLs into the NuGet package.
background windows-build-x64 --after windows-build-i686 build mingw-x64 5
background fuzz env MORVANE_JOB_PRIORITY=5 nice -n 10 make --no-print-directory test-fuzz
# The suites, whose own compilations (a client of the installed build) come first.
export MORVANE_JOB_PRIORITY=0
background dev-tests --after dev-build scripts/run-suite.sh dev
# The suites under Wine run against the native stand-in host.
background windows-tests-i686 --after dev-hostsim --after windows-build-i686 --after deps-windows \
    make --no-print-directory windows-suite-i686
background windows-tests-x64 --after dev-hostsim --after windows-build-x64 --after deps-windows \
    make --no-print-directory windows-suite-x64
background asan-tests --after asan-build scripts/run-suite.sh asan
# make release tried as users try it, in a scratch clone of its own: one release among the tries
# is compiled, last in the budget.
background release-tries --after deps-windows-compilers env MORVANE_JOB_PRIORITY=6 nice -n 10 \
    tests/release_test.sh "$PWD" tries
background debian-tests --after debian --after dev-build sh -c "tests/install/package_test.sh build/debian '$PWD' &&
                               tests/install/install_lines_test.sh build/debian '$PWD' '$PWD/build/dev/bin/morvane-hostsim'"
unset MORVANE_JOB_PRIORITY

await deps-windows-compilers
await dev-hostsim
await windows-build-i686
await dev-build
await windows-build-x64
await dev-tests
await deps-windows
await asan-build
await fuzz
await debian
# A test release from the builds just made (make release alone refuses a work tree with changes),
# signed and packed again, beside the suites.
background release nice -n 10 tests/release_test.sh "$PWD" builds
await debian-tests
await asan-tests
await release
await release-tries
await windows-tests-i686
await windows-tests-x64
