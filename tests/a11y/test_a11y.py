"""The real program read and driven through AT-SPI, as a screen reader does:
test_a11y.py BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]. Run through run.sh."""
import re
import sys
import unittest
import warnings

import subprocess

import a11ytree
from a11ytree import Atspi, wait_until, walk
from gi.repository import GLib
from signin import do_action, fill_sign_in, find, set_text

ARGS = sys.argv[1:3]
# A GLib warning or critical that names one of our accessible types.
OUR_TYPE_FAULT = re.compile(r"-(WARNING|CRITICAL) \*\*.*'Vx\w*Accessible'")
# The bindings flag their own interface getters as deprecated.
warnings.filterwarnings("ignore", category=DeprecationWarning)


def showing(o):
    return o.get_state_set().contains(Atspi.StateType.SHOWING)


def named(role, name, need_showing=False):
    def pred(o):
        return (o.get_role() == role and (o.get_name() or "") == name
                and (not need_showing or showing(o)))
    return pred


def gone(o):
    """Hidden, or no longer there at all (a window that was freed)."""
    try:
        return not showing(o)
    except GLib.Error:
        return True


def key_binding(o):
    action = o.get_action_iface()
    return action.get_key_binding(0) if action and action.get_n_actions() else None


def has(o, state):
    return o.get_state_set().contains(state)


def relation_targets(o, kind):
    out = []
    for r in o.get_relation_set() or []:
        if r.get_relation_type() == kind:
            out += [r.get_target(i) for i in range(r.get_n_targets())]
    return out


class StateEvents:
    """Counts the program's state-change events of one kind (read as the
    main loop is turned by wait())."""

    def __init__(self, kind):
        self.seen = []
        self.listener = Atspi.EventListener.new(
            lambda e: self.seen.append((e.source.get_name(), bool(e.detail1))))
        self.kind = "object:state-changed:" + kind
        self.listener.register(self.kind)

    def wait(self, pred, timeout):
        ctx = GLib.MainContext.default()

        def turned():
            while ctx.iteration(False):
                pass
            return pred(self.seen)
        return wait_until(turned, timeout, 0.05)

    def close(self):
        self.listener.deregister(self.kind)


class ScreenReaderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = a11ytree.Session(*ARGS)
        cls.app = cls.s.application()
        if not cls.app:
            cls.s.close()
            raise AssertionError("the program did not appear on the accessibility bus")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def window(self, title):
        w = a11ytree.window(self.app, title)
        self.assertIsNotNone(w, "no window %r\n%s" % (title, self.s.output()))
        return w

    def assertReadable(self, win):
        """Every shown control one acts on has a role, a name and an action;
        every shown field a name."""
        faults = []
        count = 0
        for _, o in walk(win):
            if not showing(o):
                continue
            role = o.get_role()
            if role in a11ytree.INTERACTIVE_ROLES:
                count += 1
                if not (o.get_name() or "").strip():
                    faults.append("unnamed " + a11ytree.describe(o))
                if not a11ytree.actions(o):
                    faults.append("no action: " + a11ytree.describe(o))
            elif role in a11ytree.FIELD_ROLES and o.get_editable_text_iface():
                count += 1
                if not (o.get_name() or "").strip():
                    faults.append("unnamed field " + a11ytree.describe(o))
        self.assertFalse(faults, "\n".join(faults) + "\n" + a11ytree.dump(win))
        return count

    def test_sign_in_then_chat(self):
        login = self.window(a11ytree.SIGN_IN_TITLE)
        sign_in = wait_until(lambda: find(login, named(Atspi.Role.PUSH_BUTTON, "Вход", True)), 15)
        self.assertIsNotNone(sign_in, "no \"Вход\" button\n" + a11ytree.dump(login))
        self.assertGreaterEqual(self.assertReadable(login), 8)
        for name in ("Имейл", "Парола"):
            self.assertIsNotNone(find(login, lambda o, n=name: (o.get_name() or "") == n and
                                      o.get_editable_text_iface() is not None),
                                 "no field named %r" % name)
        # A reader moves the focus to a skin button; the button reports it.
        sign_in.get_component_iface().grab_focus()
        self.assertTrue(wait_until(lambda: sign_in.get_state_set().contains(
            Atspi.StateType.FOCUSED), 5), a11ytree.describe(sign_in))
        # Acting through the tree does what a click does: it signs in.
        fill_sign_in(login, "demo@vandrilex.test", "demo1234")
        do_action(sign_in)
        chat = self.window(a11ytree.CHAT_TITLE_PART)
        self.assertTrue(wait_until(lambda: not showing(login), 10), "the sign-in window stayed")

        send = wait_until(lambda: find(chat, named(Atspi.Role.PUSH_BUTTON, "Изпрати", True)), 15)
        self.assertIsNotNone(send, "no send button\n" + a11ytree.dump(chat))
        self.assertReadable(chat)
        # Commands are named plainly; their shortcut is the key binding of
        # their action ("mnemonic;sequence;shortcut"), not part of the name.
        for name, keys in (("Меню", ";;F10"), ("Предложения", None), ("Прикачи файлове", None),
                           ("Нов разговор", ";;<Control>n"), ("Изпрати", ";;Return")):
            o = find(chat, named(Atspi.Role.PUSH_BUTTON, name))
            self.assertIsNotNone(o, "no button %r\n%s" % (name, a11ytree.dump(chat)))
            self.assertTrue(a11ytree.actions(o), "%r has no action" % name)
            self.assertEqual(key_binding(o) or None, keys, a11ytree.describe(o))
            # Nor does the hint that shows the shortcut come back as a description.
            self.assertFalse((o.get_description() or "").startswith(name + " ("),
                             a11ytree.describe(o))
        for name in ("Меню", "Предложения"):
            o = find(chat, named(Atspi.Role.PUSH_BUTTON, name))
            self.assertTrue(has(o, Atspi.StateType.EXPANDABLE) and
                            has(o, Atspi.StateType.HAS_POPUP), a11ytree.describe(o))
            self.assertFalse(has(o, Atspi.StateType.EXPANDED), a11ytree.describe(o))
        question = find(chat, lambda o: (o.get_name() or "") == "Въпрос" and
                        o.get_editable_text_iface() is not None)
        self.assertIsNotNone(question, "no question box\n" + a11ytree.dump(chat))
        code = find(chat, lambda o: (o.get_name() or "") == "Код от картинката" and
                    o.get_editable_text_iface() is not None)
        self.assertIsNotNone(code, "no code field")
        # The fields and their visible labels point at each other.
        for field_name, label_name in (("Код от картинката", "Код:"),
                                       ("Към дата (дд.мм.гггг)", "Към дата")):
            field = find(chat, lambda o, n=field_name: (o.get_name() or "") == n and
                         o.get_editable_text_iface() is not None)
            label = find(chat, named(Atspi.Role.LABEL, label_name))
            self.assertIsNotNone(field, "no field %r" % field_name)
            self.assertIsNotNone(label, "no label %r" % label_name)
            self.assertEqual(relation_targets(field, Atspi.RelationType.LABELLED_BY), [label],
                             a11ytree.describe(field))
            self.assertEqual(relation_targets(label, Atspi.RelationType.LABEL_FOR), [field],
                             a11ytree.describe(label))
        captcha = find(chat, lambda o: o.get_role() == Atspi.Role.IMAGE and
                       "картинката" in (o.get_name() or ""))
        self.assertIsNotNone(captcha, "the captcha image has no name that says what to do")

        # A question sent through the tree: the answer is a text object and
        # is announced when it is complete.
        self.ask(chat, lambda: self.s.state()["captcha"], "Какъв е срокът за обжалване на присъда?")

        def answered():
            for _, o in walk(chat):
                if o.get_role() == Atspi.Role.STATUS_BAR and o.get_name() == "Състояние":
                    t = a11ytree.text_of(o, 10000) or ""
                    if t.startswith("Отговор: "):
                        return o
            return None
        status = wait_until(answered, 60, 0.3)
        self.assertIsNotNone(status, "no announcement of the answer\n" + a11ytree.dump(chat) +
                             self.s.output())
        answer = find(chat, lambda o: o.get_role() == Atspi.Role.TEXT and o.get_name() == "Отговор")
        self.assertIsNotNone(answer, "the answer is no text object\n" + a11ytree.dump(chat))
        text = a11ytree.text_of(answer, 100000)
        self.assertTrue(text and "**" not in text, "answer text: %r" % text)
        self.assertTrue(a11ytree.text_of(status, 100000).endswith(text.strip()[-20:]))
        download = find(chat, lambda o: o.get_role() == Atspi.Role.LINK and
                        (o.get_name() or "") == "Изтегли като PDF")
        self.assertIsNotNone(download, "no download links\n" + a11ytree.dump(chat))

        # The main menu: a window named as it is, its items named, each with
        # its action; the button expanded while it shows, and says so.
        button = find(chat, named(Atspi.Role.PUSH_BUTTON, "Меню", True))
        events = StateEvents("expanded")
        try:
            do_action(button)
            menu = a11ytree.window(self.app, "Меню", 15)
            self.assertIsNotNone(menu, "the menu did not open\n" + self.s.output())
            self.assertTrue(events.wait(lambda seen: ("Меню", True) in seen, 10), events.seen)
            self.assertTrue(has(button, Atspi.StateType.EXPANDED), a11ytree.describe(button))
            item_roles = (Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM)
            items = wait_until(lambda: [o for _, o in walk(menu)
                                        if o.get_role() in item_roles], 10)
            self.assertTrue(items, "no menu items\n" + a11ytree.dump(menu))
            for item in items:
                self.assertTrue((item.get_name() or "").strip(), a11ytree.describe(item))
                self.assertNotIn("✓", item.get_name(), a11ytree.describe(item))
                self.assertEqual(a11ytree.actions(item), ["click"], a11ytree.describe(item))
            # The look is one of three, told by its state, not by its name.
            looks = [o for o in items if o.get_name() in ("Тъмна", "Светла", "Като системата")]
            self.assertEqual(len(looks), 3, a11ytree.dump(menu))
            for look in looks:
                self.assertEqual(look.get_role(), Atspi.Role.CHECK_MENU_ITEM,
                                 a11ytree.describe(look))
            self.assertEqual(sum(has(o, Atspi.StateType.CHECKED) for o in looks), 1,
                             [a11ytree.describe(o) for o in looks])
            history = find(menu, named(Atspi.Role.MENU_ITEM, "История на разговорите"))
            self.assertEqual(key_binding(history), ";;<Control>h", a11ytree.describe(history))
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            self.assertTrue(wait_until(lambda: not showing(menu), 10), "the menu stayed")
            self.assertTrue(events.wait(lambda seen: seen[-1:] == [("Меню", False)], 10),
                            events.seen)
            self.assertFalse(has(button, Atspi.StateType.EXPANDED), a11ytree.describe(button))
        finally:
            events.close()

        self.secondary_windows(chat)
        # Nothing the readers asked made the toolkit take one of our objects
        # for one of its own.
        faults = [line for line in self.s.output().splitlines() if OUR_TYPE_FAULT.search(line)]
        self.assertFalse(faults, "\n".join(faults))

    def ask(self, chat, code_text, text):
        """Sends a question as a reader does: once the window is idle (the
        send button enabled; a security code that arrives empties the code
        field, and the button stops an answer under way), with the code
        code_text() gives then, by one action on the button."""
        send = wait_until(lambda: find(chat, lambda o: named(
            Atspi.Role.PUSH_BUTTON, "Изпрати", True)(o) and has(o, Atspi.StateType.ENABLED)), 60)
        self.assertIsNotNone(send, "the window stayed busy\n" + a11ytree.dump(chat))
        code = find(chat, lambda o: (o.get_name() or "") == "Код от картинката" and
                    o.get_editable_text_iface() is not None)
        question = find(chat, lambda o: (o.get_name() or "") == "Въпрос" and
                        o.get_editable_text_iface() is not None)
        set_text(code, code_text())
        set_text(question, text)
        do_action(send)
        # Sending empties the question box.
        self.assertTrue(wait_until(lambda: not (a11ytree.text_of(question) or "").strip(), 30),
                        "the question was not sent\n" + a11ytree.dump(chat))

    # ---- the other windows, each opened as a reader would

    def readable_window(self, win):
        """A window's title, and its controls as assertReadable wants them."""
        self.assertTrue((win.get_name() or "").strip(), "a window without a title")
        wait_until(lambda: len(list(walk(win))) > 3, 10)
        self.assertReadable(win)

    def close_by(self, win, button_name):
        button = wait_until(lambda: find(win, named(Atspi.Role.PUSH_BUTTON, button_name, True)),
                            10)
        self.assertIsNotNone(button, "no %r in\n%s" % (button_name, a11ytree.dump(win)))
        title = win.get_name()
        do_action(button)
        self.assertTrue(wait_until(lambda: gone(win), 10), "%r stayed" % title)

    def from_menu(self, chat, item_name, title):
        """The window title, opened by the main menu's item_name. As a reader
        does, the item is found in the menu as it shows now, and found again
        in a menu opened anew when it was replaced before it could be acted on."""
        for attempt in (1, 2):
            button = wait_until(lambda: find(chat, named(Atspi.Role.PUSH_BUTTON, "Меню", True)),
                                10)
            self.assertIsNotNone(button, "no menu button\n" + a11ytree.dump(chat))
            do_action(button)
            menu = a11ytree.window(self.app, "Меню", 15)
            self.assertIsNotNone(menu, "the menu did not open\n" + self.s.output())
            item = wait_until(lambda: find(menu, named(Atspi.Role.MENU_ITEM, item_name)), 10)
            self.assertIsNotNone(item, "no menu item %r\n%s" % (item_name, a11ytree.dump(menu)))
            try:
                do_action(item)
                break
            except GLib.Error:
                if attempt == 2:
                    raise
        return self.window(title)

    def showing_windows(self):
        return {w.get_name() for w in (self.app.get_child_at_index(i)
                                       for i in range(self.app.get_child_count()))
                if w and not gone(w)}

    def new_window(self, known):
        """A showing window of the program that is none of known."""
        def find_new():
            for i in range(self.app.get_child_count()):
                w = self.app.get_child_at_index(i)
                if w and showing(w) and w.get_name() not in known:
                    return w
            return None
        return wait_until(find_new, 20, 0.2)

    def secondary_windows(self, chat):
        # The report first: the law window that stays open covers the answer.
        with self.subTest(window="доклад"):
            self.report_window(chat)
        with self.subTest(window="закон"):
            self.law_window(chat)
        for item, title, close in (("За програмата", "За програмата", "Затвори"),
                                   ("История на разговорите", "История", "Затвори"),
                                   ("Моите документи", "документи", "Затвори"),
                                   ("Създай документ от снимки", "Създай документ от снимки",
                                    "Отказ")):
            with self.subTest(window=item):
                win = self.from_menu(chat, item, title)
                self.readable_window(win)
                if item == "Създай документ от снимки":
                    # Nothing to make a document of yet: shown, not enabled.
                    create = find(win, named(Atspi.Role.PUSH_BUTTON, "Създай документ", True))
                    self.assertIsNotNone(create, a11ytree.dump(win))
                    self.assertFalse(has(create, Atspi.StateType.ENABLED) or
                                     has(create, Atspi.StateType.SENSITIVE),
                                     a11ytree.describe(create))
                self.close_by(win, close)
                # The photos window opens over the documents, which stay.
                documents = a11ytree.window(self.app, "Моите документи", 1)
                if documents:
                    self.close_by(documents, "Затвори")
        with self.subTest(window="данни"):
            self.input_window(chat)

    def law_window(self, chat):
        """A citation's link action opens the article."""
        link = find(chat, lambda o: o.get_role() == Atspi.Role.LINK and showing(o) and
                    (o.get_name() or "").startswith(("ЗЗД", "НПК", "НК", "Наказ", "Закон")))
        if link is None:
            link = find(chat, lambda o: o.get_role() == Atspi.Role.LINK and showing(o) and
                        o.get_parent().get_name() == "Източници")
        self.assertIsNotNone(link, "no citation link\n" + a11ytree.dump(chat))
        known = self.showing_windows()
        do_action(link)
        law = self.new_window(known)
        self.assertIsNotNone(law, "no law window after %r\n%s" % (link.get_name(),
                                                                   a11ytree.dump(chat)))
        self.readable_window(law)
        text = wait_until(lambda: find(law, lambda o: o.get_role() == Atspi.Role.TEXT and
                                       (a11ytree.text_of(o) or "").strip()), 10)
        self.assertIsNotNone(text, "the article is no text\n" + a11ytree.dump(law))

    def report_window(self, chat):
        """The answer's context menu (a right click on it) has "Докладвай проблем…"."""
        answer = find(chat, lambda o: o.get_role() == Atspi.Role.TEXT and
                      o.get_name() == "Отговор" and showing(o))
        view = find(chat, lambda o: o.get_name() == "Разговор")
        e = answer.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
        v = view.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
        # The part of the answer in view (it may be scrolled partly out).
        top, bottom = max(e.y, v.y), min(e.y + e.height, v.y + v.height)
        subprocess.run(["xdotool", "mousemove", str(e.x + e.width // 2), str((top + bottom) // 2),
                        "click", "3"], check=True)
        item = wait_until(lambda: find(self.app, lambda o: o.get_role() == Atspi.Role.MENU_ITEM
                                       and o.get_name() == "Докладвай проблем…" and
                                       showing(o)), 10)
        self.assertIsNotNone(item, "no report item in the answer's menu")
        do_action(item)
        win = self.window("Докладвай проблем")
        self.readable_window(win)
        for name in ("Вид на проблема", "Какво не е наред? (по желание)"):
            field = find(win, lambda o, n=name: (o.get_name() or "") == n and
                         o.get_role() != Atspi.Role.LABEL)
            label = find(win, named(Atspi.Role.LABEL, name))
            self.assertIsNotNone(field, "no field %r\n%s" % (name, a11ytree.dump(win)))
            self.assertEqual(relation_targets(field, Atspi.RelationType.LABELLED_BY), [label],
                             a11ytree.describe(field))
        self.close_by(win, "Откажи")

    def input_window(self, chat):
        """A question that needs data: the fill flow's form, its fields labelled,
        its check box checked and unchecked through its action, skipped."""
        self.s.scenario("captcha_any")
        self.ask(chat, lambda: "12345", "Подготви пълномощно за продажба на автомобил")
        win = a11ytree.window(self.app, "Нужни са ми данни", 60)
        self.assertIsNotNone(win, "no needs-input form\n" + a11ytree.dump(chat))
        self.readable_window(win)
        name = "Упълномощител — три имена"
        field = find(win, lambda o: (o.get_name() or "") == name and
                     o.get_editable_text_iface() is not None)
        label = find(win, named(Atspi.Role.LABEL, name + " *"))
        self.assertIsNotNone(field, "no field %r\n%s" % (name, a11ytree.dump(win)))
        self.assertEqual(relation_targets(field, Atspi.RelationType.LABELLED_BY), [label],
                         a11ytree.describe(field))
        box = find(win, lambda o: o.get_role() == Atspi.Role.CHECK_BOX and showing(o))
        self.assertIsNotNone(box, "no check box\n" + a11ytree.dump(win))
        before = has(box, Atspi.StateType.CHECKED)
        do_action(box)
        self.assertTrue(wait_until(lambda: has(box, Atspi.StateType.CHECKED) != before, 5),
                        a11ytree.describe(box))
        self.close_by(win, "Пропусни")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
