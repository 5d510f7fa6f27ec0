#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wine-run.sh under 32-bit Wine, for the 32-bit deliverables: wine32-run.sh PREFIX PROGRAM [ARGS...]
exec "$(dirname "$0")/wine-run.sh" --win32 "$@"
