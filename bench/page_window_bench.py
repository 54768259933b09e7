#!/usr/bin/env python3
"""Figures of the results page with 2,029 items in the real window.

    xvfb-run -a dbus-run-session -- python3 bench/page_window_bench.py \\
        build/shell/vantrel_automation build/app/vantrel [RUNS]

A stored scan of 2,029 items is put in a fixture configuration folder; the
window then loads it. Each figure runs from the action to the frame after
the page has updated, median of RUNS (default 7): load to rows on screen,
a filter keystroke, a select-all click, the clean-up dialog opening with
every item selected. Prints a table; asserts nothing.
"""

import json
import os
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "shell", "tests"))
import window_test  # noqa: E402

ITEMS = 2029


def fixture_scan(home):
    now = 1_780_000_000
    items = []
    for i in range(ITEMS):
        path = "%s/code/p%d/node_modules" % (home, i)
        items.append({
            "id": path, "group": "projects", "kind": "node_modules",
            "title": "project-%d" % i, "subtitle": "Node.js dependencies",
            "path": path, "bytes": 50_000_000 + (i % 50) * 10_000_000,
            "files": 1000 + i, "lastUsed": now - (i % 400) * 86_400,
            "safety": "rebuild", "restore": "Run npm install.", "notes": [],
            "inUse": False, "orphaned": False,
            "action": {"type": "remove", "paths": [path]}})
    return {"startedAt": now - 20, "finishedAt": now - 10, "roots": [home],
            "items": items, "unreadable": [], "unreadableCount": 0,
            "warnings": [], "cancelled": False}


def prepare(session):
    with open(os.path.join(session.config_dir, "settings.json"), "w") as f:
        json.dump({"onboarded": True, "roots": [session.home]}, f)
    with open(os.path.join(session.config_dir, "last_scan.json"), "w") as f:
        json.dump(fixture_scan(os.path.realpath(session.home)), f)


# Waits for the page to settle after an action: two animation frames.
FRAME = "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"

LOAD = """const [done] = arguments;
const t = () => document.querySelector('input[aria-label^="Select project-"]');
const wait = () => t() ? requestAnimationFrame(() => done(performance.now()))
                       : requestAnimationFrame(wait);
wait();"""

FILTER = """const [needle, done] = arguments; (async () => {
const field = document.querySelector('input[aria-label="Filter items"]');
const t0 = performance.now();
field.value = needle; field.dispatchEvent(new Event('input', {bubbles: true}));
%s done(performance.now() - t0); })();""" % FRAME

SELECT_ALL = """const [done] = arguments; (async () => {
const box = document.querySelector('input[aria-label="Select all in Projects"]');
const t0 = performance.now(); box.click();
%s done(performance.now() - t0); })();""" % FRAME

OPEN_CLEAN = """const [done] = arguments; (async () => {
const box = document.querySelector('input[aria-label="Select all in Projects"]');
if (!box.checked) box.click();
await new Promise((r) => requestAnimationFrame(r));
const button = [...document.querySelectorAll('button')].find(
    (b) => b.textContent.trim() === 'Clean up…');
const t0 = performance.now(); button.click();
const heading = () => [...document.querySelectorAll('dialog[open] h2, dialog[open] h1')]
    .find((h) => h.textContent.startsWith('Clean up'));
while (!heading()) await new Promise((r) => requestAnimationFrame(r));
%s const took = performance.now() - t0;
[...document.querySelectorAll('dialog[open] button')].find(
    (b) => b.textContent.trim() === 'Cancel').click();
%s done(took); })();""" % (FRAME, FRAME)


def main():
    window_test.PROGRAM = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    s = window_test.Session({}, prepare=prepare)
    try:
        figures = {"load to rows on screen": [], "filter keystroke": [],
                   "select-all click": [],
                   "clean-up dialog opening, all selected": []}
        for _ in range(runs):
            s.cmd("POST", "/refresh", {})
            figures["load to rows on screen"].append(s.run(LOAD))
            for needle in ("project-1", ""):
                figures["filter keystroke"].append(s.run(FILTER, needle))
            figures["select-all click"].append(s.run(SELECT_ALL))
            figures["select-all click"].append(s.run(SELECT_ALL))
            figures["clean-up dialog opening, all selected"].append(
                s.run(OPEN_CLEAN))
        print("%d items, median of %d runs (ms):" % (ITEMS, runs))
        for name, values in figures.items():
            print("  %-40s %6.0f  (min %.0f, max %.0f)" % (
                name, statistics.median(values), min(values), max(values)))
    finally:
        s.close()


if __name__ == "__main__":
    main()
