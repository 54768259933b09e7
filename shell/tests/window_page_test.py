#!/usr/bin/env python3
"""The page in the real window: onboarding, scanning, results and clean-up.

Run inside a display and a private session bus:
    xvfb-run -a dbus-run-session -- python3 window_page_test.py \\
        TEST_PROGRAM PROGRAM OUT_DIR
with the arguments of window_test.py. Controls are found by role and
accessible name, as assistive technology finds them. Fixture homes live
under the temporary folder, which must not be a tmpfs: a move to the trash
there would be a move to another file system.
"""

import ctypes
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import window_test  # noqa: E402
from window_test import Session  # noqa: E402

ONBOARDING = "Find the gigabytes your dev tools left behind"
BUSY = "Vantrel is already scanning or cleaning."
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
CONTROL, META, ESCAPE = "\ue009", "\ue03d", "\ue00c"
TAB, ENTER = "\ue004", "\ue007"
PAGE_DOWN, END, HOME = "\ue00f", "\ue010", "\ue011"

# Page-side helpers put before every script: controls by role and accessible
# name (aria-label, aria-labelledby, a form control's label, else the
# text), visible ones only.
FIND = r"""
const accessibleName = (e) => {
  const squeeze = (t) => (t || '').replace(/\s+/g, ' ').trim();
  const label = e.getAttribute('aria-label');
  if (label) return squeeze(label);
  const by = e.getAttribute('aria-labelledby');
  if (by) return squeeze(by.split(/\s+/).map(
      (id) => (document.getElementById(id) || {}).textContent).join(' '));
  if (e.labels && e.labels.length) return squeeze(
      [...e.labels].map((l) => l.textContent).join(' '));
  return squeeze(e.textContent);
};
const ROLES = {
  button: 'button, [role=button]',
  checkbox: 'input[type=checkbox]',
  radio: 'input[type=radio]',
  heading: 'h1, h2, h3, h4, h5, h6',
  dialog: 'dialog[open], [role=dialog]',
  alert: '[role=alert]',
};
const all = (role, name) => [...document.querySelectorAll(ROLES[role])]
  .filter((e) => e.getClientRects().length > 0 &&
                 (name === null || accessibleName(e) === name));
const one = (role, name) => all(role, name)[0] || null;
"""


def page_text(s):
    return s.js("return document.body.innerText")


def seen_text(s, text, timeout=30):
    """Waits until the page shows `text`."""
    found = s.wait_for("return document.body.innerText.includes(%s);"
                       % json.dumps(text), timeout)
    if not found:
        raise AssertionError("%r never showed; the page reads:\n%s"
                             % (text, page_text(s)))


def find(s, role, name, timeout=15):
    """The visible control of `role` named `name`, as a WebDriver element."""
    script = FIND + "return one(%s, %s);" % (json.dumps(role), json.dumps(name))
    element = s.wait_for(script, timeout)
    if not element:
        raise AssertionError("no %s named %r; the page reads:\n%s"
                             % (role, name, page_text(s)))
    return element[ELEMENT]


def count(s, role, name=None):
    return s.js(FIND + "return all(%s, %s).length;"
                % (json.dumps(role), json.dumps(name)))


def click(s, role, name, timeout=15):
    s.cmd("POST", "/element/%s/click" % find(s, role, name, timeout), {})


def attribute(s, role, name, attr):
    return s.js(FIND + "return one(%s, %s).getAttribute(%s);"
                % (json.dumps(role), json.dumps(name), json.dumps(attr)))


def checked(s, role, name):
    return s.js(FIND + "return one(%s, %s).checked;"
                % (json.dumps(role), json.dumps(name)))


def click_in_dialog(s, role, name):
    """Clicks a control of the open dialog (the page behind it may have
    one of the same name)."""
    script = FIND + ("const d = one('dialog', null);"
                     "return d && all(%s, %s).find((e) => d.contains(e));"
                     % (json.dumps(role), json.dumps(name)))
    element = s.wait_for(script)
    if not element:
        raise AssertionError("no %s named %r in the dialog:\n%s"
                             % (role, name, page_text(s)))
    s.cmd("POST", "/element/%s/click" % element[ELEMENT], {})


def focused(s):
    """The focused element's tag and accessible name, e.g. "BUTTON Scan"."""
    return s.js(FIND + "const e = document.activeElement;"
                "if (!e || e === document.body) return 'BODY';"
                "return e.tagName + ' ' + accessibleName(e);")


def tab_to(s, condition, limit=60):
    """Presses Tab until `condition` (a script on the focused element
    `e`) holds; returns what then has focus."""
    for _ in range(limit):
        press(s, TAB)
        if s.js(FIND + "const e = document.activeElement;"
                "return !!e && e !== document.body && (%s);" % condition):
            return focused(s)
    raise AssertionError("Tab never reached %s; last focus: %s"
                         % (condition, focused(s)))


def focus_becomes(s, expected, timeout=10):
    deadline = time.monotonic() + timeout
    while focused(s) != expected and time.monotonic() < deadline:
        time.sleep(0.05)
    if focused(s) != expected:
        raise AssertionError("focus on %r, not %r:\n%s"
                             % (focused(s), expected, page_text(s)))


def wait_for_file(path, check, timeout=15):
    """Waits until the JSON file at `path` exists and `check` holds for it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if check(read_json(path)):
                return
        except (OSError, ValueError):
            pass
        time.sleep(0.05)
    raise AssertionError("%s never matched" % path)


def press(s, *keys):
    """Presses `keys` together (a modifier first), as a user's keyboard."""
    actions = ([{"type": "keyDown", "value": k} for k in keys] +
               [{"type": "keyUp", "value": k} for k in reversed(keys)])
    s.cmd("POST", "/actions", {"actions": [
        {"type": "key", "id": "keyboard", "actions": actions}]})
    s.cmd("DELETE", "/actions")


