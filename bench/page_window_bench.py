#!/usr/bin/env python3
"""Figures of the results page with 2,029 items in the real window.

    xvfb-run -a dbus-run-session -- python3 bench/page_window_bench.py \\
        build/shell/vantrel_automation build/app/vantrel [RUNS]

A stored scan of 2,029 items in three groups (2,011 projects, 12 caches, 6
simulators) is put in a fixture configuration folder; the window then
loads it. page_chromium_bench.mjs measures the same steps in
Chromium, in the same three states of the list (fresh; after scrolling
through every row; after tabbing through every row), with real input
through WebDriver (element clicks, key actions) and the clock in the page
(page_bench_probe.js), median of RUNS (default 5). Prints a table; asserts
nothing.
"""

import json
import os
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "shell", "tests"))
import window_test  # noqa: E402
from window_page_test import ELEMENT, ENTER, TAB  # noqa: E402

# As the demo's many switch: three groups, the projects long enough to be
# drawn in part, the caches and devices short, below them.
PROJECTS, CACHES, DEVICES = 2011, 12, 6
ITEMS = PROJECTS + CACHES + DEVICES
# The projects' title, two stops a row, the other groups' select-all and
# title and two stops a row, then "Clean up…".
TABS = 1 + 2 * PROJECTS + (2 + 2 * CACHES) + (2 + 2 * DEVICES) + 1
PROBE = open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          "page_bench_probe.js"), encoding="utf-8").read()
SPACE, BACKSPACE, CONTROL = "\ue00d", "\ue003", "\ue009"


def fixture_scan(home):
    now = 1_780_000_000
    items = []

    def add(**fields):
        item = {"notes": [], "inUse": False, "orphaned": False,
                "action": {"type": "remove", "paths": [fields["path"]]}}
        item.update(fields)
        items.append(item)

    for i in range(PROJECTS):
        path = "%s/code/p%d/node_modules" % (home, i)
        add(id=path, group="projects", kind="node_modules",
            title="project-%d" % i, subtitle="Node.js dependencies",
            path=path, bytes=50_000_000 + (i % 50) * 10_000_000,
            files=1000 + i, lastUsed=now - (i % 400) * 86_400,
            safety="rebuild", restore="Run npm install.")
    for i in range(CACHES):
        path = "%s/.cache/tool-%d" % (home, i)
        add(id=path, group="caches", kind="npm", title="cache-%d" % i,
            subtitle="Package cache", path=path,
            bytes=1_000_000_000 + i * 100_000_000, files=5000 + i,
            lastUsed=now - (i * 30) * 86_400, safety="safe",
            restore="Downloaded again when needed.")
    for i in range(DEVICES):
        udid = "00000000-0000-0000-0000-00000000000%d" % i
        add(id="sim:" + udid, group="devices", kind="ios-simulator",
            title="simulator-%d" % i, subtitle="iOS simulator",
            path="%s/Library/Developer/CoreSimulator/Devices/%s"
            % (home, udid),
            bytes=2_000_000_000 + i * 100_000_000, files=9000 + i,
            lastUsed=now - (i * 60) * 86_400, safety="review",
            restore="Create it again in Xcode.",
            notes=["Holds the apps and data installed on this simulator."],
            action={"type": "simulator", "udid": udid})
    return {"startedAt": now - 20, "finishedAt": now - 10, "roots": [home],
            "items": items, "unreadable": [], "unreadableCount": 0,
            "warnings": [], "cancelled": False}


def prepare(session):
    with open(os.path.join(session.config_dir, "settings.json"), "w") as f:
        json.dump({"onboarded": True, "roots": [session.home]}, f)
    with open(os.path.join(session.config_dir, "last_scan.json"), "w") as f:
        json.dump(fixture_scan(os.path.realpath(session.home)), f)



LOAD = """const [done] = arguments;
const t = () => document.querySelector('input[aria-label^="Select project-"]');
const wait = () => t() ? setTimeout(() => done(performance.now()), 0)
                       : requestAnimationFrame(wait);
requestAnimationFrame(wait);"""

ROWS_SHOWN = """return document.querySelector(
    'input[aria-label^="Select project-"]') !== null;"""

def keys(s, *presses):
    """Presses each key (or tuple of keys held together) in one action list."""
    actions = []
    for press in presses:
        held = press if isinstance(press, tuple) else (press,)
        actions += [{"type": "keyDown", "value": k} for k in held]
        actions += [{"type": "keyUp", "value": k} for k in reversed(held)]
    s.cmd("POST", "/actions", {"actions": [
        {"type": "key", "id": "keyboard", "actions": actions}]})
    s.cmd("DELETE", "/actions")


def named(name):
    return "window.__bench.find(%s)" % json.dumps(name)


def timed(s, event, input, until=None):
    """Runs `input` with the clock armed on the next `event`."""
    s.run("const [done] = arguments; window.__bench.quiet().then(done);")
    s.js("window.__bench.arm(%s, %s);" % (json.dumps(event), json.dumps(until)))
    input()
    return s.run("const [done] = arguments; window.__bench.result().then(done);")


