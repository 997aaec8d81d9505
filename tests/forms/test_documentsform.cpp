// The documents window against the stand-in service: size and status texts,
// file names, layout, button states, the upload limit and failures, download,
// editor, rename, delete, the legality-check result.
#include <fontconfig/fontconfig.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/client_docs.h"
#include "forms/documentsform.h"
#include "forms/historyform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "support/devservice.h"
#include "support/scopedlocale.h"
#include "support/shippedtheme.h"
#include "support/tempdir.h"
#include "ui/application.h"
#include "ui/browser.h"
#include "ui/native.h"
#include "ui/testhooks.h"
#include "ui/testing.h"
#include "ui/thread.h"

namespace {

using forms::TDocumentsForm;
using forms::TDocumentsStart;

// The seeded library, newest first.
constexpr int kLease = 0;     // "Договор за наем — ул. Шипка 12.docx", done
// These row numbers hold for the seeded list only. An upload lands at row 0 and moves every one of
// them down by one.
constexpr int kContract = 1;  // "Трудов договор Иванов.pdf", done
constexpr int kProxy = 2;     // "Пълномощно МПС.odt", done
constexpr int kClaim = 3;     // "Искова молба — проект.docx", processing
constexpr int kScanned = 4;   // "Сканиран нотариален акт.pdf", failed
// One more than the rows named above: the sixth document is only counted.
constexpr int kSeededDocs = 6;

using DocumentsTheme = vxtest::ShippedTheme;

// One service shared by the tests, which is why SetUp resets it before each of them.
vxtest::DevService& Dev() {
    return vxtest::DevService::Shared();
}

// The point is relative to the button, which is passed as the target itself, so the button's place
// inside the bar does not matter.
void ClickButton(skin::TSkinButton* b) {
    ui::testing::Click(*b, b->Width() / 2, b->Height() / 2);
}

// Aims at the middle of the row: with rows 50 high, row 2 is clicked at 2 * 50 + 25 = 125. Nothing
// is added for scrolling, so the list must be at its top and the row in view.
void ClickRow(skin::TSkinList* list, int row) {
    ui::testing::Click(*list, list->Width() / 2, row * list->ItemHeight() + list->ItemHeight() / 2);
}

// Matches the whole path, so "/api/documents" does not count uploads or renames below it. The
// count runs from the reset in SetUp.
int RequestsTo(const std::string& path) {
    const nlohmann::json state = Dev().State();
    int n = 0;
    for (const auto& r : state["requests"])
        if (r.value("path", "") == path) ++n;
    return n;
}

// Names of the documents on the service, newest first.
std::vector<std::string> ServiceDocNames() {
    // Read from the service and not from the window, so a test can tell what was stored from what
    // is displayed.
    const nlohmann::json state = Dev().State();
    std::vector<std::string> names;
    for (const auto& d : state["documents"]) names.push_back(d.value("name", ""));
    return names;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// A file of size bytes (sparse, so large ones cost no disk).
std::string SizedFile(const vxtest::TempDir& dir, const std::string& name, std::int64_t size) {
    // The file is created empty and then extended to the size, which writes no content.
    const std::string path = dir.Write(name, "");
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
    return path;
}

// Gives the first documents window in the application's list, or null when none is open.
TDocumentsForm* OpenDocumentsForm() {
    for (ui::Form* f : ui::App().Forms())
        if (auto* d = dynamic_cast<TDocumentsForm*>(f)) return d;
    return nullptr;
}

// Only its address is used, as the key of the queued script; the value is never read.
int gScriptKey;

// Gives each test a freshly reset service, a connected client and two ways to run the window:
// ShowForm for plain checks, ExecuteWith where the modal result matters.
class DocumentsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs.
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
        // Comes before the session is made, so that the request counts and the seeded rows start
        // from a known state for each test.
        Dev().Reset();
        client_ = std::make_unique<api::TVandrilexClient>(Dev().Url());
        // The certificate file and the session cookie are both in place before Connect, the
        // client's first call.
        client_->Http().SetCaFile(Dev().CaFile());
        client_->SetSessionCookie(Dev().NewSession());
        std::string message;
        ASSERT_TRUE(client_->Connect(message)) << message;
    }
    // Frees whatever windows a test left open, so a test that stops at a failed ASSERT leaks none
    // into the next. The loop ends only because Free takes the form off the application's list.
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
    }

    // A window built and loaded the way Execute does, shown without a modal loop.
    TDocumentsForm* ShowForm() {
        // The fixture keeps no pointer to the form: the test calls Free itself or leaves that to
        // TearDown.
        auto* f = new TDocumentsForm(*client_, TDocumentsStart::List);
        f->LoadList();
        EXPECT_TRUE(ui::testing::ShowAndWait(*f));
        ui::testing::ProcessFor(30);
        return f;
    }

    // Runs the real Execute with a script playing the user. The script is queued first, because
    // Execute does not return until the window has a result; the event loop then picks it up while
    // the window is open.
    int ExecuteWith(const std::function<void(TDocumentsForm&)>& script, std::string& token,
                    std::string& name, TDocumentsStart start = TDocumentsStart::List) {
        bool ran = false;
        // The script is copied into the call, while ran is held by reference, which works because
        // this function stays in Execute until the call has run.
        ui::QueueAsyncCall(&gScriptKey, [script, &ran] {
            TDocumentsForm* f = OpenDocumentsForm();
            // ran stays false here, so a window that was never found shows up as a failed check
            // after Execute.
            if (!f) return;
            // The form is in the list before its native window is mapped, and clicks need a window
            // on screen, so the script waits for that.
            ui::testing::RunUntil([f] {
                GdkWindow* w = ui::NativeWindow(*f);
                return w && gdk_window_is_viewable(w);
            });
            ui::testing::ProcessFor(30);
            script(*f);
            ran = true;
            // Ends the modal loop for a script that left the window open. A result the script has
            // already caused, such as the one from the check button, is not overwritten.
            if (f->Modal() && f->ModalResult() == ui::mrNone) f->SetModalResult(ui::mrCancel);
        });
        const int result = TDocumentsForm::Execute(*client_, token, name, start);
        EXPECT_TRUE(ran);
        return result;
    }

    std::unique_ptr<api::TVandrilexClient> client_;
};