def double_click(s, element):
    pointer = {"type": "pointer", "id": "mouse",
               "parameters": {"pointerType": "mouse"}, "actions": [
                   {"type": "pointerMove", "x": 0, "y": 0,
                    "origin": {ELEMENT: element}},
                   {"type": "pointerDown", "button": 0},
                   {"type": "pointerUp", "button": 0},
                   {"type": "pointerDown", "button": 0},
                   {"type": "pointerUp", "button": 0}]}
    s.cmd("POST", "/actions", {"actions": [pointer]})
    s.cmd("DELETE", "/actions")


def watch_headings(s):
    """Records every heading the page inserts from now on, however briefly
    it stays (a scan of a small home may finish within a frame)."""
    s.js("window.__headings = [];"
         "window.__headingWatch && window.__headingWatch.disconnect();"
         "window.__headingWatch = new MutationObserver((records) => {"
         "  for (const r of records) for (const n of r.addedNodes) {"
         "    if (n.nodeType !== 1) continue;"
         "    const hs = n.matches('h1, h2') ? [n] :"
         "      [...n.querySelectorAll('h1, h2')];"
         "    for (const h of hs) window.__headings.push(h.textContent.trim());"
         "  }"
         "});"
         "window.__headingWatch.observe(document.body,"
         "  {childList: true, subtree: true});")


def headings_seen(s):
    return s.js("return window.__headings;")


def assert_no_dialog(s):
    if not s.wait_for(FIND + "return all('dialog', null).length === 0;"):
        raise AssertionError("a dialog stayed open:\n" + page_text(s))


def wait_for_results(s):
    """The first scan's view: its results, or the empty scan's message."""
    if not s.wait_for("const text = document.body.innerText;"
                      "return text.includes('Nothing to clean up') ||"
                      " text.includes('Clean up…');", 60):
        raise AssertionError("no results:\n" + page_text(s))


