#!/usr/bin/env python3
"""Oversized bridge messages and stored files, in the real window.

    xvfb-run -a dbus-run-session -- python3 bench/bridge_window_bench.py \\
        build/shell/vantrel_automation [CASE ...]

Each case runs in a window of its own, so the peak memory (VmHWM) of the
window's process and of its web process belong to that case alone:

  name-100mb     a command name of 100,000,000 characters
  ignore-100mb   ignore_item with an `ignore` value of that size
  arg-MB         an argument of MB megabytes, then get_state right behind it
  picker-1000    1,000 folder-picker calls at once, no answer awaited
  settings-MB    start with a valid settings.json of MB megabytes
  scan-MB        start with a valid last_scan.json of MB megabytes

The page's time runs from the call to its answer; a start's from the
launch to the session and to the page showing its state. Prints one line
per case; asserts nothing.
"""

import json
import os
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "shell", "tests"))
import window_test  # noqa: E402

MB = 1_000_000


# Room for the slowest case here.
window_test.Session.timeout = 900

BIG_NAME = """const [size, done] = arguments;
const name = 'x'.repeat(size);
const t0 = performance.now();
window.__VANTREL_IPC__.invoke(name, {}).then(
  (v) => done({ok: true, ms: performance.now() - t0}),
  (e) => done({ok: false, ms: performance.now() - t0, length: String(e).length,
               head: String(e).slice(0, 80)}));"""

BIG_IGNORE = """const [size, done] = arguments;
const t0 = performance.now();
window.__VANTREL_IPC__.invoke('ignore_item', {id: 'a', ignore: 'x'.repeat(size)}).then(
  (v) => done({ok: true, ms: performance.now() - t0}),
  (e) => done({ok: false, ms: performance.now() - t0, length: String(e).length,
               head: String(e).slice(0, 80)}));"""

# The big call is sent first; get_state goes right behind it.
QUEUED = """const [size, done] = arguments;
const ipc = window.__VANTREL_IPC__;
const t0 = performance.now();
const big = ipc.invoke('save_settings', {settings: {roots: [], ignored: ['x'.repeat(size)]}})
  .then(() => 'ok', (e) => String(e).slice(0, 100));
const small = ipc.invoke('get_state', {}).then(() => performance.now() - t0);
Promise.all([big, small]).then(([b, s]) =>
  done({big: b, bigMs: performance.now() - t0, queuedMs: s}));"""

PICKERS = """const [count, done] = arguments;
const ipc = window.__VANTREL_IPC__;
const args = {options: {directory: true, multiple: false, title: 'x'}};
const answers = [];
for (let i = 0; i < count; i++) {
  answers.push(ipc.invoke('shell:dialog:open', args).then(() => 'open', (e) => String(e)));
}
// The first call stays open; the others answer at once or not at all.
setTimeout(() => Promise.race([Promise.all(answers.slice(1)),
  new Promise((r) => setTimeout(() => r(null), 5000))]).then((all) => {
    const refused = all ? all.filter((a) => a !== 'open').length : -1;
    done({refused, text: all ? all[0] : null});
  }), 0);"""

# The page has its state: the view after the loading bar is on screen.
STATE_SHOWN = """const main = document.querySelector('main');
return !!main && main.children.length > 0 &&
  !document.querySelector('[aria-label="Loading"]');"""

# What get_state gave the page, in short.
STATE_SUMMARY = """const [done] = arguments;
window.__VANTREL_IPC__.invoke('get_state', {}).then(
  (s) => done({warning: s.warning && s.warning.slice(0, 100),
               ignored: s.settings.ignored.length,
               items: s.scan ? s.scan.items.length : 0}),
  (e) => done({error: String(e).slice(0, 100)}));"""


def status_kb(pid, field):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children(pid):
    out = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                out += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return out


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def processes(session):
    """(the window's process, its web process) as pids; 0 when not found."""
    ui = next((c for c in children(session.driver.pid)
               if comm(c).startswith("vantrel")), 0)
    web, todo = 0, [ui] if ui else []
    while todo and not web:  # the web process may sit below a sandbox helper
        pid = todo.pop()
        for c in children(pid):
            if "WebProc" in comm(c):
                web = c
            todo.append(c)
    return ui, web


