#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pip install ./python in a virtual environment of Debian's Python, offline, with Debian's
# setuptools; then the package from another folder, as a user imports it.
#   pip_install_test.sh SOURCE_DIR VERSION LIBRARY
set -euo pipefail
source=$1 version=$2 library=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# A copy, so that the build leaves nothing in the source tree; the licence link made a file.
cp -rL "$source/python" "$work/python"
rm -rf "$work/python/build" "$work/python"/*.egg-info
/usr/bin/python3 -m venv --system-site-packages --without-pip "$work/env"
(cd "$work" && "$work/env/bin/python" -m pip install --quiet --no-build-isolation --no-index \
    --disable-pip-version-check ./python) || fail "pip install ./python"
mkdir "$work/elsewhere"
answer=$(cd "$work/elsewhere" && "$work/env/bin/python" - "$library" <<'PY'
import importlib.metadata as metadata, sys
import morvane
assert "/env/" in morvane.__file__, morvane.__file__
files = [str(path) for path in metadata.files("morvane")]
assert any(path.endswith("LICENSE") for path in files), files
print(metadata.version("morvane"), morvane.__version__, morvane.Morvane(sys.argv[1]).dll_version())
PY
) || fail "the installed package"
[ "$answer" = "$version $version (1, 0)" ] || fail "the installed package said: $answer"
echo "ok:   pip install ./python gives morvane $version, with its metadata and licence"
