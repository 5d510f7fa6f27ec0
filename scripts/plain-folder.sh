# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the scripts that hand a folder to a tool which cannot take every path: Debian's
# pybuild, xvfb-run and pkg-config pass paths unquoted (a blank breaks them), lintian cannot read
# its own files under a non-ASCII path, Mono's xbuild passes a response file unquoted.

# True when PATH holds only characters every one of those tools takes.
plain_path() {
    [[ $1 =~ ^[A-Za-z0-9/._-]+$ ]]
}

# DIR itself when its path is plain, else a new folder /tmp/NAME.XXXXXX (the caller removes it).
plain_folder() {
    if plain_path "$1"; then
        printf '%s\n' "$1"
    else
        mktemp -d "/tmp/$2.XXXXXX"
    fi
}
