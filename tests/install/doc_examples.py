#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The examples of the user's guides as a script, and their outputs checked against what the
guides show. Every fenced block runs, in order, unless the line before it says otherwise:

    <!-- not run: REASON -->   the block is not run (Windows only, runs until Ctrl+C, ...)
    <!-- file: NAME -->        the block is saved as NAME, for the blocks after it (a C
                               program is also built and run)

  sh       runs in one shell for all guides, so that a variable stays set for the next block;
           the lines a block starts with that start with sudo run first, as root
  c        saved and built as the README builds its first call, then run
  cpp      compiled (a fragment: no program)
  python   run with python3
  (none)   a transcript when it starts with "$ ": each command is run and what it prints is
           compared with the lines under it; else an illustration, not run

Each block must end with status 0. In a transcript the times (+0.201 s, 12 ms, 14:02:11.503)
may differ and the user's home reads /home/me; "..." stands for any text, and a line of it for
any lines (what a watch from outside may or may not catch); everything else must be as shown.

    doc_examples.py plan WORK GUIDE...   writes WORK/root.sh and WORK/user.sh
    doc_examples.py check WORK HOME      compares what they printed with the guides
"""

import json
import os
import pathlib
import re
import shlex
import sys

MARK = re.compile(r"^<!--\s*(not run|file):\s*(.*?)\s*-->\s*$")
FENCE = re.compile(r"^```(\S*)\s*$")
TIMES = [
    (re.compile(r"\+\d+\.\d{3} s\b"), "+T s"),
    (re.compile(r"\b\d+ ms\b"), "N ms"),
    (re.compile(r"\b\d\d:\d\d:\d\d\.\d{3}\b"), "HH:MM:SS.mmm"),
]
BUILD_C = "cc {0} $(pkg-config --cflags --libs QorSLIMbusMorvane_IF) -o {1} && ./{1}"
BUILD_CPP = "c++ -std=c++17 -c {0} $(pkg-config --cflags QorSLIMbusMorvane_IF) -o {1}.o"


def blocks(guide):
    """(line number, language, text, mark, mark value) for each fenced block of a guide."""
    lines = pathlib.Path(guide).read_text(encoding="utf-8").splitlines()
    i = 0
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if not fence:
            i += 1
            continue
        start = i
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise SystemExit(f"{guide}:{start + 1}: a block that never ends")
        i += 1
        mark = MARK.match(lines[start - 1]) if start > 0 else None
        yield (start + 1, fence.group(1), body, mark.group(1) if mark else None,
               mark.group(2) if mark else None)


def result(work, kind, tag):
    """Where a block's output or status goes, quoted for the shell."""
    return shlex.quote(str(pathlib.Path(work) / "results" / f"{kind}-{tag}"))


def plan(work, guides):
    work = pathlib.Path(work)
    # Where the scripts find the folder when they run: its own path, or where the test mounts it
    # for a user who could not reach it through the folders above it.
    seen = os.environ.get("MORVANE_DOC_EXAMPLES_SEEN_AS", str(work))
    # Plain shells, as a user's: no option that a user's shell does not have.
    root = []
    user = ["exec 3>&1"]
    checks = []
    for number, guide in enumerate(guides):
        name = pathlib.Path(guide).name
        user.append(f"echo {shlex.quote('== ' + name)} >&3")
        for line, language, body, mark, value in blocks(guide):
            where = f"{name}:{line}"
            tag = f"{number}-{line}"
            if mark == "not run":
                checks.append({"where": where, "skipped": value})
                continue
            if mark == "file":
                (work / "run" / value).parent.mkdir(parents=True, exist_ok=True)
                (work / "run" / value).write_text("\n".join(body) + "\n", encoding="utf-8")
                if language != "c":
                    continue
            if language == "sh":
                # The block's first lines that start with sudo: the root steps.
                steps = 0
                while steps < len(body) and body[steps].startswith("sudo "):
                    steps += 1
                if steps:
                    root.append("{\n" + "\n".join(body[:steps]) + "\n} >"
                                f"{result(seen, 'out', tag + '-root')} 2>&1; "
                                f"echo $? >{result(seen, 'status', tag + '-root')}")
                    checks.append({"where": where + " (as root)", "tag": tag + "-root"})
                run = "\n".join(body[steps:])
            elif language == "c":
                source = value if mark == "file" else f"example-{tag}.c"
                (work / "run" / source).write_text("\n".join(body) + "\n")
                run = BUILD_C.format(shlex.quote(source), f"example-{tag}")
            elif language == "cpp":
                (work / "run" / f"example-{tag}.cpp").write_text("\n".join(body) + "\n")
                run = BUILD_CPP.format(f"example-{tag}.cpp", f"example-{tag}")
            elif language == "python":
                (work / "run" / f"example-{tag}.py").write_text("\n".join(body) + "\n")
                run = f"python3 example-{tag}.py"
            elif language == "" and body and body[0].startswith("$ "):
                # Each command of a transcript, with the lines it shows.
                shown = []
                for text in body:
                    if text.startswith("$ "):
                        shown.append({"command": text[2:], "lines": []})
                    else:
                        shown[-1]["lines"].append(text)
                for step, item in enumerate(shown):
                    step_tag = f"{tag}-{step}"
                    user.append(f"echo {shlex.quote(where + ': $ ' + item['command'])} >&3")
                    user.append(f"{{\n{item['command']}\n}} >{result(seen, 'out', step_tag)} 2>&1; "
                                f"echo $? >{result(seen, 'status', step_tag)}")
                    checks.append({"where": where, "tag": step_tag, "shown": item["lines"]})
                continue
            elif language == "":
                continue  # an illustration
            else:
                raise SystemExit(f"{where}: a {language} block, which this test cannot run: "
                                 "mark it <!-- not run: REASON --> or <!-- file: NAME -->")
            user.append(f"echo {shlex.quote(where)} >&3")
            user.append(f"{{\n{run}\n}} >{result(seen, 'out', tag)} 2>&1; "
                        f"echo $? >{result(seen, 'status', tag)}")
            checks.append({"where": where, "tag": tag})
    (work / "root.sh").write_text("\n".join(root) + "\n")
    (work / "user.sh").write_text("\n".join(user) + "\n")
    (work / "checks.json").write_text(json.dumps(checks))


