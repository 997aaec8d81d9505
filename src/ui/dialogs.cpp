/*
 * Runs the modal file, message and text-input dialogs on GTK and hands their results back as plain
 * values. Each entry point first looks at the shared test hooks: while they are active it records
 * what would be shown and takes the next scripted answer, so no widget is created. Otherwise it
 * builds a dialog over the window picked by DialogParent, blocks in gtk_dialog_run, reads the
 * result and only then destroys the dialog. The message helpers all go through MessageDlg. Saving
 * also keeps one piece of state for the whole run, the last folder saved to, which helps choose
 * where the next save dialog opens.
 */
#include "ui/dialogs.h"
#include "ui/pathname.h"

#include <gtk/gtk.h>

#include "ui/application.h"
#include "ui/form.h"
#include "ui/internal.h"
#include "ui/testhooks.h"

namespace ui {

// The one instance shared by every caller, built on the first call. Callers get a reference, so
// changes made through it are seen by all the dialogs here.
TestHooks& Hooks() {
    static TestHooks hooks;
    return hooks;
}

namespace {

// Keeps empty parts: "a||b" gives "a", "", "b", and an empty string gives one empty part.
// ParseFileFilter relies on this, since dropping an empty part would shift the name and pattern
// pairs after it.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t i = s.find(sep, start);
        parts.push_back(s.substr(start, i == std::string::npos ? i : i - start));
        if (i == std::string::npos) break;
        start = i + 1;
    }
    return parts;
}

