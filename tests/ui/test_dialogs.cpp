// Dialogs answered by the test hooks, filters, the browser opener, timers and
// the clipboard.
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "ui/browser.h"
#include "ui/clipboard.h"
#include "ui/dialogs.h"
#include "ui/testhooks.h"
#include "ui/timer.h"

namespace {

namespace t = ui::testing;

// The filter is one flat list split at "|", with names and pattern groups taking turns, and each
// group is split again at ";". The first string has four fields, so it gives two entries, and the
// first of them keeps its three patterns in the order written.
TEST(FileFilter, ParsesNamePatternPairs) {
    auto f = ui::ParseFileFilter("Документи|*.pdf;*.docx;*.doc|Всички файлове|*");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].Name, "Документи");
    EXPECT_EQ(f[0].Patterns, (std::vector<std::string>{"*.pdf", "*.docx", "*.doc"}));
    EXPECT_EQ(f[1].Patterns, (std::vector<std::string>{"*"}));
    EXPECT_TRUE(ui::ParseFileFilter("").empty());
    EXPECT_TRUE(ui::ParseFileFilter("Само име").empty());       // a name without patterns
    // Three fields: "A" pairs with "*.a;;*.b" and "B" has no partner, so one entry is left. The
    // empty pattern between the two semicolons does not cost "A" its entry.
    EXPECT_EQ(ui::ParseFileFilter("A|*.a;;*.b|B").size(), 1u);  // a dangling name is dropped
}

