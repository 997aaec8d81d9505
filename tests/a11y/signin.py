"""Signing in through the accessible tree (and, for a program whose sign-in
button is not there, by a click at its place)."""
import subprocess
import time

from a11ytree import Atspi, walk, wait_until


def find(root, pred):
    for _, o in walk(root):
        try:
            if pred(o):
                return o
        except Exception:  # an object that went away while walking
            continue
    return None


def named(role, name):
    return lambda o: o.get_role() == role and (o.get_name() or "") == name


def fields(win):
    return [o for _, o in walk(win)
            if o.get_role() in (Atspi.Role.TEXT, Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT)
            and o.get_editable_text_iface() is not None]


def set_text(obj, text):
    et = obj.get_editable_text_iface()
    et.set_text_contents(text)


def fill_sign_in(win, email, password):
    entries = fields(win)
    if len(entries) < 2:
        raise AssertionError("the sign-in window has %d text fields" % len(entries))
    set_text(entries[0], email)
    set_text(entries[1], password)


def click_sign_in_by_place(title):
    """Clicks where the sign-in button sits (for trees that lack it)."""
    out = subprocess.run(["xdotool", "search", "--name", title], capture_output=True,
                         text=True).stdout.split()
    if not out:
        return False
    wid = out[0]
    geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True,
                         text=True).stdout
    g = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    x, y = int(g["X"]) + 190, int(g["Y"]) + 198 + 19
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
    return True


def do_action(obj, name=None):
    action = obj.get_action_iface()
    if not action or action.get_n_actions() < 1:
        raise AssertionError("%s %r has no action" % (obj.get_role_name(), obj.get_name()))
    index = 0
    if name:
        names = [action.get_action_name(i) for i in range(action.get_n_actions())]
        index = names.index(name) if name in names else 0
    return action.do_action(index)


def settle(seconds=0.3):
    time.sleep(seconds)


__all__ = ["find", "named", "fields", "set_text", "fill_sign_in", "click_sign_in_by_place",
           "do_action", "settle", "wait_until"]
