# SPDX-License-Identifier: MIT
import os
import sys

import pytest

# The tests' one polling wait, shared with the other Python tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                                "tests", "support"))

pytest_plugins = ["morvane.pytest_plugin", "pytester"]


# Under ctest a skipped test would pass in silence: there every skip is a failure.
@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.skipped and os.environ.get("MORVANE_FAIL_ON_SKIP") == "1":
        report.outcome = "failed"
        report.longrepr = f"skipped, which does not count here: {report.longrepr}"