def normalized(text, home):
    text = text.replace(home.rstrip("/") + "/", "/home/me/")
    for pattern, placeholder in TIMES:
        text = pattern.sub(placeholder, text)
    return text


def check(work, home):
    work = pathlib.Path(work)
    failed = 0
    for item in json.loads((work / "checks.json").read_text()):
        where = item["where"]
        if "skipped" in item:
            print(f"not run: {where}: {item['skipped']}")
            continue
        tag = item["tag"]
        status_file = work / "results" / f"status-{tag}"
        out_file = work / "results" / f"out-{tag}"
        out = out_file.read_text(errors="replace") if out_file.exists() else ""
        if not status_file.exists():
            print(f"FAIL: {where}: never ran (a block before it ended the guide's shell)")
            failed += 1
            continue
        status = status_file.read_text().strip()
        problems = []
        if status != "0":
            problems.append(f"ended with status {status}")
        if "shown" in item:
            got = normalized(out, home).splitlines()
            want = normalized("\n".join(item["shown"]), home).splitlines()
            if not matches(want, got):
                problems.append("printed otherwise than shown (times and the home aside):\n" +
                                "\n".join(f"    shown | {w}" for w in want) + "\n" +
                                "\n".join(f"    got   | {g}" for g in got))
        if problems:
            print(f"FAIL: {where}: " + "; ".join(problems))
            if out and "shown" not in item:
                print("    it printed:\n" + "\n".join("    | " + l for l in out.splitlines()[-20:]))
            failed += 1
        else:
            print(f"ok:   {where}")
    return 1 if failed else 0


def matches(want, got):
    """Whether the lines got are the lines shown, "..." standing for any text or lines."""
    patterns = [None if w == "..." else
                re.compile(".*".join(re.escape(part) for part in w.split("..."))) for w in want]
    reachable = {0}  # how many of the shown lines the lines so far have matched
    for line in got:
        after = set()
        for i in reachable:
            if i < len(patterns) and patterns[i] is None:
                after.add(i)  # "..." takes this line too
                if i + 1 < len(patterns) and patterns[i + 1] and patterns[i + 1].fullmatch(line):
                    after.add(i + 2)
            elif i < len(patterns) and patterns[i].fullmatch(line):
                after.add(i + 1)
        reachable = after
    # A "..." at the end, or between the last lines, may take nothing.
    ends = set(reachable)
    for i in sorted(reachable):
        j = i
        while j < len(patterns) and patterns[j] is None:
            j += 1
            ends.add(j)
    return len(patterns) in ends


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "plan":
        pathlib.Path(sys.argv[2], "run").mkdir(parents=True, exist_ok=True)
        pathlib.Path(sys.argv[2], "results").mkdir(exist_ok=True)
        plan(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
