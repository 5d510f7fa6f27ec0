# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by make test: one job budget for the builds it runs side by side. job_pool_open DIR N
# makes DIR/job-pool, a FIFO holding N tokens, keeps it open and its keeper's lock held in this
# shell until it exits, and exports MORVANE_JOB_POOL for the launcher, scripts/job-slot.sh, which
# takes a token for each compilation and link: the presets name it, and CMake takes it from the
# environment for a build configured without them (the Debian packages').
job_pool_open() {
    local dir=$1 jobs=$2 pool
    pool=$(cd "$dir" && pwd)/job-pool
    rm -f "$pool"
    mkfifo -m 600 "$pool"
    exec {job_pool_fd}<>"$pool"
    exec {job_pool_lock}>"$pool.keeper"
    flock "$job_pool_lock"
    head -c "$jobs" /dev/zero | tr '\0' + >&"$job_pool_fd"
    export MORVANE_JOB_POOL=$pool
    local launcher variable
    launcher=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/job-slot.sh
    for variable in CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_LINKER_LAUNCHER \
                    CMAKE_CXX_LINKER_LAUNCHER; do
        export "$variable=$launcher"
    done
}
