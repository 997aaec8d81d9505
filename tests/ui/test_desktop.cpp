// Desktop services: notifications about a window in the background, Bulgarian
// spell checking of a memo, printing to a PDF file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "gui_fixture.h"
#include "support/fakenotifications.h"
#include "ui/canvas.h"
#include "ui/memo.h"
#include "ui/notify.h"
#include "ui/print.h"
#include "ui/spell.h"

namespace {

namespace t = ui::testing;

// --- notifications ---

TEST(NotificationLine, FirstNonBlankLineWithoutMarksCutAtTheLimit) {
    // max counts characters, not bytes, and the ellipsis comes on top of it: 5 keeps five Cyrillic
    // letters, ten bytes, and adds the mark. With 4 the cut falls after the blank, which is
    // dropped before the ellipsis. A dash is a list mark just when a blank follows it, a line of
    // nothing but marks is passed over, and invalid UTF-8 gives an empty line.
    struct Case {
        const char* text;
        std::size_t max;
        const char* line;
    } cases[] = {
        {"Първи ред\nвтори ред", 120, "Първи ред"},
        {"\n  \n\t Отговор  \nоще", 120, "Отговор"},
        {"## Срокове по КТ\nтекст", 120, "Срокове по КТ"},
        {"**Кратко:** да", 120, "Кратко: да"},
        {"- първа точка", 120, "първа точка"},
        {"-5 градуса", 120, "-5 градуса"},
        {"**\nистински ред", 120, "истински ред"},
        {"абвгд ежзий", 5, "абвгд…"},
        {"абв где", 4, "абв…"},
        {"", 120, ""},
        {"\xff\xfe невалиден", 120, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::NotificationLine(c.text, c.max), c.line);
    }
}

class NotifyTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base class returns from its own SetUp alone, so this one has to look and
        // stop as well.
        if (IsSkipped()) return;
        // On a bus of its own the test talks to the fake server and not to the notifications of
        // the user's desktop.
        if (!vxtest::UsePrivateSessionBus()) GTEST_SKIP() << "no dbus-daemon for a private bus";
        ui::SetNotificationsEnabled(true);
    }
    void TearDown() override {
        // The setting outlives a test. It is put back here because a failed ASSERT can end a test
        // while it is still off.
        ui::SetNotificationsEnabled(true);
        GuiTest::TearDown();
    }
    ui::Form* ShownForm() {
        auto* f = new ui::Form();
        f->SetClientSize(200, 100);
        // EXPECT and not ASSERT, since ASSERT works only in functions that return void. The form
        // is returned even when showing it failed.
        EXPECT_TRUE(t::ShowAndWait(*f));
        return f;
    }
};

TEST_F(NotifyTest, SentOnlyWhileTheWindowIsNotActiveAndOnlyWhenOn) {
    vxtest::FakeNotificationServer server;
    ASSERT_TRUE(server.Running());
    ui::Form* f = ShownForm();

    t::FocusWindow(*f, true);
    ASSERT_TRUE(f->Active());
    EXPECT_FALSE(ui::NotifyUnlessActive(*f, "Готово", "Отговорът"));
    EXPECT_TRUE(server.Received().empty());

    // From here the window is in the background, so the refusal that follows can come just from
    // the setting.
    t::FocusWindow(*f, false);
    ASSERT_FALSE(f->Active());
    ui::SetNotificationsEnabled(false);
    EXPECT_FALSE(ui::NotifyUnlessActive(*f, "Готово", "Отговорът"));
    EXPECT_TRUE(server.Received().empty());

    ui::SetNotificationsEnabled(true);
    // The angle brackets and the ampersand would show up changed if the text were escaped as
    // markup.
    EXPECT_TRUE(ui::NotifyUnlessActive(*f, "Готово", "Срок <30> & дни"));
    const auto got = server.Received();
    // One message in total also proves that the two refused calls sent nothing late.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Summary, "Готово");
    // This server reads no markup, so the text goes as it is.
    EXPECT_EQ(got[0].Body, "Срок <30> & дни");
    // Actions are a flat list of key and label pairs, so one action takes two entries. The key
    // \"default\" is the one a click on the notification itself invokes.
    ASSERT_GE(got[0].Actions.size(), 2u);
    EXPECT_EQ(got[0].Actions[0], "default");
}

