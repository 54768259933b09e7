#!/usr/bin/env python3
"""End-to-end tests of the Vantrel window, driven over WebDriver.

Run inside a display and a private session bus:
    xvfb-run -a dbus-run-session -- python3 window_test.py TEST_PROGRAM PROGRAM OUT_DIR
TEST_PROGRAM is the test build (vantrel_automation), PROGRAM the one users
run (vantrel); OUT_DIR receives the screenshot. Only the Python standard
library is used.
"""

import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = None  # the test build, which WebDriver can drive
PLAIN_PROGRAM = None  # the program users run
OUT_DIR = None
DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Session:
    """One driver process and one session on the program it starts."""

    # Seconds a driver request may take; a benchmark of slow cases sets more.
    timeout = 60

    def __init__(self, extra_env, prepare=None):
        self.home = tempfile.mkdtemp(prefix="vantrel-e2e-")
        self.config_dir = os.path.join(self.home, "config")
        shutil.copytree(os.path.join(HERE, "fixture"), self.config_dir)
        # A test fills the home or changes the configuration here, before
        # the program reads them.
        if prepare is not None:
            prepare(self)
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "VANTREL_CONFIG_DIR": self.config_dir,
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "VANTREL_AUTOMATION": "1",
        })
        env.update(extra_env)
        # None takes a variable out of the program's environment.
        env = {k: v for k, v in env.items() if v is not None}
        self.port = free_port()
        self.driver = subprocess.Popen(
            [DRIVER, "--port=%d" % self.port, "--host=127.0.0.1"], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = "http://127.0.0.1:%d" % self.port
        self._wait_for_driver()
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": PROGRAM, "args": []}}}}
        self.id = self.request("POST", "/session", caps)["sessionId"]
        # The page's first load, which on a busy machine takes most of the
        # usual wait of a test's first look at it.
        if not self.wait_for("return document.readyState === 'complete'",
                             60):
            self.close()
            raise RuntimeError("the window's page never loaded")

    def _wait_for_driver(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                self.request("GET", "/status")
                return
            except (urllib.error.URLError, ConnectionError):
                time.sleep(0.1)
        raise RuntimeError("WebKitWebDriver did not start")

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=self.timeout) as resp:
                return json.loads(resp.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError("%s %s: %s" % (method, path, e.read().decode()))

    def cmd(self, method, path, body=None):
        return self.request(method, "/session/%s%s" % (self.id, path), body)

    def run(self, script, *args):
        """Runs an async script; its last argument is the done callback."""
        return self.cmd("POST", "/execute/async",
                        {"script": script, "args": list(args)})

    def js(self, script):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": []})

    def wait_for(self, script, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.cmd("POST", "/execute/sync",
                             {"script": script, "args": []})
            if value:
                return value
            time.sleep(0.1)
        return None

    def invoke(self, command, args=None):
        """The bridge's answer as {"ok": ..., "value"/"error": ...}."""
        return self.run(
            "const [cmd, args, done] = arguments;"
            "window.__VANTREL_IPC__.invoke(cmd, args).then("
            "  (value) => done({ok: true, value}),"
            "  (error) => done({ok: false, error}));", command, args or {})

    def close(self):
        try:
            self.request("DELETE", "/session/%s" % self.id)
        finally:
            self.driver.terminate()
            self.driver.wait(10)
            shutil.rmtree(self.home, ignore_errors=True)


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session({})

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def test_page_loads_from_the_app_scheme(self):
        self.assertEqual(self.s.cmd("GET", "/url"), "vantrel://app/")
        self.assertEqual(self.s.cmd("GET", "/title"), "Vantrel")
        # The page's own start-up ran (the policy admitted its inline
        # script) and rendered its view for the fixture's settings: onboarded,
        # no scan yet.
        heading = self.s.wait_for(
            "return [...document.querySelectorAll('h1')]"
            "  .map((h) => h.textContent.trim())"
            "  .find((t) => t === 'Ready when you are');")
        self.assertEqual(heading, "Ready when you are",
                         self.s.js("return document.body.innerText"))
        self.assertEqual(self.s.cmd("POST", "/execute/sync", {
            "script": "return window.isSecureContext", "args": []}), True)
        self.assertEqual(self.s.cmd("POST", "/execute/sync", {
            "script": "return window.__vantrelViolations", "args": []}), [])

    def test_bridge_answers_get_state_from_the_fixture(self):
        reply = self.s.invoke("get_state")
        self.assertTrue(reply["ok"], reply)
        with open(os.path.join(HERE, "fixture", "settings.json")) as f:
            self.assertEqual(reply["value"]["settings"], json.load(f))
        self.assertIsNone(reply["value"]["scan"])
        self.assertIsNone(reply["value"]["warning"])
        self.assertEqual(reply["value"]["home"], os.path.realpath(self.s.home))

    def test_unknown_command_and_bad_arguments_are_refused(self):
        self.assertEqual(self.s.invoke("frobnicate"),
                         {"ok": False, "error": "Command frobnicate not found"})
        reply = self.s.invoke("start_scan", {"onProgress": "__CHANNEL__:x"})
        self.assertFalse(reply["ok"])
        self.assertIn("Invalid channel reference", reply["error"])

    def test_shell_operations_follow_the_permission_table(self):
        self.assertEqual(self.s.invoke("shell:app:name"),
                         {"ok": True, "value": "Vantrel"})
        self.assertEqual(self.s.invoke("shell:app:version"),
                         {"ok": True, "value": "0.1.0"})
        size = self.s.invoke("shell:window:inner_size")
        self.assertEqual(size, {"ok": True,
                                "value": {"width": 1040, "height": 720}})
        self.assertEqual(self.s.invoke("shell:window:title"),
                         {"ok": True, "value": "Vantrel"})
        for refused in ("shell:opener:open_url", "shell:window:close",
                        "shell:window:set_size", "shell:fs:write_file"):
            reply = self.s.invoke(refused, {"url": "https://example.com/"})
            self.assertEqual(reply, {"ok": False, "error":
                                     refused + " is not allowed in the window "
                                     "\"main\"."}, refused)
        # Revealing answers null whether or not a file manager is there.
        self.assertEqual(self.s.invoke("shell:opener:reveal_item_in_dir",
                                       {"paths": [self.s.home]}),
                         {"ok": True, "value": None})

    def test_progress_channel_delivers_through_the_bridge(self):
        # A scan of the fixture's (missing) root: the channel sees numbered
        # messages and the end marker, and the reply is the scan.
        reply = self.s.run(
            "const [done] = arguments; const ipc = window.__VANTREL_IPC__;"
            "const got = [];"
            "const id = ipc.transformCallback((p) => got.push(p));"
            "ipc.invoke('start_scan', {onProgress: {[ipc.serializeKey]: () =>"
            "  ipc.channelPrefix + id}}).then("
            "  (scan) => setTimeout(() => done({ok: true, got, scan}), 500),"
            "  (error) => done({ok: false, error}));")
        self.assertTrue(reply["ok"], reply)
        got = reply["got"]
        self.assertTrue(got, "no progress arrived")
        self.assertEqual(got[-1], {"end": True, "index": len(got) - 1})
        self.assertEqual(sorted(m["index"] for m in got[:-1]),
                         list(range(len(got) - 1)))
        self.assertFalse(reply["scan"]["cancelled"])

    def test_navigation_and_new_windows_stay_in_the_app(self):
        self.s.cmd("POST", "/execute/sync", {"script":
            "window.__opened = window.open('https://example.com/');"
            "location.href = 'https://example.com/';", "args": []})
        time.sleep(0.5)
        self.assertEqual(self.s.cmd("GET", "/url"), "vantrel://app/")
        self.assertEqual(len(self.s.cmd("GET", "/window/handles")), 1)
        self.assertEqual(self.s.cmd("POST", "/execute/sync", {
            "script": "return window.__opened === null", "args": []}), True)

    def test_an_encoded_host_is_another_origin(self):
        # "%61pp" decodes to "app", but WebKit keeps the host as written, so
        # the page there would be another origin with the bridge's answers.
        self.s.cmd("POST", "/execute/sync", {"script":
            "location.href = 'vantrel://%61pp/';", "args": []})
        time.sleep(0.5)
        url = self.s.cmd("GET", "/url")
        if url != "vantrel://app/":
            self.s.cmd("POST", "/url", {"url": "vantrel://app/"})
        self.assertEqual(url, "vantrel://app/")

    def test_window_keeps_its_minimum_size(self):
        rect = self.s.cmd("POST", "/window/rect", {"width": 400, "height": 300})
        self.assertEqual((rect["width"], rect["height"]), (720, 480))
        self.assertEqual(self.s.invoke("shell:window:inner_size")["value"],
                         {"width": 720, "height": 480})
        self.s.cmd("POST", "/window/rect", {"width": 1040, "height": 720})

    def test_drag_request_moves_nothing_without_a_press_and_keeps_the_window(self):
        # Asked with no button held (the press already released), nothing
        # is armed and a later motion starts no move.
        self.assertEqual(self.s.invoke("shell:window:start_dragging"),
                         {"ok": True, "value": None})
        before = self.s.invoke("shell:window:outer_position")
        # A press in the page that asks for the drag, as the toolbar does,
        # then a motion and the release.
        self.s.js("window.__dragReplies = [];"
                  "window.__dragListener = (e) => window.__VANTREL_IPC__"
                  "  .invoke('shell:window:start_dragging').then("
                  "    (v) => window.__dragReplies.push(v),"
                  "    (e) => window.__dragReplies.push(String(e)));"
                  "document.addEventListener('mousedown', window.__dragListener);")
        try:
            pointer = {"type": "pointer", "id": "mouse",
                       "parameters": {"pointerType": "mouse"}, "actions": [
                           {"type": "pointerMove", "x": 200, "y": 20},
                           {"type": "pointerDown", "button": 0},
                           {"type": "pause", "duration": 100},
                           {"type": "pointerMove", "x": 260, "y": 60,
                            "duration": 100},
                           {"type": "pointerUp", "button": 0}]}
            self.s.cmd("POST", "/actions", {"actions": [pointer]})
            self.s.cmd("DELETE", "/actions")
            replies = self.s.wait_for("return window.__dragReplies.length &&"
                                      " window.__dragReplies;")
            self.assertEqual(replies, [None])
        finally:
            self.s.js("document.removeEventListener('mousedown',"
                      " window.__dragListener);")
        # The window still answers, unmaximised and where it was.
        self.assertEqual(self.s.invoke("shell:window:is_maximized"),
                         {"ok": True, "value": False})
        self.assertEqual(self.s.invoke("shell:window:outer_position"), before)

    def test_zz_screenshot(self):
        self.s.run("const [done] = arguments;"
                   "requestAnimationFrame(() => requestAnimationFrame("
                   "  () => done(true)));")
        png = base64.b64decode(self.s.cmd("GET", "/screenshot"))
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        os.makedirs(OUT_DIR, exist_ok=True)
        with open(os.path.join(OUT_DIR, "screenshot.png"), "wb") as f:
            f.write(png)


class DigestTest(unittest.TestCase):
    """The page's inline script changed by one character, digests unchanged."""

    def test_changed_inline_script_is_blocked(self):
        s = Session({"VANTREL_AUTOMATION_ALTER_SCRIPT": "1"})
        try:
            self.assertEqual(s.cmd("GET", "/url"), "vantrel://app/")
            violations = s.wait_for("return window.__vantrelViolations &&"
                                    " window.__vantrelViolations.length &&"
                                    " window.__vantrelViolations;")
            self.assertTrue(violations, "no policy violation was reported")
            self.assertTrue(all(v["directive"].startswith("script-src")
                                for v in violations), violations)
            self.assertTrue(any(v["blocked"] == "inline" for v in violations),
                            violations)
            time.sleep(1)
            # The bridge, a user script, is still there; the page never
            # started, so nothing was rendered.
            self.assertEqual(s.cmd("POST", "/execute/sync", {"script":
                "return [typeof window.__VANTREL_IPC__,"
                " document.body.innerText.trim()]", "args": []}),
                ["object", ""])
        finally:
            s.close()


# The page's colour scheme and body background, as [dark, "rgb(...)"].
SCHEME = ("[matchMedia('(prefers-color-scheme: dark)').matches,"
          " getComputedStyle(document.body).backgroundColor]")
DARK = [True, "rgb(27, 27, 26)"]


class FakePortal:
    """The settings portal's stand-in on the test's private session bus."""

    def __init__(self, scheme, old=False):
        program = os.path.join(os.path.dirname(PROGRAM), "fake_portal")
        args = [program] + (["--old"] if old else []) + [str(scheme)]
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            self.proc.kill()
            raise RuntimeError("the fake portal did not start")

    def set(self, scheme):
        self.proc.stdin.write("%d\n" % scheme)
        self.proc.stdin.flush()
        self.proc.stdout.readline()  # "changed N": the signal is out

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)
        self.proc.stdout.close()


class AppearanceTest(unittest.TestCase):
    """The page's colour scheme follows the desktop's preference."""

    def session(self, env):
        s = Session(dict({"GTK_THEME": None}, **env))
        self.addCleanup(s.close)
        # The page's style sheet has reached the body.
        self.assertTrue(s.wait_for(
            "return document.readyState === 'complete' &&"
            " getComputedStyle(document.body).backgroundColor !=="
            " 'rgba(0, 0, 0, 0)'"), s.js("return " + SCHEME))
        return s

    def portal(self, scheme, old=False):
        portal = FakePortal(scheme, old)
        self.addCleanup(portal.close)
        return portal

    def assert_scheme(self, s, dark):
        # Light is whatever the page's light background is, never the dark.
        check = ("got[1] === '%s'" if dark else "got[1] !== '%s'") % DARK[1]
        got = s.wait_for("const got = %s; return got[0] === %s && %s && got;"
                         % (SCHEME, "true" if dark else "false", check))
        self.assertTrue(got, "the page never turned %s: %s" % (
            "dark" if dark else "light", s.js("return " + SCHEME)))

    def test_dark_gtk_theme_without_a_portal(self):
        s = self.session({"GTK_THEME": "Adwaita:dark"})
        self.assert_scheme(s, True)

    def test_no_portal_keeps_gtk_light_theme(self):
        s = self.session({})
        self.assert_scheme(s, False)

    def test_portal_preference_is_read_and_followed_live(self):
        portal = self.portal(1)
        s = self.session({})
        self.assert_scheme(s, True)
        for scheme, dark in ((0, False), (1, True), (2, False), (1, True),
                             (0, False)):
            portal.set(scheme)
            self.assert_scheme(s, dark)

    def test_no_preference_is_gtk_own_setting(self):
        # GTK's own setting prefers dark; the portal's "no preference" keeps
        # it, its "prefer light" overrides it until the preference goes.
        config = tempfile.mkdtemp(prefix="vantrel-gtk-")
        self.addCleanup(shutil.rmtree, config, True)
        os.makedirs(os.path.join(config, "gtk-3.0"))
        with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-application-prefer-dark-theme=1\n")
        portal = self.portal(0)
        s = self.session({"XDG_CONFIG_HOME": config})
        self.assert_scheme(s, True)
        for scheme, dark in ((2, False), (0, True)):
            portal.set(scheme)
            self.assert_scheme(s, dark)

    def test_older_portal_is_read_too(self):
        self.portal(1, old=True)
        s = self.session({})
        self.assert_scheme(s, True)


class PickerTest(unittest.TestCase):
    """The test program's folder picker answers from its test setting."""

    ARGS = {"options": {"directory": True, "multiple": False, "title": "x"}}

    def pick(self, setting):
        s = Session({"VANTREL_AUTOMATION_PICK": setting})
        try:
            return s.invoke("shell:dialog:open", self.ARGS)
        finally:
            s.close()

    def test_answers_the_set_path(self):
        path = os.path.join(tempfile.gettempdir(), "Projekte ü", "web app")
        self.assertEqual(self.pick(path), {"ok": True, "value": path})

    def test_cancel_answers_null(self):
        for setting in ("cancel", ""):
            self.assertEqual(self.pick(setting), {"ok": True, "value": None},
                             repr(setting))


def listening_sockets(pid):
    """The TCP ports process `pid` listens on."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:
                    ports.add(int(fields[1].rsplit(":", 1)[1], 16))
    return ports


class NoRemoteControlTest(unittest.TestCase):
    """Only the test build, and only with its switch, opens an inspector."""

    def start(self, program, switch):
        home = tempfile.mkdtemp(prefix="vantrel-e2e-")
        self.addCleanup(shutil.rmtree, home, True)
        port, http_port = free_port(), free_port()
        env = dict(os.environ, HOME=home,
                   VANTREL_CONFIG_DIR=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   WEBKIT_INSPECTOR_SERVER="127.0.0.1:%d" % port,
                   WEBKIT_INSPECTOR_HTTP_SERVER="127.0.0.1:%d" % http_port)
        if switch:
            env["VANTREL_AUTOMATION"] = "1"
        proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(proc.wait, 10)
        self.addCleanup(proc.terminate)
        return proc, port, http_port

    def test_inspector_opens_only_with_the_test_switch(self):
        # The check itself first: the switched-on test build does listen.
        proc, _, _ = self.start(PROGRAM, True)
        deadline = time.monotonic() + 20
        while not listening_sockets(proc.pid) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertTrue(listening_sockets(proc.pid),
                        "the test build opened no inspector")
        for program, switch in ((PLAIN_PROGRAM, True), (PROGRAM, False)):
            proc, _, _ = self.start(program, switch)
            time.sleep(3)
            self.assertIsNone(proc.poll(), program)
            self.assertEqual(listening_sockets(proc.pid), set(), program)

    def test_without_a_window_it_says_so_in_one_line_and_touches_nothing(self):
        # Each start has a damaged settings file, which a start that opens
        # its window moves aside; one that cannot open it leaves it be.
        cases = [
            ({}, "neither DISPLAY nor WAYLAND_DISPLAY is set"),
            ({"DISPLAY": ":987"}, '":987" (DISPLAY)'),
            ({"WAYLAND_DISPLAY": "vantrel-none-0"},
             '"vantrel-none-0" (WAYLAND_DISPLAY)'),
        ]
        for display, named in cases:
            with self.subTest(display=display):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
                home = tempfile.mkdtemp(prefix="vantrel-e2e-")
                self.addCleanup(shutil.rmtree, home, True)
                config = os.path.join(home, "config")
                os.makedirs(config)
                with open(os.path.join(config, "settings.json"), "w") as f:
                    f.write("{damaged")
                env.update(display, HOME=home, VANTREL_CONFIG_DIR=config)
                done = subprocess.run([PLAIN_PROGRAM], env=env,
                                      capture_output=True, timeout=30)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stdout, b"")
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(named, lines[0])
                self.assertIn("xvfb-run", lines[0])
                self.assertEqual(os.listdir(config), ["settings.json"])
                with open(os.path.join(config, "settings.json")) as f:
                    self.assertEqual(f.read(), "{damaged")

    def test_without_a_display_the_hint_fits_how_it_was_started(self):
        # An installed copy found on PATH by its name, the source tree's run
        # script, and the program started by its full path.
        installed = tempfile.mkdtemp(prefix="vantrel-installed-")
        self.addCleanup(shutil.rmtree, installed, True)
        bin_dir = os.path.join(installed, "usr", "bin")
        os.makedirs(bin_dir)
        shutil.copy2(PLAIN_PROGRAM, os.path.join(bin_dir, "vantrel"))
        run_script = os.path.join(HERE, "..", "..", "scripts", "run.sh")
        cases = [
            (["vantrel"], "xvfb-run -a vantrel"),
            ([run_script], "xvfb-run -a make run"),
            ([PLAIN_PROGRAM],
             "xvfb-run -a " + os.path.realpath(PLAIN_PROGRAM)),
        ]
        for command, hint in cases:
            with self.subTest(command=command):
                home = tempfile.mkdtemp(prefix="vantrel-e2e-")
                self.addCleanup(shutil.rmtree, home, True)
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY",
                                    "VANTREL_START_COMMAND")}
                env.update(HOME=home, PATH=bin_dir + ":" + env["PATH"],
                           VANTREL_CONFIG_DIR=os.path.join(home, "config"))
                done = subprocess.run(command, env=env, capture_output=True,
                                      timeout=30)
                self.assertEqual(done.returncode, 1, done.stderr)
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].endswith(": " + hint), lines[0])


class FailedStartTest(unittest.TestCase):
    """A start that fails after the display opened touches nothing either."""

    def test_without_ipv4_sockets_it_says_so_in_one_line_and_touches_nothing(self):
        # As in a sandbox that allows only local sockets: the port that keeps
        # the window offline cannot be reserved. The damaged settings file
        # would be moved aside by a start that got as far as reading it.
        deny = os.path.join(os.path.dirname(PROGRAM), "seccomp_deny")
        home = tempfile.mkdtemp(prefix="vantrel-e2e-")
        self.addCleanup(shutil.rmtree, home, True)
        config = os.path.join(home, "config")
        os.makedirs(config)
        stored = {"settings.json": b"{damaged", "last_scan.json": b"{}"}
        for name, data in stored.items():
            with open(os.path.join(config, name), "wb") as f:
                f.write(data)
        env = dict(os.environ, HOME=home, VANTREL_CONFIG_DIR=config,
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"))
        done = subprocess.run([deny, PLAIN_PROGRAM], env=env,
                              capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr.decode().splitlines(), [
            "Couldn't reserve the port that keeps the window offline: Address"
            " family not supported by protocol (os error 97)"])
        found = {}
        for name in os.listdir(config):
            with open(os.path.join(config, name), "rb") as f:
                found[name] = f.read()
        self.assertEqual(found, stored)


def main(script):
    """Runs the tests of the script being run with the program paths from
    its command line; the window test files share it."""
    global PROGRAM, PLAIN_PROGRAM, OUT_DIR
    if len(sys.argv) < 4:
        sys.exit("usage: %s TEST_PROGRAM PROGRAM OUT_DIR [unittest args]"
                 % script)
    PROGRAM = os.path.abspath(sys.argv[1])
    PLAIN_PROGRAM = os.path.abspath(sys.argv[2])
    OUT_DIR = os.path.abspath(sys.argv[3])
    unittest.main(module="__main__", argv=[sys.argv[0]] + sys.argv[4:],
                  verbosity=2)


if __name__ == "__main__":
    main("window_test.py")
