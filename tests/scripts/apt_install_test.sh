#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/apt-install.sh with apt-get, sudo and id stood in for: dpkg skips its syncs only in CI.
#   apt_install_test.sh SOURCE_DIR
set -euo pipefail
source=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
printf '#!/bin/sh\necho "$@"\n' >"$stubs/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$stubs/sudo"
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"
chmod +x "$stubs"/*
status=0
while IFS='|' read -r ci expected; do
    if [ "$ci" = unset ]; then
        out=$(env -u CI PATH="$stubs:$PATH" "$source/scripts/apt-install.sh" some-package)
    else
        out=$(CI=$ci PATH="$stubs:$PATH" "$source/scripts/apt-install.sh" some-package)
    fi
    case "$out" in *--force-unsafe-io*) got=unsafe ;; *) got=synced ;; esac
    case "$out" in *"install "*" some-package") ;; *) got="wrong command: $out" ;; esac
    if [ "$got" = "$expected" ]; then
        echo "ok:   CI=$ci: $got"
    else
        echo "FAIL: CI=$ci: expected $expected, got $got"
        status=1
    fi
done <<'ROWS'
unset|synced
|synced
false|synced
0|synced
true|unsafe
1|unsafe
ROWS
exit $status
