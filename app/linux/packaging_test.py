"""The install tree, the desktop entry, the themed icons and the Debian package,
checked from a built tree without installing anything on the machine.

Environment: VANTREL_BUILD_DIR (the build folder), VANTREL_SHELL_JSON,
CMAKE_COMMAND and CPACK_COMMAND (set by the test's registration in CMake)."""

import configparser
import gzip
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib
from pathlib import Path

BUILD = Path(os.environ["VANTREL_BUILD_DIR"])
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
CPACK = os.environ.get("CPACK_COMMAND", "cpack")
with open(os.environ["VANTREL_SHELL_JSON"], encoding="utf-8") as f:
    IDENTITY = json.load(f)["identity"]
APP_ID = IDENTITY["identifier"]
ICON_SIZES = (32, 128, 256)


PACKAGE = IDENTITY["packageName"]


def installed_files(prefix):
    """The files (relative to the prefix) that the install puts under it."""
    return {"bin/vantrel", f"share/applications/{APP_ID}.desktop",
            f"share/doc/{PACKAGE}/copyright",
            f"share/doc/{PACKAGE}/changelog.Debian.gz",
            "share/man/man1/vantrel.1.gz",
            f"share/lintian/overrides/{PACKAGE}"} | {
        f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES
    }


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


def scratch(test):
    folder = tempfile.mkdtemp(prefix="vantrel-packaging-")
    test.addCleanup(shutil.rmtree, folder, ignore_errors=True)
    return Path(folder)


def install_into(test, prefix):
    """Installs the build under DESTDIR=<a fresh folder> and returns that folder."""
    root = scratch(test)
    run(CMAKE, "--install", str(BUILD), "--prefix", prefix,
        env={**os.environ, "DESTDIR": str(root)})
    return root


def files_below(folder):
    return {p.relative_to(folder).as_posix() for p in folder.rglob("*") if not p.is_dir()}


