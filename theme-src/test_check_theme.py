"""Breaks a copy of the shipped theme in one way per case and expects check-theme to say so."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
CHECK = os.path.join(ROOT, "scripts", "check-theme")
THEME = os.path.join(ROOT, "theme")
LIGHT = os.path.join(ROOT, "theme-light")


def copy_both(tmp):
    """Copies of the two shipped themes side by side (the light one names the dark one's fonts)."""
    shutil.copytree(THEME, os.path.join(tmp, "theme"))
    shutil.copytree(LIGHT, os.path.join(tmp, "theme-light"))
    return os.path.join(tmp, "theme"), os.path.join(tmp, "theme-light")


def run_check(*theme_dirs):
    proc = subprocess.run([sys.executable, CHECK, *theme_dirs], capture_output=True, text=True)
    return proc.returncode, proc.stdout


def edit_ini(d, pattern, repl):
    path = os.path.join(d, "theme.ini")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    new = re.sub(pattern, repl, text, count=1, flags=re.M)
    assert new != text, "pattern %r did not match" % pattern
    with open(path, "w", encoding="utf-8") as f:
        f.write(new)


def flip_byte(d, rel, offset_from_end):
    path = os.path.join(d, rel)
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        data[len(data) - offset_from_end] ^= 0x55
        f.seek(0)
        f.write(data)


def truncate(d, rel):
    path = os.path.join(d, rel)
    with open(path, "r+b") as f:
        f.truncate(30)


def remove(d, rel):
    os.remove(os.path.join(d, rel))


# (name, how to break the copy, text the report must contain)
CASES = [
    ("palette value with a number sign",
     lambda d: edit_ini(d, r"^accent=79A9EE$", "accent=#79A9EE"),
     "palette: accent is not defined"),
    ("missing part",
     lambda d: edit_ini(d, r"^\[part:chip\]$", "[part:chip2]"),
     "part chip is not defined"),
    ("part prefix with a capital",
     lambda d: edit_ini(d, r"^\[part:menuitem\]$", "[Part:menuitem]"),
     "part menuitem is not defined"),
    ("glyph file missing",
     lambda d: remove(d, "glyphs/send.png"),
     "glyph send: file glyphs/send.png does not exist"),
    ("glyph not declared",
     lambda d: edit_ini(d, r"^siwa=siwa.png$", "apple=siwa.png"),
     "glyphs: siwa is not defined"),
    ("corrupted image data",
     lambda d: flip_byte(d, "glyphs/menu.png", 20),
     "bad CRC"),
    ("truncated image",
     lambda d: truncate(d, "scales2.png"),
     "scales2.png is not a sound PNG"),
    ("inherit cycle",
     lambda d: edit_ini(d, r"^\[part:button.primary\]$", "[part:button.primary]\ninherit=button.danger"),
     "inherit chain is a cycle"),
    ("inherit of a missing part",
     lambda d: edit_ini(d, r"^inherit=iconbutton$", "inherit=iconbuton"),
     "inherits iconbuton, which has no section"),
    ("muted text too dark",
     lambda d: edit_ini(d, r"^muted=8D9AA7$", "muted=4A5561"),
     "contrast: muted on bg"),
    ("button text too dark",
     lambda d: edit_ini(d, r"^text=FFFFFF$", "text=8899AA"),
     "contrast: part button.primary normal text"),
    ("margins larger than the image",
     lambda d: edit_ini(d, r"^margins=0,0,0,1$", "margins=0,0,0,9"),
     "margins (0, 0, 0, 9) exceed the 8x8 image"),
    ("colour that does not parse",
     lambda d: edit_ini(d, r"^border=32414F$", "border=32414G"),
     "part chip: border=32414G is not a colour"),
    ("vector part without border",
     lambda d: edit_ini(d, r"^border=2A3542$", "radius2=1"),
     "part bubble.bot: vector part without border colour"),
    ("field face differs from the input part",
     lambda d: edit_ini(d, r"^bg=inset\ntext=ink$", "bg=panel\ntext=ink"),
     "fields: bg differs from the face of part input"),
    ("font file missing",
     lambda d: remove(d, "fonts/Inter-Bold.otf"),
     "fonts: bold file fonts/Inter-Bold.otf cannot be read"),
]


class CheckThemeTest(unittest.TestCase):
    def test_shipped_themes_are_complete_and_alike(self):
        for dirs in ((THEME,), (LIGHT,), (THEME, LIGHT), ()):
            with self.subTest(dirs):
                code, out = run_check(*dirs)
                self.assertEqual(code, 0, out)

    def test_names_one_theme_lacks_are_reported(self):
        with tempfile.TemporaryDirectory() as tmp:
            dark, d = copy_both(tmp)
            # Complete on its own (a part the program does not use), yet not the dark theme's twin.
            edit_ini(d, r"^cite=17743A$", "cite=17743A\nhalo=1D5CB8")
            edit_ini(d, r"^\[part:button_primary\]$", "[part:button.extra]\ninherit=button\n\n[part:button_primary]")
            code, out = run_check(dark, d)
            self.assertEqual(code, 1, out)
            self.assertIn("palette halo of %s is missing in %s" % (d, dark), out)
            self.assertIn("part button.extra of %s is missing in %s" % (d, dark), out)
            self.assertNotIn("check-theme: %s: " % d, out)

    def test_own_colour_glyph_must_show_on_its_face(self):
        with tempfile.TemporaryDirectory() as tmp:
            dark, d = copy_both(tmp)
            # The dark theme's white logo on the light theme's white button.
            shutil.copy(os.path.join(dark, "glyphs", "siwa.png"), os.path.join(d, "glyphs"))
            code, out = run_check(dark, d)
            self.assertEqual(code, 1, out)
            self.assertIn("%s: contrast: glyph siwa is 1.00:1 on the face of part button" % d, out)

    def test_fault_in_the_second_theme_names_it(self):
        with tempfile.TemporaryDirectory() as tmp:
            dark, d = copy_both(tmp)
            edit_ini(d, r"^muted=57636F$", "muted=A0A8B0")
            code, out = run_check(dark, d)
            self.assertEqual(code, 1, out)
            self.assertIn("check-theme: %s: contrast: muted on bg" % d, out)

    def test_each_fault_is_reported(self):
        for name, breaker, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                d = os.path.join(tmp, "theme")
                shutil.copytree(THEME, d)
                breaker(d)
                code, out = run_check(d)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_missing_directory(self):
        code, out = run_check("/nonexistent/theme")
        self.assertEqual(code, 1)
        self.assertIn("is not a directory", out)


if __name__ == "__main__":
    unittest.main()