def peaks(session):
    ui, web = processes(session)
    return "window %d MB, web process %d MB" % (
        status_kb(ui, "VmHWM") // 1024, status_kb(web, "VmHWM") // 1024)


def settings_of(size, home):
    """A valid settings value of about `size` bytes of JSON: hidden ids."""
    entry = home + "/code/project-%07d/node_modules/some-package/dist"
    count = max(1, size // (len(entry % 0) + 3))
    return {"onboarded": True, "roots": [home], "thresholdDays": 30,
            "deleteMode": "trash",
            "ignored": [entry % i for i in range(count)]}


def scan_of(size, home):
    """A valid scan of about `size` bytes of JSON."""
    now = 1_780_000_000
    items = []
    i = 0
    total = 0
    while total < size:
        path = "%s/code/p%d/node_modules" % (home, i)
        item = {"id": path, "group": "projects", "kind": "node_modules",
                "title": "project-%d" % i, "subtitle": "Node.js dependencies",
                "path": path, "bytes": 50_000_000 + (i % 50) * 10_000_000,
                "files": 1000 + i, "lastUsed": now - (i % 400) * 86_400,
                "safety": "rebuild", "restore": "Run npm install.", "notes": [],
                "inUse": False, "orphaned": False,
                "action": {"type": "remove", "paths": [path]}}
        item_text = json.dumps(item, separators=(",", ":"))
        total += len(item_text) + 1
        items.append(item)
        i += 1
    return {"startedAt": now - 20, "finishedAt": now - 10, "roots": [home],
            "items": items, "unreadable": [], "unreadableCount": 0,
            "warnings": [], "cancelled": False}


def write_compact(path, value):
    with open(path, "w") as f:
        json.dump(value, f, separators=(",", ":"))
    return os.path.getsize(path)


def dialogs_titled(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True,
                          text=True).stdout
    return tree.count('"%s"' % title)


def picker_case(count):
    """The calls go out from a thread of their own: a main loop busy with
    a thousand dialogs may not answer the driver at all."""
    s = window_test.Session({})
    try:
        s.cmd("POST", "/timeouts", {"script": 600_000})
        s.wait_for(STATE_SHOWN, 30)
        answer = {}
        worker = threading.Thread(
            target=lambda: answer.update(s.run(PICKERS, count)), daemon=True)
        t0 = time.monotonic()
        worker.start()
        worker.join(60)
        wall = time.monotonic() - t0
        return "%s; %.1f s; %d dialogs open; %s" % (
            json.dumps(answer or "no answer"), wall, dialogs_titled("x"),
            peaks(s))
    finally:
        ui, _ = processes(s)
        if ui:
            os.kill(ui, 9)
        s.driver.kill()
        s.driver.wait(10)


def call_case(script, arg):
    s = window_test.Session({})
    try:
        s.cmd("POST", "/timeouts", {"script": 600_000})
        s.wait_for(STATE_SHOWN, 30)
        t0 = time.monotonic()
        answer = s.run(script, arg)
        wall = time.monotonic() - t0
        return "%s; %.1f s; %s" % (json.dumps(answer), wall, peaks(s))
    finally:
        s.close()


def start_case(kind, megabytes):
    written = {}

    def prepare(session):
        home = os.path.realpath(session.home)
        settings = os.path.join(session.config_dir, "settings.json")
        if kind == "settings":
            written["bytes"] = write_compact(settings,
                                             settings_of(megabytes * MB, home))
        else:
            write_compact(settings, {"onboarded": True, "roots": [home]})
            written["bytes"] = write_compact(
                os.path.join(session.config_dir, "last_scan.json"),
                scan_of(megabytes * MB, home))
        written["t0"] = time.monotonic()

    s = window_test.Session({}, prepare=prepare)
    try:
        opened = time.monotonic() - written["t0"]
        shown = s.wait_for(STATE_SHOWN, 600)
        shown_at = time.monotonic() - written["t0"]
        s.cmd("POST", "/timeouts", {"script": 600_000})
        summary = s.run(STATE_SUMMARY)
        return ("%d bytes; window %.1f s, state shown %.1f s (%s); %s; %s" % (
            written["bytes"], opened, shown_at,
            "yes" if shown else "timed out", json.dumps(summary), peaks(s)))
    finally:
        s.close()


def run_case(case):
    name, _, size = case.partition("-")
    if name == "name":
        return call_case(BIG_NAME, 100 * MB)
    if name == "ignore":
        return call_case(BIG_IGNORE, 100 * MB)
    if name == "arg":
        return call_case(QUEUED, int(float(size.removesuffix("mb")) * MB))
    if name == "picker":
        return picker_case(int(size))
    if name in ("settings", "scan"):
        return start_case(name, int(size.removesuffix("mb")))
    raise SystemExit("unknown case %s" % case)


def main():
    window_test.PROGRAM = os.path.abspath(sys.argv[1])
    cases = sys.argv[2:] or ["name-100mb", "ignore-100mb", "arg-50mb",
                             "picker-1000", "settings-200mb", "scan-32mb"]
    for case in cases:
        print("%-15s %s" % (case, run_case(case)), flush=True)


if __name__ == "__main__":
    main()