// The unit is chosen from the byte count before rounding: 1048575 is still below 1048576, so it
// reads "1024 KB" and not "1.0 MB". KB are rounded to whole numbers (1536 / 1024 = 1.5 gives 2),
// MB to one decimal (5412880 / 1048576 = 5.16 gives 5.2).
TEST(DocumentTexts, SizeTextsWithTheDecimalPointGiven) {
    struct Case {
        std::int64_t size;
        const char* dot;
        const char* comma;
    } cases[] = {
        {0, "0 B", "0 B"},
        {512, "512 B", "512 B"},
        {1023, "1023 B", "1023 B"},
        {1024, "1 KB", "1 KB"},
        {1536, "2 KB", "2 KB"},
        {1048575, "1024 KB", "1024 KB"},
        {1048576, "1.0 MB", "1,0 MB"},
        {5412880, "5.2 MB", "5,2 MB"},
        {26214400, "25.0 MB", "25,0 MB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forms::DocumentSizeText(c.size, "."), c.dot) << c.size;
        EXPECT_EQ(forms::DocumentSizeText(c.size, ","), c.comma) << c.size;
    }
}

// Shown to the user, so the locale's decimal separator is kept.
TEST(DocumentTexts, SizeTextsFollowTheLocale) {
    {
        // Kept in a block of its own, so that this locale has ended before the comma locale is
        // set.
        vxtest::ScopedLocale c("C");
        ASSERT_TRUE(c.Active());
        EXPECT_EQ(forms::DocumentSizeText(5412880), "5.2 MB");
    }
    vxtest::ScopedLocale locale;
    VX_REQUIRE_COMMA_LOCALE(locale);
    EXPECT_EQ(forms::DocumentSizeText(5412880), "5,2 MB");
    // B and KB are whole numbers, so the locale's separator does not show in them.
    EXPECT_EQ(forms::DocumentSizeText(1536), "2 KB");
    EXPECT_EQ(forms::DocumentSizeText(1023), "1023 B");
}

// The line joins its pieces with " · " and leaves out those that are empty: a size of 0 and a part
// count of 0 add nothing. The part count appears only for "done" (the processing row has 7 and
// shows none) and the error text only for "failed", so a stale error is dropped. A status that is
// unknown or empty gives just a dash.
TEST(DocumentTexts, StatusLines) {
    struct Case {
        // Filled by position: status is the third value, the error text the fourth, the size the
        // fifth and the part count the sixth.
        api::TUserDoc doc;
        const char* line;
    } cases[] = {
        {{"t", "n", "done", "", 0, 14}, "готов · 14 части"},
        {{"t", "n", "done", "", 512, 0}, "готов · 512 B"},
        {{"t", "n", "done", "", 1536, 3}, "готов · 2 KB · 3 части"},
        {{"t", "n", "processing", "", 1024, 7}, "обработва се · 1 KB"},
        {{"t", "n", "pending", "", 0, 0}, "изчаква"},
        {{"t", "n", "failed", "Неподдържан формат на файла.", 1024, 0},
         "грешка · 1 KB · Неподдържан формат на файла."},
        {{"t", "n", "failed", "", 0, 0}, "грешка"},
        {{"t", "n", "done", "stale error", 0, 0}, "готов"},
        {{"t", "n", "archived", "", 0, 0}, "—"},
        {{"t", "n", "", "", 0, 0}, "—"},
    };
    for (const Case& c : cases) EXPECT_EQ(forms::DocumentStatusLine(c.doc), c.line) << c.line;
}

// Each forbidden character becomes one dash, so the length stays: in the second case the five
// characters after x give five dashes. Tab and line break count as forbidden, and blanks at the
// ends are cut. A name that ends up empty, or is "." or "..", cannot name a file and gets the
// fallback word, while "..." is an ordinary name and is kept.
TEST(DocumentTexts, SafeFileNamesAndExtensions) {
    struct Case {
        const char* name;
        const char* safe;
    } cases[] = {
        {"a/b:c?.pdf", "a-b-c-.pdf"},
        {"<x>|\"*\\.txt", "-x-----.txt"},
        {"ред\tи\nнов.docx", "ред-и-нов.docx"},
        {"  Договор.docx  ", "Договор.docx"},
        {"", "документ"},
        {"   ", "документ"},
        {".", "документ"},
        {"..", "документ"},
        {"...", "..."},
    };
    for (const Case& c : cases) EXPECT_EQ(forms::SafeDocumentFileName(c.name), c.safe) << c.name;

    // The extension starts at the last dot of the last path component: two dots give ".gz", and a
    // dot in a folder name does not count.
    EXPECT_EQ(forms::FileExtensionOf("a-b-c-.pdf"), ".pdf");
    EXPECT_EQ(forms::FileExtensionOf("архив.tar.gz"), ".gz");
    EXPECT_EQ(forms::FileExtensionOf("без разширение"), "");
    EXPECT_EQ(forms::FileExtensionOf("папка.x/файл"), "");

    // Letter case is ignored, in the extension as well as in a name with Cyrillic letters.
    for (const char* yes : {"a.docx", "Б.DOCX", "c.Doc", "d.rtf", "e.TXT", "f.csv", "g.md"})
        EXPECT_TRUE(forms::HasEditableExtension(yes)) << yes;
    // The whole last extension must match: "c.docx.pdf" is judged by ".pdf", ".mdx" is not taken
    // for ".md", and "docx" without a dot has no extension at all.
    for (const char* no : {"a.pdf", "b.odt", "c.docx.pdf", "docx", "e.mdx", ""})
        EXPECT_FALSE(forms::HasEditableExtension(no)) << no;
}

// Expected places are sums of separately scaled measures, px(12) + px(8) and not px(20), because
// at 1.5 the rounding of a sum can differ from the sum of rounded parts.
TEST_F(DocumentsFormTest, LayoutAtBothScales) {
    for (double factor : {1.0, 1.5}) {
        SCOPED_TRACE(factor);
        // Made inside the loop and before the form, which is freed at the end of the pass, so the
        // form never outlives its theme and two themes are never loaded together.
        DocumentsTheme theme(factor);
        const auto px = skin::ScalePx;
        TDocumentsForm* f = ShowForm();

        EXPECT_EQ(f->Caption(), "Моите документи");
        EXPECT_EQ(f->GetBorderStyle(), ui::BorderStyle::Sizeable);
        EXPECT_EQ(f->GetBorderIcons(), ui::biSystemMenu);
        EXPECT_EQ(f->Color(), skin::Theme->Color("bg"));
        EXPECT_EQ(f->ClientWidth(), px(860));
        EXPECT_EQ(f->ClientHeight(), px(600));
        // Starts at the left margin and runs to the window's right edge: 860 - 12 = 848 wide at
        // scale 1.0.
        EXPECT_EQ(f->StatusLabel()->BoundsRect(),
                  ui::RectXYWH(px(12), px(6), px(860) - px(12), px(30)));
        EXPECT_EQ(f->StatusLabel()->ColorName(), "muted");
        EXPECT_EQ(f->StatusLabel()->Caption(), "Документи: 6");
        EXPECT_EQ(f->ButtonBar()->BoundsRect(),
                  ui::RectXYWH(0, px(600) - px(100), px(860), px(100)));
        EXPECT_EQ(f->ButtonBar()->PartName(), "");
        // At scale 1.0 this is 6 + 30 + 12 = 48, so the list is 836 wide and 600 - 100 - 12 - 48 =
        // 440 high, with a margin of 12 above the button bar.
        const int listTop = px(6) + px(30) + px(12);
        EXPECT_EQ(f->List()->BoundsRect(), ui::RectXYWH(px(12), listTop, px(860) - 2 * px(12),
                                                        px(600) - px(100) - px(12) - listTop));

        // Widths depend on the caption and the font, so they come from the same function the bar
        // uses. The checks below therefore pin the positions and gaps, not the text widths.
        auto width = [&](skin::TSkinButton* b) {
            return forms::BarButtonWidth(b->Caption(), px(28));
        };
        // Row 1: two primary buttons from the left, "Обнови" at the right.
        EXPECT_EQ(f->UploadButton()->Caption(), "Качи файлове…");
        EXPECT_EQ(f->PhotosButton()->Caption(), "Създай от снимки…");
        EXPECT_EQ(f->RefreshButton()->Caption(), "Обнови");
        EXPECT_EQ(f->UploadButton()->BoundsRect(),
                  ui::RectXYWH(px(12), px(8), width(f->UploadButton()), px(36)));
        EXPECT_EQ(f->PhotosButton()->BoundsRect(),
                  ui::RectXYWH(px(12) + width(f->UploadButton()) + px(8), px(8),
                               width(f->PhotosButton()), px(36)));
        EXPECT_EQ(f->RefreshButton()->BoundsRect(),
                  ui::RectXYWH(px(860) - px(12) - width(f->RefreshButton()), px(8),
                               width(f->RefreshButton()), px(36)));
        EXPECT_EQ(f->UploadButton()->PartName(), "button.primary");
        EXPECT_EQ(f->PhotosButton()->PartName(), "button.primary");
        // Row 2 from the right edge leftwards.
        skin::TSkinButton* row2[] = {f->CloseButton(),    f->DeleteButton(), f->RenameButton(),
                                     f->DownloadButton(), f->EditButton(),   f->CheckButton()};
        const char* captions[] = {"Затвори", "Изтрий",     "Преименувай",
                                  "Свали",   "Редактирай", "Провери за законност"};
        // Right edge of the next button, relative to the bar; each pass moves it left by one
        // button and one gap of 8. The order of row2 is thus from right to left, with the close
        // button outermost.
        int right = px(860) - px(12);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(row2[i]->Caption(), captions[i]);
            EXPECT_EQ(row2[i]->BoundsRect(),
                      ui::RectXYWH(right - width(row2[i]), px(52), width(row2[i]), px(36)))
                << captions[i];
            EXPECT_EQ(row2[i]->PartName(), "button");
            EXPECT_EQ(row2[i]->Backdrop, skin::Theme->Color("bg"));
            right -= width(row2[i]) + px(8);
        }
        // The loop took off one gap too many after the sixth button. Adding it back gives that
        // button's left edge, which must not cross the left margin.
        EXPECT_GE(right + px(8), px(12));  // the row fits the bar

        // Rows: names and status lines in the service's order.
        ASSERT_EQ(f->List()->Count(), kSeededDocs);
        EXPECT_EQ(f->List()->Titles()[kLease], "Договор за наем — ул. Шипка 12.docx");
        // rfind with position 0 is a prefix test. The size that follows is left open, and only the
        // part count after it is looked for.
        EXPECT_EQ(f->List()->Subtitles()[kLease].rfind("готов · ", 0), 0u);
        EXPECT_NE(f->List()->Subtitles()[kLease].find(" · 14 части"), std::string::npos);
        EXPECT_EQ(f->List()->Subtitles()[kScanned].rfind("грешка · ", 0), 0u);
        EXPECT_NE(f->List()->Subtitles()[kScanned].find(
                      " MB · Текстът не може да бъде разпознат — качете по-ясно копие."),
                  std::string::npos);
        // The list opens with the focus and a current row, for Enter.
        EXPECT_EQ(f->ActiveControl(), f->List());
        EXPECT_EQ(f->List()->ItemIndex(), 0);

        ClickRow(f->List(), kLease);
        const std::string name = factor == 1.0 ? "1.0" : "1.5";
        EXPECT_TRUE(ui::testing::SaveScreenshot(
            *f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/documents-list-" + name + ".png"));

        // After growing from 860 to 980 the right-hand buttons must have moved along with the
        // edge, to 980 - 12 = 968 at scale 1.0.
        f->SetClientSize(px(980), px(640));
        ui::testing::ProcessFor(30);
        EXPECT_EQ(f->CloseButton()->BoundsRect().Right, px(980) - px(12));
        EXPECT_EQ(f->RefreshButton()->BoundsRect().Right, px(980) - px(12));
        f->Free();
    }
}

// Editing hangs on the file extension and the legality check on the status "done", independently:
// the .docx still processing can be edited but not checked, the finished .pdf the other way round.
// Download, rename and delete need only a selected row.
TEST_F(DocumentsFormTest, ButtonStatesFollowTheSelection) {
    DocumentsTheme theme(1.0);
    TDocumentsForm* f = ShowForm();
    struct Case {
        int row;
        bool edit, check;
    } cases[] = {
        {kLease, true, true},      // .docx, done
        {kContract, false, true},  // .pdf, done
        {kProxy, false, true},     // .odt is not edited in the browser
        {kClaim, true, false},     // .docx, processing
        {kScanned, false, false},  // failed
    };
    // These four work on the library or the window, not on one document, so no selection may
    // disable them.
    auto always = [&] {
        EXPECT_TRUE(f->UploadButton()->Enabled());
        EXPECT_TRUE(f->PhotosButton()->Enabled());
        EXPECT_TRUE(f->RefreshButton()->Enabled());
        EXPECT_TRUE(f->CloseButton()->Enabled());
    };
    for (const Case& c : cases) {
        ClickRow(f->List(), c.row);
        // Fatal, so that a click that missed its row is not reported as wrong button states.
        ASSERT_EQ(f->List()->ItemIndex(), c.row);
        EXPECT_TRUE(f->DownloadButton()->Enabled()) << c.row;
        EXPECT_TRUE(f->RenameButton()->Enabled()) << c.row;
        EXPECT_TRUE(f->DeleteButton()->Enabled()) << c.row;
        EXPECT_EQ(f->EditButton()->Enabled(), c.edit) << c.row;
        EXPECT_EQ(f->CheckButton()->Enabled(), c.check) << c.row;
        always();
    }
    // "Обнови" clears the selection.
    ClickButton(f->RefreshButton());
    // Unlike the first load, which puts the current row at 0, a refresh leaves none, and the
    // buttons that need a document go off.
    EXPECT_EQ(f->List()->ItemIndex(), -1);
    for (skin::TSkinButton* b : {f->DownloadButton(), f->RenameButton(), f->DeleteButton(),
                                 f->EditButton(), f->CheckButton()})
        EXPECT_FALSE(b->Enabled()) << b->Caption();
    always();

    // A rename to an upper-case .DOCX keeps the editor button on.
    ui::ScopedTestHooks hooks;
    // Queued answer for the name dialog; under the test hooks no dialog waits for a person.
    hooks->InputAnswers = {std::string("ДОГОВОР.DOCX")};
    ClickRow(f->List(), kLease);
    ClickButton(f->RenameButton());
    ASSERT_EQ(f->List()->Titles()[kLease], "ДОГОВОР.DOCX");
    // The rename has put new rows in the list, so the row is selected again before the button is
    // read.
    ClickRow(f->List(), kLease);
    EXPECT_TRUE(f->EditButton()->Enabled());
    // The legality-check button does nothing for a document still processing.
    ClickRow(f->List(), kClaim);
    // The handler is called directly because the button is disabled for this row and a click would
    // not reach it. The handler has to check the status itself: no result is set, so the window
    // stays open.
    f->CheckClick();
    EXPECT_EQ(f->ModalResult(), ui::mrNone);
    EXPECT_TRUE(f->ResultToken().empty());
}

// Covers both ways out of Execute: 1 with the chosen document's token and name, 0 when the window
// is closed without a choice.
TEST_F(DocumentsFormTest, CheckReturnsTheProcessedDocument) {
    DocumentsTheme theme(1.0);
    // Start values that no document has, so the checks see whether Execute wrote both.
    std::string token = "x", name = "x";
    EXPECT_EQ(ExecuteWith(
                  [](TDocumentsForm& f) {
                      ClickRow(f.List(), kContract);
                      ClickButton(f.CheckButton());
                  },
                  token, name),
              1);
    EXPECT_EQ(token, "d-8e2b6d10");
    EXPECT_EQ(name, "Трудов договор Иванов.pdf");

    // On a plain close the caller's variables must keep what they held, so they are set to a
    // recognisable value first.
    token = name = "kept";
    EXPECT_EQ(ExecuteWith([](TDocumentsForm& f) { ClickButton(f.CloseButton()); }, token, name), 0);
    EXPECT_EQ(token, "kept");
    EXPECT_EQ(name, "kept");
}

// The limit is inclusive: a file of exactly the limit goes up, one byte more is left out before
// anything is sent.
TEST_F(DocumentsFormTest, UploadLimitIsTwentyFiveMegabytes) {
    DocumentsTheme theme(1.0);
    vxtest::TempDir dir;
    const std::string over = SizedFile(dir, "голям.pdf", forms::kMaxUploadBytes + 1);
    const std::string exact = SizedFile(dir, "точно25.pdf", forms::kMaxUploadBytes);
    ui::ScopedTestHooks hooks;
    // One answer with two files, the oversized one first, to show that skipping it does not stop
    // those after it.
    hooks->OpenAnswers = {std::vector<std::string>{over, exact}};
    TDocumentsForm* f = ShowForm();
    ClickButton(f->UploadButton());
    // The file dialog is the only thing shown, so the skipped file gets no message box.
    ASSERT_EQ(hooks->Shown.size(), 1u);
    EXPECT_EQ(hooks->Shown[0].Kind, "open");
    EXPECT_EQ(hooks->Shown[0].Caption, "Изберете файлове за качване");
    EXPECT_EQ(hooks->Shown[0].Text,
              "Документи|*.pdf;*.docx;*.doc;*.txt;*.md;*.csv;*.rtf;*.html;*.htm|Всички файлове|*");
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "Качени 1 файл(а). Обработват се — натиснете „Обнови\".");
    // One request for two chosen files: the size was checked on this side.
    EXPECT_EQ(RequestsTo("/api/documents/upload"), 1);
    const auto names = ServiceDocNames();
    EXPECT_TRUE(Contains(names, "точно25.pdf"));
    EXPECT_FALSE(Contains(names, "голям.pdf"));
    // The list was reloaded after the upload, and the newest document comes first.
    ASSERT_EQ(f->List()->Count(), kSeededDocs + 1);
    EXPECT_EQ(f->List()->Titles()[0], "точно25.pdf");
    // The size follows the locale's decimal separator (gtk_init set it).
    EXPECT_EQ(f->List()->Subtitles()[0],
              "обработва се · " + forms::DocumentSizeText(forms::kMaxUploadBytes));
}

TEST_F(DocumentsFormTest, OnlyOversizedFilesUploadNothingAndShowTheCount) {
    DocumentsTheme theme(1.0);
    vxtest::TempDir dir;
    ui::ScopedTestHooks hooks;
    hooks->OpenAnswers = {
        std::vector<std::string>{SizedFile(dir, "a.pdf", forms::kMaxUploadBytes + 1),
                                 SizedFile(dir, "b.pdf", 40 * 1048576)}};
    TDocumentsForm* f = ShowForm();
    ClickButton(f->UploadButton());
    EXPECT_EQ(RequestsTo("/api/documents/upload"), 0);
    // With nothing left to send, the status line shows the plain count, neither an upload total
    // nor an error.
    EXPECT_EQ(f->StatusLabel()->Caption(), "Документи: 6");
    EXPECT_EQ(f->List()->Count(), kSeededDocs);
}

// Files go up one at a time in the order chosen: the first arrives, the second cannot be read, the
// third is not tried.
TEST_F(DocumentsFormTest, AFailedUploadStopsTheRest) {
    DocumentsTheme theme(1.0);
    vxtest::TempDir dir;
    const std::string first = dir.Write("първи.txt", "първи файл\n");
    const std::string second = dir.Write("втори.txt", "втори файл\n");
    const std::string third = dir.Write("трети.txt", "трети файл\n");
    ui::ScopedTestHooks hooks;
    hooks->OpenAnswers = {std::vector<std::string>{first, second, third}};
    TDocumentsForm* f = ShowForm();
    // The second file goes away after it was chosen.
    ASSERT_EQ(::unlink(second.c_str()), 0);
    ClickButton(f->UploadButton());
    const std::string status = f->StatusLabel()->Caption();
    // The error names the file that failed, which matters when several were chosen.
    EXPECT_EQ(status.rfind("Грешка при качване: ", 0), 0u) << status;
    EXPECT_NE(status.find("втори.txt"), std::string::npos) << status;
    // Only the first file became a request; the second failed on this side, before one was made.
    EXPECT_EQ(RequestsTo("/api/documents/upload"), 1);
    const auto names = ServiceDocNames();
    EXPECT_TRUE(Contains(names, "първи.txt"));
    EXPECT_FALSE(Contains(names, "трети.txt"));
    // The list was reloaded before the error was shown.
    EXPECT_EQ(f->List()->Count(), kSeededDocs + 1);
    EXPECT_EQ(f->List()->Titles()[0], "първи.txt");
}

// Error texts for an upload: the service's own message when it sends one, a general text when the
// reply is not the expected JSON. In both cases the form puts its own prefix in front.
TEST_F(DocumentsFormTest, TheServicesUploadErrorIsShown) {
    DocumentsTheme theme(1.0);
    Dev().Scenario("upload_413");
    vxtest::TempDir dir;
    ui::ScopedTestHooks hooks;
    // Answers are used in order, one per dialog: first the two files, then nullopt, which stands
    // for a cancelled dialog.
    hooks->OpenAnswers = {
        std::vector<std::string>{dir.Write("a.txt", "a"), dir.Write("b.txt", "b")}, std::nullopt};
    TDocumentsForm* f = ShowForm();
    ClickButton(f->UploadButton());
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "Грешка при качване: Файлът е твърде голям — максимумът е 25 MB.");
    // Two files were chosen, so a count of 1 shows that the refusal of the first kept the second
    // from being sent.
    EXPECT_EQ(RequestsTo("/api/documents/upload"), 1);
    // A cancelled dialog changes nothing.
    ClickButton(f->UploadButton());
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "Грешка при качване: Файлът е твърде голям — максимумът е 25 MB.");

    // An HTML page instead of the JSON reply.
    Dev().Scenario("upload_413", false);
    // A scenario stays on until it is switched off, so the earlier one is ended first; otherwise
    // it could still decide the reply.
    Dev().Scenario("upload_html");
    hooks->OpenAnswers = {std::vector<std::string>{dir.Write("c.txt", "c")}};
    ClickButton(f->UploadButton());
    // The HTTP status is 200, so success is not judged by the status alone: a body that cannot be
    // read as the reply is an error too.
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "Грешка при качване: Неочакван отговор от сървъра (200 OK)");
    EXPECT_EQ(f->List()->Count(), kSeededDocs);
}