class FileWrites:
    """Counts finished writes of files in one folder (inotify): a file
    closed after writing, or one renamed into place."""

    IN_CLOSE_WRITE, IN_MOVED_TO, IN_NONBLOCK = 0x8, 0x80, 0o4000

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(self.IN_NONBLOCK)
        if self.fd < 0 or libc.inotify_add_watch(
                self.fd, os.fsencode(folder),
                self.IN_CLOSE_WRITE | self.IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify on " + folder)
        self.counts = {}

    def _drain(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            offset = 0
            while offset < len(data):
                _, _, _, size = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + size].rstrip(b"\0")
                name = os.fsdecode(name)
                self.counts[name] = self.counts.get(name, 0) + 1
                offset += 16 + size

    def count(self, name):
        self._drain()
        return self.counts.get(name, 0)

    def reach(self, name, count, timeout=60):
        """Waits until `name` has been written `count` times in all."""
        deadline = time.monotonic() + timeout
        while self.count(name) < count and time.monotonic() < deadline:
            time.sleep(0.05)

    def settle(self, quiet=1.0, timeout=15):
        """Waits until no write has finished for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        last, since = dict(self.counts), time.monotonic()
        while time.monotonic() < deadline:
            self._drain()
            if self.counts != last:
                last, since = dict(self.counts), time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.05)

    def close(self):
        os.close(self.fd)


def write_bytes(path, size):
    """A file of `size` real bytes (the scan counts allocated blocks)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(os.urandom(size))


def write_settings(config_dir, **settings):
    base = {"onboarded": True, "roots": [], "thresholdDays": 30,
            "deleteMode": "trash", "ignored": []}
    base.update(settings)
    os.makedirs(config_dir, exist_ok=True)
    with open(os.path.join(config_dir, "settings.json"), "w") as f:
        json.dump(base, f)


def read_json(path):
    with open(path) as f:
        return json.load(f)


def assert_not_on_tmpfs():
    """Fixture homes are made in the temporary folder."""
    with open("/proc/mounts") as f:
        mounts = [line.split() for line in f]
    where = os.path.realpath(tempfile.gettempdir())
    best = max((m for m in mounts if where == m[1] or
                where.startswith(m[1].rstrip("/") + "/")),
               key=lambda m: len(m[1]))
    if best[2] == "tmpfs":
        raise AssertionError("the temporary folder %s is a tmpfs; set TMPDIR"
                             " to a folder on a disk" % where)


def fixture_home_session():
    """A window on a filled fixture home, for a class of tests to share."""
    if window_test.PROGRAM is None:
        raise unittest.SkipTest("run through the main block")
    assert_not_on_tmpfs()
    return Session({}, fill_home)


def session(test, extra_env, prepare):
    assert_not_on_tmpfs()
    s = Session(extra_env, prepare)
    test.addCleanup(s.close)
    return s


class OnboardingTest(unittest.TestCase):
    """A new configuration folder: onboarding, a folder added, the first
    scan, and the shortcuts of the toolbar."""

    def setUp(self):
        # The picked folder lies outside the home, so it is no
        # "already included" one.
        self.outside = tempfile.mkdtemp(prefix="vantrel-picked ")
        self.addCleanup(shutil.rmtree, self.outside, True)

    def new_configuration(self, s):
        shutil.rmtree(s.config_dir)

    def assert_onboarding(self, s):
        find(s, "heading", ONBOARDING)
        # The working copy starts with the home folder.
        find(s, "button", "Remove " + os.path.realpath(s.home))

    def test_onboarding_adds_a_folder_and_scan_saves_and_scans(self):
        s = session(self, {"VANTREL_AUTOMATION_PICK": self.outside},
                    self.new_configuration)
        self.assert_onboarding(s)
        self.assertFalse(os.path.exists(s.config_dir))

        click(s, "button", "Add folder…")
        find(s, "button", "Remove " + self.outside)
        self.assertFalse(os.path.exists(s.config_dir),
                         "adding a folder saved before \"Scan\"")

        watch_headings(s)
        click(s, "button", "Scan")
        settings_file = os.path.join(s.config_dir, "settings.json")
        wait_for_results(s)
        settings = read_json(settings_file)
        self.assertEqual(settings["onboarded"], True)
        self.assertEqual(settings["roots"],
                         [os.path.realpath(s.home), self.outside])
        self.assertIn("Scanning…", headings_seen(s))
        self.assertEqual(count(s, "heading", "Scanning…"), 0)
        self.assertEqual(count(s, "heading", ONBOARDING), 0)
        self.assertTrue(os.path.isfile(os.path.join(s.config_dir,
                                                    "last_scan.json")))
        self.assertNotIn(BUSY, page_text(s))

    def test_only_a_save_of_the_roots_sets_the_list_again(self):
        s = session(self, {"VANTREL_AUTOMATION_PICK": self.outside},
                    self.new_configuration)
        self.assert_onboarding(s)
        home = os.path.realpath(s.home)
        settings_file = os.path.join(s.config_dir, "settings.json")
        click(s, "button", "Remove " + home)
        click(s, "button", "Add folder…")
        find(s, "button", "Remove " + self.outside)

        # A save of the removal mode keeps the list as edited.
        press(s, CONTROL, ",")
        find(s, "dialog", "Settings")
        click_in_dialog(s, "radio", "Delete permanently")
        wait_for_file(settings_file,
                      lambda saved: saved["deleteMode"] == "permanent")
        press(s, ESCAPE)
        assert_no_dialog(s)
        find(s, "button", "Remove " + self.outside)
        self.assertEqual(count(s, "button", "Remove " + home), 0,
                         page_text(s))

        # A save of the roots sets it again, from the stored home folder.
        press(s, CONTROL, ",")
        find(s, "dialog", "Settings")
        click_in_dialog(s, "button", "Add folder…")
        wait_for_file(settings_file,
                      lambda saved: saved["roots"] == [home, self.outside])
        press(s, ESCAPE)
        assert_no_dialog(s)
        find(s, "button", "Remove " + home)
        find(s, "button", "Remove " + self.outside)

        click(s, "button", "Scan")
        wait_for_results(s)
        settings = read_json(settings_file)
        self.assertEqual(settings["roots"], [home, self.outside])
        self.assertEqual(settings["onboarded"], True)

    def test_shortcuts_during_onboarding(self):
        s = session(self, {"VANTREL_AUTOMATION_PICK": "cancel"},
                    self.new_configuration)
        self.assert_onboarding(s)
        watch_headings(s)
        # Ctrl+R has nothing to scan before the folders are chosen.
        press(s, CONTROL, "r")
        click(s, "button", "Add folder…")  # a round trip through the page
        self.assertNotIn("Scanning…", headings_seen(s))
        self.assertFalse(os.path.exists(s.config_dir))
        find(s, "heading", ONBOARDING)
        # Ctrl+, opens the settings even here; Escape closes them.
        press(s, CONTROL, ",")
        find(s, "dialog", "Settings")
        press(s, ESCAPE)
        assert_no_dialog(s)
        find(s, "heading", ONBOARDING)

    def double_click_scans_once(self, click_twice):
        s = session(self, {"VANTREL_AUTOMATION_PICK": "cancel"},
                    self.new_configuration)
        self.assert_onboarding(s)
        os.makedirs(s.config_dir)
        writes = FileWrites(s.config_dir)
        self.addCleanup(writes.close)
        watch_headings(s)
        click_twice(s, find(s, "button", "Scan"))
        wait_for_results(s)
        # Long enough for a second save or scan to land, had one started.
        writes.settle()
        self.assertEqual(writes.count("settings.json"), 1)
        self.assertEqual(writes.count("last_scan.json"), 1)
        self.assertEqual(headings_seen(s).count("Scanning…"), 1,
                         headings_seen(s))
        self.assertNotIn(BUSY, page_text(s))
        self.assertEqual(count(s, "alert"), 0, page_text(s))

    def test_double_click_on_scan_saves_once_and_scans_once(self):
        self.double_click_scans_once(double_click)

    def test_second_click_before_the_next_render_saves_nothing(self):
        # The pointer's second click lands after the page has redrawn; a
        # quicker one (or a slower disk) meets the button before its
        # disabled state does. Both clicks here run in one task.
        self.double_click_scans_once(lambda s, button: s.cmd(
            "POST", "/execute/sync", {"script": "arguments[0].click();"
                                      " arguments[0].click();",
                                      "args": [{ELEMENT: button}]}))


class ShortcutTest(unittest.TestCase):
    """Ctrl+R and Ctrl+, in the window, as the page's browser tests see
    them in Chromium."""

    def test_ctrl_r_scans_and_ctrl_comma_opens_the_settings(self):
        def onboarded(s):
            write_settings(s.config_dir, roots=[s.home])
        s = session(self, {}, onboarded)
        find(s, "heading", "Ready when you are")
        writes = FileWrites(s.config_dir)
        self.addCleanup(writes.close)

        # Linux texts of the toolbar's two buttons.
        self.assertEqual(attribute(s, "button", "Scan", "title"),
                         "Scan again (Ctrl+R)")
        self.assertEqual(attribute(s, "button", "Settings", "title"),
                         "Settings (Ctrl+,)")

        # The Meta key is the desktop's own on Linux.
        watch_headings(s)
        press(s, META, "r")
        writes.settle(quiet=0.5)
        self.assertEqual(writes.count("last_scan.json"), 0)
        self.assertNotIn("Scanning…", headings_seen(s))

        self.shortcuts_act(s, writes, "r", ",", 1)
        # Another layout: the physical keys count, so a Russian layout's
        # "к" and "б" (where R and the comma are) act as Ctrl+R and Ctrl+,.
        self.use_layout(s, "ru", "\u043a", "KeyR")
        self.shortcuts_act(s, writes, "\u043a", "\u0431", 2)

    def test_escape_from_the_settings_shortcut_hands_focus_to_the_view(self):
        """Ctrl+, with nothing focused, right after start and after a click
        on empty space, then Escape: focus lands on the view's own control
        and Tab goes on from there."""
        s = session(self, {}, stored_scan(["shop", "blog"]))
        find(s, "button", "Clean up\u2026", 60)
        for when in ("right after start", "after a click on empty space"):
            if when != "right after start":
                click(s, "checkbox", "Select shop Node.js dependencies")
                click_total(s)
            self.assertEqual(focused(s), "BODY", when)
            press(s, CONTROL, ",")
            find(s, "dialog", "Settings")
            press(s, ESCAPE)
            assert_no_dialog(s)
            focus_becomes(s, "INPUT Filter items")
            press(s, TAB)
            self.assertEqual(focused(s), "SELECT Sort", when)

    def shortcuts_act(self, s, writes, r, comma, scans):
        """Ctrl+`r` runs the `scans`th scan; Ctrl+`comma` opens the
        settings, Escape closes them."""
        press(s, CONTROL, r)
        # The scan's results, written: "Rescan" may stand from the last one.
        writes.reach("last_scan.json", scans)
        find(s, "button", "Rescan", 60)
        writes.settle()
        self.assertEqual(writes.count("last_scan.json"), scans)
        self.assertEqual(headings_seen(s).count("Scanning…"), scans)
        press(s, CONTROL, comma)
        find(s, "dialog", "Settings")
        press(s, ESCAPE)
        assert_no_dialog(s)

    def use_layout(self, s, layout, probe, code):
        """Switches the display's keyboard layout, back at the end, and
        waits until the window types `probe` on the physical key `code`."""
        query = subprocess.run(["setxkbmap", "-query"], capture_output=True,
                               text=True, check=True).stdout
        old = [l.split()[1] for l in query.splitlines()
               if l.startswith("layout:")]
        self.addCleanup(subprocess.run,
                        ["setxkbmap", "-layout", old[0] if old else "us"])
        subprocess.run(["setxkbmap", "-layout", layout], check=True)
        s.js("window.__codes = [];"
             "addEventListener('keydown', (e) => window.__codes.push(e.code),"
             " {capture: true});")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                press(s, probe)
            except RuntimeError:  # not typeable until the layout lands
                pass
            if s.js("return window.__codes.includes(%s);" % json.dumps(code)):
                return
            time.sleep(0.1)
        self.fail("the layout %s never reached the window: %s"
                  % (layout, s.js("return window.__codes;")))


def project_item(home, folder, title, size, files, last_used):
    """A node_modules item of the project folder `folder` under ~/code."""
    path = "%s/code/%s/node_modules" % (home, folder)
    return {
        "id": path, "group": "projects", "kind": "node_modules",
        "title": title, "subtitle": "Node.js dependencies",
        "path": path, "bytes": size, "files": files, "lastUsed": last_used,
        "safety": "rebuild", "restore": "Run npm install.", "notes": [],
        "inUse": False, "orphaned": False,
        "action": {"type": "remove", "paths": [path]}}


def store_scan(s, home, now, items):
    """Settings with `home` as the one root and a stored scan of `items`,
    shown at start."""
    write_settings(s.config_dir, roots=[home])
    with open(os.path.join(s.config_dir, "last_scan.json"), "w") as f:
        json.dump({"startedAt": now - 20, "finishedAt": now - 10,
                   "roots": [home], "items": items, "unreadable": [],
                   "unreadableCount": 0, "warnings": [],
                   "cancelled": False}, f)


def stored_scan(titles):
    """Prepares settings and a stored scan of projects with these titles,
    largest first, shown at start."""
    def prepare(s):
        home = os.path.realpath(s.home)
        now = int(time.time())
        store_scan(s, home, now, [
            project_item(home, title, title, 900_000_000 - n * 1_000_000,
                         1000, now - 86_400)
            for n, title in enumerate(titles)])
    return prepare


def click_total(s):
    """Clicks empty space: the summary's total, a figure and a unit."""
    total = s.wait_for(
        "const summary = document.querySelector('[aria-label=Summary]');"
        "return summary && [...summary.querySelectorAll('p')].find((p) =>"
        " /^\\d+(\\.\\d)? [KMGT]?B$/.test(p.textContent.trim()));")
    if not total:
        raise AssertionError("no total in the summary:\n" + page_text(s))
    s.cmd("POST", "/element/%s/click" % total[ELEMENT], {})


class ScrollFocusTest(unittest.TestCase):
    """A list of 400 projects, drawn only near the visible area."""

    def test_focus_moved_to_empty_space_stays_while_the_row_scrolls_away(self):
        s = session(self, {}, stored_scan(["project-%d" % n
                                           for n in range(400)]))
        find(s, "button", "Clean up\u2026", 60)
        box = "Select project-1 Node.js dependencies"
        click(s, "checkbox", box)
        click_total(s)
        self.assertEqual(focused(s), "BODY")
        turns = 0
        while count(s, "checkbox", box) > 0:
            self.assertLess(turns, 20, "the row is still drawn")
            press(s, PAGE_DOWN)
            turns += 1
            # A misplaced hand-over has had its chance.
            time.sleep(0.2)
            self.assertEqual(focused(s), "BODY", "after %d turns" % turns)
        # The keys go on scrolling instead of typing into the filter.
        list_at = ("const l = document.querySelector('[data-scroll-root]');"
                   "const [top, most] = [l.scrollTop,"
                   " l.scrollHeight - l.clientHeight];")
        before = s.js(list_at + "return top;")
        for key, end in ((" ", "top > %d" % before), (END, "top > most - 2"),
                         (HOME, "top === 0")):
            press(s, key)
            self.assertTrue(s.wait_for(list_at + "return %s;" % end),
                            s.js(list_at + "return [top, most];"))
            self.assertEqual(focused(s), "BODY", repr(key))
        self.assertEqual(s.js("return document.querySelector("
                              "'input[aria-label=\"Filter items\"]').value;"),
                         "")

    def test_a_hidden_row_scrolled_away_hands_focus_to_its_place(self):
        s = session(self, {}, stored_scan(["project-%d" % n
                                           for n in range(400)]))
        find(s, "button", "Clean up\u2026", 60)
        area = "const l = document.querySelector('[data-scroll-root]');"
        row = ("const row = (n) => document.querySelector("
               "'li[aria-posinset=\"' + n + '\"] [data-row-open]');")
        # Row 201 is drawn once the list is scrolled near it.
        name = s.wait_for(area + row + "const b = row(201);"
                          "if (b) b.scrollIntoView({block: 'center'});"
                          "else l.scrollTop += 1000; return b;")
        self.assertIsNotNone(name, page_text(s))
        s.cmd("POST", "/execute/sync",
              {"script": "arguments[0].focus();", "args": [name]})
        press(s, ENTER)
        tab_to(s, "accessibleName(e) === 'Never suggest this'", 3)
        # Scrolled to the top, the list stops drawing the rows around it.
        s.js(area + "l.scrollTop = 0;")
        self.assertTrue(s.wait_for(row + "return row(2) && !row(195);"))
        self.assertEqual(focused(s), "BUTTON Never suggest this")
        press(s, ENTER)
        seen_text(s, "\"project-200\" won't be shown again.")
        self.assertTrue(s.wait_for(
            FIND + "const e = document.activeElement, li = e.closest('li');"
            "return !!li && accessibleName(e).startsWith('project-201 ') &&"
            " li.getAttribute('aria-posinset') === '201' &&"
            " li.getAttribute('aria-setsize') === '399';"), focused(s))


# The fixture home of the clean-up tests, as (path below home, bytes).
PROJECT_FILES = [
    ("code/app ü/package.json", 20),
    ("code/app ü/node_modules/left-pad/index.js", 600_000),
    ("code/app ü/node_modules/left-pad/lib/big.bin", 900_000),
    ("code/web/package.json", 20),
    ("code/web/node_modules/react/index.js", 700_000),
    ("code/web/node_modules/react/cjs/react.bin", 800_000),
    (".npm/_cacache/content-v2/sha512/ab/cd", 1_500_000),
    ("Library/Developer/Xcode/DerivedData/Gone-abcdefghijklmnopqrstuvwxyzab/"
     "Build/Products/app.o", 1_200_000),
]
GONE_WORKSPACE = "/nonexistent-vantrel-test/Gone.xcodeproj"
PLIST = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
         "<dict><key>WorkspacePath</key><string>%s</string></dict></plist>\n"
         % GONE_WORKSPACE)