// "*.pdf" matches "A.PDF" too: each ASCII letter becomes "[pP]".
std::string AnyCase(const std::string& pattern) {
    std::string out;
    for (char c : pattern) {
        if (g_ascii_isalpha(c)) {
            out += '[';
            out += g_ascii_tolower(c);
            out += g_ascii_toupper(c);
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// The active form when it is visible, else the main form when that is visible. With neither it
// returns nullptr and the dialog opens without a parent window.
GtkWindow* DialogParent() {
    Form* f = App().ActiveForm();
    if (!f || !f->Visible()) f = App().MainForm();
    if (!f || !f->Visible()) return nullptr;
    return GTK_WINDOW(NativeWidget(*f));
}

void AddFilters(GtkFileChooser* chooser, const std::string& filter) {
    for (const FileFilter& ff : ParseFileFilter(filter)) {
        // A new filter holds a floating reference that the chooser takes over in
        // gtk_file_chooser_add_filter, so nothing is released here.
        GtkFileFilter* gf = gtk_file_filter_new();
        gtk_file_filter_set_name(gf, ff.Name.c_str());
        for (const std::string& p : ff.Patterns)
            gtk_file_filter_add_pattern(gf, AnyCase(p).c_str());
        gtk_file_chooser_add_filter(chooser, gf);
    }
}

// The folder of the last file saved to in this run.
std::string& LastSaveFolder() {
    static std::string folder;
    return folder;
}

// Stores only an absolute folder. The dirname of a bare "a.txt" is ".", which would tie later
// dialogs to the working directory. Existence is not checked here; SaveDialogFolder tests the
// folder when it reads it.
void RememberSaveFolder(const std::string& file) {
    gchar* dir = g_path_get_dirname(file.c_str());
    if (g_path_is_absolute(dir)) LastSaveFolder() = dir;
    g_free(dir);
}

bool IsDir(const std::string& path) {
    return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

// Takes the next scripted answer; false for Cancel (also when none is left).
template <typename T>
bool TakeAnswer(std::deque<std::optional<T>>& queue, T& out) {
    // On Cancel out keeps its old value. An empty optional is a scripted Cancel and is still
    // removed from the queue, so the next dialog gets the next answer.
    if (queue.empty()) return false;
    const bool given = queue.front().has_value();
    if (given) out = std::move(*queue.front());
    queue.pop_front();
    return given;
}

}  // namespace

// Reads name and pattern pairs split by '|', with the patterns of one pair split by ';'.
// "Images|*.png;*.jpg|All|*" gives "Images" with two patterns and "All" with one. The bound i + 1
// < size drops a last name that has no patterns after it, and a pair whose patterns are all empty
// is left out.
std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
    std::vector<FileFilter> out;
    if (filter.empty()) return out;
    std::vector<std::string> parts = Split(filter, '|');
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter ff;
        ff.Name = parts[i];
        for (std::string& p : Split(parts[i + 1], ';'))
            if (!p.empty()) ff.Patterns.push_back(std::move(p));
        if (!ff.Patterns.empty()) out.push_back(std::move(ff));
    }
    return out;
}

// Adds ext only when the file name has no dot after its first character. With "pdf" or ".pdf",
// "report" becomes "report.pdf", while "report.v2" stays as it is. Only the name part is searched,
// so a dot in a folder name does not count.
std::string WithDefaultExt(const std::string& path, const std::string& ext) {
    if (ext.empty() || path.empty()) return path;
    const std::string name = FileNameOf(path);
    // A leading dot (".bashrc") is a name, not an extension.
    if (name.find('.', 1) != std::string::npos) return path;
    return path + "." + (ext[0] == '.' ? ext.substr(1) : ext);
}

bool OpenFileDialog(const OpenDialogOptions& options, std::vector<std::string>& files) {
    // Cleared first, so a cancelled dialog leaves the list empty instead of holding the caller's
    // earlier files.
    files.clear();
    if (Hooks().Active) {
        Hooks().Shown.push_back({"open", options.Title, options.Filter, options.InitialDir, 0, {}});
        return TakeAnswer(Hooks().OpenAnswers, files) && !files.empty();
    }
    GtkWidget* dlg = gtk_file_chooser_dialog_new(
        options.Title.c_str(), DialogParent(), GTK_FILE_CHOOSER_ACTION_OPEN, "Отказ",
        GTK_RESPONSE_CANCEL, "Отвори", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
    gtk_file_chooser_set_select_multiple(chooser, options.MultiSelect);
    // Limits the choice to local files, because the result is read as file system paths and not as
    // URIs.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!options.InitialDir.empty())
        gtk_file_chooser_set_current_folder(chooser, options.InitialDir.c_str());
    AddFilters(chooser, options.Filter);
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        // The list and each string in it belong to the caller: every name is copied, then freed,
        // and the list cells are freed after the loop.
        GSList* list = gtk_file_chooser_get_filenames(chooser);
        for (GSList* l = list; l; l = l->next) {
            files.emplace_back(static_cast<char*>(l->data));
            g_free(l->data);
        }
        g_slist_free(list);
    }
    gtk_widget_destroy(dlg);
    return !files.empty();
}

// Takes the first folder that exists, in this order: InitialDir, the folder of an absolute
// FileName, the last folder saved to, the user's downloads folder. The home folder is the last
// resort and is returned unchecked. A relative FileName is skipped since it names no definite
// folder.
std::string SaveDialogFolder(const SaveDialogOptions& options) {
    if (IsDir(options.InitialDir)) return options.InitialDir;
    if (g_path_is_absolute(options.FileName.c_str())) {
        gchar* dir = g_path_get_dirname(options.FileName.c_str());
        std::string folder = dir;
        g_free(dir);
        if (IsDir(folder)) return folder;
    }
    if (IsDir(LastSaveFolder())) return LastSaveFolder();
    // Without this the chooser opens in the process's working directory.
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (downloads && IsDir(downloads)) return downloads;
    return g_get_home_dir();
}

namespace {

int RunMessageDialog(GtkWindow* parent, const std::string& caption, const std::string& text,
                     MessageKind kind, unsigned buttons, int defaultButton, int closed) {
    GtkMessageType type = GTK_MESSAGE_INFO;
    if (kind == MessageKind::Warning) type = GTK_MESSAGE_WARNING;
    if (kind == MessageKind::Error) type = GTK_MESSAGE_ERROR;
    if (kind == MessageKind::Confirmation) type = GTK_MESSAGE_QUESTION;
    // The text goes in through "%s", so a percent sign in it is shown and not read as a format
    // directive.
    GtkWidget* dlg = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                            text.c_str());
    gtk_window_set_title(GTK_WINDOW(dlg), caption.c_str());
    // The theme spaces the text from a title bar drawn by the toolkit; where
    // the window manager draws it (or none does) the text would touch the top.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dlg));
    gtk_widget_set_margin_top(area, 18);
    gtk_widget_set_margin_bottom(area, 12);
    gtk_widget_set_margin_start(area, 24);
    gtk_widget_set_margin_end(area, 24);
    // The mr... values serve as the response ids, so gtk_dialog_run returns the caller's result
    // directly. The buttons must be added before the default is set below, which looks its button
    // up by that id.
    if (buttons & mbYes) gtk_dialog_add_button(GTK_DIALOG(dlg), "Да", mrYes);
    if (buttons & mbNo) gtk_dialog_add_button(GTK_DIALOG(dlg), "Не", mrNo);
    if (buttons & mbOk) gtk_dialog_add_button(GTK_DIALOG(dlg), "Добре", mrOk);
    if (buttons & mbCancel) gtk_dialog_add_button(GTK_DIALOG(dlg), "Отказ", mrCancel);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), defaultButton);
    // The default button also takes the focus, so Space answers as Enter does.
    if (GtkWidget* def = gtk_dialog_get_widget_for_response(GTK_DIALOG(dlg), defaultButton))
        gtk_widget_grab_focus(def);
    int r = gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
    // GTK's own responses, such as the one for Esc or the window's close button, are negative.
    // They turn into closed, so the mr... values have to stay positive.
    return r > 0 ? r : closed;
}

