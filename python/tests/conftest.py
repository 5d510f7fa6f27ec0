# SPDX-License-Identifier: MIT
import os

import pytest

pytest_plugins = ["morvane.pytest_plugin", "pytester"]


# Under ctest a skipped test would pass in silence: there every skip is a failure.
@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.skipped and os.environ.get("MORVANE_FAIL_ON_SKIP") == "1":
        report.outcome = "failed"
        report.longrepr = f"skipped, which does not count here: {report.longrepr}"