def fill_home(s):
    for rel, size in PROJECT_FILES:
        write_bytes(os.path.join(s.home, rel), size)
    derived = os.path.join(s.home, "Library/Developer/Xcode/DerivedData",
                           "Gone-abcdefghijklmnopqrstuvwxyzab")
    with open(os.path.join(derived, "info.plist"), "w") as f:
        f.write(PLIST)
    write_settings(s.config_dir, roots=[os.path.join(s.home, "code")])


def tree(home):
    """Every file of the fixture's folders with its size: what a clean-up
    must leave as it was (the window's own caches come and go beside them)."""
    files = {}
    tops = {rel.split("/")[0] for rel, _ in PROJECT_FILES}
    for top in sorted(tops):
        for folder, _, names in os.walk(os.path.join(home, top)):
            for name in names:
                path = os.path.join(folder, name)
                files[os.path.relpath(path, home)] = os.lstat(path).st_size
    return files


class FocusTest(unittest.TestCase):
    """Keyboard only: focus stays near a control that disables or removes
    itself, instead of falling to the page body."""

    @classmethod
    def setUpClass(cls):
        cls.s = fixture_home_session()
        find(cls.s, "button", "Scan now")
        press(cls.s, CONTROL, "r")
        find(cls.s, "button", "Clean up…", 60)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def test_clear_selection_hands_focus_to_select_suggested(self):
        s = self.s
        # The orphaned build data is suggested.
        seen_text(s, "1 item selected")
        tab_to(s, "accessibleName(e) === 'Clear selection'")
        press(s, ENTER)
        seen_text(s, "Select items to clean up")
        focus_becomes(s, "BUTTON Select suggested")
        press(s, ENTER)
        seen_text(s, "1 item selected")

    def test_rescan_by_keyboard_hands_focus_to_the_filter(self):
        # The toolbar's button disables itself and the scanning view goes
        # when the scan ends: focus lands in the results, not on the body.
        s = self.s
        tab_to(s, "accessibleName(e) === 'Rescan'")
        press(s, ENTER)
        focus_becomes(s, "INPUT Filter items", 60)
        find(s, "button", "Clean up…")
        press(s, TAB)
        self.assertTrue(s.js("return document.activeElement.tagName;")
                        == "SELECT", focused(s))

    def row_titles(self, group):
        """The titles of a group's rows, top to bottom."""
        return self.s.js(
            "const g = document.querySelector('section[aria-label=%s]');"
            "return g ? [...g.querySelectorAll('li button[aria-expanded]')]"
            ".map((b) => b.innerText.split('\\n')[0].trim()) : [];"
            % json.dumps(group))

    def hide(self, title):
        """Opens the row's details and presses "Never suggest this"."""
        s = self.s
        tab_to(s, "e.getAttribute('aria-expanded') !== null &&"
               " e.closest('li') !== null &&"
               " e.innerText.split('\\n')[0].trim() === %s"
               % json.dumps(title))
        press(s, ENTER)
        tab_to(s, "accessibleName(e) === 'Never suggest this'", 3)
        press(s, ENTER)
        seen_text(s, "\"%s\" won't be shown again." % title)

    def test_hidden_rows_and_shown_again_entries_hand_focus_on(self):
        s = self.s
        first, second = self.row_titles("Projects")
        # The row after the hidden one takes focus.
        self.hide(first)
        self.assertTrue(s.wait_for(
            "const e = document.activeElement;"
            "return e && e.getAttribute('aria-expanded') !== null &&"
            " e.innerText.split('\\n')[0].trim() === %s;"
            % json.dumps(second)), focused(s))
        # The group goes with its last row: the next group's title.
        self.hide(second)
        self.assertTrue(s.wait_for(
            "const e = document.activeElement;"
            "return e && e.closest('h2') !== null &&"
            " e.innerText.trim().startsWith('Caches');"), focused(s))
        self.assertEqual(self.row_titles("Projects"), [])

        # "Show again": the next entry, then the section's heading.
        press(s, CONTROL, ",")
        find(s, "dialog", "Settings")
        tab_to(s, "accessibleName(e) === 'Show again'")
        press(s, ENTER)
        self.assertTrue(s.wait_for(
            FIND + "return all('button', 'Show again').length === 1 &&"
            " document.activeElement === one('button', 'Show again');"),
            focused(s))
        press(s, ENTER)
        focus_becomes(s, "H3 Never suggested")
        seen_text(s, "Nothing hidden.")
        press(s, ESCAPE)
        assert_no_dialog(s)


