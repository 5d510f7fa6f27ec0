# SPDX-License-Identifier: MIT
"""A page rendered by Chromium headless, with a script of the test's that measures it."""

import json
import os
import re
import subprocess


def measured(chromium, html, measure, work):
    """Renders `html` with `measure` (a <script> that writes JSON into <pre id="measured">)
    run in it: what it measured, and Chromium's log; None for what it measured when nothing
    was rendered."""
    page = os.path.join(work, "measured.html")
    with open(page, "w") as out:
        out.write(html.replace("</body>", measure + "</body>"))
    rendered = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                               "--window-size=1400,1000", "--virtual-time-budget=5000",
                               "--enable-logging=stderr", "--v=0", "--dump-dom",
                               "file://" + page],
                              capture_output=True, text=True, timeout=120)
    found = re.search(r'<pre id="measured">(.*?)</pre>', rendered.stdout, re.S)
    if not found:
        return None, rendered.stderr
    return json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&")
                      .replace("&lt;", "<").replace("&gt;", ">")), rendered.stderr
