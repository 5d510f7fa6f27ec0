#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test: every stage, each timed. Most of the time goes to compiling, and most tests wait on
# the exchange's 200 ms looks, so the stages overlap: each suite runs while the next build
# compiles (the builds at a lower priority, so that the tests' timing is not disturbed); the
# Windows stage's packages install in the background from the start, the compilers first, so
# that the Windows builds need not wait for Wine; the fuzzers, the Debian packages and the second
# compilations (which must give the same bytes) are made once the builds that gate a suite are
# done, while the suites run. The native packages are in place before, so only one installer
# ever holds the package lock. The suites use exchange directories of their own
# (build/<preset>/test-exchange, each Wine prefix's c:\mva\tmp\).
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build

timings=()
started=$SECONDS
record() { timings+=("$(printf '%-16s %4d s%s' "$1" "$2" "${3:-}")"); }
report() {
    echo "make test: time by stage ($((SECONDS - started)) s in all)"
    printf '  %s\n' "${timings[@]}"
}
trap report EXIT

timed() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    record "$name" $((SECONDS - start)) " (from $((start - started)) s)"
}
# A stage in the background, its output kept until it is waited for.
declare -A job_pid job_start
background() {
    local name=$1
    shift
    job_start[$name]=$SECONDS
    rm -f "build/$name.end"
    # Its own end is kept: it may end long before it is waited for.
    (
        if "$@"; then status=0; else status=$?; fi
        echo $SECONDS >"build/$name.end"
        exit $status
    ) >"build/$name.log" 2>&1 </dev/null &
    job_pid[$name]=$!
}
await() {
    local name=$1 status=0 end
    wait "${job_pid[$name]}" || status=$?
    end=$(cat "build/$name.end" 2>/dev/null || echo $SECONDS)
    record "$name" $((end - job_start[$name])) " (beside the others, from $((job_start[$name] - started)) s)"
    if [ $status -ne 0 ]; then
        cat "build/$name.log"
        echo "make test: $name failed (status $status)" >&2
        exit $status
    fi
    grep -E 'tests passed|Total Test time|their times add up' "build/$name.log" || true
}

timed deps-native scripts/install-deps.sh native
compilers_ready=build/.windows-compilers-ready
rm -f "$compilers_ready"
background deps-windows sh -c "scripts/install-deps.sh windows-compilers && touch $compilers_ready &&
                               scripts/install-deps.sh windows"

timed dev-build make --no-print-directory build
background dev-tests scripts/run-suite.sh dev
timed asan-build nice -n 10 sh -c 'cmake --preset asan && cmake --build --preset asan'
background asan-tests scripts/run-suite.sh asan

# The Windows builds once their compilers are in; their tests once Wine is.
while [ ! -e "$compilers_ready" ] && kill -0 "${job_pid[deps-windows]}" 2>/dev/null; do sleep 1; done
[ -e "$compilers_ready" ] || await deps-windows
# The 32-bit suite, the longer, starts while the 64-bit build compiles.
timed windows-build-i686 nice -n 10 sh -c 'cmake --preset mingw-i686 && cmake --build --preset mingw-i686'
await deps-windows
background windows-tests-i686 make --no-print-directory windows-suite-i686
# Everything compiled a second time, in other folders, beside the stages below; compared with
# make test's own artifacts at the end.
version=$(scripts/version.sh)
background second-builds nice -n 10 tests/reproducible_test.sh "$PWD" "$version" all build build/second-builds
timed windows-build-x64 nice -n 10 sh -c 'cmake --preset mingw-x64 && cmake --build --preset mingw-x64'
background windows-tests-x64 make --no-print-directory windows-suite-x64
# The builds that gate a suite are done; the rest is made while the suites wait on their looks.
background fuzz nice -n 10 make --no-print-directory test-fuzz
# The Debian source package and its packages, then checked as Debian and a user take them.
timed debian nice -n 10 sh -c "scripts/build-debian-packages.sh >build/debian.log 2>&1 || { cat build/debian.log; exit 1; }"
background debian-tests sh -c "tests/install/package_test.sh build/debian '$PWD' &&
                               tests/install/install_lines_test.sh build/debian '$PWD' '$PWD/build/dev/bin/morvane-hostsim'"
# The release folder from the builds just made.
# A work tree with uncommitted changes makes a test release (make release alone refuses one).
timed release env MORVANE_RELEASE_UNCOMMITTED=test sh -c "{ scripts/make-release.sh >build/release.log 2>&1 || { cat build/release.log; exit 1; }; } && tests/release_test.sh '$PWD' $version"
await fuzz
await debian-tests
await dev-tests
await asan-tests
await second-builds
timed reproducible tests/reproducible_test.sh "$PWD" "$version" all compare build/second-builds
await windows-tests-i686
await windows-tests-x64
