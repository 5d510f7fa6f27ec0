#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unpacks Debian's source package of pugixml, the same version as the installed libpugixml-dev,
# for the Windows builds, which need pugixml.cpp and Debian ships no MinGW build of it.
#   fetch-pugixml-source.sh DEST    -> DEST/pugixml-<upstream version>/src/pugixml.cpp
# Idempotent: a source already unpacked there is kept. Adds a deb-src entry for the system's
# own Debian suites when apt has none.
set -euo pipefail
dest=$1
version=$(dpkg-query -W -f='${Version}' libpugixml-dev)
upstream=${version%-*}
target="$dest/pugixml-$upstream"
if [ -f "$target/src/pugixml.cpp" ]; then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
if ! apt-get source --print-uris "pugixml=$version" >/dev/null 2>&1; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    echo "Adding a deb-src entry for $codename to fetch pugixml's source"
    "${sudo[@]}" tee /etc/apt/sources.list.d/morvane-deb-src.sources >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    "${sudo[@]}" apt-get update -qq
fi

work=$(mktemp -d)
# apt downloads as its own unprivileged user, into this directory.
chmod 755 "$work"
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$work"
fi
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -qq "pugixml=$version" </dev/null >/dev/null)
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'pugixml-*' | head -n 1)
[ -f "$unpacked/src/pugixml.cpp" ] || { echo "no src/pugixml.cpp in pugixml $version" >&2; exit 1; }
mkdir -p "$dest"
rm -rf "$target"
mv "$unpacked" "$target"
echo "Unpacked pugixml $version into $target"