// Replacing a file cannot be undone: the question starts on "Не", over the chooser.
GtkFileChooserConfirmation ConfirmOverwrite(GtkFileChooser* chooser, gpointer) {
    gchar* name = gtk_file_chooser_get_filename(chooser);
    gchar* base = g_path_get_basename(name ? name : "");
    const std::string text =
        std::string("Файлът „") + base + "“ вече съществува.\nДа бъде ли заменен?";
    g_free(base);
    g_free(name);
    // Both the default and the closed result are mrNo, so Enter, Space, Esc and closing the window
    // all keep the existing file. Any answer but Yes returns the user to the chooser, which stays
    // open.
    const int r = RunMessageDialog(GTK_WINDOW(chooser), "Замяна на файл", text,
                                   MessageKind::Confirmation, mbYes | mbNo, mrNo, mrNo);
    return r == mrYes ? GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME
                      : GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
}

}  // namespace

bool SaveFileDialog(const SaveDialogOptions& options, std::string& fileName) {
    // Worked out before the hooks are looked at, so that the scripted record holds the same folder
    // the real dialog would open in.
    const std::string folder = SaveDialogFolder(options);
    if (Hooks().Active) {
        Hooks().Shown.push_back({"save", options.Title, options.Filter,
                                 options.FileName + "|" + options.DefaultExt, 0, folder});
        std::string answer;
        // A scripted Cancel and an empty name both count as cancelled, and fileName is left as it
        // was. An accepted answer gets the same extension and folder handling as a name from the
        // real chooser.
        if (!TakeAnswer(Hooks().SaveAnswers, answer) || answer.empty()) return false;
        fileName = WithDefaultExt(answer, options.DefaultExt);
        RememberSaveFolder(fileName);
        return true;
    }
    GtkWidget* dlg = gtk_file_chooser_dialog_new(
        options.Title.c_str(), DialogParent(), GTK_FILE_CHOOSER_ACTION_SAVE, "Отказ",
        GTK_RESPONSE_CANCEL, "Запази", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, options.OverwritePrompt);
    // GTK emits this signal only while overwrite confirmation is switched on, so with
    // OverwritePrompt off the handler never runs.
    g_signal_connect(chooser, "confirm-overwrite", G_CALLBACK(ConfirmOverwrite), nullptr);
    gchar* base = g_path_get_basename(options.FileName.c_str());
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    // The chooser wants a bare name here, the folder having been set separately. The basename of
    // an empty string is ".", so an empty FileName must not be passed on.
    if (!options.FileName.empty()) gtk_file_chooser_set_current_name(chooser, base);
    g_free(base);
    AddFilters(chooser, options.Filter);
    bool ok = false;
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        gchar* name = gtk_file_chooser_get_filename(chooser);
        if (name) {
            fileName = WithDefaultExt(name, options.DefaultExt);
            RememberSaveFolder(fileName);
            ok = true;
        }
        g_free(name);
    }
    gtk_widget_destroy(dlg);
    return ok;
}

