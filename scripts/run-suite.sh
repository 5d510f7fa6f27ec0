#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one test preset's suite side by side, one test per core unless CTEST_PARALLEL_LEVEL says
# otherwise (a preset with a fixed job count keeps it), and says at the end how far the tests
# overlapped: their times added up against the suite's wall time.
#   scripts/run-suite.sh PRESET [CTEST ARGUMENTS...]
set -uo pipefail
preset=${1:?usage: scripts/run-suite.sh PRESET [CTEST ARGUMENTS...]}
shift
cd "$(dirname "$0")/.." || exit 2
# The sanitized suite at half the cores: its processes are several times slower and larger, and
# in make test it runs beside the Windows builds and the dev suite, where a full load made the
# end-to-end tests' process starts outlast the exchanges they time.
jobs=$(nproc)
[ "$preset" != asan ] || jobs=$(( jobs > 3 ? jobs / 2 : 2 ))
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}
start=$(date +%s%N)
ctest --preset "$preset" "$@"
status=$?
end=$(date +%s%N)
log=build/$preset/Testing/Temporary/LastTest.log
if [ -r "$log" ]; then
    awk -v wall="$(((end - start) / 1000000))" -v preset="$preset" -v jobs="$CTEST_PARALLEL_LEVEL" '
        /^Test time = / { sum += $4; n++ }
        END {
            wall /= 1000
            if (n > 0 && wall > 0)
                printf "%s: %d tests, their times add up to %.0f s in %.0f s of wall time (%.1fx, %d jobs)\n",
                       preset, n, sum, wall, sum / wall, jobs
        }' "$log"
fi
exit $status
