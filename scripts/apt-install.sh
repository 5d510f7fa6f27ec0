#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# apt-get install for the project's scripts: without questions or recommends, as root (through
# sudo for another user). In CI (CI set and not "false" or "0"; .ci/run sets it) dpkg unpacks
# without its fsync after every file, which takes most of an install's time: a CI machine is not
# kept past a crash. A user's machine keeps dpkg's syncs.
#   apt-install.sh [APT-GET INSTALL ARGUMENTS...] PACKAGE...
set -euo pipefail
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "run as root or install: $*" >&2; exit 1; }
    sudo=(sudo)
fi
options=(-y -qq --no-install-recommends)
case "${CI:-}" in
    "" | false | 0) ;;
    *) options+=(-o Dpkg::Options::=--force-unsafe-io) ;;
esac
exec "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install "${options[@]}" "$@" </dev/null