class CleanUpTest(unittest.TestCase):
    """A scan of a fixture home, then a project's dependencies cleaned from
    the results: to the freedesktop trash, or permanently."""

    @classmethod
    def setUpClass(cls):
        cls.s = fixture_home_session()
        cls.home = os.path.realpath(cls.s.home)
        cls.trash = os.path.join(cls.home, ".local/share/Trash")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def setUp(self):
        # A dialog a failed test left open would hold the page inert.
        if count(self.s, "dialog"):
            press(self.s, ESCAPE)
            assert_no_dialog(self.s)

    def scan(self):
        """Scans afresh and returns the items of the stored scan by path."""
        s = self.s
        writes = FileWrites(os.path.join(self.home, "config"))
        self.addCleanup(writes.close)
        # The ready view's "Scan now" before the first scan, else the
        # toolbar's "Rescan".
        start = s.wait_for(FIND + "return one('button', 'Scan now') ||"
                           " one('button', 'Rescan');")
        self.assertTrue(start, page_text(s))
        s.cmd("POST", "/element/%s/click" % start[ELEMENT], {})
        # Done when the scan is stored and the page is back from scanning.
        deadline = time.monotonic() + 60
        while (writes.count("last_scan.json") == 0 and
               time.monotonic() < deadline):
            time.sleep(0.05)
        self.assertEqual(writes.count("last_scan.json"), 1, page_text(s))
        self.assertTrue(s.wait_for(
            FIND + "const rescan = one('button', 'Rescan');"
            "return rescan && !rescan.disabled &&"
            " one('heading', 'Scanning…') === null &&"
            " one('button', 'Clean up…') !== null;", 30), page_text(s))
        return self.stored_items()

    def stored_items(self):
        scan = read_json(os.path.join(self.home, "config", "last_scan.json"))
        return {item["path"]: item for item in scan["items"]}

    def select(self, item):
        return "Select %s %s" % (item["title"], item["subtitle"])

    def prepare_selection(self, target):
        """The fresh scan's suggestion (the orphaned build data) cleared,
        then only `target`'s dependencies selected."""
        items = self.scan()
        project = os.path.join(self.home, "code", target, "node_modules")
        derived = os.path.join(self.home, "Library/Developer/Xcode/"
                               "DerivedData/Gone-abcdefghijklmnopqrstuvwxyzab")
        npm = os.path.join(self.home, ".npm/_cacache")
        for path in (project, derived, npm):
            self.assertIn(path, items, sorted(items))
        gone = items[derived]
        self.assertTrue(gone["orphaned"], gone)
        self.assertTrue(checked(self.s, "checkbox", self.select(gone)))
        self.assertFalse(checked(self.s, "checkbox",
                                 self.select(items[project])))
        click(self.s, "button", "Clear selection")
        self.assertTrue(self.s.wait_for(
            FIND + "return all('checkbox', null).every((c) => !c.checked);"),
            page_text(self.s))
        click(self.s, "checkbox", self.select(items[project]))
        seen_text(self.s, "1 item selected")
        return items[project]

    def clean(self, mode_name, button_name):
        """Cleans the selection in `mode_name`; `button_name` is the start
        button's name, or a function of the dialog's "About {size}" figure.
        Returns the summary's heading and the page's text then."""
        s = self.s
        click(s, "button", "Clean up…")
        find(s, "dialog", "Clean up 1 item?")
        click(s, "radio", mode_name)
        if callable(button_name):
            about = s.js(FIND + "const m = one('dialog', null).innerText"
                         ".match(/About (.+) will be removed\./);"
                         "return m && m[1];")
            self.assertTrue(about, page_text(s))
            button_name = button_name(about)
        click(s, "button", button_name)
        find(s, "button", "Done", 60)
        heading = s.js(FIND + "return accessibleName(one('dialog', null));")
        summary = page_text(s)
        # "Done" by keyboard: the disabled "Clean up…" cannot take focus
        # back, so the results' filter does.
        focus_becomes(s, "BUTTON Done")
        press(s, ENTER)
        assert_no_dialog(s)
        focus_becomes(s, "INPUT Filter items")
        return heading, summary

    def assert_dropped(self, item, before):
        # The page and the stored scan no longer hold it; every other
        # file stayed where it was.
        self.assertEqual(count(self.s, "checkbox", self.select(item)), 0,
                         page_text(self.s))
        after = self.stored_items()
        self.assertNotIn(item["path"], after)
        self.assertTrue(after, "the stored scan lost every other item")
        prefix = os.path.relpath(item["path"], self.home) + os.sep
        self.assertEqual(tree(self.home),
                         {k: v for k, v in before.items()
                          if not k.startswith(prefix)})

    def trash_entries(self):
        """(name, Path= value) of every .trashinfo in the home's trash."""
        info = os.path.join(self.trash, "info")
        entries = []
        for name in sorted(os.listdir(info)) if os.path.isdir(info) else []:
            with open(os.path.join(info, name)) as f:
                lines = f.read().splitlines()
            self.assertEqual(lines[0], "[Trash Info]", lines)
            path = [l[5:] for l in lines if l.startswith("Path=")]
            self.assertEqual(len(path), 1, lines)
            self.assertEqual(len([l for l in lines
                                  if l.startswith("DeletionDate=")]), 1, lines)
            entries.append((name[:-len(".trashinfo")], path[0]))
        return entries

    def test_ctrl_r_starts_no_scan_behind_the_clean_up_dialog(self):
        # A scan behind the confirmation would change what it removes.
        s = self.s
        self.scan()  # the orphaned build data is selected
        click(s, "button", "Clean up…")
        find(s, "dialog", "Clean up 1 item?")
        writes = FileWrites(os.path.join(self.home, "config"))
        self.addCleanup(writes.close)
        watch_headings(s)
        press(s, CONTROL, "r")
        writes.settle()
        self.assertEqual(writes.count("last_scan.json"), 0)
        self.assertNotIn("Scanning…", headings_seen(s))
        find(s, "dialog", "Clean up 1 item?")
        click(s, "button", "Cancel")
        assert_no_dialog(s)

    def test_moves_a_project_to_the_trash(self):
        item = self.prepare_selection("app ü")
        before = tree(self.home)
        trashed_before = self.trash_entries()
        heading, summary = self.clean("Move to trash", "Move to trash")
        self.assertTrue(heading.startswith("Moved "), heading)
        self.assertTrue(heading.endswith(" to the trash"), heading)
        self.assertIn("1 item removed. Empty the trash to get the space back.",
                      summary)
        self.assertFalse(os.path.lexists(item["path"]))
        self.assert_dropped(item, before)

        new = [e for e in self.trash_entries() if e not in trashed_before]
        self.assertEqual(len(new), 1, new)
        name, encoded = new[0]
        # Percent-encoded: the space and the "ü" never stand as they are.
        self.assertNotIn(" ", encoded)
        self.assertTrue(encoded.isascii(), encoded)
        self.assertEqual(urllib.parse.unquote(encoded, errors="strict"),
                         item["path"])
        # The folder itself, with its files, is under files/<name>.
        moved = os.path.join(self.trash, "files", name)
        prefix = os.path.relpath(item["path"], self.home)
        for rel, size in PROJECT_FILES:
            if rel.startswith(prefix + "/"):
                path = os.path.join(moved, rel[len(prefix) + 1:])
                self.assertEqual(os.path.getsize(path), size, path)

    def test_deletes_a_project_permanently(self):
        item = self.prepare_selection("web")
        before = tree(self.home)
        trashed_before = self.trash_entries()
        heading, summary = self.clean("Delete permanently",
                                      lambda size: "Delete " + size)
        self.assertTrue(heading.startswith("Freed "), heading)
        self.assertIn("1 item removed.", summary)
        self.assertFalse(os.path.lexists(item["path"]))
        self.assertEqual(self.trash_entries(), trashed_before)
        self.assert_dropped(item, before)
        # The choice became the default removal.
        settings = read_json(os.path.join(self.home, "config",
                                          "settings.json"))
        self.assertEqual(settings["deleteMode"], "permanent")