def click_on(s, find):
    """A WebDriver click on the element `find` answers, scrolled to the middle."""
    element = s.js("const e = %s; e.scrollIntoView({block: 'center'}); return e;"
                   % find)[ELEMENT]
    return lambda: s.cmd("POST", "/element/%s/click" % element, {})


def key_on(s, find, key):
    s.js("%s.focus();" % find)
    return lambda: keys(s, key)


def load(s):
    s.cmd("POST", "/refresh", {})
    at = s.run(LOAD)
    s.js(PROBE)
    return at


def enter(s, state):
    if state == "scrolled":
        s.run("const [done] = arguments; window.__bench.scrollThrough().then(done);")
    elif state == "tabbed":
        s.js("window.__bench.focus('Select all in Projects');")
        presses = 0
        while presses <= 3 * TABS:
            left = s.js("return window.__bench.stopsBefore('Clean up\u2026');")
            if left <= 0:
                break
            keys(s, *([TAB] * min(left, 200)))
            presses += min(left, 200)
        at = s.js("return window.__bench.focusName();")
        if at != "Clean up\u2026" or presses != TABS:
            print("tabbing through: %d presses, stopped on %r" % (presses, at),
                  file=sys.stderr)


def run_state(s, state, figures):
    def add(name, value):
        figures.setdefault(name, {}).setdefault(state, []).append(value)

    at = load(s)
    if state == "fresh":
        add("load to rows on screen", at)
    enter(s, state)
    add("rows in the document", s.js("return window.__bench.rows();"))

    detail = "window.__bench.nameButtonInView()"
    add("open details, mouse", timed(s, "click", click_on(s, detail)))
    s.js("%s.click();" % detail)
    box = "window.__bench.checkboxInView()"
    add("one checkbox, mouse", timed(s, "click", click_on(s, box)))
    add("one checkbox, keyboard (Space)",
        timed(s, "click", key_on(s, box, SPACE)))
    every = named("Select all in Projects")
    add("select all, mouse", timed(s, "click", click_on(s, every)))
    add("select all, keyboard (Space)",
        timed(s, "click", key_on(s, every, SPACE)))
    add('"Select suggested"',
        timed(s, "click", click_on(s, named("Select suggested"))))
    add('"Clear selection"',
        timed(s, "click", click_on(s, named("Clear selection"))))
    title = "document.querySelector('button[aria-expanded][title]')"
    add("collapse, mouse", timed(s, "click", click_on(s, title)))
    add("expand, mouse", timed(s, "click", click_on(s, title)))
    add("collapse, keyboard (Enter)", timed(s, "click", key_on(s, title, ENTER)))
    add("expand, keyboard (Enter)", timed(s, "click", key_on(s, title, ENTER)))
    while not s.js("return window.__bench.allSelected();"):
        s.js("%s.click();" % every)
    add("clean-up dialog, all selected",
        timed(s, "click", click_on(s, named("Clean up\u2026")),
              "dialog[open] .dialog-actions"))
    s.run("""const [done] = arguments;
[...document.querySelectorAll('dialog[open] button')].find(
    (b) => b.textContent.trim() === 'Cancel').click();
requestAnimationFrame(() => setTimeout(done, 0));""")

    # The sort and the filter may start the list again: each from the
    # state anew.
    load(s)
    enter(s, state)
    add("sort change", timed(s, "change",
                             lambda: s.js("window.__bench.setSort('name');")))

    load(s)
    enter(s, state)
    field = named("Filter items")
    add("filter, first keystroke", timed(s, "input", key_on(s, field, "p")))
    for key in "roject-1":
        add("filter, later keystrokes",
            timed(s, "input", lambda key=key: keys(s, key)))
    s.js("window.__bench.setFilter('project-1999');")
    keys(s, (CONTROL, "a"))
    add("filter cleared (Backspace), back to all",
        timed(s, "input", lambda: keys(s, BACKSPACE)))


def main():
    window_test.PROGRAM = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    s = window_test.Session({}, prepare=prepare)
    states = ["fresh", "scrolled", "tabbed"]
    try:
        figures = {}
        # The first load ends before the first refresh, which would
        # otherwise cut it short.
        s.wait_for(ROWS_SHOWN)
        for _ in range(runs):
            for state in states:
                run_state(s, state, figures)
        print("%d items in the window, median of %d runs (ms; rows: count):"
              % (ITEMS, runs))
        print("  %-42s %s" % ("", "".join("%9s" % state for state in states)))
        for name, by_state in figures.items():
            cells = "".join(
                "%9.0f" % statistics.median(by_state[state])
                if state in by_state else "%9s" % "\u2013" for state in states)
            print("  %-42s %s" % (name, cells))
    finally:
        s.close()


if __name__ == "__main__":
    main()
