"""scripts/install-deps.sh with stand-ins for sudo, apt and dpkg on PATH:
apt-get always runs with the non-interactive debconf front end, through
sudo for a normal user (whose sudo, like the real one, passes on no
environment) and directly for root."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent / "install-deps.sh"

FAKES = {
    # Every package is missing; apt knows no Node 18.
    "dpkg-query": "exit 1",
    "apt-cache": "exit 0",
    "id": 'if [ "$1" = -u ]; then echo "$FAKE_UID"; else exec /usr/bin/id "$@"; fi',
    "apt-get": 'echo "apt-get DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-unset} $*" >> "$LOG"',
    # sudo resets the environment: only what the command line sets survives.
    "sudo": 'echo sudo >> "$LOG"; exec env -i PATH="$PATH" LOG="$LOG" "$@"',
}


class InstallDeps(unittest.TestCase):
    def run_script(self, uid):
        root = Path(tempfile.mkdtemp(prefix="vantrel-deps-"))
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        (root / "scripts").mkdir()
        shutil.copy(SCRIPT, root / "scripts/install-deps.sh")
        (root / "scripts/install-npm.sh").write_text("#!/bin/sh\nexit 0\n")
        (root / "bin").mkdir()
        for name, body in FAKES.items():
            (root / "bin" / name).write_text("#!/bin/sh\n" + body + "\n")
        for f in list((root / "bin").iterdir()) + [root / "scripts/install-npm.sh"]:
            f.chmod(0o755)
        log = root / "log"
        env = {"PATH": f"{root / 'bin'}:/usr/bin:/bin", "LOG": str(log),
               "FAKE_UID": str(uid), "HOME": str(root)}
        done = subprocess.run(["sh", str(root / "scripts/install-deps.sh")],
                              env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return log.read_text().splitlines()

    def test_apt_runs_non_interactive_through_sudo_or_as_root(self):
        for uid, via_sudo in ((1000, True), (0, False)):
            with self.subTest(uid=uid):
                lines = self.run_script(uid)
                calls = [line for line in lines if line.startswith("apt-get")]
                self.assertTrue(any(" install " in c and " lintian" in c
                                    for c in calls), lines)
                for call in calls:
                    self.assertIn("DEBIAN_FRONTEND=noninteractive", call)
                self.assertEqual(lines.count("sudo"),
                                 len(calls) if via_sudo else 0, lines)


if __name__ == "__main__":
    unittest.main(verbosity=2)