TEST_F(DocumentsFormTest, DownloadOffersASafeNameAndWritesTheFile) {
    DocumentsTheme theme(1.0);
    vxtest::TempDir dir;
    ui::ScopedTestHooks hooks;
    // The typed name has characters a file name may not hold and no extension. The service accepts
    // it and adds ".pdf", so the list shows "b:c?.pdf" and only the download has to clean it.
    hooks->InputAnswers = {std::string("b:c?")};
    const std::string target = dir.File("свален.pdf");
    hooks->SaveAnswers = {target, std::nullopt};
    TDocumentsForm* f = ShowForm();
    ClickRow(f->List(), kContract);
    ClickButton(f->RenameButton());  // the service keeps ".pdf"
    ASSERT_EQ(f->List()->Titles()[kContract], "b:c?.pdf");

    ClickRow(f->List(), kContract);
    ClickButton(f->DownloadButton());
    // Record 0 is the rename dialog, record 1 the save dialog.
    ASSERT_EQ(hooks->Shown.size(), 2u);
    EXPECT_EQ(hooks->Shown[1].Kind, "save");
    EXPECT_EQ(hooks->Shown[1].Caption, "Запазване на документа");
    EXPECT_EQ(hooks->Shown[1].Text, "Всички файлове|*");
    // The record joins the suggested name and the default extension with a bar: "b:c?.pdf" becomes
    // "b-c-.pdf", and the extension is given without its dot.
    EXPECT_EQ(hooks->Shown[1].Value, "b-c-.pdf|pdf");
    EXPECT_EQ(f->StatusLabel()->Caption(), "Файлът е свален.");
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_GT(std::filesystem::file_size(target), 0u);

    // Double click downloads too; here the dialog is cancelled.
    skin::TSkinList* l = f->List();
    // Same row arithmetic as in ClickRow, since that helper sends only a single click.
    ui::testing::DblClick(*l, l->Width() / 2, kLease * l->ItemHeight() + l->ItemHeight() / 2);
    ASSERT_EQ(hooks->Shown.size(), 3u);
    EXPECT_EQ(hooks->Shown[2].Kind, "save");
    EXPECT_EQ(hooks->Shown[2].Value, "Договор за наем — ул. Шипка 12.docx|docx");
    // Still the text of the earlier download: cancelling does not touch the status line.
    EXPECT_EQ(f->StatusLabel()->Caption(), "Файлът е свален.");
}