def read_png(data):
    """(width, height, bit depth, colour type, rows of RGBA bytes) of a PNG
    whose rows all use filter type None."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, chunks = 8, []
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"bad CRC in chunk {kind!r}")
        chunks.append((kind, body))
        pos += 12 + length
    if chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        raise ValueError("IHDR must come first and IEND last")
    width, height, depth, colour = struct.unpack(">IIBB", chunks[0][1][:10])
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride = width * 4 + 1
    rows = [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]
    if any(raw[y * stride] != 0 for y in range(height)):
        raise ValueError("a row uses a filter this reader does not undo")
    return width, height, depth, colour, rows


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


class InstallTree(unittest.TestCase):
    def test_installs_exactly_the_program_entry_and_icons_under_the_prefix(self):
        for prefix in ("/usr", "/opt/vantrel"):
            with self.subTest(prefix=prefix):
                root = install_into(self, prefix)
                self.assertEqual(files_below(root / prefix.lstrip("/")),
                                 installed_files(prefix))
                self.assertEqual(files_below(root),
                                 {f"{prefix.lstrip('/')}/{f}" for f in installed_files(prefix)})
                program = root / prefix.lstrip("/") / "bin/vantrel"
                self.assertTrue(os.access(program, os.X_OK))
                self.assertEqual(program.read_bytes()[:4], b"\x7fELF")

    def test_desktop_entry_is_valid_and_names_the_window_and_icon(self):
        root = install_into(self, "/usr")
        path = root / f"usr/share/applications/{APP_ID}.desktop"
        result = subprocess.run(["desktop-file-validate", str(path)],
                                capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        entry = desktop_entry(path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], IDENTITY["productName"])
        self.assertEqual(entry["Exec"], "vantrel")
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["Terminal"], "false")
        self.assertEqual(entry["StartupWMClass"], APP_ID)
        self.assertIn("Utility", entry["Categories"].split(";"))
        self.assertIn("node_modules", entry["Keywords"].split(";"))
        self.assertNotIn("\n", entry["Comment"])
        self.assertTrue(entry["Comment"])

    def test_each_icon_is_an_rgba_png_of_its_size_showing_the_logo(self):
        root = install_into(self, "/usr")
        for size in ICON_SIZES:
            with self.subTest(size=size):
                data = (root / f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"
                        ).read_bytes()
                width, height, depth, colour, rows = read_png(data)
                self.assertEqual((width, height, depth, colour), (size, size, 8, 6))
                pixels = {bytes(row[i:i + 4]) for row in rows for i in range(0, len(row), 4)}
                # Transparent corners, a teal square, a white glyph.
                self.assertEqual(rows[0][3], 0)
                self.assertEqual(rows[-1][-1], 0)
                self.assertIn(b"\x0f\x6f\x5c\xff", pixels)
                self.assertIn(b"\xff\xff\xff\xff", pixels)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="vantrel-deb-"))
        run(CPACK, "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"),
            "-B", str(cls.folder))
        cls.arch = run("dpkg", "--print-architecture").stdout.strip()
        cls.deb = cls.folder / f"vantrel-app_0.1.0-1_{cls.arch}.deb"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_one_package_named_by_name_version_release_and_architecture(self):
        self.assertEqual(sorted(p.name for p in self.folder.glob("*.deb")), [self.deb.name])

    def test_control_data(self):
        fields = {}
        for name in ("Package", "Version", "Architecture", "Depends",
                     "Maintainer"):
            fields[name] = run("dpkg-deb", "-f", str(self.deb), name).stdout.strip()
        self.assertEqual(fields["Package"], "vantrel-app")
        self.assertEqual(fields["Version"], "0.1.0-1")
        self.assertEqual(fields["Architecture"], self.arch)
        depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
        for runtime in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libc6", "libstdc++6"):
            self.assertIn(runtime, depends)
        self.assertEqual([d for d in depends if d.endswith("-dev")], [])
        # An address at the identifier's domain: dev.vantrel.app, vantrel.dev.
        top, name = APP_ID.split(".")[:2]
        self.assertEqual(fields["Maintainer"],
                         f"{IDENTITY['productName']} developers "
                         f"<developers@{name}.{top}>")

    def test_lintian_finds_nothing(self):
        # -I: the information tags too (hardening, stripping, the entry).
        # Its status as well: a lintian that could not read the package
        # prints no tag either.
        result = subprocess.run(["lintian", "-I", str(self.deb)],
                                capture_output=True, text=True, timeout=240)
        tags = [line for line in result.stdout.splitlines()
                if line[:2] in ("E:", "W:", "I:")]
        self.assertEqual((result.returncode, tags), (0, []),
                         result.stdout + result.stderr)

    def test_documents_name_the_package_and_its_origin(self):
        root = scratch(self)
        run("dpkg-deb", "-x", str(self.deb), str(root))
        doc = root / f"usr/share/doc/{PACKAGE}"
        copyright_text = (doc / "copyright").read_text()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/"
            "copyright-format/1.0/\n"), copyright_text[:200])
        changelog = gzip.decompress((doc / "changelog.Debian.gz").read_bytes())
        self.assertTrue(changelog.decode().startswith(
            f"{PACKAGE} ({IDENTITY['version']}-1) "), changelog[:100])
        page = gzip.decompress(
            (root / "usr/share/man/man1/vantrel.1.gz").read_bytes()).decode()
        self.assertIn(".SH NAME\nvantrel \\-", page)

    def test_installs_the_same_files_under_usr(self):
        listing = run("dpkg-deb", "-c", str(self.deb)).stdout.splitlines()
        files = {line.split()[-1].removeprefix("./") for line in listing
                 if not line.startswith("d")}
        self.assertEqual(files, {f"usr/{f}" for f in installed_files("/usr")})


class RunningWindow(unittest.TestCase):
    def test_window_class_matches_the_desktop_entry(self):
        home = scratch(self)
        env = {**os.environ, "HOME": str(home), "XDG_CONFIG_HOME": str(home / "config"),
               "XDG_DATA_HOME": str(home / "data"), "XDG_CACHE_HOME": str(home / "cache"),
               "XDG_STATE_HOME": str(home / "state")}
        # xprop prints WM_CLASS once the window with the product's title is mapped.
        probe = f"""
            "$1" & app=$!
            for i in $(seq 100); do
              id=$(xwininfo -root -tree | awk '/"{IDENTITY['productName']}"/ {{print $1; exit}}')
              if [ -n "$id" ]; then xprop -id "$id" WM_CLASS; break; fi
              sleep 0.2
            done
            kill $app; wait $app 2>/dev/null || true
        """
        result = subprocess.run(
            ["xvfb-run", "-a", "dbus-run-session", "--", "sh", "-c", probe, "sh",
             str(BUILD / "app/vantrel")],
            capture_output=True, text=True, env=env, timeout=120)
        self.assertIn(f'WM_CLASS(STRING) = "{APP_ID}", ', result.stdout, result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
