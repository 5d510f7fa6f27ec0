#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the job budget of a build: make's -jN and MORVANE_JOBS, the smaller where both are
# given, else the number of cores this process may run on (a bare make -j names no number).
# make build gives it to Ninja; make test shares it among the builds it runs side by side.
set -euo pipefail
jobs=$(nproc)
make_jobs=$(sed -n 's/^\(.* \)\{0,1\}-j\([0-9][0-9]*\)\( .*\)\{0,1\}$/\2/p' <<<" ${MAKEFLAGS:-}")
if [ -n "${MORVANE_JOBS:-}" ]; then
    [[ $MORVANE_JOBS =~ ^[1-9][0-9]*$ ]] ||
        { echo "MORVANE_JOBS=$MORVANE_JOBS: not a number of jobs" >&2; exit 2; }
    jobs=$MORVANE_JOBS
fi
if [ -n "$make_jobs" ] && [ "$make_jobs" -gt 0 ] &&
    { [ -z "${MORVANE_JOBS:-}" ] || [ "$make_jobs" -lt "$jobs" ]; }; then
    jobs=$make_jobs
fi
echo "$jobs"
