#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# xvfb-run wherever TMPDIR points: Debian's xvfb-run hands the path of its auth file (made in
# TMPDIR) to Xvfb unquoted, so under a TMPDIR whose path holds a blank or a non-ASCII letter it
# gets /tmp, and the command gets the caller's TMPDIR back.
#   xvfb-run.sh [-a] [-s SERVER_ARGS] COMMAND [ARGS...]
set -euo pipefail
# shellcheck source=plain-folder.sh
. "$(dirname "$0")/plain-folder.sh"
if plain_path "${TMPDIR:-/tmp}"; then
    exec xvfb-run "$@"
fi
options=()
while [ $# -gt 0 ]; do
    case $1 in
        -a) options+=("$1"); shift ;;
        -s) options+=("$1" "$2"); shift 2 ;;
        *) break ;;
    esac
done
callers=$TMPDIR
TMPDIR=/tmp exec xvfb-run "${options[@]}" env TMPDIR="$callers" "$@"
