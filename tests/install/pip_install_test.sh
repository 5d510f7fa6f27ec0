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
# A copy of what a checkout gives pip, so that the build leaves nothing in the source tree; the
# licence link made a file. The package's tables are made from the headers beside it and the
# library's constants.
mkdir -p "$work/interface" "$work/scripts" "$work/common/include/morvane"
cp -rL "$source/python" "$work/python"
cp -r "$source/interface/include" "$work/interface/include"
cp "$source/common/include/morvane/constants.h" "$work/common/include/morvane/"
cp "$source/scripts/binding_tables.py" "$work/scripts/"
rm -rf "$work/python/build" "$work/python"/*.egg-info "$work/python/morvane/_tables.py"
/usr/bin/python3 -m venv --system-site-packages --without-pip "$work/env"
pip_install() {
    (cd "$work" && "$work/env/bin/python" -m pip install --quiet --no-build-isolation --no-index \
        --disable-pip-version-check ./python)
}
# Without the headers, and with no tables made, the build says what it misses.
mv "$work/interface" "$work/no-interface"
mv "$work/scripts" "$work/no-scripts"
refused=$(pip_install 2>&1) && fail "pip install ./python with no headers passed"
grep -q "neither the library's headers" <<<"$refused" || fail "pip install ./python said: $refused"
mv "$work/no-interface" "$work/interface"
mv "$work/no-scripts" "$work/scripts"
pip_install || fail "pip install ./python"
mkdir "$work/elsewhere"
answer=$(cd "$work/elsewhere" && "$work/env/bin/python" - "$library" <<'PY'
import importlib.metadata as metadata, sys
import morvane
assert "/env/" in morvane.__file__, morvane.__file__
files = [str(path) for path in metadata.files("morvane")]
assert any(path.endswith("LICENSE") for path in files), files
assert any(path.endswith("morvane/_tables.py") for path in files), files
print(metadata.version("morvane"), morvane.__version__, morvane.Morvane(sys.argv[1]).dll_version())
PY
) || fail "the installed package"
[ "$answer" = "$version $version (1, 0)" ] || fail "the installed package said: $answer"
echo "ok:   pip install ./python gives morvane $version, with its metadata and licence"
