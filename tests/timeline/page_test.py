#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The timeline page of a real watch, rendered by Chromium headless.

    page_test.py MORVANECTL HOSTSIM EXCHANGE_DIR CHROMIUM

A stand-in host answers a session whose scenario gives -4, -6 and a lingering busy file;
morvanectl watch writes its JSON lines and the page at once. The page, while the watch runs,
reloads itself; once it has ended, it does not. Rendered in Chromium:
- every exchange is a row with its four lanes and its looks, in the order watch told them;
- every bar sits where the watch's JSON puts its file's times, on the page's own scale;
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
import time

import chromium_page

MEASURE = """<script>
window.__errors = [];
window.addEventListener("error", e => window.__errors.push(String(e.message)));
document.addEventListener("DOMContentLoaded", () => {
  const rows = [...document.querySelectorAll("section.ex")].map(section => {
    const svg = section.querySelector("svg.tl");
    const box = svg.getBoundingClientRect();
    return {
      id: section.id,
      odd: section.classList.contains("odd"),
      badge: section.querySelector(".badge").textContent,
      why: (section.querySelector(".why") || {}).textContent || null,
      lanes: [...svg.querySelectorAll("text.ln")].map(t => t.textContent),
      looks: svg.querySelectorAll("path.lk").length,
      left: Number(svg.dataset.left), scale: Number(svg.dataset.pxPerMs),
      bars: [...svg.querySelectorAll("rect.b")].map(r => {
        const b = r.getBoundingClientRect();
        return {lane: r.classList[1], from: Number(r.dataset.fromMs), to: Number(r.dataset.toMs),
                x: b.left - box.left, width: b.width};
      }),
    };
  });
  const out = document.createElement("pre");
  out.id = "measured";
  out.textContent = JSON.stringify({rows, errors: window.__errors,
    fetched: performance.getEntriesByType("resource").length});
  document.body.appendChild(out);
});
</script>"""


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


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
                  "FileAppend times=1 delay-ms=700 linger-looks=3\n")  # a lingering busy file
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
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with open(page) as text:
                if text.read().count('<section class="ex') == len(calls):
                    break
            time.sleep(0.05)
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
    for number, (row, exchange) in enumerate(zip(rows, told), 1):
        if row["lanes"] != ["command", "busy", "status", "reply", "looks"]:
            problems.append(f"#{number}: lanes {row['lanes']}")
        if row["looks"] == 0:
            problems.append(f"#{number}: no looks drawn")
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
            if bar["from"] != exchange[start]:
                problems.append(f"#{number}: {lane} bar from {bar['from']} ms, watch said {exchange[start]}")
            expected_x = row["left"] + exchange[start] * row["scale"]
            if abs(bar["x"] - expected_x) > 1:
                problems.append(f"#{number}: {lane} bar at {bar['x']:.1f} px, its time puts it at {expected_x:.1f}")
            if end and exchange[end] is not None:
                expected_width = (exchange[end] - exchange[start]) * row["scale"]
                if abs(bar["width"] - max(expected_width, 1)) > 1:
                    problems.append(f"#{number}: {lane} bar {bar['width']:.1f} px wide, its times give {expected_width:.1f}")
        plain = exchange["result"] >= 0 and exchange["why"] is None
        if row["odd"] == plain or (row["badge"] == "OK") != plain:
            problems.append(f"#{number}: marked {row['badge']} for result {exchange['result']}")
        if row["why"] != exchange["why"]:
            problems.append(f"#{number}: says {row['why']!r}, watch said {exchange['why']!r}")
    scales = {row["scale"] for row in rows}
    if len(scales) != 1:
        problems.append(f"the rows have {len(scales)} scales")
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