class LargeListTest(unittest.TestCase):
    """A stored scan of 2,029 projects: every row reached backwards by
    Shift+Tab, each telling its place and the list's size, none under the
    sticky controls bar."""

    ROWS = 2029
    SHIFT = "\ue008"
    SHIFT_TAB = [("keyDown", SHIFT), ("keyDown", TAB), ("keyUp", TAB),
                 ("keyUp", SHIFT)]
    # Ten presses a call keep each call to seconds, far from the driver's
    # limit, on two cores shared with a dozen busy programs.
    PRESSES_PER_CALL = 10

    @classmethod
    def setUpClass(cls):
        if window_test.PROGRAM is None:
            raise unittest.SkipTest("run through the main block")
        cls.s = Session({}, cls.prepare)
        find(cls.s, "button", "Clean up\u2026", 60)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    @classmethod
    def prepare(cls, s):
        home = os.path.realpath(s.home)
        now = int(time.time())
        store_scan(s, home, now, [
            project_item(home, "p%d" % i, "project-%d" % i,
                         50_000_000 + (i % 50) * 10_000_000, 1000,
                         now - (i % 400) * 86_400)
            for i in range(cls.ROWS)])

    def ring_clear_of_the_bars(self):
        """The focused control's ring (4 px outside it) lies between the
        sticky controls bar, which holds the filter field, and the action
        bar, which holds "Clean up…"."""
        return self.s.js(FIND + """
const box = document.activeElement.getBoundingClientRect();
const filter = document.querySelector('input[aria-label="Filter items"]');
const top = filter.parentElement.getBoundingClientRect().bottom;
const bottom = one('button', 'Clean up\u2026').parentElement
    .getBoundingClientRect().top;
return [box.top - 4 >= top, box.bottom + 4 <= bottom,
        Math.round(box.top - 4), Math.round(top)];""")

    def test_every_row_is_reached_backwards_with_its_place(self):
        s = self.s
        title = s.js(FIND + "return all('button', null).map(accessibleName)"
                     ".find((name) => name.startsWith('Projects'));")
        # The count in the page's number format, with or without grouping.
        self.assertEqual(title.replace(" ", "").replace(",", ""),
                         "Projects%ditems" % self.ROWS)
        s.js("window.__visits = [];"
             "document.addEventListener('focusin', (event) => {"
             "  const row = event.target.closest('[aria-posinset]');"
             "  window.__visits.push(row ? row.getAttribute('aria-posinset')"
             "    + '/' + row.getAttribute('aria-setsize') : null);"
             "});")
        s.js(FIND + "one('button', 'Clean up\u2026').focus();")
        # Each press lands clear of the bars while the view scrolls up.
        for n in range(40):
            press(s, self.SHIFT, TAB)
            clear = self.ring_clear_of_the_bars()
            self.assertTrue(clear[0] and clear[1],
                            "press %d: %r, %s" % (n + 1, clear, focused(s)))
        # The rest up to the group's title, a part per call: each call stays
        # far from the driver's time limit on a busy machine.
        left = 2 * self.ROWS + 1 - 40
        while left > 0:
            part = min(left, self.PRESSES_PER_CALL)
            s.cmd("POST", "/actions", {"actions": [
                {"type": "key", "id": "keyboard", "actions": [
                    {"type": kind, "value": key}
                    for kind, key in self.SHIFT_TAB] * part}]})
            s.cmd("DELETE", "/actions")
            left -= part
        visits = s.js("return window.__visits;")
        places = []
        for visit in visits:
            if visit is not None and visit not in places:
                places.append(visit)
        self.assertEqual(places, ["%d/%d" % (self.ROWS - n, self.ROWS)
                                  for n in range(self.ROWS)])
        self.assertEqual(focused(s), "BUTTON " + title)