TEST_F(DocumentsFormTest, DownloadAndDeleteFailures) {
    DocumentsTheme theme(1.0);
    vxtest::TempDir dir;
    ui::ScopedTestHooks hooks;
    hooks->SaveAnswers = {dir.File("x.pdf")};
    hooks->MessageAnswers = {ui::mrYes};
    TDocumentsForm* f = ShowForm();
    ClickRow(f->List(), kContract);
    std::string message;
    // Deleted past the window, through the client. The row stays in the list with a token the
    // service no longer knows, so the download and the delete that follow both fail there.
    ASSERT_TRUE(api::DeleteDocument(*client_, "d-8e2b6d10", message)) << message;
    ClickButton(f->DownloadButton());
    EXPECT_EQ(f->StatusLabel()->Caption().rfind("Грешка при сваляне: ", 0), 0u)
        << f->StatusLabel()->Caption();
    // A failed download must leave nothing under the chosen name that could pass for the document.
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.pdf")));
    ClickButton(f->DeleteButton());
    EXPECT_EQ(f->StatusLabel()->Caption().rfind("Грешка при изтриване: ", 0), 0u)
        << f->StatusLabel()->Caption();
    EXPECT_EQ(f->List()->Count(), kSeededDocs);  // no reload after a failure
}

TEST_F(DocumentsFormTest, EditorOpensInTheBrowser) {
    DocumentsTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    TDocumentsForm* f = ShowForm();
    ClickRow(f->List(), kLease);
    ClickButton(f->EditButton());
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "Редакторът се отваря в браузъра. Промените се записват автоматично — натиснете "
              "„Обнови\", за да ги видите тук.");
    ASSERT_EQ(hooks->OpenedUrls.size(), 1u);
    // Only the part up to the question mark is compared; what the service puts in the query is
    // left open.
    EXPECT_EQ(hooks->OpenedUrls[0].rfind(Dev().Url() + "/editor/d-4c1a9e77?", 0), 0u)
        << hooks->OpenedUrls[0];
    ui::testing::ProcessFor(30);
    EXPECT_TRUE(ui::testing::SaveScreenshot(
        *f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/documents-editor-1.0.png"));

    // A PDF is refused without a request.
    ClickRow(f->List(), kContract);
    EXPECT_FALSE(f->EditButton()->Enabled());
    // Called directly, as the disabled button would not pass on a click. The handler checks the
    // extension itself and explains the refusal, before asking the service for a link.
    f->EditClick();
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "„Трудов договор Иванов.pdf\" не може да се отвори в редактора.");
    EXPECT_EQ(RequestsTo("/api/documents/d-8e2b6d10/editor-link"), 0);
    EXPECT_EQ(hooks->OpenedUrls.size(), 1u);

    // No browser could be started: said behind the prefix.
    hooks->BrowserFails = true;
    ClickRow(f->List(), kLease);
    ClickButton(f->EditButton());
    EXPECT_EQ(f->StatusLabel()->Caption(),
              std::string("Не успях да отворя редактора: ") + ui::kBrowserFailed);
    // A browser that fails to start records no address, so the count is still the one from the
    // first click.
    EXPECT_EQ(hooks->OpenedUrls.size(), 1u);
    // Switched back so that the next failure can come only from the service.
    hooks->BrowserFails = false;

    // The service refuses: its message follows the prefix.
    std::string message;
    // This row suits the case because its .docx name keeps the edit button on, while the document
    // behind it is already gone from the service.
    ASSERT_TRUE(api::DeleteDocument(*client_, "d-6a90e4c2", message)) << message;
    ClickRow(f->List(), kClaim);
    ClickButton(f->EditButton());
    EXPECT_EQ(f->StatusLabel()->Caption().rfind("Не успях да отворя редактора: ", 0), 0u)
        << f->StatusLabel()->Caption();
    EXPECT_EQ(hooks->OpenedUrls.size(), 1u);
}

