# SPDX-License-Identifier: MIT
"""A pytest fixture on StandInHost: `morvane_host`, a stand-in host serving the exchange
directory of the library under test for one test. Enable it with
`pytest_plugins = ["morvane.pytest_plugin"]`.

Which directory it serves:
- MORVANE_TEST_EXCHANGE_DIR names it, for a library built with that fixed directory;
- MORVANE_TEST_LIBRARY_DIR=1 serves the installed library's own directory (~/.mva/tmp/ of the
  calling user; c:\\mva\\tmp\\ on Windows), where no other host may be serving.
Without either, the fixture skips the test rather than touch the user's exchange directory.
MORVANE_HOSTSIM names the program if it is not on PATH.

`pytest --morvane-trace=FILE` gives the fixture `morvane_trace` that file's absolute path (None
without the option), for `Morvane(trace=morvane_trace)`: the library's own trace of the test's
calls, one JSON line per call, appended to FILE for the whole run.

The fixture makes the directory if it is missing and removes nothing but the four exchange
files: before the test by its host, once that holds the directory, and after it. A directory
that another host serves fails the test with nothing touched; one that holds anything else
fails it, before it runs; a file that the test itself left there fails that test, after it ran.
"""

import os

import pytest

from morvane import exchange_dir
from morvane.testing import StandInHost

EXCHANGE_FILES = ("__MV_cmd.txt", "__MV_busy.txt", "__MV_status.txt", "__MV_reply.bin")


library_exchange_dir = exchange_dir  # the installed library's own


def _foreign_files(directory):
    return sorted(set(os.listdir(directory)) - set(EXCHANGE_FILES))


def prepare_exchange_dir(directory):
    """Makes `directory` if needed; fails the test when it holds anything but the exchange
    files, which is then left as it is. The exchange files are the host's to remove, once it
    holds the directory: another host may be serving it."""
    os.makedirs(directory, exist_ok=True)
    foreign = _foreign_files(directory)
    if foreign:
        pytest.fail(f"the exchange directory {directory} holds other files than the exchange "
                    f"files ({', '.join(foreign)}); it is left as it is", pytrace=False)


def clear_exchange_files(directory):
    for name in EXCHANGE_FILES:
        try:
            os.remove(os.path.join(directory, name))
        except FileNotFoundError:
            pass


def _served_directory():
    directory = os.environ.get("MORVANE_TEST_EXCHANGE_DIR")
    if directory:
        return directory, directory
    if os.environ.get("MORVANE_TEST_LIBRARY_DIR") == "1":
        return library_exchange_dir(), None  # None: the host's default, the library's own
    pytest.skip("neither MORVANE_TEST_EXCHANGE_DIR nor MORVANE_TEST_LIBRARY_DIR=1 is set")
    return None, None


def pytest_addoption(parser):
    parser.addoption("--morvane-trace", metavar="FILE", default=None,
                     help="the file the traced library appends its calls' lines to, for "
                          "Morvane(trace=morvane_trace)")


@pytest.fixture
def morvane_trace(request):
    """The file of --morvane-trace, absolute, or None: Morvane(trace=morvane_trace)."""
    path = request.config.getoption("--morvane-trace")
    return os.path.abspath(path) if path else None


@pytest.fixture
def morvane_host(tmp_path):
    directory, option = _served_directory()
    prepare_exchange_dir(directory)
    host = StandInHost(exchange_dir=option, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                       drive_root=tmp_path / "drives", clear_exchange_files=True)
    host.start()  # refused, with nothing touched, where another host serves
    try:
        yield host
    finally:
        try:
            host.stop()
        finally:
            clear_exchange_files(directory)  # this test's host served it until now
    left = _foreign_files(directory) if os.path.isdir(directory) else []
    if left:
        pytest.fail(f"this test left other files than the exchange files in {directory} "
                    f"({', '.join(left)}); they are left as they are", pytrace=False)
