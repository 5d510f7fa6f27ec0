#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shipped library keeps no trace: it reads no environment variable and holds no trace code.
# The traced build of the same sources does, which shows the check can fail.
# check_untraced.sh SHIPPED TRACED
set -euo pipefail
shipped=$1
traced=$2
reads_environment() { nm -D --undefined-only "$1" | grep -Eq '\b(secure_)?getenv\b'; }
names_the_trace() { grep -aq MORVANE_TRACE "$1"; }
status=0
if reads_environment "$shipped"; then
    echo "$shipped reads the environment"; status=1
fi
if names_the_trace "$shipped"; then
    echo "$shipped holds the trace"; status=1
fi
if ! reads_environment "$traced" || ! names_the_trace "$traced"; then
    echo "$traced, the traced build, shows no trace: the check sees nothing"; status=1
fi
[ "$status" = 0 ] && echo "the shipped library reads no environment and keeps no trace"
exit "$status"
