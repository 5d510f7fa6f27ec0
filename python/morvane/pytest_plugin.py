"""A pytest fixture on StandInHost: `morvane_host`, a stand-in host serving a fresh exchange
directory for one test. Enable it with `pytest_plugins = ["morvane.pytest_plugin"]`.

The directory must be the one the library under test uses: set MORVANE_TEST_EXCHANGE_DIR to it
(a library built with that fixed directory), and MORVANE_HOSTSIM to the program if it is not on
PATH. Without MORVANE_TEST_EXCHANGE_DIR the fixture skips the test rather than touch the user's
own exchange directory.
"""

import os
import shutil

import pytest

from morvane.testing import StandInHost


@pytest.fixture
def morvane_host(tmp_path):
    directory = os.environ.get("MORVANE_TEST_EXCHANGE_DIR")
    if not directory:
        pytest.skip("MORVANE_TEST_EXCHANGE_DIR names no test exchange directory")
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    host = StandInHost(exchange_dir=directory, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                       drive_root=tmp_path / "drives")
    with host:
        yield host
    shutil.rmtree(directory, ignore_errors=True)
