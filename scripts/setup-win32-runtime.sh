#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes 32-bit Windows programs runnable here: 32-bit Wine, and where the kernel cannot run
# 32-bit code itself, qemu's user-mode emulation registered for i386 ELF programs. Idempotent:
# it does nothing when all is in place, and it touches no system setting where 32-bit code runs
# natively. The first run takes about three minutes (packages); a run after that, a moment.
set -euo pipefail

runs_32bit() { [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

if runs_32bit; then
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "32-bit Wine cannot run here; run as root once to set it up (setup-win32-runtime.sh)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
updated=
update() { [ -n "$updated" ] || { apt-get update -qq; updated=1; }; }

# Debian 12's own qemu (7.2) ignores MAP_FIXED_NOREPLACE, under which Wine cannot map its shared
# user data; qemu 10 from bookworm-backports works.
qemu_major() { dpkg-query -W -f='${Version}' qemu-user 2>/dev/null | sed -E 's/^[0-9]+://; s/\..*//'; }
if ! installed qemu-user || [ "$(qemu_major)" -lt 8 ]; then
    if ! grep -rqs bookworm-backports /etc/apt/sources.list /etc/apt/sources.list.d/; then
        cat >/etc/apt/sources.list.d/bookworm-backports.sources <<'SOURCES'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
        updated=
    fi
    update
    "$(dirname "$0")/apt-install.sh" -t bookworm-backports qemu-user
fi

# No init applies binfmt.d here: register at every run where it is missing. The F flag pins the
# interpreter, so an entry left from an older qemu is registered anew.
mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
entry=/proc/sys/fs/binfmt_misc/qemu-i386
register() {
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
        >/proc/sys/fs/binfmt_misc/register
}
[ -e "$entry" ] || register

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    updated=
fi
if ! installed wine32:i386; then
    update
    "$(dirname "$0")/apt-install.sh" wine32:i386
fi
if ! runs_32bit && [ -e "$entry" ]; then
    echo -1 >"$entry"
    register
fi
runs_32bit || { echo "32-bit Wine still cannot run" >&2; exit 1; }