TEST_F(DocumentsFormTest, RenameReplacesTheListAndBlanksDoNothing) {
    DocumentsTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    // One answer per rename below: only blanks, a name with blanks around it, and a name with a
    // slash.
    hooks->InputAnswers = {std::string("  "), std::string("  Наем Шипка "), std::string("a/b")};
    TDocumentsForm* f = ShowForm();
    ClickRow(f->List(), kLease);
    const std::string path = "/api/documents/d-4c1a9e77/rename";
    ClickButton(f->RenameButton());
    // An answer of blanks counts as no name, so nothing is sent.
    EXPECT_EQ(RequestsTo(path), 0);
    ASSERT_EQ(hooks->Shown.size(), 1u);
    EXPECT_EQ(hooks->Shown[0].Caption, "Преименуване");
    EXPECT_EQ(hooks->Shown[0].Text, "Ново име на документа:");
    // The dialog starts with the name without ".docx"; the extension comes back by itself after
    // the rename.
    EXPECT_EQ(hooks->Shown[0].Value, "Договор за наем — ул. Шипка 12");

    // The row is not clicked again: the blank answer left the selection as it was.
    ClickButton(f->RenameButton());
    EXPECT_EQ(RequestsTo(path), 1);
    EXPECT_EQ(RequestsTo("/api/documents"), 1);  // only the first load: the reply is the list
    EXPECT_EQ(f->List()->Titles()[kLease], "Наем Шипка.docx");
    // The form's own documents must change along with the titles shown, because the buttons take
    // their document from there.
    EXPECT_EQ(f->Docs()[kLease].name, "Наем Шипка.docx");
    EXPECT_EQ(f->List()->Count(), kSeededDocs);

    ClickRow(f->List(), kLease);
    ClickButton(f->RenameButton());
    // A refused name is reported behind the prefix, and the old title stays.
    EXPECT_EQ(f->StatusLabel()->Caption(), "Грешка при преименуване: Недопустимо име на документ.");
    EXPECT_EQ(f->List()->Titles()[kLease], "Наем Шипка.docx");
}

