#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's and docs/using.md's examples, run in order as a newcomer runs them after the
# README's own steps (tests/install/doc_examples.py says how each block runs): the install line
# as root, everything else as an ordinary user in a fresh home, against what the guides show.
# It all happens in a mount namespace whose /usr/local is an empty file system and whose home
# is empty, so that nothing reaches the machine or a user's real exchange directory. As root,
# the ordinary user is one made for the test (a password entry seen only in the namespace); an
# ordinary user runs as itself, in a user namespace mapped to itself.
#   doc_examples_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-doc-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=mount-namespace.sh
. "$source/tests/install/mount-namespace.sh"
read -ra namespace <<<"$(mount_namespace_options)"
if [ ${#namespace[@]} -eq 0 ]; then
    [ "${MORVANE_INSTALL_TEST_VISIBLE_BUILD:-}" = 1 ] ||
        fail "the guides' examples need a mount namespace (unshare -m); set MORVANE_INSTALL_TEST_VISIBLE_BUILD=1 to skip them"
    echo "NOT CHECKED: the guides' examples (they need a mount namespace)"
    exit 0
fi

# As root, the ordinary user may not pass through the folders above TMPDIR (a private
# mktemp -d): the scripts run from where the namespace mounts the folder, under its /home.
seen=$work
[ "$(id -u)" -ne 0 ] || seen=/home/.morvane-doc-examples
MORVANE_DOC_EXAMPLES_SEEN_AS=$seen \
    python3 "$source/tests/install/doc_examples.py" plan "$work" "$source/README.md" "$source/docs/using.md"
# sudo for the root steps: root itself here, or the namespace's owner of the empty /usr/local.
mkdir "$work/bin"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod 755 "$work/bin" "$work/bin/sudo"

if [ "$(id -u)" -eq 0 ]; then
    # A user that is nobody else's: the first free id from 61000 up.
    uid=61000
    while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
    account=morvane-docs
    home=/home/$account
else
    uid=$(id -u)
    account=$(id -un)
    home=$(getent passwd "$uid" | cut -d: -f6)
fi
case "$work/" in "${home%/}"/*) fail "the scratch folder $work lies in the home directory that the test hides" ;; esac
chmod 755 "$work"
# The ordinary user reads its script and works in its folders, whatever the umask made them.
chmod a+r "$work/user.sh"
chmod -R a+rX "$work/run" "$work/results"
[ "$(id -u)" -ne 0 ] || chown -R "$uid:$uid" "$work/run" "$work/results"

in_namespace() {
    set -e
    mount -t tmpfs -o mode=755 none /usr/local
    if [ "$(id -u)" -eq 0 ]; then
        cp /etc/passwd "$work/passwd"
        cp /etc/group "$work/group"
        echo "$account:x:$uid:$uid::$home:/bin/sh" >>"$work/passwd"
        echo "$account:x:$uid:" >>"$work/group"
        chmod 644 "$work/passwd" "$work/group"  # everyone reads them, whatever the umask
        mount --bind "$work/passwd" /etc/passwd
        mount --bind "$work/group" /etc/group
        mkdir -p /home
        mount -t tmpfs -o mode=755 none /home
        mkdir "$home"
        chown "$uid:$uid" "$home"
        mkdir "$seen"
        mount --bind "$work" "$seen"
    else
        mount -t tmpfs -o mode=700 none "$home"
    fi
    # The root steps, from the source folder, one install of the build tree at a time.
    # Under the usual umask: under a private one, an install's folders are the installer's alone
    # (CMake makes them so), and no other user could follow the guides.
    (cd "$source" && umask 022 && PATH="$seen/bin:$PATH" flock "$build/.install.lock" bash "$seen/root.sh")
    # Then the ordinary user's session, with what a new login has.
    user_env=(env -i "HOME=$home" "USER=$account" "LOGNAME=$account" "SHELL=/bin/sh"
              "PATH=/usr/local/bin:/usr/bin:/bin" "LANG=${LANG:-C.UTF-8}")
    if [ "$(id -u)" -eq 0 ]; then
        cd "$seen/run"
        setpriv --reuid="$uid" --regid="$uid" --clear-groups "${user_env[@]}" bash "$seen/user.sh"
    else
        cd "$work/run"
        "${user_env[@]}" bash "$work/user.sh"
    fi
}
export -f in_namespace
export work seen source build uid account home
# A PID namespace of its own too: a host the guides leave running ends with it.
unshare "${namespace[@]}" --pid --fork --mount-proc bash -c in_namespace ||
    fail "the guides' examples could not be run: see above"
python3 "$source/tests/install/doc_examples.py" check "$work" "$home"
