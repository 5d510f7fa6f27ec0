#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The timeline page of a real watch, rendered by Chromium headless.

    page_test.py MORVANECTL HOSTSIM EXCHANGE_DIR CHROMIUM

A stand-in host answers a session whose scenario gives -4, -6 and a lingering busy file;
morvanectl watch writes its JSON lines and the page at once. The page, while the watch runs,
reloads itself; once it has ended, it does not. Rendered in Chromium:
- every exchange is a row with its four lanes and its looks, in the order watch told them;
- every bar sits where the watch's JSON puts its file's times, on its row's own axis, which fits
  the row, the host's seconds of work cut short;
- each odd row says why, in words the JSON's "why" gives;
- the browser logs no error and fetches nothing.
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile

import chromium_page

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from waiting import wait_for  # noqa: E402

MEASURE = """<script>
window.__errors = [];
window.addEventListener("error", e => window.__errors.push(String(e.message)));
document.addEventListener("DOMContentLoaded", () => {
  const lanes = {c: "command", b: "busy", s: "status", r: "reply"};
  const shared = document.getElementById("shared").dataset.axis;
  const rows = [...document.querySelectorAll("section")].map(section => {
    const svg = section.querySelector("svg");
    const box = svg.getBoundingClientRect();
    const grid = svg.querySelector("path.grid");
    return {
      id: section.id,
      odd: section.classList.contains("odd"),
      badge: section.querySelector("mark").textContent,
      why: (section.querySelector(".why") || {}).textContent || null,
      lanes: getComputedStyle(section, "::after").content,
      looks: svg.querySelectorAll("path.k0, path.k1, path.k2, path.k3").length,
      axis: svg.dataset.axis || shared, cuts: svg.querySelectorAll("g.cut").length,
      grid: grid ? grid.getAttribute("d").split("M").length - 1 : 0,
      width: box.width,
      right: Math.max(...[...svg.querySelectorAll("rect, path")].map(s => {
        const b = s.getBBox(); return b.x + b.width; })),
      bars: [...svg.querySelectorAll("rect.c, rect.b, rect.s, rect.r")].map(r => {
        const b = r.getBBox();
        return {lane: lanes[r.classList[0]], x: b.x, width: b.width};
      }),
    };
  });
  const out = document.createElement("pre");
  out.id = "measured";
  out.textContent = JSON.stringify({rows, errors: window.__errors,
    scroll: document.documentElement.scrollWidth - window.innerWidth,
    fetched: performance.getEntriesByType("resource").length});
  document.body.appendChild(out);
});
</script>"""


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def x_of(axis, ms):
    """Where a drawing's axis ("scale:from to x,...") puts a time, within one of its stretches;
    None for a time in a cut."""
    scale, stretches = axis.split(":")
    for stretch in stretches.split(","):
        start, end, x = (float(n) for n in stretch.split())
        if start <= ms <= end:
            return x + (ms - start) * float(scale)
    return None


