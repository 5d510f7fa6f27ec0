# SPDX-License-Identifier: MIT
"""The Python tests' one polling wait (wait_for.h is the C++ tests'): for an event that shows
only in a file, a process or a page, the condition is looked at until it holds or a generous
budget runs out. A loaded machine makes a test slower, never failing; no fixed sleep follows."""
import time

# How long an event a test has set off may take, in seconds.
EVENT_BUDGET = 30


def wait_for(holds, budget=EVENT_BUDGET):
    """Looks at holds() every few milliseconds until it is true (True) or budget seconds have
    passed (False, after one last look)."""
    deadline = time.monotonic() + budget
    while not holds():
        if time.monotonic() >= deadline:
            return bool(holds())
        time.sleep(0.005)
    return True
