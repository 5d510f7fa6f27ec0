#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""morvanectl compare's page, rendered by Chromium headless.

    compare_page_test.py MORVANECTL CHROMIUM

Two recordings that differ in a result, a time to the answer and an exchange only in B: the
page has a row per pair, marked changed exactly where compare --json says something differs,
both sides drawn on one scale, and it needs nothing from outside.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

import chromium_page

MEASURE = """<script>
document.addEventListener("DOMContentLoaded", () => {
  const rows = [...document.querySelectorAll("section.pair")].map(section => ({
    id: section.id,
    changed: section.classList.contains("changed"),
    drawings: section.querySelectorAll("svg.tl").length,
    visible: section.getBoundingClientRect().height > 0,
  }));
  const scales = [...new Set([...document.querySelectorAll("svg.tl")].map(s => s.dataset.pxPerMs))];
  const out = document.createElement("pre");
  out.id = "measured";
  out.textContent = JSON.stringify({rows, scales,
    fetched: performance.getEntriesByType("resource").length});
  document.body.appendChild(out);
});
</script>"""

HEADER = ("# Recorded by morvanectl record: one rule per exchange, in order, each used once.\n"
          "# Replay: morvane-hostsim --scenario THIS_FILE\n")


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def recording(path, rules):
    with open(path, "w") as out:
        out.write(HEADER + "".join(rule + "\n" for rule in rules))


def main(morvanectl, chromium):
    with tempfile.TemporaryDirectory(prefix="compare-") as work:
        check(morvanectl, chromium, work)


def check(morvanectl, chromium, work):
    a, b, page = (os.path.join(work, name) for name in ("a.txt", "b.txt", "compare.html"))
    recording(a, ["Open exact=Open,001 times=1 result=0",
                  "GetSWVersion exact=GetSWVersion,003 times=1 result=66051",
                  "FileLoad exact=FileLoad,004,C:\\mva\\Scripts\\testload.lst times=1 result=4",
                  "Close exact=Close,002 times=1 result=0"])
    recording(b, ["Open exact=Open,001 times=1 result=0",
                  "GetSWVersion exact=GetSWVersion,003 times=1 delay-ms=1500 result=66051",
                  "FileLoad exact=FileLoad,004,C:\\mva\\Scripts\\testload.lst times=1 result=7",
                  "FileClearAll exact=FileClearAll,009 times=1 result=0",
                  "Close exact=Close,002 times=1 result=0"])
    compared = subprocess.run([morvanectl, "compare", "--json", "--html", page, a, b],
                              capture_output=True, text=True, timeout=60)
    if compared.returncode != 1:
        fail(f"compare exited {compared.returncode}: {compared.stderr}")
    lines = [json.loads(line) for line in compared.stdout.splitlines()]
    pairs = [line for line in lines if "summary" not in line]
    html = open(page).read()
    if re.search(r"<script|<link|\bsrc=|https?://", html):
        fail("the page needs a script or an outside resource")
    measured, log = chromium_page.measured(chromium, html, MEASURE, work)
    if measured is None:
        fail(f"Chromium rendered no measurements: {log[-2000:]}")
    rows = measured["rows"]
    if len(rows) != len(pairs):
        fail(f"{len(rows)} rows rendered for {len(pairs)} pairs")
    for number, (row, pair) in enumerate(zip(rows, pairs), 1):
        if row["changed"] != (not pair["same"]):
            fail(f"row {number} is {'' if row['changed'] else 'not '}marked changed; the JSON: {pair}")
        sides = (pair["a"] is not None) + (pair["b"] is not None)
        if row["drawings"] != sides or not row["visible"]:
            fail(f"row {number} draws {row['drawings']} timelines for {sides} sides")
    if [row["changed"] for row in rows] != [False, True, True, True, False]:
        fail(f"the changed rows are {[row['changed'] for row in rows]}")
    if len(measured["scales"]) != 1:
        fail(f"the sides are drawn on {len(measured['scales'])} scales")
    if measured["fetched"]:
        fail(f"the page fetched {measured['fetched']} resources")
    print(f"ok: {len(rows)} rows, the changed ones where the JSON says, on one scale")


if __name__ == "__main__":
    main(*sys.argv[1:])