def main(morvanectl, hostsim, exchange_dir, chromium):
    work = tempfile.mkdtemp(prefix="timeline-")
    os.makedirs(exchange_dir, exist_ok=True)
    for name in os.listdir(exchange_dir):
        if name.startswith("__MV_"):
            os.remove(os.path.join(exchange_dir, name))
    scenario = os.path.join(work, "scenario.txt")
    with open(scenario, "w") as out:
        out.write("GetSWVersion times=1 never-answer\n"       # -4: no answer at all
                  "Close times=1 linger-looks=13\n"           # -6: the busy file outlives the status
                  # held for seconds: a cut in its row's axis; then a lingering busy file
                  "FileAppend times=1 delay-ms=5500 linger-looks=3\n")
    host = subprocess.run([hostsim, "--background", "--exchange-dir", exchange_dir,
                           "--drive-root", os.path.join(work, "drives"), "--install-samples",
                           "--scenario", scenario], capture_output=True, text=True, check=True)
    host_pid = int(host.stdout.strip())
    page = os.path.join(work, "page.html")
    watch = subprocess.Popen([morvanectl, "watch", "--json", "--html", page],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        if "watching" not in watch.stderr.readline():
            fail("watch did not start")
        calls = [["open"], ["sw-version"], ["close"], ["open"],
                 ["load", "C:\\mva\\Scripts\\testload.lst"],
                 ["append", "C:\\mva\\Scripts\\testappend.lst"], ["close"]]
        for number, call in enumerate(calls):
            subprocess.run([morvanectl] + call, capture_output=True)
            if number == 1:
                with open(page) as text:
                    if 'http-equiv="refresh"' not in text.read():
                        fail("the page of a running watch does not reload itself")
        # The watch tells the last exchange once its files are gone: wait for its line.
        def all_told():
            with open(page) as text:
                return len(re.findall(r'<section[^>]* id="x', text.read())) == len(calls)
        wait_for(all_told)
        watch.send_signal(signal.SIGINT)
        output, _ = watch.communicate(timeout=10)
    finally:
        if watch.poll() is None:
            watch.kill()
        os.kill(host_pid, signal.SIGTERM)
    told = [json.loads(line) for line in output.splitlines() if line.startswith("{")]
    if len(told) != len(calls):
        fail(f"watch told {len(told)} exchanges, not {len(calls)}")
    html = open(page).read()
    if 'http-equiv="refresh"' in html:
        fail("the page of an ended watch still reloads itself")
    if re.search(r"<script|<link|\bsrc=|https?://", html):
        fail("the page needs a script or an outside resource")

    measured, log = chromium_page.measured(chromium, html, MEASURE, work)
    if measured is None:
        fail(f"Chromium rendered no measurements: {log[-2000:]}")
    console = [line for line in log.splitlines() if "CONSOLE" in line]
    if measured["errors"] or console:
        fail(f"the browser logged errors: {measured['errors']} {console}")
    if measured["fetched"]:
        fail(f"the page fetched {measured['fetched']} resources")

    rows = measured["rows"]
    if len(rows) != len(told):
        fail(f"{len(rows)} rows rendered for {len(told)} exchanges")
    problems = []
    if measured["scroll"] > 0:
        problems.append(f"the page scrolls sideways by {measured['scroll']} px at 1,400 px")
    for number, (row, exchange) in enumerate(zip(rows, told), 1):
        if row["lanes"] != '"command\\a busy\\a status\\a reply\\a looks"':
            problems.append(f"#{number}: lanes {row['lanes']}")
        if row["looks"] == 0:
            problems.append(f"#{number}: no looks drawn")
        # Each row on a scale that fits it, with a bounded grid.
        if row["right"] > row["width"] + 1:
            problems.append(f"#{number}: drawn to {row['right']:.0f} px in a drawing {row['width']:.0f} wide")
        if row["grid"] > 40:
            problems.append(f"#{number}: {row['grid']} grid lines")
        bars = {bar["lane"]: bar for bar in row["bars"]}
        if "command" not in bars:
            problems.append(f"#{number}: no command bar")
        # Where the watch's own figures put each file: at its time after the command.
        for lane, start, end in (("busy", "busy_ms", "busy_gone_ms"),
                                 ("status", "status_ms", None)):
            if exchange[start] is None:
                if lane in bars:
                    problems.append(f"#{number}: a {lane} bar, though watch saw no {lane} file")
                continue
            bar = bars.get(lane)
            if bar is None:
                problems.append(f"#{number}: no {lane} bar")
                continue
            expected_x = x_of(row["axis"], exchange[start])
            if expected_x is None or abs(bar["x"] - expected_x) > 1:
                problems.append(f"#{number}: {lane} bar at {bar['x']:.1f} px, its time puts it at {expected_x}")
            if end and exchange[end] is not None:
                expected_end = x_of(row["axis"], exchange[end])
                if expected_end is not None and abs(bar["x"] + bar["width"] - max(expected_end, expected_x + 1)) > 1:
                    problems.append(f"#{number}: {lane} bar ends at {bar['x'] + bar['width']:.1f} px, its times put it at {expected_end:.1f}")
        plain = exchange["result"] >= 0 and exchange["why"] is None
        if row["odd"] == plain or (row["badge"] == "OK") != plain:
            problems.append(f"#{number}: marked {row['badge']} for result {exchange['result']}")
        if row["why"] != exchange["why"]:
            problems.append(f"#{number}: says {row['why']!r}, watch said {exchange['why']!r}")
        held = exchange["status_ms"] is not None and exchange["status_ms"] > 5000
        if (row["cuts"] > 0) != held:
            problems.append(f"#{number}: {row['cuts']} cuts in its axis, its status at {exchange['status_ms']} ms")
    results = [exchange["result"] for exchange in told]
    for wanted in (-4, -6):
        if wanted not in results:
            problems.append(f"the session gave no {wanted}: {results}")
    if problems:
        fail("\n  ".join(["the rendered page:"] + problems))
    print(f"ok:   {len(rows)} exchanges rendered by Chromium where watch's times put them, "
          f"results {results}")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
