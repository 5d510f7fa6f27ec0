# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the install tests, which hide a folder under an empty file system in a mount
# namespace of their own.

# unshare's options that give this user a mount namespace, or nothing where the system refuses
# one. Root asks for it alone; an ordinary user asks for a user namespace too, mapped to itself
# (so that its home directory and the library's exchange directory stay its own) and keeping the
# capabilities to mount in it.
mount_namespace_options() {
    if unshare -m true 2>/dev/null; then
        echo -m
    elif unshare -m --map-current-user --keep-caps true 2>/dev/null; then
        echo -m --map-current-user --keep-caps
    fi
}
