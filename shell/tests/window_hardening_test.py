#!/usr/bin/env python3
"""End-to-end tests of the window's defences: progress bound to the page that
asked, the context menu, the content policy, no connection and no name
lookup, the bridge's limits, English texts in any locale, argument texts and
one running copy per session.

Run inside a display and a private session bus, as window_test.py:
    xvfb-run -a dbus-run-session -- python3 window_hardening_test.py \\
        TEST_PROGRAM PROGRAM OUT_DIR
"""

import ctypes
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import window_page_test  # noqa: E402
import window_test  # noqa: E402
from window_test import Session  # noqa: E402

# A stand-in for git (or xcrun) that holds the scan inside its call until
# the test opens the gate, or the scan's time-out for that tool ends the
# call: the scan's channel stays open meanwhile.
FAKE_GIT = """#!/bin/sh
touch "$VANTREL_TEST_GATE/called"
while [ ! -e "$VANTREL_TEST_GATE/open" ]; do sleep 0.05; done
exit 0
"""


def temp_dir(test, prefix):
    path = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, path, True)
    return path


def wait_until(check, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    return check()


def save_settings(s, **changes):
    settings = s.invoke("get_state")["value"]["settings"]
    settings.update(changes)
    return s.invoke("save_settings", {"settings": settings})


class XServer:
    """Another client of the display: input as a user gives it (XTest)."""

    def __init__(self):
        self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
        x, t, p = self.x11, self.xtest, ctypes.c_void_p
        x.XOpenDisplay.restype = p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XSync.argtypes = [p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [p]
        x.XUnmapWindow.argtypes = [p, ctypes.c_ulong]
        x.XSetInputFocus.argtypes = [p, ctypes.c_ulong, ctypes.c_int,
                                     ctypes.c_ulong]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [p, ctypes.c_ulong]
        t.XTestFakeMotionEvent.argtypes = [p, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_ulong]
        t.XTestFakeButtonEvent.argtypes = [p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
        t.XTestFakeKeyEvent.argtypes = [p, ctypes.c_uint, ctypes.c_int,
                                        ctypes.c_ulong]
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")

    def click(self, x, y, button):
        self.xtest.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.xtest.XTestFakeButtonEvent(self.display, button, 1, 0)
        self.xtest.XTestFakeButtonEvent(self.display, button, 0, 0)
        self.x11.XSync(self.display, 0)

    def key(self, *names):
        """Presses the keys together (a modifier first), by keysym name."""
        codes = [self.x11.XKeysymToKeycode(
            self.display, self.x11.XStringToKeysym(name.encode()))
            for name in names]
        for code in codes:
            self.xtest.XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            self.xtest.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)

    def focus(self, wid):
        """Gives a window the keyboard, as a window manager would."""
        self.x11.XSetInputFocus(self.display, wid, 1, 0)  # RevertToPointerRoot
        self.x11.XSync(self.display, 0)

    def unmap(self, wid):
        """Takes a window off the screen, as another client could."""
        self.x11.XUnmapWindow(self.display, wid)
        self.x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)


class ChannelTest(unittest.TestCase):
    """A channel ends with the document that opened it."""

    def setUp(self):
        root = temp_dir(self, "vantrel-tree-")
        # A Flutter build folder in a repository: its note asks git.
        project = os.path.join(root, "app")
        os.makedirs(os.path.join(project, ".git"))
        os.makedirs(os.path.join(project, "build"))
        with open(os.path.join(project, "pubspec.yaml"), "w") as f:
            f.write("name: app\n")
        with open(os.path.join(project, "build", "out.bin"), "wb") as f:
            f.write(b"x" * 4096)
        self.gate = temp_dir(self, "vantrel-gate-")
        bin_dir = temp_dir(self, "vantrel-bin-")
        git = os.path.join(bin_dir, "git")
        with open(git, "w") as f:
            f.write(FAKE_GIT)
        os.chmod(git, 0o755)
        self.addCleanup(self.open_gate)
        self.s = Session({"PATH": bin_dir + ":" + os.environ["PATH"],
                          "VANTREL_TEST_GATE": self.gate})
        self.addCleanup(self.s.close)
        self.assertEqual(save_settings(self.s, roots=[root]),
                         {"ok": True, "value": None})

    def open_gate(self):
        open(os.path.join(self.gate, "open"), "w").close()

    def start_scan(self, store):
        """Starts a scan whose progress goes to window[store]; its id."""
        return self.s.js(
            "const ipc = window.__VANTREL_IPC__; window.%s = [];"
            "const id = ipc.transformCallback((p) => window.%s.push(p));"
            "ipc.invoke('start_scan', {onProgress: {[ipc.serializeKey]: () =>"
            "  ipc.channelPrefix + id}}).then((scan) => window.%s_done = scan);"
            "return id;" % (store, store, store))

    def test_progress_of_the_page_before_a_reload_never_reaches_the_new_one(self):
        s = self.s
        self.start_scan("old")
        self.assertTrue(wait_until(lambda: os.path.exists(
            os.path.join(self.gate, "called"))), "the scan never asked git")
        s.js("location.reload();")
        self.assertTrue(s.wait_for(
            "return window.old === undefined && !!window.__VANTREL_IPC__"))
        # Every delivery runs JSON.parse on its payload in the page.
        s.js("window.parsed = []; const parse = JSON.parse;"
             "JSON.parse = function (text, reviver) {"
             "  window.parsed.push(String(text));"
             "  return parse.call(this, text, reviver); };")
        self.open_gate()
        # The old page's scan ends, and its end marker is sent, meanwhile.
        self.assertTrue(wait_until(
            lambda: s.invoke("get_state")["value"]["scan"] is not None))
        time.sleep(1)
        deliveries = s.js("return window.parsed.filter("
                          "(t) => t.includes('\"index\"'));")
        self.assertEqual(deliveries, [])
        # The new page's own channel is delivered, the marker last.
        self.start_scan("fresh")
        got = s.wait_for("return window.fresh_done && window.fresh.length &&"
                         " window.fresh[window.fresh.length - 1].end &&"
                         " window.fresh;")
        self.assertTrue(got, s.js("return window.fresh"))
        self.assertEqual(got[-1], {"end": True, "index": len(got) - 1})

    def test_callback_ids_are_random_and_distinct(self):
        ids = self.s.js(
            "const ipc = window.__VANTREL_IPC__; const ids = [];"
            "for (let i = 0; i < 256; i++) ids.push(ipc.transformCallback(() => {}));"
            "ids.forEach((id) => ipc.unregisterCallback(id)); return ids;")
        self.assertEqual(len(set(ids)), len(ids))
        self.assertTrue(all(isinstance(i, int) and 0 < i <= 0xffffffff
                            for i in ids), ids)
        # A counter would give a run of small consecutive numbers.
        self.assertGreater(max(ids), 1 << 24, ids)
        self.assertNotEqual(sorted(ids),
                            list(range(min(ids), min(ids) + len(ids))))


def child_pids(parent, name_prefix):
    """The processes whose parent is `parent` and whose name begins so."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        if ppid == parent and name.startswith(name_prefix):
            found.append(int(entry))
    return found


class Probe:
    """The test program started without a driver, whose page is reached
    through its probe: a WebDriver session would end with the web process."""

    def __init__(self, test, env, wrapper=()):
        self.folder = temp_dir(test, "vantrel-probe-")
        # The wrapper execs the program: the process stays the same.
        self.proc = subprocess.Popen(
            list(wrapper) + [window_test.PROGRAM],
            env=dict(env, VANTREL_AUTOMATION_PROBE=self.folder),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        test.addCleanup(self.proc.wait, 10)
        test.addCleanup(lambda: self.proc.poll() is None and
                        self.proc.terminate())
        if not wait_until(lambda: os.path.exists(
                os.path.join(self.folder, "ready")), 30):
            raise RuntimeError("the test program's probe never started")

    def run(self, script, timeout=10):
        """The page's answer to `script`, the body of an async function."""
        reply = os.path.join(self.folder, "reply.json")
        with open(os.path.join(self.folder, "request.js"), "w") as f:
            f.write(window_page_test.FIND + script)
        if os.path.exists(reply):
            os.unlink(reply)
        # Refused at once, rather than waiting, once the program has gone.
        pipe = os.open(os.path.join(self.folder, "request"),
                       os.O_WRONLY | os.O_NONBLOCK)
        try:
            os.write(pipe, b"\n")
        finally:
            os.close(pipe)
        if not wait_until(lambda: os.path.exists(reply), timeout):
            return {"ok": False, "error": "no reply"}
        with open(reply) as f:
            return json.load(f)

    def wait_for(self, script, timeout=30):
        """Asks until `script` answers a true value; that value."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            reply = self.run(script)
            if reply["ok"] and reply["value"]:
                return reply["value"]
            time.sleep(0.1)
        return None

    def text(self):
        return self.run("return document.body.innerText;").get("value")

    def web_processes(self):
        return child_pids(self.proc.pid, "WebKitWebProces")


class WebProcessTest(unittest.TestCase):
    """The window outlives its web process."""

    def setUp(self):
        # A Flutter build folder in a repository, large enough to be listed;
        # its note asks git, which holds the scan until the gate opens.
        home = temp_dir(self, "vantrel-e2e-")
        self.config = os.path.join(home, "config")
        root = os.path.join(home, "code")
        project = os.path.join(root, "app")
        os.makedirs(os.path.join(project, ".git"))
        with open(os.path.join(project, "pubspec.yaml"), "w") as f:
            f.write("name: app\n")
        window_page_test.write_bytes(
            os.path.join(project, "build", "out.bin"), 2 << 20)
        window_page_test.write_settings(self.config, roots=[root])
        self.gate = temp_dir(self, "vantrel-gate-")
        bin_dir = temp_dir(self, "vantrel-bin-")
        # Simulators are looked for after git's 10 s: xcrun's 30 s more keep
        # the scan going while a busy machine brings the page back.
        os.makedirs(os.path.join(home, "Library/Developer/CoreSimulator"))
        for tool in ("git", "xcrun"):
            with open(os.path.join(bin_dir, tool), "w") as f:
                f.write(FAKE_GIT)
            os.chmod(os.path.join(bin_dir, tool), 0o755)
        self.addCleanup(self.open_gate)
        self.page = Probe(self, dict(
            os.environ, HOME=home, VANTREL_CONFIG_DIR=self.config,
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            XDG_DATA_HOME=os.path.join(home, ".local/share"),
            XDG_CONFIG_HOME=os.path.join(home, ".config"),
            PATH=bin_dir + ":" + os.environ["PATH"],
            VANTREL_TEST_GATE=self.gate))
        self.assert_ready_view()

    def open_gate(self):
        open(os.path.join(self.gate, "open"), "w").close()

    def assert_ready_view(self):
        self.assertTrue(self.page.wait_for(
            "return !!one('button', 'Scan now');"), self.page.text())

    def kill_web_process(self):
        """SIGKILLs the page's web process; the ones started after it."""
        old = self.page.web_processes()
        self.assertTrue(old, "no web process")
        for pid in old:
            os.kill(pid, signal.SIGKILL)
        new = wait_until(lambda: [p for p in self.page.web_processes()
                                  if p not in old])
        self.assertTrue(new, "no web process came back")
        return new

    def test_the_page_comes_back_and_scans_while_the_old_scan_goes_on(self):
        stored = os.path.join(self.config, "last_scan.json")
        self.assertEqual(self.page.run(
            "one('button', 'Scan now').click(); return true;"),
            {"ok": True, "value": True})
        self.assertTrue(wait_until(lambda: os.path.exists(
            os.path.join(self.gate, "called"))), "the scan never asked git")
        self.kill_web_process()
        # The page is loaded again, in its ready view.
        self.assert_ready_view()
        self.assertFalse(os.path.exists(stored))
        # Every delivery runs JSON.parse on its payload in the page.
        self.page.run("window.parsed = []; const parse = JSON.parse;"
                      "JSON.parse = function (text, reviver) {"
                      "  window.parsed.push(String(text));"
                      "  return parse.call(this, text, reviver); };")
        # The scan of the page that died went on, and is stored; its
        # progress never reaches the new page.
        self.open_gate()
        self.assertTrue(wait_until(lambda: os.path.exists(stored), 30))
        time.sleep(1)
        self.assertEqual(self.page.run(
            "return window.parsed.filter((t) => t.includes('\"index\"'));"),
            {"ok": True, "value": []})
        # The new page scans, and shows the results.
        self.page.run("one('button', 'Scan now').click();")
        rows = self.page.wait_for(
            "return !!one('button', 'Clean up…') &&"
            " all('checkbox', null).map(accessibleName);")
        self.assertTrue(rows, self.page.text())
        self.assertTrue(any(r.startswith("Select app") for r in rows), rows)
        self.assertIsNone(self.page.proc.poll())

    def test_a_second_end_at_once_shows_a_message_that_quits(self):
        self.kill_web_process()
        # The reloaded page's process ends as soon as the page is back (not
        # before the process has even reported to WebKit, which WebKit takes
        # as its own fatal error): no third one starts.
        self.assert_ready_view()
        old = self.page.web_processes()
        for pid in old:
            os.kill(pid, signal.SIGKILL)
        time.sleep(3)
        self.assertEqual([p for p in self.page.web_processes()
                          if p not in old], [])
        self.assertIsNone(self.page.proc.poll())
        # The window holds a focused Quit button: Return ends the program.
        windows = [w for w, shown in x11_windows(APP_ID) if shown]
        self.assertEqual(len(windows), 1, x11_windows(APP_ID))
        x11 = XServer()
        try:
            x11.focus(windows[0])
            x11.key("Return")
        finally:
            x11.close()
        self.assertEqual(self.page.proc.wait(15), 0)


class OneWindowTest(unittest.TestCase):
    """Tests that share one window, opened once the page has loaded."""

    @classmethod
    def setUpClass(cls):
        cls.s = Session({})
        cls.s.wait_for("return document.readyState === 'complete'")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()


class ContextMenuTest(OneWindowTest):
    """WebKit's menu keeps only its editing items."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.s.js(
            "const p = document.createElement('p'); p.id = 'menu-text';"
            "p.textContent = 'Some words to select';"
            "const input = document.createElement('input'); input.id ="
            " 'menu-input'; input.value = 'typed text';"
            "for (const e of [p, input]) {"
            "  e.style.cssText = 'position:fixed;left:20px;z-index:99999;"
            "font-size:20px;background:#fff;-webkit-user-select:text;"
            "user-select:text';"
            "  document.body.appendChild(e); }"
            "p.style.top = '200px'; input.style.top = '260px';")

    def right_click(self, element_id):
        """Right-clicks the element through the X server, as a user does
        (WebKit offers no menu for the driver's own clicks); the menu."""
        x, y = self.s.js(
            "const r = document.getElementById('%s').getBoundingClientRect();"
            "return [r.left + 10, r.top + r.height / 2];" % element_id)
        origin = self.s.invoke("shell:window:inner_position")["value"]
        self.s.js("window.__vantrelContextMenus = [];")
        x11 = XServer()
        try:
            x11.click(origin["x"] + round(x), origin["y"] + round(y), 3)
            menus = self.s.wait_for("const m = window.__vantrelContextMenus;"
                                    "return m && m.length && m;")
            # Escape closes a menu that was shown.
            x11.key("Escape")
        finally:
            x11.close()
        self.assertTrue(menus, "no context menu was asked for")
        return menus[-1]

    def assert_no_navigation(self, menu):
        for name in ("go-back", "go-forward", "stop", "reload",
                     "inspect-element"):
            self.assertNotIn(name, menu["shown"], menu)

    def test_the_page_itself_offers_no_menu(self):
        self.s.js("getSelection().removeAllRanges();")
        menu = self.right_click("menu-text")
        # WebKit offered its navigation items; none is shown, nor the menu.
        self.assertIn("reload", menu["offered"], menu)
        self.assertEqual(menu["shown"], [])

    def test_selected_text_keeps_copy(self):
        self.s.js("document.activeElement.blur();"
                  "const r = document.createRange();"
                  "r.selectNodeContents(document.getElementById('menu-text'));"
                  "getSelection().removeAllRanges(); getSelection().addRange(r);")
        menu = self.right_click("menu-text")
        self.assertIn("copy", menu["shown"], menu)
        self.assert_no_navigation(menu)
        self.s.js("getSelection().removeAllRanges();")

    def test_a_text_field_keeps_the_editing_items(self):
        self.s.js("const i = document.getElementById('menu-input');"
                  "i.focus(); i.select();")
        menu = self.right_click("menu-input")
        for name in ("cut", "copy", "paste", "select-all"):
            self.assertIn(name, menu["shown"], menu)
        self.assert_no_navigation(menu)
        self.assertNotEqual(menu["shown"][0], "separator", menu)
        self.assertNotEqual(menu["shown"][-1], "separator", menu)
        # The page still answers: no menu is left holding the input.
        self.assertEqual(self.s.invoke("shell:app:name"),
                         {"ok": True, "value": "Vantrel"})


class PolicyAndArgumentsTest(OneWindowTest):
    def test_the_page_connects_nowhere_and_the_bridge_still_answers(self):
        reply = self.s.run(
            "const [done] = arguments;"
            "fetch('/index.html').then((r) => done('fetched ' + r.status),"
            "  (e) => done('refused: ' + e.name));")
        self.assertEqual(reply, "refused: TypeError")
        violations = self.s.wait_for(
            "return window.__vantrelViolations.filter("
            "  (v) => v.directive === 'connect-src').length &&"
            " window.__vantrelViolations;")
        self.assertTrue(violations, self.s.js(
            "return window.__vantrelViolations"))
        self.assertEqual(self.s.invoke("shell:app:name"),
                         {"ok": True, "value": "Vantrel"})
        self.assertTrue(self.s.invoke("get_state")["ok"])

    def test_reveal_refuses_paths_of_the_wrong_type(self):
        self.assertEqual(
            self.s.invoke("shell:opener:reveal_item_in_dir", {"paths": "x"}),
            {"ok": False, "error":
             "Invalid args `paths` for command "
             "`shell:opener:reveal_item_in_dir`: invalid type: string \"x\", "
             "expected an array"})


class Listener:
    """A local TCP listener that counts the connections it is offered."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.sock.settimeout(0.1)
        self.port = self.sock.getsockname()[1]
        self.accepted = 0
        self.running = True
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            self.accepted += 1
            conn.close()

    def close(self):
        self.running = False
        self.thread.join(5)
        self.sock.close()


# Each way a page could reach a server, with URL standing for the listener's
# address (WS for its ws: form); "click" cases are clicked as a user would.
NETWORK_CASES = [
    ("preconnect", "add('link', {rel: 'preconnect', href: URL})"),
    ("preconnect, cross-origin", "add('link', {rel: 'preconnect', href: URL,"
     " crossOrigin: 'anonymous'})"),
    ("dns-prefetch", "add('link', {rel: 'dns-prefetch', href: URL})"),
    ("prefetch", "add('link', {rel: 'prefetch', href: URL})"),
    ("preload", "add('link', {rel: 'preload', as: 'fetch', href: URL})"),
    ("style sheet", "add('link', {rel: 'stylesheet', href: URL})"),
    ("fetch", "fetch(URL).catch(() => {})"),
    ("XHR", "const x = new XMLHttpRequest(); x.open('GET', URL); x.send()"),
    ("WebSocket", "new WebSocket(WS)"),
    ("EventSource", "new EventSource(URL)"),
    ("beacon", "navigator.sendBeacon(URL, 'x')"),
    ("image", "new Image().src = URL"),
    ("background image", "add('div', {}).style.backgroundImage ="
     " 'url(' + URL + ')'"),
    ("font", "new FontFace('probe', 'url(' + URL + ')').load()"
     ".catch(() => {})"),
    ("script", "add('script', {src: URL})"),
    ("media", "add('audio', {src: URL, preload: 'auto'})"),
    ("frame", "add('iframe', {src: URL})"),
    ("worker", "new Worker(URL)"),
    ("navigation", "location.href = URL"),
    ("window.open", "window.open(URL)"),
    ("form", "const f = add('form', {action: URL, method: 'post'});"
     " f.submit()"),
    ("click", "add('a', {href: URL, textContent: 'probe'})"),
    ("click, new window", "add('a', {href: URL, target: '_blank',"
     " textContent: 'probe'})"),
    ("click, ping", "add('a', {href: '#', ping: URL, textContent: 'probe'})"),
]

ADD = ("const add = (tag, props) => { const e = document.createElement(tag);"
       " Object.assign(e, props); e.id = 'probe';"
       " e.style.cssText = 'position:fixed;left:40px;top:200px;"
       "z-index:99999;font-size:30px;background:#fff';"
       " (tag === 'link' ? document.head : document.body).appendChild(e);"
       " return e; };")


class NetworkTest(OneWindowTest):
    """The window opens no connection, whatever the page holds or does."""

    def setUp(self):
        self.listener = Listener()
        self.addCleanup(self.listener.close)

    def back_home(self):
        if self.s.cmd("GET", "/url") != "vantrel://app/":
            self.s.cmd("POST", "/url", {"url": "vantrel://app/"})
        self.s.wait_for("return document.readyState === 'complete'")
        self.s.js("document.querySelectorAll('#probe')"
                  ".forEach((e) => e.remove());")

    def test_no_request_kind_opens_a_connection(self):
        # The listener itself is reachable: it counts a connection.
        socket.create_connection(("127.0.0.1", self.listener.port)).close()
        self.assertTrue(wait_until(lambda: self.listener.accepted == 1))
        self.listener.accepted = 0
        url = "http://127.0.0.1:%d/probe" % self.listener.port
        ws = "ws://127.0.0.1:%d/probe" % self.listener.port
        for name, script in NETWORK_CASES:
            with self.subTest(name):
                self.listener.accepted = 0
                try:
                    # A request the policy refuses may throw: it is made.
                    self.s.js("const URL = %r, WS = %r; %s"
                              " try { %s; } catch (e) {}"
                              % (url, ws, ADD, script))
                    if name.startswith("click"):
                        probe = self.s.cmd("POST", "/element",
                                           {"using": "css selector",
                                            "value": "#probe"})
                        self.s.cmd("POST", "/element/%s/click"
                                   % list(probe.values())[0], {})
                    time.sleep(1)
                    self.assertEqual(self.listener.accepted, 0)
                finally:
                    self.back_home()
        # The window still answers and stays on its page.
        self.assertEqual(self.s.cmd("GET", "/url"), "vantrel://app/")
        self.assertEqual(self.s.invoke("shell:app:name"),
                         {"ok": True, "value": "Vantrel"})
        self.assertEqual(len(self.s.cmd("GET", "/window/handles")), 1)


class Resolver:
    """A name server on a loopback address of its own that notes the name of
    each query and answers that there is no such name."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for _ in range(20):
            self.address = "127.53.%d.%d" % (random.randrange(256),
                                            random.randrange(1, 255))
            try:
                self.sock.bind((self.address, 53))
                break
            except OSError:
                continue
        self.sock.settimeout(0.1)
        self.names = []
        self.running = True
        self.thread = threading.Thread(target=self._answer, daemon=True)
        self.thread.start()

    def _answer(self):
        while self.running:
            try:
                query, peer = self.sock.recvfrom(4096)
            except OSError:
                continue
            labels, at = [], 12
            while at < len(query) and query[at]:
                labels.append(query[at + 1:at + 1 + query[at]].decode(
                    "ascii", "replace"))
                at += 1 + query[at]
            self.names.append(".".join(labels))
            # The question echoed with "no such name" and no answers.
            self.sock.sendto(query[:2] + b"\x81\x83" + query[4:6] +
                             b"\0" * 6 + query[12:at + 5], peer)

    def close(self):
        self.running = False
        self.thread.join(5)
        self.sock.close()


# Each way a page can hint at a host, by a new name each time: WebKit skips
# a name it has looked up before.
HINTS = """
const add = (tag, props, where) => {
  const e = document.createElement(tag); Object.assign(e, props);
  (where || document.head).appendChild(e); return e; };
add('link', {rel: 'dns-prefetch', href: 'http://dns' + ROUND + '.hint.test/'});
add('link', {rel: 'preconnect', href: 'http://pre' + ROUND + '.hint.test/'});
add('meta', {httpEquiv: 'x-dns-prefetch-control', content: 'on'});
document.querySelectorAll('#hint').forEach((e) => e.remove());
const link = add('a', {href: 'http://link' + ROUND + '.hint.test/', id: 'hint',
                      textContent: 'hint'}, document.body);
link.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:300px;'
    + 'display:block;z-index:99999;background:#fff';
return true;"""


class ResolverTest(unittest.TestCase):
    """The window resolves no host name, whatever hints the page holds."""

    def setUp(self):
        self.resolver = Resolver()
        self.addCleanup(self.resolver.close)
        conf = os.path.join(temp_dir(self, "vantrel-resolver-"),
                            "resolv.conf")
        with open(conf, "w") as f:
            f.write("nameserver %s\noptions timeout:1 attempts:1\n"
                    % self.resolver.address)
        # The program's own view of /etc/resolv.conf names the resolver.
        self.wrapper = ["unshare", "--mount", "sh", "-c",
                        'mount --bind "$0" /etc/resolv.conf && exec "$@"',
                        conf]

    def test_no_hint_makes_the_window_resolve_a_name(self):
        # A lookup where the program runs reaches the resolver.
        subprocess.run(self.wrapper + ["getent", "hosts", "counted.test"],
                       stdout=subprocess.DEVNULL)
        self.assertTrue(wait_until(
            lambda: "counted.test" in self.resolver.names))
        home = temp_dir(self, "vantrel-e2e-")
        page = Probe(self, dict(
            os.environ, HOME=home,
            VANTREL_CONFIG_DIR=os.path.join(home, "config"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            XDG_DATA_HOME=os.path.join(home, ".local/share"),
            XDG_CONFIG_HOME=os.path.join(home, ".config")), self.wrapper)
        self.assertTrue(page.wait_for(
            "return document.readyState === 'complete';"))
        self.resolver.names.clear()
        # WebKit looks a hinted name up only once it has found, a moment
        # after the first hint, that its default session uses no proxy:
        # hints keep coming for some seconds.
        x11 = XServer()
        self.addCleanup(x11.close)
        for round in range(5):
            reply = page.run(HINTS.replace("ROUND", str(round)))
            self.assertEqual(reply, {"ok": True, "value": True})
            # The pointer moves onto the link, as a user's would.
            for x in (200, 210):
                x11.xtest.XTestFakeMotionEvent(x11.display, -1, x + round,
                                               150, 0)
                x11.x11.XSync(x11.display, 0)
                time.sleep(0.2)
            time.sleep(0.6)
        self.assertEqual(page.run(
            "return !!document.querySelector('#hint:hover');"),
            {"ok": True, "value": True})
        time.sleep(2)
        self.assertEqual(self.resolver.names, [])


def native_limit():
    """The page-message limit in bytes and its refusal text, from the one
    header that both the native side and the bridge script are built from."""
    with open(os.path.join(window_test.HERE, "..", "..", "app", "config",
                           "page_message_limit.hpp")) as f:
        header = f.read()
    mib = re.search(r"kPageMessageLimitMiB = (\d+);", header).group(1)
    text = re.search(r'kOversizedMessageText =\s*"([^"]*)";', header).group(1)
    return int(mib) << 20, text


LIMIT, OVERSIZED = native_limit()
ELLIPSIS = "\u2026"

# Calls the bridge with a command name and arguments built in the page
# around `size` characters of "x", and answers in short: a whole echo would
# not fit through the driver.
BIG_CALL = """const [kind, size, done] = arguments;
const big = 'x'.repeat(size);
const [cmd, args] = {
  name: [big, {}],
  shell: ['shell:' + big, {}],
  ignore: ['ignore_item', {id: 'a', ignore: big}],
  save: ['save_settings', {settings: {ignored: [big]}}],
  mode: ['clean_items', {ids: [], mode: big, onProgress: 'x'}],
}[kind];
window.__VANTREL_IPC__.invoke(cmd, args).then(
  (value) => done({ok: true, value}),
  (e) => done({ok: false, length: String(e).length,
               error: String(e).slice(0, 300)}));"""


class BoundedBridgeTest(OneWindowTest):
    """The bridge reads no message larger than a real page sends and quotes
    a long value by its start only."""

    @classmethod
    def setUpClass(cls):
        # The test program notes there the size of each message it copies
        # out of the page.
        cls.copies_dir = tempfile.mkdtemp(prefix="vantrel-copies-")
        cls.copies_file = os.path.join(cls.copies_dir, "copies")
        cls.s = Session({"VANTREL_AUTOMATION_COPIES": cls.copies_file})
        cls.s.wait_for("return document.readyState === 'complete'")
        cls.s.cmd("POST", "/timeouts", {"script": 120_000})

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.copies_dir, True)

    def copies(self):
        """The sizes of the messages copied so far, in order."""
        try:
            with open(self.copies_file) as f:
                return [int(line) for line in f.read().split()]
        except FileNotFoundError:
            return []

    def post(self, text):
        """The handler's answer to `text`, a script expression, posted past
        the bridge script."""
        return json.loads(self.s.run(
            "const [done] = arguments;"
            "window.webkit.messageHandlers.vantrel.postMessage(%s)"
            ".then(done, (e) => done(String(e)));" % text))

    def call(self, kind, size):
        return self.s.run(BIG_CALL, kind, size)

    def test_an_oversized_message_is_refused_unread(self):
        before = self.copies()
        for kind, size in (("name", 100_000_000), ("ignore", 5_000_000),
                           ("save", LIMIT)):
            with self.subTest(kind=kind, size=size):
                self.assertEqual(self.call(kind, size),
                                 {"ok": False, "length": len(OVERSIZED),
                                  "error": OVERSIZED})
        self.assertEqual(self.post("'x'.repeat(100000000)"),
                         {"ok": False, "error": OVERSIZED})
        # Not one of them was copied out of the page.
        self.assertEqual(self.copies(), before)
        # The count counts: fewer characters than the limit but more bytes
        # is copied, to be measured, then refused; a request is copied whole.
        self.assertEqual(self.post("'\\u00e9'.repeat(%d)" % (LIMIT // 2 + 1)),
                         {"ok": False, "error": OVERSIZED})
        self.assertTrue(self.s.invoke("get_state")["ok"])
        self.assertEqual(self.copies(), before + [
            2 * (LIMIT // 2 + 1), len('{"cmd":"get_state","args":{}}')])

    def test_a_message_is_read_whole(self):
        state = "'{\"cmd\":\"get_state\",\"args\":{}}'"
        self.assertTrue(self.post(state)["ok"])
        # What follows a NUL or a lone surrogate is part of the message.
        for tail in ("\\u0000garbage", "\\ud800garbage", "\\udc00"):
            with self.subTest(tail=tail):
                self.assertEqual(
                    self.post("%s + '%s'" % (state, tail)),
                    {"ok": False,
                     "error": "The message from the page could not be read."})

    def test_a_long_value_is_quoted_by_its_start(self):
        clipped = "x" * 100 + ELLIPSIS
        cases = (
            ("name", "Command %s not found" % clipped),
            ("shell",
             "shell:" + "x" * 94 + ELLIPSIS +
             " is not allowed in the window \"main\"."),
            ("ignore",
             "Invalid args `ignore` for command `ignore_item`: invalid type: "
             "string \"%s\", expected a boolean" % clipped),
            ("mode",
             "Invalid args `mode` for command `clean_items`: unknown variant "
             "`%s`, expected one of `trash`, `permanent`" % clipped),
        )
        for kind, error in cases:
            with self.subTest(kind=kind):
                self.assertEqual(self.call(kind, 1_000_000),
                                 {"ok": False, "length": len(error),
                                  "error": error})


class OnePickerTest(unittest.TestCase):
    """The desktop's own folder picker, one at a time."""

    def test_a_second_picker_is_refused_while_one_is_open(self):
        s = Session({})
        self.addCleanup(s.close)
        s.wait_for("return document.readyState === 'complete'")
        s.js("const ipc = window.__VANTREL_IPC__;"
             "window.pick = (n) => ipc.invoke('shell:dialog:open',"
             "  {options: {directory: true, multiple: false, title: 'Pick ' + n}})"
             "  .then((v) => ({ok: true, v}), (e) => ({ok: false, e}));"
             "window.first = null;"
             "window.pick(1).then((a) => window.first = a);")
        self.assertTrue(wait_until(lambda: picker_windows() == ["Pick 1"]),
                        picker_windows())
        answers = s.run(
            "const [done] = arguments;"
            "Promise.all(Array.from({length: 1000}, (_, i) => window.pick(i + 2)))"
            "  .then(done);")
        self.assertEqual(answers, [{"ok": False,
                                    "e": "A folder picker is already open."}]
                         * 1000)
        self.assertEqual(picker_windows(), ["Pick 1"])
        # Closed, it answers null and the next call opens a picker again.
        x11 = XServer()
        self.addCleanup(x11.close)
        x11.key("Escape")
        self.assertEqual(s.wait_for("return window.first"),
                         {"ok": True, "v": None})
        self.assertTrue(wait_until(lambda: picker_windows() == []),
                        picker_windows())
        s.js("window.pick('again').then((a) => window.again = a);")
        self.assertTrue(wait_until(lambda: picker_windows() == ["Pick again"]),
                        picker_windows())
        x11.key("Escape")
        self.assertEqual(s.wait_for("return window.again"),
                         {"ok": True, "v": None})


def picker_windows():
    """Titles of the viewable top-level windows that are folder pickers."""
    return sorted(set(title for _, title in pickers()))


def pickers():
    """(window id, title) of each viewable top-level folder picker."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"],
                          capture_output=True, text=True, check=True).stdout
    return [(int(wid, 16), title) for wid, title in re.findall(
        r'^\s+(0x[0-9a-f]+) "(Pick [^"]*)": \(', tree, re.M)]


class PickerFolderTest(unittest.TestCase):
    """The desktop's own folder picker opens in a folder, so that "Open"
    (Alt+O) or a typed name and Enter pick one at once: the folder last
    chosen while it is there, else the home folder."""

    def test_opens_in_the_last_chosen_folder_else_the_home_folder(self):
        s = Session({})
        self.addCleanup(s.close)
        chosen = os.path.join(s.home, "code", "web")
        os.makedirs(chosen)
        x11 = XServer()
        self.addCleanup(x11.close)
        open_ = [("Alt_L", "o")]
        typed = [("Control_L", "l")] + [(key,) for key in (
            "c", "o", "d", "e", "slash", "w", "e", "b", "Return")]
        # Keys pressed in the picker, the answer, then what changes after.
        cases = [
            (open_, s.home, None),
            (typed, chosen, None),
            (open_, chosen, lambda: shutil.rmtree(os.path.dirname(chosen))),
            (open_, s.home, None),
        ]
        for n, (keys, answer, after) in enumerate(cases):
            s.js("window.answer = undefined;"
                 "window.__VANTREL_IPC__.invoke('shell:dialog:open',"
                 "  {options: {directory: true, multiple: false,"
                 "             title: 'Pick folder'}})"
                 "  .then((v) => window.answer = {ok: true, v},"
                 "        (e) => window.answer = {ok: false, e});")
            shown = wait_until(pickers)
            self.assertTrue(shown, "pick %d: no picker" % n)
            # The keyboard goes to the picker, as a window manager gives it.
            x11.focus(shown[0][0])
            for chord in keys:
                x11.key(*chord)
            self.assertEqual(s.wait_for("return window.answer"),
                             {"ok": True, "v": answer}, "pick %d" % n)
            self.assertTrue(wait_until(lambda: pickers() == []),
                            "pick %d: %r" % (n, pickers()))
            if after:
                after()


class LocaleTest(unittest.TestCase):
    """The native side answers in English whatever the user's locale."""

    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.mkdtemp(prefix="vantrel-locales-")
        for charset in ("UTF-8", "ISO-8859-1"):
            done = subprocess.run(
                ["localedef", "-i", "de_DE", "-f", charset,
                 os.path.join(cls.locales, "de_DE." + charset)],
                capture_output=True, text=True)
            # 1 is warnings only; the locale is written all the same.
            if done.returncode > 1 or not os.path.isdir(
                    os.path.join(cls.locales, "de_DE." + charset)):
                raise RuntimeError("localedef failed: " + done.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)

    def test_a_failed_save_is_worded_in_english(self):
        for charset in ("UTF-8", "ISO-8859-1"):
            with self.subTest(charset=charset):
                # The configuration folder's parent is a file: mkdir fails
                # with ENOTDIR, which German words "Ist kein Verzeichnis".
                parent = temp_dir(self, "vantrel-blocked-")
                blocker = os.path.join(parent, "file")
                open(blocker, "w").close()
                name = "de_DE." + charset
                s = Session({"LOCPATH": self.locales, "LANG": name,
                             "LC_ALL": name, "LANGUAGE": None,
                             "VANTREL_CONFIG_DIR":
                                 os.path.join(blocker, "config")})
                try:
                    # The locale took effect in the window.
                    self.assertEqual(s.js("return navigator.language"),
                                     "de-DE")
                    self.assertEqual(
                        save_settings(s),
                        {"ok": False, "error": "Couldn't save settings: Not a"
                         " directory (os error 20)"})
                finally:
                    s.close()


def x11_windows(app_id):
    """The top-level X windows of `app_id`, as (id, viewable)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"],
                          capture_output=True, text=True, check=True).stdout
    found = []
    # GTK's group leader, never shown, is 10x10; the window is far larger.
    for match in re.finditer(r'^\s+(0x[0-9a-f]+) "[^"]*": \("%s" .*\)'
                             r'\s+(\d+)x(\d+)' % re.escape(app_id), tree,
                             re.M):
        if int(match.group(2)) <= 10:
            continue
        wid = int(match.group(1), 16)
        info = subprocess.run(["xwininfo", "-id", hex(wid)],
                              capture_output=True, text=True).stdout
        found.append((wid, "Map State: IsViewable" in info))
    return found




APP_ID = "dev.vantrel.app"


def tree_listing(folder):
    listing = {}
    for dirpath, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                listing[os.path.relpath(path, folder)] = f.read()
    return listing


class SingleInstanceTest(unittest.TestCase):
    """One running copy per session bus; a second start hands over."""

    def program_env(self, home):
        return dict(os.environ, HOME=home,
                    VANTREL_CONFIG_DIR=os.path.join(home, "config"),
                    XDG_CACHE_HOME=os.path.join(home, ".cache"),
                    XDG_DATA_HOME=os.path.join(home, ".local/share"),
                    XDG_CONFIG_HOME=os.path.join(home, ".config"))

    def home(self):
        home = temp_dir(self, "vantrel-e2e-")
        shutil.copytree(os.path.join(window_test.HERE, "fixture"),
                        os.path.join(home, "config"))
        return home

    def shown_window(self, timeout=15):
        """Waits for the program's one window to be on screen."""
        windows = wait_until(lambda: [w for w in x11_windows(APP_ID) if w[1]],
                             timeout)
        self.assertEqual(windows, x11_windows(APP_ID))
        self.assertEqual(len(windows), 1, windows)
        return windows

    def second_start(self, program, env):
        """A second start: it must end at once with status 0, and say so."""
        start = time.monotonic()
        done = subprocess.run([program], env=env, capture_output=True,
                              timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertLess(time.monotonic() - start, 10)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr, b"Vantrel is already running; it was"
                         b" asked to show its window.\n")
        return done

    def test_second_start_leaves_the_running_copy_and_its_files(self):
        home = self.home()
        env = self.program_env(home)
        first = subprocess.Popen([window_test.PLAIN_PROGRAM], env=env,
                                 stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(first.wait, 10)
        self.addCleanup(first.terminate)
        windows = self.shown_window(30)
        # A damaged settings file the first copy would move aside on start.
        config = os.path.join(home, "config")
        with open(os.path.join(config, "settings.json"), "w") as f:
            f.write("{damaged")
        before = tree_listing(config)
        self.second_start(window_test.PLAIN_PROGRAM, env)
        self.assertEqual(tree_listing(config), before)
        time.sleep(0.5)
        self.assertIsNone(first.poll())
        self.assertEqual(x11_windows(APP_ID), windows)

    def test_second_start_presents_the_first_window(self):
        s = Session({"VANTREL_AUTOMATION_UNIQUE": "1"})
        self.addCleanup(s.close)
        wid = self.shown_window()[0][0]
        x11 = XServer()
        x11.unmap(wid)
        x11.close()
        self.assertTrue(wait_until(
            lambda: x11_windows(APP_ID) == [(wid, False)]), x11_windows(APP_ID))
        env = dict(self.program_env(self.home()), VANTREL_AUTOMATION_UNIQUE="1")
        self.second_start(window_test.PROGRAM, env)
        self.assertTrue(wait_until(
            lambda: x11_windows(APP_ID) == [(wid, True)]), x11_windows(APP_ID))
        # The driven copy still answers over its bridge.
        self.assertEqual(s.invoke("shell:app:name"),
                         {"ok": True, "value": "Vantrel"})


if __name__ == "__main__":
    window_test.main("window_hardening_test.py")