TEST_F(NotifyTest, ClickingRaisesTheWindowAndAClosedOneFallsBackToTheMainForm) {
    vxtest::FakeNotificationServer server;
    ASSERT_TRUE(server.Running());
    ui::Form* f = ShownForm();
    t::FocusWindow(*f, false);
    ASSERT_TRUE(ui::NotifyUnlessActive(*f, "Готово", "Отговорът"));
    server.Click(server.Received().back().Id);
    // A window manager may refuse to hand over the focus; a window that then asks for attention
    // counts as raised too.
    EXPECT_TRUE(t::RunUntil([&] { return f->Active() || f->DemandsAttention(); }));

    ui::Form* main = ShownForm();
    ui::App().SetMainForm(main);
    ui::Form* other = ShownForm();
    t::FocusWindow(*main, false);
    t::FocusWindow(*other, false);
    ASSERT_TRUE(ui::NotifyUnlessActive(*other, "Готово", "Отговорът"));
    // The window goes away while its notification is still up, so the click has to find another
    // target.
    other->Free();
    // Lets pending work of the closing window run before the click arrives.
    t::ProcessFor(10);
    server.Click(server.Received().back().Id);
    EXPECT_TRUE(t::RunUntil([&] { return main->Active() || main->DemandsAttention(); }));
    // The main form is kept by the application, beyond this test, so it is cleared for those that
    // follow.
    ui::App().SetMainForm(nullptr);
}

TEST_F(NotifyTest, WithoutAServerNothingIsShownAndNothingFails) {
    ui::Form* f = ShownForm();
    t::FocusWindow(*f, false);
    // The window is in the background and the setting is on, so the missing server alone makes
    // this false.
    EXPECT_FALSE(ui::NotifyUnlessActive(*f, "Готово", "Отговорът"));
    t::ProcessFor(10);
}

// --- spell check ---

class SpellTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        // When this skips, form and memo stay null; the test body does not run then.
        if (!ui::SpellDictionaryAvailable())
            GTEST_SKIP() << "no Bulgarian dictionary (hunspell-bg) installed";
        form = new ui::Form();
        form->SetClientSize(400, 200);
        memo = new ui::Memo(form);
        memo->SetBounds(0, 0, 400, 200);
    }
    ui::Form* form = nullptr;
    ui::Memo* memo = nullptr;
};

TEST_F(SpellTest, MarksTheMisspeltBulgarianWordOnlyWhileOn) {
    ASSERT_TRUE(t::ShowAndWait(*form));
    ASSERT_TRUE(ui::SetSpellCheck(*memo, true));
    EXPECT_TRUE(ui::SpellCheckOn(*memo));
    memo->SetText("Работодателят дължи обезщитение за неизползван отпуск.");
    const std::vector<std::string> expected{"обезщитение"};
    // The marks appear while the main loop runs, not within SetText, so the test waits for them
    // and prints the words found if they never match.
    EXPECT_TRUE(t::RunUntil([&] { return ui::MisspeltWords(*memo) == expected; }))
        << testing::PrintToString(ui::MisspeltWords(*memo));

    ASSERT_TRUE(ui::SetSpellCheck(*memo, false));
    EXPECT_FALSE(ui::SpellCheckOn(*memo));
    EXPECT_TRUE(t::RunUntil([&] { return ui::MisspeltWords(*memo).empty(); }));

    ASSERT_TRUE(ui::SetSpellCheck(*memo, true));
    memo->SetText("Работодателят дължи обезщетение за неизползван отпуск.");
    // Waiting for an empty list would succeed at once, before the new text had been checked. A
    // fixed time gives a wrong mark the chance to appear.
    t::ProcessFor(300);
    EXPECT_TRUE(ui::MisspeltWords(*memo).empty());
}

