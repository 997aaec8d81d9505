"""The real program read and driven through AT-SPI, as a screen reader does:
test_a11y.py BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]. Run through run.sh."""
import sys
import time
import unittest
import warnings

import a11ytree
from a11ytree import Atspi, wait_until, walk
from signin import do_action, fill_sign_in, find, set_text

ARGS = sys.argv[1:3]
# The bindings flag their own interface getters as deprecated.
warnings.filterwarnings("ignore", category=DeprecationWarning)


def showing(o):
    return o.get_state_set().contains(Atspi.StateType.SHOWING)


def named(role, name, need_showing=False):
    # A command's name may carry its shortcut: "Меню (F10)".
    def pred(o):
        got = o.get_name() or ""
        return (o.get_role() == role and (got == name or got.startswith(name + " ("))
                and (not need_showing or showing(o)))
    return pred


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
        for role, name in ((Atspi.Role.PUSH_BUTTON, "Меню"), (Atspi.Role.PUSH_BUTTON, "Предложения"),
                           (Atspi.Role.PUSH_BUTTON, "Прикачи файлове"),
                           (Atspi.Role.PUSH_BUTTON, "Нов разговор")):
            o = find(chat, named(role, name))
            self.assertIsNotNone(o, "no %s %r\n%s" % (role, name, a11ytree.dump(chat)))
            self.assertTrue(a11ytree.actions(o), "%r has no action" % name)
        question = find(chat, lambda o: (o.get_name() or "") == "Въпрос" and
                        o.get_editable_text_iface() is not None)
        self.assertIsNotNone(question, "no question box\n" + a11ytree.dump(chat))
        code = find(chat, lambda o: (o.get_name() or "") == "Код от картинката" and
                    o.get_editable_text_iface() is not None)
        self.assertIsNotNone(code, "no code field")
        captcha = find(chat, lambda o: o.get_role() == Atspi.Role.IMAGE and
                       "картинката" in (o.get_name() or ""))
        self.assertIsNotNone(captcha, "the captcha image has no name that says what to do")

        # A question sent through the tree: the answer is a text object and
        # is announced when it is complete.
        self.assertTrue(wait_until(lambda: self.s.state().get("captcha"), 10))
        time.sleep(0.5)  # the captcha image the window shows is the current one
        set_text(code, self.s.state()["captcha"])
        set_text(question, "Какъв е срокът за обжалване на присъда?")
        do_action(send)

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
        # its action.
        do_action(find(chat, named(Atspi.Role.PUSH_BUTTON, "Меню", True)))
        menu = a11ytree.window(self.app, "Меню", 15)
        self.assertIsNotNone(menu, "the menu did not open\n" + self.s.output())
        items = wait_until(lambda: [o for _, o in walk(menu)
                                    if o.get_role() == Atspi.Role.MENU_ITEM], 10)
        self.assertTrue(items, "no menu items\n" + a11ytree.dump(menu))
        for item in items:
            self.assertTrue((item.get_name() or "").strip(), a11ytree.describe(item))
            self.assertEqual(a11ytree.actions(item), ["click"], a11ytree.describe(item))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
