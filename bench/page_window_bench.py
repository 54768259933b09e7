#!/usr/bin/env python3
"""Figures of the results page with 2,029 items in the real window.

    xvfb-run -a dbus-run-session -- python3 bench/page_window_bench.py \\
        build/shell/vantrel_automation build/app/vantrel [RUNS]

A stored scan of 2,029 items is put in a fixture configuration folder; the
window then loads it. Each figure runs from the action to the frame after
the page has updated, median of RUNS (default 7): load to rows on screen
(from the start of the navigation), a filter keystroke (each key of
"project-1" typed into the empty field), clearing the filter from one item
back to 2,029, a select-all click, the clean-up dialog opening with every
item selected. page_chromium_bench.mjs measures the same in Chromium.
Prints a table; asserts nothing.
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


# Each figure runs in the page from the action to the frame after it: the
# next animation frame, then a task after its rendering. A quiet page first,
# so rows still being added after the last action stay out of the figure.
LOAD = """const [done] = arguments;
const t = () => document.querySelector('input[aria-label^="Select project-"]');
const wait = () => t() ? setTimeout(() => done(performance.now()), 0)
                       : requestAnimationFrame(wait);
requestAnimationFrame(wait);"""

TIMED = """const [action, value, done] = arguments; (async () => {
const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
await new Promise((r) => setTimeout(r, 100));
await frame();
const field = document.querySelector('input[aria-label="Filter items"]');
const selectAll = document.querySelector('input[aria-label="Select all in Projects"]');
const t0 = performance.now();
if (action === 'type') {
  field.value = value; field.dispatchEvent(new Event('input', {bubbles: true}));
} else if (action === 'select-all') {
  selectAll.click();
} else if (action === 'open-clean') {
  [...document.querySelectorAll('button')].find(
      (b) => b.textContent.trim() === 'Clean up\u2026').click();
  // The page draws in a microtask after the click; a frame only if not.
  await Promise.resolve();
  const heading = () => [...document.querySelectorAll('dialog[open] h2')]
      .find((h) => h.textContent.startsWith('Clean up'));
  while (!heading()) await new Promise((r) => requestAnimationFrame(r));
}
await frame();
done(performance.now() - t0); })();"""

CLOSE_DIALOG = """const [done] = arguments;
[...document.querySelectorAll('dialog[open] button')].find(
    (b) => b.textContent.trim() === 'Cancel').click();
requestAnimationFrame(() => setTimeout(done, 0));"""

ROWS_SHOWN = """return document.querySelector(
    'input[aria-label^="Select project-"]') !== null;"""

ALL_SELECTED = """return document.querySelector(
    'input[aria-label="Select all in Projects"]').checked;"""


def main():
    window_test.PROGRAM = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    s = window_test.Session({}, prepare=prepare)
    try:
        figures = {"load to rows on screen": [], "filter keystroke": [],
                   "filter cleared, back to 2,029 items": [],
                   "select-all click": [],
                   "clean-up dialog opening, all selected": []}
        needle = "project-1"
        # The first load ends before the first refresh, which would
        # otherwise cut it short.
        s.wait_for(ROWS_SHOWN)
        for _ in range(runs):
            s.cmd("POST", "/refresh", {})
            figures["load to rows on screen"].append(s.run(LOAD))
            for n in range(1, len(needle) + 1):
                figures["filter keystroke"].append(
                    s.run(TIMED, "type", needle[:n]))
            s.run(TIMED, "type", "project-1999")
            figures["filter cleared, back to 2,029 items"].append(
                s.run(TIMED, "type", ""))
            # One click to select all, one to clear, whatever was pre-selected.
            for _ in range(2):
                figures["select-all click"].append(
                    s.run(TIMED, "select-all", None))
            if not s.js(ALL_SELECTED):
                s.run(TIMED, "select-all", None)
            figures["clean-up dialog opening, all selected"].append(
                s.run(TIMED, "open-clean", None))
            s.run(CLOSE_DIALOG)
        print("%d items in the window, median of %d runs (ms):" % (ITEMS, runs))
        for name, values in figures.items():
            print("  %-40s %6.0f  (min %.0f, max %.0f)" % (
                name, statistics.median(values), min(values), max(values)))
    finally:
        s.close()


if __name__ == "__main__":
    main()
