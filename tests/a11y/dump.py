"""Prints the accessible trees of the sign-in and chat windows of the real
program: dump.py BUILD_DIR SOURCE_DIR OUT_PREFIX writes OUT_PREFIX-signin.txt
and OUT_PREFIX-chat.txt. Run it through run.sh, which provides the buses."""
import sys
import warnings

import a11ytree
from signin import Atspi, click_sign_in_by_place, do_action, fill_sign_in, find, named


warnings.filterwarnings("ignore", category=DeprecationWarning)


def main():
    build_dir, source_dir, prefix = sys.argv[1:4]
    s = a11ytree.Session(build_dir, source_dir)
    try:
        app = s.application()
        if not app:
            sys.exit("the program did not appear on the accessibility bus\n" + s.output())
        win = a11ytree.window(app, a11ytree.SIGN_IN_TITLE)
        if not win:
            sys.exit("no sign-in window in the tree\n" + s.output())
        a11ytree.wait_until(lambda: len(list(a11ytree.walk(win))) > 3, 10)
        with open(prefix + "-signin.txt", "w") as f:
            f.write(a11ytree.dump(win))
        fill_sign_in(win, "demo@vandrilex.test", "demo1234")
        button = find(win, named(Atspi.Role.PUSH_BUTTON, "Вход"))
        if button:
            do_action(button)
        else:
            click_sign_in_by_place(a11ytree.SIGN_IN_TITLE)
        chat = a11ytree.window(app, a11ytree.CHAT_TITLE_PART)
        if not chat:
            sys.exit("no chat window after signing in\n" + s.output())
        a11ytree.wait_until(lambda: False, 1.5)
        with open(prefix + "-chat.txt", "w") as f:
            f.write(a11ytree.dump(chat))
    finally:
        s.close()


if __name__ == "__main__":
    main()
