// The toolkit's message and input dialogs from the keyboard, shown for real:
// each has its title, Enter gives its default answer and Escape the answer
// of closing it.
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "gui_fixture.h"
#include "ui/dialogs.h"

namespace {

// The window gets the focus, as a window manager gives it, then a press and
// release of keyval, as the X server sends them.
void SendKey(GtkWidget* dialog, guint keyval) {
    GdkWindow* win = gtk_widget_get_window(dialog);
    GdkDisplay* display = gdk_window_get_display(win);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
    focus->focus_change.window = GDK_WINDOW(g_object_ref(win));
    focus->focus_change.send_event = TRUE;
    focus->focus_change.in = TRUE;
    gdk_event_set_device(focus, keyboard);
    gtk_main_do_event(focus);
    gdk_event_free(focus);
    guint16 hw = 0;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) &&
        n > 0)
        hw = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* ev = gdk_event_new(type);
        ev->key.window = GDK_WINDOW(g_object_ref(win));
        ev->key.send_event = TRUE;
        ev->key.time = GDK_CURRENT_TIME;
        ev->key.keyval = keyval;
        ev->key.hardware_keycode = hw;
        ev->key.string = g_strdup("");
        gdk_event_set_device(ev, keyboard);
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
}

// Which case's dialog is up, and how many a key left open (closed by force
// so that a failing case does not hang the run).
int gCase = 0;
int gForced = 0;

// Presses key on the next dialog that shows, once it is mapped, keeping its title.
struct KeyPresser {
    guint key = 0;
    std::string title;
    bool pressed = false;

    void Arm(guint keyval) {
        key = keyval;
        g_timeout_add(
            50,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<KeyPresser*>(data);
                GtkWidget* dialog = ShownDialog();
                if (!dialog) return G_SOURCE_CONTINUE;
                const char* shown = gtk_window_get_title(GTK_WINDOW(dialog));
                self->title = shown ? shown : "";
                SendKey(dialog, self->key);
                self->pressed = true;
                g_timeout_add(
                    3000,
                    [](gpointer which) -> gboolean {
                        GtkWidget* left = ShownDialog();
                        if (GPOINTER_TO_INT(which) == gCase && left) {
                            ++gForced;
                            gtk_dialog_response(GTK_DIALOG(left), GTK_RESPONSE_DELETE_EVENT);
                        }
                        return G_SOURCE_REMOVE;
                    },
                    GINT_TO_POINTER(gCase));
                return G_SOURCE_REMOVE;
            },
            this);
    }
};

class DialogKeys : public OwnerFormTest {};

TEST_F(DialogKeys, EnterGivesTheDefaultAnswerAndEscapeTheClosingOne) {
    struct Case {
        const char* name;
        guint key;
        const char* title;
        std::function<bool()> show;  // true when the answer is the one expected
    };
    const Case cases[] = {
        {"confirmation, Enter: yes", GDK_KEY_Return, "Изтриване",
         [] { return ui::Confirm("Изтриване", "Да се изтрие ли документът?"); }},
        {"confirmation, Escape: no", GDK_KEY_Escape, "Изтриване",
         [] { return !ui::Confirm("Изтриване", "Да се изтрие ли документът?"); }},
        {"message, Enter: OK", GDK_KEY_Return, "Vandrilex",
         [] {
             return ui::MessageDlg("Vandrilex", "Готово.", ui::MessageKind::Information,
                                   ui::mbOk) == ui::mrOk;
         }},
        {"message, Escape: OK too", GDK_KEY_Escape, "Vandrilex",
         [] {
             return ui::MessageDlg("Vandrilex", "Готово.", ui::MessageKind::Information,
                                   ui::mbOk) == ui::mrOk;
         }},
        {"input, Enter in the field: OK with the text", GDK_KEY_Return, "Преименуване",
         [] {
             std::string v = "Договор";
             return ui::InputQuery("Преименуване", "Ново име на документа:", v) && v == "Договор";
         }},
        {"input, Escape: cancelled, the text kept", GDK_KEY_Escape, "Преименуване",
         [] {
             std::string v = "Договор";
             return !ui::InputQuery("Преименуване", "Ново име на документа:", v) && v == "Договор";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++gCase;
        const int forced = gForced;
        KeyPresser presser;
        presser.Arm(c.key);
        EXPECT_TRUE(c.show());
        EXPECT_TRUE(presser.pressed);
        EXPECT_EQ(gForced, forced) << "the key left the dialog open";
        EXPECT_EQ(presser.title, c.title);
    }
}

}  // namespace