int MessageDlg(const std::string& caption, const std::string& text, MessageKind kind,
               unsigned buttons, int defaultButton) {
    if (buttons == 0) buttons = mbOk;
    // What dismissing the dialog means: Cancel if that button is there, else No, else OK. For Yes
    // and No it is mrNo; with Cancel added it is mrCancel.
    const int closed = (buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : mrOk;
    // Zero asks for the usual default: Yes when offered, else OK.
    if (defaultButton == 0) defaultButton = (buttons & mbYes) ? mrYes : mrOk;
    if (Hooks().Active) {
        Hooks().Shown.push_back({"message", caption, text, {}, defaultButton, {}});
        auto& q = Hooks().MessageAnswers;
        // With no scripted answer left, the dialog behaves as if it had been dismissed. A scripted
        // answer is returned as given, without a check that its button was offered.
        if (q.empty()) return closed;
        int a = q.front();
        q.pop_front();
        return a;
    }
    return RunMessageDialog(DialogParent(), caption, text, kind, buttons, defaultButton, closed);
}

void ShowMessage(const std::string& caption, const std::string& text) {
    MessageDlg(caption, text, MessageKind::Information, mbOk);
}

void ShowError(const std::string& caption, const std::string& text) {
    MessageDlg(caption, text, MessageKind::Error, mbOk);
}

// True only for Yes; closing the dialog gives mrNo and so counts as a refusal.
bool Confirm(const std::string& caption, const std::string& text) {
    return MessageDlg(caption, text, MessageKind::Confirmation, mbYes | mbNo) == mrYes;
}

// Differs from Confirm in passing mrNo as the default button, so a hasty Enter or Space declines.
bool ConfirmDestructive(const std::string& caption, const std::string& text) {
    return MessageDlg(caption, text, MessageKind::Confirmation, mbYes | mbNo, mrNo) == mrYes;
}

// value supplies the initial text and is replaced only when the user accepts, possibly by an empty
// string. After a cancel it is unchanged.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    if (Hooks().Active) {
        Hooks().Shown.push_back({"input", caption, prompt, value, 0, {}});
        return TakeAnswer(Hooks().InputAnswers, value);
    }
    GtkWidget* dlg =
        gtk_dialog_new_with_buttons(caption.c_str(), DialogParent(), GTK_DIALOG_MODAL, "Отказ",
                                    GTK_RESPONSE_CANCEL, "Добре", GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
    gtk_window_set_resizable(GTK_WINDOW(dlg), FALSE);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    GtkWidget* label = gtk_label_new(prompt.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), value.c_str());
    // Enter in the field presses the dialog's default button, which works because OK was made the
    // default response above.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_widget_set_size_request(entry, 320, -1);
    // Screen readers name the field by the prompt.
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), box, TRUE, TRUE, 0);
    gtk_widget_show_all(box);
    const bool ok = gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_OK;
    // The entry owns the returned text, so it is copied into value before the dialog is destroyed.
    if (ok) value = gtk_entry_get_text(GTK_ENTRY(entry));
    gtk_widget_destroy(dlg);
    return ok;
}

}  // namespace ui