class DarkControlsTest(unittest.TestCase):
    """The dark scheme: checkboxes and radio buttons drawn dark, in the
    accent colour when checked, and with the focus ring after an arrow key
    chose another radio button. Read from the window's pixels."""

    ACCENT = (0x3F, 0xB5, 0x9A)  # the dark scheme's accent
    DOWN = "\ue015"

    @classmethod
    def setUpClass(cls):
        if window_test.PROGRAM is None:
            raise unittest.SkipTest("run through the main block")
        cls.s = Session({"GTK_THEME": "Adwaita:dark"}, cls.prepare)
        find(cls.s, "button", "Clean up\u2026", 60)
        if not cls.s.wait_for("return matchMedia('(prefers-color-scheme:"
                              " dark)').matches;"):
            cls.s.close()
            raise AssertionError("the window never turned dark")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def setUp(self):
        self.close_dialog()

    def close_dialog(self):
        """A dialog a failed check left open would hold the page inert."""
        if count(self.s, "dialog"):
            press(self.s, ESCAPE)
            assert_no_dialog(self.s)

    @classmethod
    def prepare(cls, s):
        home = os.path.realpath(s.home)
        now = int(time.time())
        # One project unused for a year (suggested, so selected), one used
        # today (not selected).
        store_scan(s, home, now, [
            project_item(home, name, name, 50_000_000, 10,
                         now - age * 86_400)
            for name, age in (("old", 365), ("new", 0))])

    def screen(self):
        """The window's pixels as rows of (r, g, b), after the next frame."""
        import base64
        import zlib
        self.s.run("const [done] = arguments; requestAnimationFrame(() =>"
                   " requestAnimationFrame(() => done(true)));")
        png = base64.b64decode(self.s.cmd("GET", "/screenshot"))
        chunks, at = {}, 8
        while at < len(png):
            size, kind = struct.unpack(">I4s", png[at:at + 8])
            chunks[kind] = chunks.get(kind, b"") + png[at + 8:at + 8 + size]
            at += 12 + size
        width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
        self.assertEqual(depth, 8)
        step = {2: 3, 6: 4}[colour]
        data = zlib.decompress(chunks[b"IDAT"])
        rows, above, stride = [], bytearray(width * step), width * step
        for y in range(height):
            kind, line = data[y * (stride + 1)], bytearray(
                data[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for x in range(stride):
                left = line[x - step] if x >= step else 0
                up, corner = above[x], above[x - step] if x >= step else 0
                if kind == 1:
                    line[x] = (line[x] + left) & 255
                elif kind == 2:
                    line[x] = (line[x] + up) & 255
                elif kind == 3:
                    line[x] = (line[x] + (left + up) // 2) & 255
                elif kind == 4:
                    guess = left + up - corner
                    near = min((abs(guess - left), 0, left),
                               (abs(guess - up), 1, up),
                               (abs(guess - corner), 2, corner))[2]
                    line[x] = (line[x] + near) & 255
            rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
            above = line
        return rows

    @staticmethod
    def luminance(pixel):
        def linear(c):
            c /= 255
            return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
        r, g, b = (linear(c) for c in pixel)
        return 0.2126 * r + 0.7152 * g + 0.0722 * b

    def box(self, role, name):
        """The control's box in the window's pixels: left, top, width, height."""
        return self.s.js(FIND + "const r = one(%s, %s).getBoundingClientRect();"
                         "return [r.left, r.top, r.width, r.height];"
                         % (json.dumps(role), json.dumps(name)))

    def assert_accent(self, pixel, where):
        self.assertTrue(all(abs(a - b) <= 40 for a, b in zip(pixel, self.ACCENT)),
                        "%s is %r, not the accent %r" % (where, pixel, self.ACCENT))

    def ring(self, role, name):
        """The pixel 3 px left of the control: the middle of a focus ring
        2 px wide, 2 px outside it."""
        left, top, _, height = self.box(role, name)
        return self.screen()[int(top + height / 2)][int(left) - 3]

    def test_checkboxes_are_dark_and_take_the_accent_when_checked(self):
        s = self.s
        self.assertTrue(checked(s, "checkbox", "Select old Node.js dependencies"))
        self.assertFalse(checked(s, "checkbox", "Select new Node.js dependencies"))
        rows = self.screen()
        # Unchecked, checked, and the group's select-all in the mixed state.
        for name, filled in (("Select new Node.js dependencies", False),
                             ("Select old Node.js dependencies", True),
                             ("Select all in Projects", True)):
            left, top, width, height = self.box("checkbox", name)
            self.assertEqual((width, height), (15, 15), name)
            if filled:
                # Inside the edge, clear of the tick or the dash.
                self.assert_accent(rows[int(top) + 3][int(left) + 3], name)
            else:
                centre = rows[int(top) + 7][int(left) + 7]
                self.assertLess(self.luminance(centre), 0.1,
                                "%s: centre %r" % (name, centre))

    def test_radio_buttons_keep_their_focus_ring_after_an_arrow_key(self):
        s = self.s
        cases = [
            ("Clean up\u2026", "Move to trash", "Delete permanently"),
            ("Settings", "Move to trash (recommended)", "Delete permanently"),
        ]
        for opener, first, second in cases:
            with self.subTest(dialog=opener):
                self.close_dialog()
                click(s, "button", opener)
                find(s, "dialog", None)
                tab_to(s, "e.type === 'radio'")
                focus_becomes(s, "INPUT " + first)
                self.assert_accent(self.ring("radio", first), "the ring after Tab")
                press(s, self.DOWN)
                focus_becomes(s, "INPUT " + second)
                self.assertTrue(checked(s, "radio", second))
                self.assert_accent(self.ring("radio", second),
                                   "the ring after the arrow key")
                # A click shows where the pointer is: no ring.
                click(s, "radio", first)
                self.assertTrue(checked(s, "radio", first))
                pixel = self.ring("radio", first)
                self.assertLess(self.luminance(pixel), 0.1, pixel)
                press(s, ESCAPE)
                assert_no_dialog(s)


if __name__ == "__main__":
    window_test.main("window_page_test.py")