TEST_F(DocumentsFormTest, DeleteAsksAndReloads) {
    DocumentsTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    // First a refusal, then consent: the same button is pressed twice on the same row.
    hooks->MessageAnswers = {ui::mrNo, ui::mrYes};
    TDocumentsForm* f = ShowForm();
    ClickRow(f->List(), kProxy);
    ClickButton(f->DeleteButton());
    EXPECT_EQ(f->List()->Count(), kSeededDocs);
    // Nothing may be sent before the question is answered with yes.
    EXPECT_EQ(RequestsTo("/api/documents/d-2f7c3b58/delete"), 0);
    ClickButton(f->DeleteButton());
    ASSERT_EQ(hooks->Shown.size(), 2u);
    EXPECT_EQ(hooks->Shown[1].Caption, "Изтриване");
    EXPECT_EQ(hooks->Shown[1].Default, ui::mrNo);  // Enter keeps the document
    EXPECT_EQ(hooks->Shown[1].Text,
              "Да се изтрие ли документът „Пълномощно МПС.odt“? Действието е необратимо.");
    EXPECT_EQ(RequestsTo("/api/documents/d-2f7c3b58/delete"), 1);
    EXPECT_EQ(f->List()->Count(), kSeededDocs - 1);
    EXPECT_EQ(f->StatusLabel()->Caption(), "Документи: 5");
    // The next row takes the deleted one's place, with the keyboard on it.
    EXPECT_EQ(f->List()->ItemIndex(), kProxy);
    EXPECT_TRUE(f->List()->Focused());
    EXPECT_TRUE(f->DeleteButton()->Enabled());
    EXPECT_FALSE(Contains(ServiceDocNames(), "Пълномощно МПС.odt"));
}

