"""Reads the real program's accessible tree over AT-SPI.

Starts the stand-in service and vandrilex (with a private HOME) on the
current display and session bus, finds the program's application object on
the accessibility bus and walks its windows. Used by the AT-SPI test and by
dump.py, which prints the trees for people to read.
"""
import json
import os
import ssl
import subprocess
import urllib.request
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

SIGN_IN_TITLE = "Vandrilex — вход"
CHAT_TITLE_PART = "правен асистент"

# Roles a user acts on: each must have a name and an action.
INTERACTIVE_ROLES = {
    Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.LINK,
    Atspi.Role.MENU_ITEM, Atspi.Role.COMBO_BOX, Atspi.Role.LIST_ITEM,
}
# Native fields: a name (their label's), no action needed.
FIELD_ROLES = {Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT, Atspi.Role.TEXT}


def wait_until(pred, timeout, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = pred()
        if value:
            return value
        if time.monotonic() >= end:
            return value
        time.sleep(step)


class Session:
    """The stand-in service and one copy of the program, stopped on close."""

    def __init__(self, build_dir, source_dir):
        self.tmp = tempfile.TemporaryDirectory(prefix="vx-a11y-")
        state = os.path.join(self.tmp.name, "state")
        os.makedirs(state)
        self.svc = subprocess.Popen(
            [sys.executable, os.path.join(source_dir, "devservice", "devservice.py"),
             "--port", "0", "--state-dir", state],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.svc.stdout.readline().strip()
        if not line.startswith("ready "):
            self.close()
            raise RuntimeError("the stand-in service did not start: %r" % line)
        url = line.split(" ", 1)[1]
        self.url = url
        self.ca = os.path.join(state, "ca.pem")
        env = dict(os.environ)
        for name in ("NO_AT_BRIDGE", "GTK_MODULES"):
            env.pop(name, None)
        env.update({
            "HOME": self.tmp.name, "XDG_CONFIG_HOME": os.path.join(self.tmp.name, "config"),
            "VANDRILEX_SERVICE_URL": url, "VANDRILEX_CA_FILE": os.path.join(state, "ca.pem"),
            "VANDRILEX_FONTS_READY": "",
        })
        self.log = open(os.path.join(self.tmp.name, "program.log"), "w+")
        self.app = subprocess.Popen([os.path.join(build_dir, "vandrilex")], env=env,
                                    stdout=self.log, stderr=subprocess.STDOUT,
                                    start_new_session=True)

    def state(self):
        """The stand-in service's state (its current captcha text, requests)."""
        ctx = ssl.create_default_context(cafile=self.ca)
        with urllib.request.urlopen(self.url + "/__control/state", context=ctx, timeout=10) as r:
            return json.load(r)

    def scenario(self, name, on=True):
        """Turns one of the stand-in service's scenarios on or off."""
        ctx = ssl.create_default_context(cafile=self.ca)
        body = json.dumps({"name": name, "on": on}).encode()
        req = urllib.request.Request(self.url + "/__control/scenario", data=body,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, context=ctx, timeout=10) as r:
            return json.load(r)

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def close(self):
        for p in (getattr(self, "app", None), self.svc):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.svc.stdout.close()
        if getattr(self, "log", None):
            self.log.close()
        self.tmp.cleanup()

    def application(self, timeout=30):
        """The program's application object on the accessibility bus."""
        def find():
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                a = desktop.get_child_at_index(i)
                try:
                    if a and a.get_process_id() == self.app.pid:
                        return a
                except gi.repository.GLib.Error:
                    continue
            return None
        return wait_until(find, timeout, 0.2)


def window(app, title_part, timeout=30):
    """The program's showing top-level window whose name holds title_part."""
    def find():
        for i in range(app.get_child_count()):
            w = app.get_child_at_index(i)
            try:
                if w and title_part in (w.get_name() or "") and \
                        w.get_state_set().contains(Atspi.StateType.SHOWING):
                    return w
            except gi.repository.GLib.Error:
                continue
        return None
    return wait_until(find, timeout, 0.2)


def role_name(obj):
    return obj.get_role_name() or str(obj.get_role())


def actions(obj):
    action = obj.get_action_iface()
    if not action:
        return []
    return [action.get_action_name(i) for i in range(action.get_n_actions())]


def text_of(obj, limit=80):
    text = obj.get_text_iface()
    if not text:
        return None
    n = text.get_character_count()
    s = text.get_text(0, min(n, limit))
    return s + ("…" if n > limit else "")


STATE_NAMES = [
    ("focusable", Atspi.StateType.FOCUSABLE), ("focused", Atspi.StateType.FOCUSED),
    ("enabled", Atspi.StateType.ENABLED), ("sensitive", Atspi.StateType.SENSITIVE),
    ("showing", Atspi.StateType.SHOWING), ("visible", Atspi.StateType.VISIBLE),
    ("checked", Atspi.StateType.CHECKED), ("expanded", Atspi.StateType.EXPANDED),
    ("editable", Atspi.StateType.EDITABLE),
]


def states(obj):
    ss = obj.get_state_set()
    return [n for n, s in STATE_NAMES if ss.contains(s)]


def walk(obj, depth=0, max_depth=40):
    """(depth, object) pairs of obj and everything below it, in tree order."""
    yield depth, obj
    if depth >= max_depth:
        return
    try:
        n = obj.get_child_count()
    except gi.repository.GLib.Error:
        return
    for i in range(n):
        try:
            c = obj.get_child_at_index(i)
        except gi.repository.GLib.Error:
            continue
        if c is not None:
            yield from walk(c, depth + 1, max_depth)


def describe(obj):
    """One line of what a reader learns of obj (or that it has gone)."""
    parts = []
    try:
        describe_into(obj, parts)
    except gi.repository.GLib.Error:
        parts.append("(gone)")
    return " ".join(parts)


def describe_into(obj, parts):
    parts += [role_name(obj), repr(obj.get_name() or "")]
    desc = obj.get_description()
    if desc:
        parts.append("desc=%r" % desc)
    st = states(obj)
    if st:
        parts.append("[" + ",".join(st) + "]")
    acts = actions(obj)
    if acts:
        parts.append("actions=" + ",".join(acts))
        keys = obj.get_action_iface().get_key_binding(0)
        if keys:
            parts.append("keys=%r" % keys)
    for r in obj.get_relation_set() or []:
        kind = r.get_relation_type().value_nick
        if kind in ("labelled-by", "label-for"):
            names = [repr(r.get_target(i).get_name() or "") for i in range(r.get_n_targets())]
            parts.append("%s=%s" % (kind, ",".join(names)))
    text = text_of(obj)
    if text:
        parts.append("text=%r" % text)
    try:
        comp = obj.get_component_iface()
        if comp:
            e = comp.get_extents(Atspi.CoordType.WINDOW)
            parts.append("@%d,%d %dx%d" % (e.x, e.y, e.width, e.height))
    except gi.repository.GLib.Error:
        pass


def dump(obj):
    """The tree for a failure message: the program goes on while it is read,
    so an object that goes away meanwhile is shown as gone."""
    lines, named, acting = [], 0, 0
    for d, o in walk(obj):
        lines.append("  " * d + describe(o))
        try:
            named += bool((o.get_name() or "").strip())
            acting += bool(actions(o))
        except gi.repository.GLib.Error:
            pass
    lines.append("objects: %d, named: %d, with an action: %d" % (len(lines), named, acting))
    return "\n".join(lines) + "\n"