// --- printing ---

std::string Slurp(const std::string& path) {
    // A file that cannot be opened gives an empty string, which the checks on the content then
    // report.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The PDF's text by pdftotext (poppler-utils), or nullopt without it.
std::optional<std::string> PdfText(const std::string& pdf) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string txt = pdf + ".txt";
    const std::string cmd = "pdftotext -enc UTF-8 '" + pdf + "' '" + txt + "'";
    // A converter that is there but fails gives empty text and not nullopt, so the test fails
    // instead of being skipped.
    if (std::system(cmd.c_str()) != 0) return std::string();
    return Slurp(txt);
}

// A document of count numbered lines. Paginate has to run before DrawPage, since it sets the line
// height and the lines per page that the drawing relies on.
class Lines final : public ui::PrintDocument {
public:
    explicit Lines(int count) : count_(count) {}
    int Paginate(ui::Canvas& canvas, ui::Size body) override {
        body_ = body;
        lineH_ = canvas.LineHeight();
        // At least one line per page, even when the body is lower than a line; otherwise the
        // division below would be by zero.
        perPage_ = std::max(1, body.Height / lineH_);
        // Rounded up so that a part-filled last page counts: 150 lines at 60 a page give 209 / 60
        // = 3.
        return (count_ + perPage_ - 1) / perPage_;
    }
    void DrawPage(ui::Canvas& canvas, ui::Size body, int index) override {
        EXPECT_EQ(body.Width, body_.Width);
        for (int i = 0; i < perPage_; ++i) {
            // Pages count from 0 and the printed numbers from 1: at 60 lines a page, index 1
            // starts at n = 60, printed as 61.
            const int n = index * perPage_ + i;
            if (n >= count_) break;
            canvas.TextOut(0, i * lineH_, "Ред " + std::to_string(n + 1) + " от текста");
        }
        // Counts the calls, so the test can tell that no page was left out or drawn twice.
        ++drawn;
    }
    ui::Size body_;
    int drawn = 0;

private:
    int count_, lineH_ = 1, perPage_ = 1;
};

TEST_F(GuiTest, ExportedPdfHoldsEveryPageAndItsText) {
    const std::string pdf = TempPath("lines.pdf");
    Lines doc(150);
    std::string error;
    ASSERT_EQ(ui::ExportPdf(pdf, "Проба", doc, error), ui::PrintResult::Printed) << error;
    // A4 inside its default margins, in pixels of the text resolution.
    EXPECT_GT(doc.body_.Width, 600);
    EXPECT_LT(doc.body_.Width, 800);
    EXPECT_GT(doc.body_.Height, 900);
    // Three pages for 150 lines means from 50 to 74 lines on a page.
    EXPECT_EQ(doc.drawn, 3);
    const std::string bytes = Slurp(pdf);
    // rfind from position 0 can match just at the start, so this asks whether the file begins with
    // the PDF signature.
    ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
    const auto text = PdfText(pdf);
    if (!text) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    EXPECT_NE(text->find("Ред 1 от текста"), std::string::npos);
    // The last line is on the last page, so finding it shows that the text of the final page got
    // into the file too.
    EXPECT_NE(text->find("Ред 150 от текста"), std::string::npos);
    std::remove(pdf.c_str());
}

TEST_F(GuiTest, ExportToAnUnwritablePlaceFailsWithAMessage) {
    Lines doc(3);
    std::string error;
    // The directory does not exist, so the file cannot be created whatever rights the user has.
    EXPECT_EQ(ui::ExportPdf("/nonexistent-dir/x.pdf", "Проба", doc, error),
              ui::PrintResult::Failed);
    EXPECT_FALSE(error.empty());
}

}  // namespace