// The extension is looked for in the last path component only, and a leading dot does not start
// one, so ".bashrc" still gets ".txt". The extension may be passed with or without its dot, "docx"
// or ".txt", and one dot results either way. An empty extension leaves the path alone.
TEST(FileFilter, DefaultExtensionOnlyWhenTheNameHasNone) {
    struct Case {
        std::string path, ext, expected;
    };
    const Case cases[] = {
        {"/tmp/отговор", "docx", "/tmp/отговор.docx"},
        {"/tmp/отговор.pdf", "docx", "/tmp/отговор.pdf"},
        {"/tmp/v1.2/отговор", "md", "/tmp/v1.2/отговор.md"},  // a dot in the folder only
        {"/tmp/.bashrc", "txt", "/tmp/.bashrc.txt"},
        {"/tmp/x", "", "/tmp/x"},
        {"/tmp/x", ".txt", "/tmp/x.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::WithDefaultExt(c.path, c.ext), c.expected) << c.path;
}

// Each kind of dialog has its own queue of answers, taken from the front, one per call. Every call
// is also added to Shown, whether an answer was waiting or not, so the record gives the order
// across all kinds.
TEST(Dialogs, ScriptedAnswersAreTakenInOrderAndRecorded) {
    ui::ScopedTestHooks hooks;
    hooks->OpenAnswers.push_back(std::vector<std::string>{"/tmp/a.pdf", "/tmp/b.txt"});
    // An empty optional stands for a cancelled dialog. The second call returns false and also
    // empties the list, which still held two paths from the first call.
    hooks->OpenAnswers.push_back(std::nullopt);
    hooks->SaveAnswers.push_back(std::string("/tmp/отговор"));
    hooks->MessageAnswers.push_back(ui::mrYes);
    hooks->InputAnswers.push_back(std::string("  Нов разговор "));

    std::vector<std::string> files;
    ui::OpenDialogOptions open{"Изберете файлове за качване", "Всички файлове|*", true, ""};
    EXPECT_TRUE(ui::OpenFileDialog(open, files));
    EXPECT_EQ(files.size(), 2u);
    EXPECT_FALSE(ui::OpenFileDialog(open, files));
    EXPECT_TRUE(files.empty());

    std::string saved;
    ui::SaveDialogOptions save;
    save.Title = "Запазване на документа";
    save.FileName = "отговор.docx";
    save.DefaultExt = "docx";
    EXPECT_TRUE(ui::SaveFileDialog(save, saved));
    // The scripted path has no extension, so DefaultExt is applied to the answer: "/tmp/отговор"
    // comes back as "/tmp/отговор.docx".
    EXPECT_EQ(saved, "/tmp/отговор.docx");

    EXPECT_TRUE(ui::Confirm("Изтриване", "Да се изтрие ли разговорът „А“?"));
    EXPECT_FALSE(ui::Confirm("Изтриване", "Още веднъж?"));  // nothing scripted: No

    std::string name = "Стар";
    EXPECT_TRUE(ui::InputQuery("Преименуване", "Ново име на разговора:", name));
    EXPECT_EQ(name, "  Нов разговор ");  // untrimmed, as typed
    std::string untouched = "x";
    // The only input answer is used up, so this counts as cancelled. The variable must then keep
    // its value, since the same argument carries the initial text in and the typed text out.
    EXPECT_FALSE(ui::InputQuery("Преименуване", "Ново име:", untouched));
    EXPECT_EQ(untouched, "x");

    // Two open, one save, two confirm and two input dialogs make seven, at indices 0-1, 2, 3-4 and
    // 5-6. A save record joins the file name and the default extension with "|", and an input
    // record holds the text offered, not the text answered.
    ASSERT_EQ(hooks->Shown.size(), 7u);
    EXPECT_EQ(hooks->Shown[0].Kind, "open");
    EXPECT_EQ(hooks->Shown[0].Caption, "Изберете файлове за качване");
    EXPECT_EQ(hooks->Shown[2].Value, "отговор.docx|docx");
    EXPECT_EQ(hooks->Shown[3].Text, "Да се изтрие ли разговорът „А“?");
    EXPECT_EQ(hooks->Shown[5].Value, "Стар");
}

// The start folder is the one in an absolute file name or an InitialDir that exists, then the
// folder of the last accepted save, then a default. The accepted save changes that remembered
// folder, so the steps below depend on their order.
TEST(Dialogs, SaveDialogsStartInAFolderUsedBeforeOrTheUsersOwn) {
    ui::ScopedTestHooks hooks;
    ui::SaveDialogOptions bare;
    bare.FileName = "отговор.pdf";
    // Never the working directory: an existing absolute folder.
    const std::string first = ui::SaveDialogFolder(bare);
    EXPECT_TRUE(g_path_is_absolute(first.c_str())) << first;
    EXPECT_TRUE(g_file_test(first.c_str(), G_FILE_TEST_IS_DIR)) << first;

    // GLib creates the directory and returns a string the caller must release with g_free, so it
    // is copied first. A real directory is needed because folders that do not exist are passed
    // over.
    gchar* made = g_dir_make_tmp("vx-save-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    const std::string used = made;
    g_free(made);
    hooks->SaveAnswers.push_back(used + "/отговор");
    std::string saved;
    ASSERT_TRUE(ui::SaveFileDialog(bare, saved));
    // The record shows where the dialog started, so it still has the earlier folder. Only the next
    // question to SaveDialogFolder sees the folder of the answer.
    EXPECT_EQ(hooks->Shown.back().Folder, first);
    EXPECT_EQ(ui::SaveDialogFolder(bare), used);

    ui::SaveDialogOptions given = bare;
    given.InitialDir = g_get_tmp_dir();
    EXPECT_EQ(ui::SaveDialogFolder(given), g_get_tmp_dir());
    given.InitialDir = used + "/няма";  // gone: as if not given
    EXPECT_EQ(ui::SaveDialogFolder(given), used);
    ui::SaveDialogOptions absolute = bare;
    absolute.FileName = std::string(g_get_tmp_dir()) + "/a.pdf";
    EXPECT_EQ(ui::SaveDialogFolder(absolute), g_get_tmp_dir());
    // g_rmdir removes only an empty directory, which this one is as long as a scripted save
    // creates no file.
    g_rmdir(used.c_str());
}

// Default is the button that Enter presses. Confirm offers Yes, while ConfirmDestructive offers
// No, so a stray Enter deletes nothing. The return values do not matter here, as only the recorded
// default is checked.
TEST(Dialogs, EnterAnswersNoOnlyForAnUndoableQuestion) {
    ui::ScopedTestHooks hooks;
    ui::Confirm("Презаписване", "Да се замени ли?");
    ui::ConfirmDestructive("Изтриване", "Да се изтрие ли?");
    ui::ShowMessage("К", "Т");
    ASSERT_EQ(hooks->Shown.size(), 3u);
    EXPECT_EQ(hooks->Shown[0].Default, ui::mrYes);
    EXPECT_EQ(hooks->Shown[1].Default, ui::mrNo);
    EXPECT_EQ(hooks->Shown[2].Default, ui::mrOk);
}

// With nothing queued, the answer follows from the buttons offered: Cancel or No where there is
// one, and OK where it is the only button.
TEST(Dialogs, UnscriptedMessageBoxesAnswerAsClosing) {
    ui::ScopedTestHooks hooks;
    EXPECT_EQ(ui::MessageDlg("К", "Т", ui::MessageKind::Information, ui::mbOk), ui::mrOk);
    EXPECT_EQ(ui::MessageDlg("К", "Т", ui::MessageKind::Confirmation, ui::mbYes | ui::mbNo),
              ui::mrNo);
    EXPECT_EQ(ui::MessageDlg("К", "Т", ui::MessageKind::Warning, ui::mbOk | ui::mbCancel),
              ui::mrCancel);
    ui::ShowError("Грешка", "Нещо");
    EXPECT_EQ(hooks->Shown.back().Caption, "Грешка");
}

// A refused address returns false and leaves no entry in OpenedUrls, so the list ends with just
// the two accepted ones. The entry with a line break begins with a valid scheme and is still
// refused.
TEST(Browser, OpensOnlyWebAddressesAndRecordsThemUnderTest) {
    ui::ScopedTestHooks hooks;
    EXPECT_TRUE(ui::OpenUrl("https://vandrilex.bg/accounts/signup/"));
    EXPECT_TRUE(ui::OpenUrl("http://127.0.0.1:8443/device?provider=google"));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "--help", "",
                            "ftp://host/x", "https://a\nhttps://b", "/usr/bin/xterm"})
        EXPECT_FALSE(ui::OpenUrl(bad)) << bad;
    EXPECT_EQ(hooks->OpenedUrls,
              (std::vector<std::string>{"https://vandrilex.bg/accounts/signup/",
                                        "http://127.0.0.1:8443/device?provider=google"}));
}

// OpenLink reports a failure through the callback and OpenLinkOrShowError through a message box,
// both with the same text. New hooks in each round keep the records of one case out of the next.
TEST(Browser, ALinkThatOpensNoBrowserIsReportedOnceWhereTheWindowSaysSo) {
    struct Case {
        const char* name;
        bool browserFails;
        std::string url;
        bool opened;
    };
    const Case cases[] = {
        {"opened", false, "https://vandrilex.bg/iztochnitsi", true},
        {"no browser", true, "https://vandrilex.bg/iztochnitsi", false},
        {"not a web address", false, "file:///etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedTestHooks hooks;
        // This makes a valid address fail to open. The third case leaves it false, because there
        // the address itself is refused.
        hooks->BrowserFails = c.browserFails;
        std::vector<std::string> status;
        EXPECT_EQ(ui::OpenLink(c.url, [&](const std::string& text) { status.push_back(text); }),
                  c.opened);
        EXPECT_EQ(status, c.opened ? std::vector<std::string>{}
                                   : std::vector<std::string>{ui::kBrowserFailed});
        EXPECT_TRUE(hooks->Shown.empty()) << "a window with a status line gets no message box";

        EXPECT_EQ(ui::OpenLinkOrShowError(c.url, "За програмата"), c.opened);
        if (c.opened) {
            EXPECT_TRUE(hooks->Shown.empty());
            // The address appears twice because both calls opened it under the same hooks.
            EXPECT_EQ(hooks->OpenedUrls, (std::vector<std::string>{c.url, c.url}));
        } else {
            ASSERT_EQ(hooks->Shown.size(), 1u);
            EXPECT_EQ(hooks->Shown[0].Kind, "message");
            EXPECT_EQ(hooks->Shown[0].Caption, "За програмата");
            EXPECT_EQ(hooks->Shown[0].Text, ui::kBrowserFailed);
            EXPECT_TRUE(hooks->OpenedUrls.empty());
        }
    }
}

// The desktop's language as the user had it before the toolkit started (set
// here during static initialisation, before the test environment starts it).
const bool gUserLanguageSet = (setenv("LANGUAGE", "de_AT:de", 1), true);

// No test hooks are installed here, so OpenUrl starts a real process. A script named xdg-open,
// placed first in PATH, notes the language and the address it was given.
TEST(Browser, TheBrowserGetsTheUsersLanguageNotTheToolkitsBulgarian) {
    ASSERT_TRUE(gUserLanguageSet);
    ASSERT_TRUE(ui::App().Initialize());
    ASSERT_STREQ(std::getenv("LANGUAGE"), "bg");  // ours, for the toolkit's own words
    vxtest::TempDir bin;
    const std::string out = bin.File("seen");
    // The script writes to a ".part" file and then renames it, so "seen" appears only when
    // complete; the wait below checks no more than that it exists. "${LANGUAGE-unset}" prints
    // "unset" for a missing variable, which tells it apart from an empty one.
    const std::string opener =
        bin.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n%s\\n' \"${LANGUAGE-unset}\" \"$1\" > \"" +
                                  out + ".part\" && mv \"" + out + ".part\" \"" + out + "\"\n");
    ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
    // The old PATH stays behind the new folder, as the script still has to find mv.
    vxtest::ScopedEnv path("PATH", bin.Path() + ":" + std::getenv("PATH"));
    ASSERT_TRUE(ui::OpenUrl("https://vandrilex.bg/iztochnitsi"));
    ASSERT_TRUE(t::RunUntil([&] { return std::ifstream(out).good(); }));
    std::stringstream seen;
    seen << std::ifstream(out).rdbuf();
    EXPECT_EQ(seen.str(), "de_AT:de\nhttps://vandrilex.bg/iztochnitsi\n");
    // The user's language is meant for the child process alone; the program's own environment
    // keeps "bg".
    EXPECT_STREQ(std::getenv("LANGUAGE"), "bg");
}

using MiscTest = GuiTest;

TEST_F(MiscTest, TimerTicksUntilDisabledAndSurvivesDeletingItself) {
    ui::Timer timer;
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&](ui::Timer* tm) {
        // The timer is switched off from inside its own handler, so the third tick must be the
        // last.
        if (++ticks == 3) tm->SetEnabled(false);
    };
    EXPECT_FALSE(timer.Enabled());
    timer.SetEnabled(true);
    EXPECT_TRUE(t::RunUntil([&] { return ticks == 3; }));
    // Five more intervals of 10 ms would fit in this wait, so a timer that kept running would show
    // up in the count.
    t::ProcessFor(50);
    EXPECT_EQ(ticks, 3);

    auto* own = new ui::Timer();
    own->SetInterval(5);
    bool fired = false;
    // Deleting the timer also destroys OnTimer, and with it this lambda and its captures. The flag
    // is therefore set first, and nothing captured may be touched after the delete.
    own->OnTimer = [&](ui::Timer* tm) {
        fired = true;
        delete tm;
    };
    own->SetEnabled(true);
    EXPECT_TRUE(t::RunUntil([&] { return fired; }));
    // Six more intervals of 5 ms pass here, time for a tick left behind by the deleted timer to
    // show itself.
    t::ProcessFor(30);
}

TEST_F(MiscTest, ClipboardRoundTripsUtf8Text) {
    // The clipboard belongs to the whole display: another test program may
    // take it between our set and get, so a few tries are allowed.
    auto roundTrip = [](const std::string& text) {
        for (int i = 0; i < 5; ++i) {
            ui::SetClipboardText(text);
            if (ui::ClipboardText() == text) return true;
        }
        return false;
    };
    EXPECT_TRUE(roundTrip("Чл. 45 от ЗЗД — текст"));
    // Empty text has to come back as an empty string, not as whatever the previous call had set.
    EXPECT_TRUE(roundTrip(""));
}

}  // namespace