TEST_F(DocumentsFormTest, EmptyLibraryAndLoadFailure) {
    DocumentsTheme theme(1.0);
    api::TUserDocArray docs;
    std::string message;
    ASSERT_TRUE(api::ListDocuments(*client_, docs, message)) << message;
    // The seeded documents are removed one by one, since the reset in SetUp always brings them
    // back.
    for (const auto& d : docs) ASSERT_TRUE(api::DeleteDocument(*client_, d.token, message));
    TDocumentsForm* f = ShowForm();
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "Нямате документи. „Качи файлове…\" или „Създай от снимки…\", за да добавите.");
    EXPECT_EQ(f->List()->Count(), 0);
    EXPECT_TRUE(ui::testing::SaveScreenshot(
        *f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/documents-empty-1.0.png"));
    f->Free();

    // Nothing listens on this port, so the connection fails without any outside network being
    // needed.
    api::TVandrilexClient offline("https://127.0.0.1:" +
                                  std::to_string(vxtest::UnusedLoopbackPort()));
    // Loaded but never shown: the status line and the list can be read without a window on screen.
    auto* g = new TDocumentsForm(offline, TDocumentsStart::List);
    g->LoadList();
    // Two prefixes in a row, the form's and the one for network errors. The rest depends on the
    // system, so it is not compared.
    EXPECT_EQ(g->StatusLabel()->Caption().rfind("Грешка при зареждане: Мрежова грешка: ", 0), 0u)
        << g->StatusLabel()->Caption();
    EXPECT_EQ(g->List()->Count(), 0);
    EXPECT_FALSE(g->DownloadButton()->Enabled());
    // Freed here because offline is a local of this test; TearDown would free the form only after
    // that client is gone.
    g->Free();
}

}  // namespace
