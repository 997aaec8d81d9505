// The toolkit's own dialogs, shown for real: they complain of nothing on
// stderr and speak Bulgarian whatever the locale the process started in.
#include <gtk/gtk.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "support/tempdir.h"
#include "ui/dialogs.h"
#include "ui/native.h"

namespace {

// The toolkit and the libraries its dialogs use.
const std::vector<std::string> kToolkitDomains = {"Gtk",          "Gdk",      "GLib",
                                                  "GLib-GObject", "GLib-GIO", "Pango"};

void CollectTexts(GtkWidget* w, std::vector<std::string>& out) {
    if (GTK_IS_LABEL(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
    // Unlike foreach, forall also visits internal children, so labels that a composite widget
    // builds for itself are found too. A button's caption is found as the label inside it.
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(
            GTK_CONTAINER(w),
            [](GtkWidget* child, gpointer data) {
                CollectTexts(child, *static_cast<std::vector<std::string>*>(data));
            },
            &out);
}

// Closes the next dialog that shows (as Cancel would), once it is drawn,
// keeping the texts of its labels.
struct Dismisser {
    std::vector<std::string> texts;
    std::string focused;  // the label of the button holding the focus
    // Stays -1 when the dialog isn't a message box or has no text, so a check for a minimum
    // distance fails rather than passes.
    int textTop = -1;     // a message box's text: how far below the window's top
    bool closed = false;

    // Call this before opening the dialog: the opening call blocks in its own loop, and the timer
    // fires from within that. The timer holds a plain pointer, so the Dismisser has to live until
    // the dialog is closed.
    void Arm() {
        g_timeout_add(
            50,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<Dismisser*>(data);
                GtkWidget* dialog = ShownDialog();
                if (!dialog) return G_SOURCE_CONTINUE;
                // Everything is read before the response is sent, because the response ends the
                // dialog and its widgets may go with it.
                CollectTexts(dialog, self->texts);
                if (GTK_IS_MESSAGE_DIALOG(dialog)) {
                    GtkWidget* area =
                        gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
                    GList* kids = gtk_container_get_children(GTK_CONTAINER(area));
                    int x = 0;
                    // The first child of the message area holds the main text. Its top left corner
                    // is converted to dialog coordinates and only the vertical part is kept.
                    if (kids)
                        gtk_widget_translate_coordinates(GTK_WIDGET(kids->data), dialog, 0, 0, &x,
                                                         &self->textTop);
                    // Frees the list only; the widgets still belong to the dialog.
                    g_list_free(kids);
                }
                GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
                // GTK_IS_BUTTON is false for a null focus, and a button without a caption gives a
                // null label, which a std::string can't take.
                if (GTK_IS_BUTTON(focus) && gtk_button_get_label(GTK_BUTTON(focus)))
                    self->focused = gtk_button_get_label(GTK_BUTTON(focus));
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                self->closed = true;
                return G_SOURCE_REMOVE;
            },
            this);
    }
    bool Saw(const std::string& text) const {
        for (const std::string& s : texts)
            if (s == text) return true;
        return false;
    }
};

class ToolkitDialogs : public OwnerFormTest {};

TEST_F(ToolkitDialogs, EveryDialogOpensAndClosesWithoutAToolkitComplaint) {
    auto open = [](const char* title, const char* filter, bool multi) {
        // The returned function copies the arguments, so it can run after open has returned; the
        // pointers it keeps are to string literals.
        return [=] {
            ui::OpenDialogOptions o;
            o.Title = title;
            o.Filter = filter;
            o.MultiSelect = multi;
            o.InitialDir = g_get_tmp_dir();
            std::vector<std::string> files;
            EXPECT_FALSE(ui::OpenFileDialog(o, files));
        };
    };
    struct Case {
        const char* name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"attachments", open("Прикачване на файлове",
                             "Документи и изображения|*.pdf;*.png;*.jpg;*.jpeg;*.gif;*.webp;*.txt;"
                             "*.md;*.docx|Всички файлове|*",
                             true)},
        {"photos",
         open("Снимки", "Изображения|*.jpg;*.jpeg;*.png;*.webp;*.bmp;*.tif;*.tiff|Всички файлове|*",
              true)},
        {"upload", open("Изберете файлове за качване",
                        "Документи|*.pdf;*.docx;*.doc;*.txt;*.md|Всички файлове|*", true)},
        {"one file without a filter", open("Файл", "", false)},
        {"save",
         [] {
             ui::SaveDialogOptions o;
             o.Title = "Запис";
             o.Filter = "Документ (*.docx)|*.docx|Всички файлове (*.*)|*.*";
             o.FileName = "отговор.docx";
             o.DefaultExt = "docx";
             std::string name;
             EXPECT_FALSE(ui::SaveFileDialog(o, name));
         }},
        {"message", [] { ui::ShowError("Vandrilex", "Грешка при четене."); }},
        {"input",
         [] {
             std::string v = "x";
             EXPECT_FALSE(ui::InputQuery("Ново име", "Име на документа:", v));
         }},
    };
    // What a compositor without a seat (a headless Wayland one) makes the
    // toolkit itself say: its windows ask for the missing keyboard and pointer.
    const bool seatless = !gdk_display_get_default_seat(gdk_display_get_default());
    // Matches exactly these three messages, and the loop below excuses them only on a display
    // without a seat; anywhere else they count as complaints.
    auto ofTheMissingSeat = [](const std::string& m) {
        for (const char* s : {"Gdk: gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed",
                              "Gdk: gdk_seat_get_pointer: assertion 'GDK_IS_SEAT (seat)' failed",
                              "Gdk: gdk_device_get_window_at_position_double: assertion "
                              "'GDK_IS_DEVICE (device)' failed"})
            if (m == s) return true;
        return false;
    };
    for (const Case& c : cases) {
        // A new catcher for each case, made before the dialog opens, ties a complaint to the case
        // that caused it.
        LogCatcher log(kToolkitDomains);
        Dismisser closer;
        closer.Arm();
        c.show();
        EXPECT_TRUE(closer.closed) << c.name;
        std::vector<std::string> complaints;
        for (const std::string& m : log.Messages())
            if (!seatless || !ofTheMissingSeat(m)) complaints.push_back(m);
        // Compared with an empty list so that a failure prints the messages themselves.
        EXPECT_EQ(complaints, std::vector<std::string>{}) << c.name;
    }
}

TEST_F(ToolkitDialogs, TheSaveDialogSpeaksBulgarianInAnyLocale) {
    // This binary runs in whatever locale CI gives it (C.UTF-8 or plain C).
    Dismisser closer;
    closer.Arm();
    ui::SaveDialogOptions o;
    o.Title = "Запис";
    o.FileName = "отговор.md";
    std::string name;
    ui::SaveFileDialog(o, name);
    // Without a dialog no texts are collected, and the checks for English ones would pass on
    // nothing.
    ASSERT_TRUE(closer.closed);
    EXPECT_TRUE(closer.Saw("_Име:") || closer.Saw("Име:"))
        << ::testing::PrintToString(closer.texts);
    for (const char* english : {"Name:", "_Name:", "Save in _folder:", "Save in folder:"})
        EXPECT_FALSE(closer.Saw(english)) << english;
}

TEST_F(ToolkitDialogs, OnlyAnUndoableQuestionStartsOnNoAndTheTextIsSpacedFromTheTop) {
    struct Case {
        const char* name;
        std::function<void()> show;
        const char* focused;
    };
    // The last column is the caption of the button expected to hold the focus: yes for a plain
    // question, no for one that can't be undone.
    const Case cases[] = {
        {"confirm", [] { ui::Confirm("Презаписване", "Да се замени ли?"); }, "Да"},
        {"destructive", [] { ui::ConfirmDestructive("Изтриване", "Да се изтрие ли?"); }, "Не"},
        {"message", [] { ui::ShowMessage("Vandrilex", "Готово."); }, "Добре"},
    };
    for (const Case& c : cases) {
        Dismisser closer;
        closer.Arm();
        c.show();
        ASSERT_TRUE(closer.closed) << c.name;
        EXPECT_EQ(closer.focused, c.focused) << c.name;
        EXPECT_GE(closer.textTop, 12) << c.name << ": the text against the top edge";
    }
}

// The mapped dialog of a kind, or nullptr.
GtkWidget* ShownOf(GType type) {
    // The caller owns the list but not the windows in it. A hidden window is passed over, and with
    // several matches the last one in the list is returned.
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = tops; l; l = l->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    g_list_free(tops);
    return found;
}

TEST_F(ToolkitDialogs, SavingOverAFileAsksInBulgarianAndEnterKeepsTheFile) {
    vxtest::TempDir dir;
    const std::string existing = dir.Write("отговор.md", "старо");
    struct Seen {
        bool asked = false;
        std::vector<std::string> texts;
        std::string focused;
        bool chooserKeptOpen = false;
    } seen;
    // The chooser accepts the name it holds; the question that follows gets
    // Enter; the chooser, still there, is cancelled.
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<Seen*>(data);
            GtkWidget* question = ShownOf(GTK_TYPE_MESSAGE_DIALOG);
            // The question is answered once: asked is set first, and a question still on screen at
            // a later tick falls through to the wait below.
            if (question && !s->asked) {
                s->asked = true;
                CollectTexts(question, s->texts);
                GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(question));
                if (GTK_IS_BUTTON(focus) && gtk_button_get_label(GTK_BUTTON(focus)))
                    s->focused = gtk_button_get_label(GTK_BUTTON(focus));
                // Activates the default button, as Enter would. The file is kept only if that
                // button is the one for no.
                gtk_window_activate_default(GTK_WINDOW(question));
                return G_SOURCE_CONTINUE;
            }
            GtkWidget* chooser = ShownOf(GTK_TYPE_FILE_CHOOSER_DIALOG);
            // The ticks go in this order: chooser alone and nothing asked, so accept; question up,
            // so answer it; chooser alone again, so cancel. While a question is shown the chooser
            // is left alone.
            if (!chooser || question) return G_SOURCE_CONTINUE;
            if (!s->asked) {
                gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
                return G_SOURCE_CONTINUE;  // runs on inside the question's loop
            }
            s->chooserKeptOpen = true;
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        },
        &seen);
    ui::SaveDialogOptions o;
    o.Title = "Запис";
    o.FileName = existing;
    o.OverwritePrompt = true;
    std::string name;
    // False because the chooser itself is cancelled in the end; declining the question only leads
    // back to it.
    EXPECT_FALSE(ui::SaveFileDialog(o, name));
    ASSERT_TRUE(seen.asked);
    EXPECT_EQ(seen.focused, "Не");
    EXPECT_TRUE(seen.chooserKeptOpen);
    // Looks for a part of the text, since the label may say more. The opening quote right before
    // the name means the file is named without its folder.
    bool named = false;
    for (const std::string& t : seen.texts)
        named = named || t.find("„отговор.md“ вече съществува") != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(seen.texts);
    // The file is read back from disk to show that neither the accepted name nor the question
    // changed its content.
    std::ifstream in(existing);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "старо");
}

TEST_F(ToolkitDialogs, TheInputQueryButtonsAreBulgarian) {
    Dismisser closer;
    closer.Arm();
    std::string v = "Наем.docx";
    ui::InputQuery("Ново име", "Име на документа:", v);
    ASSERT_TRUE(closer.closed);
    // The captions are labels inside the buttons, so CollectTexts has gathered them. Saw compares
    // whole texts, so the last check fails only on a label that is exactly OK.
    EXPECT_TRUE(closer.Saw("Добре")) << ::testing::PrintToString(closer.texts);
    EXPECT_TRUE(closer.Saw("Отказ"));
    EXPECT_FALSE(closer.Saw("OK"));
}

}  // namespace
