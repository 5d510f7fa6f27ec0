#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""morvanectl compare's page, rendered by Chromium headless.

    compare_page_test.py MORVANECTL CHROMIUM

Two recordings of 40 exchanges that differ in a result, a time to the answer and an exchange
only in B, with an exchange the host held for ten minutes in both. Rendered at 1,400 px:
- an index at the top links every pair compare --json calls changed, and only those;
- the changed pairs are drawn with three pairs of context on each side, as a unified diff's,
  and every other run of pairs that are the same is one line with its count;
- both sides of a pair on one axis, the long wait cut short, no sideways scroll;
- each side has the badge and the sentence the watch page gives its result and "why", and its
  files end where the library, which read each status, removed them;
- it needs nothing from outside.
Then a comparison of 10,000 pairs, ten of them changed, is a page of at most 5 MB that links
each of the ten.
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
  const shared = document.getElementById("shared").dataset.axis;
  const rows = [...document.querySelectorAll("section.pair")].map(section => ({
    number: Number(section.id.slice(1)),
    changed: section.classList.contains("changed"),
    visible: section.getBoundingClientRect().height > 0,
    sides: [...section.querySelectorAll(".side")].map(side => {
      const svg = side.querySelector("svg");
      if (!svg) return null;
      const grid = svg.querySelector("path.grid");
      return {
        badge: side.querySelector("mark").textContent,
        odd: side.classList.contains("odd"),
        why: (side.querySelector(".why") || {}).textContent || null,
        axis: svg.dataset.axis || shared,
        cuts: svg.querySelectorAll("g.cut").length,
        open: svg.querySelectorAll("rect.o").length,
        grid: grid ? grid.getAttribute("d").split("M").length - 1 : 0,
        overflow: svg.getBoundingClientRect().right - side.getBoundingClientRect().right,
      };
    }),
  }));
  const out = document.createElement("pre");
  out.id = "measured";
  out.textContent = JSON.stringify({rows,
    same: [...document.querySelectorAll("p.same")].map(p => Number(p.dataset.pairs)),
    index: [...document.querySelectorAll("ul.index a")].map(a => a.getAttribute("href")),
    scroll: document.documentElement.scrollWidth - window.innerWidth,
    fetched: performance.getEntriesByType("resource").length});
  document.body.appendChild(out);
});
</script>"""

HEADER = ("# Recorded by morvanectl record: one rule per exchange, in order, each used once.\n"
          "# Replay: morvane-hostsim --scenario THIS_FILE\n")
HELD_MS = 10 * 60 * 1000


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def recording(path, rules):
    with open(path, "w") as out:
        out.write(HEADER + "".join(rule + "\n" for rule in rules))


def load(k, extra=""):
    return (f"FileLoad exact=FileLoad,004,C:\\mva\\Scripts\\t{k}.lst times=1 {extra}"
            f"result=4").replace("  ", " ")


def compared(morvanectl, a, b, page):
    done = subprocess.run([morvanectl, "compare", "--json", "--html", page, a, b],
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 1:
        fail(f"compare exited {done.returncode}: {done.stderr}")
    lines = [json.loads(line) for line in done.stdout.splitlines()]
    return [line for line in lines if "summary" not in line]


def badge(side):
    """The badge and sentence the watch page gives a result and its "why"."""
    if side["result"] is None:
        return "UNDER WAY"
    if side["result"] < 0:
        return "FAILED"
    return "OK" if side["why"] is None else "ODD"


def main(morvanectl, chromium):
    with tempfile.TemporaryDirectory(prefix="compare page ") as work:
        check(morvanectl, chromium, work)
        check_large(morvanectl, work)


def check(morvanectl, chromium, work):
    a, b, page = (os.path.join(work, name) for name in ("a.txt", "b.txt", "compare.html"))
    rules_a = [load(k, f"delay-ms={HELD_MS} " if k == 12 else "") for k in range(40)]
    rules_b = list(rules_a)
    rules_b[10] = load(10).replace("result=4", "result=-5")
    rules_b[25] = load(25, "delay-ms=1500 ")
    rules_b.insert(31, "FileClearAll exact=FileClearAll,009 times=1 result=0")
    recording(a, rules_a)
    recording(b, rules_b)
    pairs = compared(morvanectl, a, b, page)
    html = open(page).read()
    if re.search(r"<script|<link|\bsrc=|https?://", html):
        fail("the page needs a script or an outside resource")
    measured, log = chromium_page.measured(chromium, html, MEASURE, work)
    if measured is None:
        fail(f"Chromium rendered no measurements: {log[-2000:]}")
    problems = []
    changed = [n for n, pair in enumerate(pairs, 1) if not pair["same"]]
    if len(changed) != 3:
        problems.append(f"compare found {len(changed)} changed pairs, not 3: {changed}")
    if measured["index"] != [f"#p{n}" for n in changed]:
        problems.append(f"the index links {measured['index']}, the changed pairs are {changed}")
    drawn = {row["number"]: row for row in measured["rows"]}
    near = {n for c in changed for n in range(c - 3, c + 4) if 1 <= n <= len(pairs)}
    if set(drawn) != near:
        problems.append(f"pairs {sorted(drawn)} drawn, the changed ones and their context are "
                        f"{sorted(near)}")
    if sum(measured["same"]) + len(drawn) != len(pairs):
        problems.append(f"{len(drawn)} pairs drawn and {measured['same']} collapsed, of "
                        f"{len(pairs)}")
    if measured["scroll"] > 0:
        problems.append(f"the page scrolls sideways by {measured['scroll']} px at 1,400 px")
    for number, row in drawn.items():
        pair = pairs[number - 1]
        if row["changed"] != (not pair["same"]) or not row["visible"]:
            problems.append(f"#{number} is {'' if row['changed'] else 'not '}marked changed; "
                            f"the JSON: {pair}")
        for side, shown in zip((pair["a"], pair["b"]), row["sides"]):
            if (side is None) != (shown is None):
                problems.append(f"#{number}: a side drawn where the JSON has {side}")
                continue
            if side is None:
                continue
            if shown["badge"] != badge(side) or shown["odd"] != (badge(side) != "OK"):
                problems.append(f"#{number}: marked {shown['badge']} for {side}")
            if shown["why"] != side["why"]:
                problems.append(f"#{number}: says {shown['why']!r}, the JSON {side['why']!r}")
            if shown["overflow"] > 0.5:
                problems.append(f"#{number}: a side's drawing {shown['overflow']:.0f} px wider than it")
            if shown["open"]:
                problems.append(f"#{number}: {shown['open']} files drawn as still there, though "
                                f"the library read the status and removed them")
            if shown["grid"] > 40:
                problems.append(f"#{number}: {shown['grid']} grid lines")
            held = side["answered_ms"] == HELD_MS
            if (shown["cuts"] > 0) != held:
                problems.append(f"#{number}: {shown['cuts']} cuts, answered at {side['answered_ms']} ms")
        axes = {shown["axis"] for shown in row["sides"] if shown}
        if len(axes) != 1:
            problems.append(f"#{number}: its sides are drawn on {len(axes)} axes: {axes}")
    if not any(shown and shown["cuts"] for row in drawn.values() for shown in row["sides"]):
        problems.append("the exchange held for ten minutes is not drawn")
    if measured["fetched"]:
        problems.append(f"the page fetched {measured['fetched']} resources")
    if problems:
        fail("\n  ".join(["the rendered page:"] + problems))
    print(f"ok:   {len(drawn)} of {len(pairs)} pairs drawn, the changed ones linked from the "
          f"index, each pair on one axis")


def check_large(morvanectl, work):
    a, b, page = (os.path.join(work, name) for name in ("big a.txt", "big b.txt", "big.html"))
    rules_a = [load(k) for k in range(10000)]
    rules_b = [load(k).replace("result=4", "result=7") if k % 1000 == 500 else load(k)
               for k in range(10000)]
    recording(a, rules_a)
    recording(b, rules_b)
    pairs = compared(morvanectl, a, b, page)
    html = open(page, encoding="utf-8").read()
    links = re.findall(r'<li><a href="#p(\d+)">', html)
    if [int(n) for n in links] != [k + 1 for k in range(500, 10000, 1000)]:
        fail(f"the page of {len(pairs)} pairs links {links}")
    size = os.path.getsize(page)
    if size > 5_000_000:
        fail(f"the page of {len(pairs)} pairs, ten changed, is {size} bytes")
    print(f"ok:   {len(pairs)} pairs, ten changed: a page of {size} bytes")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
