// Printing an answer: what is printed (the question, the answer, its sources
// and as-of note), how it is cut into pages, the "Печат…" menu item, and the
// PDF the print operation writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "chat/answerprint.h"
#include "chat/asof.h"
#include "chat/chatview.h"
#include "support/shippedtheme.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/popupmenu.h"
#include "ui/print.h"
#include "ui/testing.h"

namespace {

using chat::TBubbleKind;
using chat::TChatBubble;
using chat::TPrintBand;

// Each result is the list of offsets at which pages begin. With pages of 100, the band from 80 to
// 120 would cross the edge, so page two starts at 80 and the next band, ending at 160, still fits.
// A gap is skipped: the page starts at 70, where the band begins, not at 50. The band from 10 to
// 260 is cut at 110 and 210, and the last band shares the page that starts at 210. Nothing to
// print still gives one page, and a height of 0 advances by 1, so the split ends.
TEST(PageStarts, PagesBreakBetweenBandsAndATallBandIsCutAtThePageEdge) {
    struct Case {
        const char* name;
        std::vector<TPrintBand> bands;
        int page;
        std::vector<int> starts;
    } cases[] = {
        {"nothing", {}, 100, {0}},
        {"all on one page", {{0, 20}, {20, 40}, {40, 100}}, 100, {0}},
        {"a line that would cross the edge starts the next page",
         {{0, 40}, {40, 80}, {80, 120}, {120, 160}},
         100,
         {0, 80}},
        {"a gap before the band moves with the page break", {{0, 50}, {70, 120}}, 100, {0, 70}},
        {"three pages", {{0, 60}, {60, 120}, {120, 180}, {180, 240}}, 100, {0, 60, 120, 180}},
        {"a band taller than a page gets pages of its own",
         {{0, 10}, {10, 260}, {260, 270}},
         100,
         {0, 10, 110, 210}},
        {"a page of no height still moves on", {{0, 2}, {2, 4}}, 0, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chat::PageStarts(c.bands, c.page), c.starts);
    }
}

TEST(PrintDate, DayMonthYearInBulgarian) {
    std::tm t{};
    t.tm_mday = 5;
    // Months count from 0 in std::tm, so 2 is March, and years count from 1900, so the year is
    // stored as 126.
    t.tm_mon = 2;
    t.tm_year = 2026 - 1900;
    // Noon keeps the time well away from midnight, and tm_isdst of -1 lets mktime work out summer
    // time, so an hour's shift cannot change the day.
    t.tm_hour = 12;
    t.tm_isdst = -1;
    EXPECT_EQ(chat::PrintDate(std::mktime(&t)), "05.03.2026 г.");
}

// Reads the whole file without newline translation. A file that cannot be opened gives an empty
// string, which the callers' content checks then reject.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Scratch(const std::string& name) {
    // The process id keeps test programs that run at the same time from writing to the same file.
    return ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
}

// The PDF's text in reading order (pdftotext), nullopt without poppler-utils.
std::optional<std::string> PdfText(const std::string& pdf) {
    // A missing tool gives nullopt, which the callers turn into a skip.
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string txt = pdf + ".txt";
    // A failed conversion gives an empty text and not nullopt, so it makes the searches fail
    // instead of skipping them.
    if (std::system(("pdftotext -enc UTF-8 '" + pdf + "' '" + txt + "'").c_str()) != 0)
        return std::string();
    return Slurp(txt);
}

// Blanks and line breaks collapsed, for finding text that wrapped.
std::string Flat(const std::string& s) {
    std::string out;
    // Going byte by byte is sound for UTF-8, because the four blanks are ASCII and ASCII bytes do
    // not occur inside a multi-byte character.
    for (char ch : s) {
        // The form feed is included because pdftotext puts one at the end of a page.
        const bool blank = ch == ' ' || ch == '\n' || ch == '\t' || ch == '\f';
        if (blank) {
            // A blank is added only after other text, so a run becomes one space and leading
            // blanks vanish. One trailing space may remain.
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += ch;
        }
    }
    return out;
}

// One statute and one court decision, built anew on each call, so a test can compare what was
// collected with a second, untouched copy.
chat::TSourceRowArray Rows() {
    return {
        {"Кодекс на труда", "чл. 224", "", "", "law", ""},
        {"ВКС, III г.о.", "Решение № 77/2022 по гр. д. № 1/2021", "", "", "case_law", "vks-77"},
    };
}

// Holds a heading, bold text and a list, so the PDF test can check that the words are printed and
// the marks are not.
const char* kAnswer =
    "## Обезщетение за неизползван отпуск\n"
    "При прекратяване на трудовото правоотношение работодателят дължи **парично обезщетение** "
    "за неизползвания платен годишен отпуск (Кодекс на труда, чл. 224, ал. 1).\n"
    "- обезщетението се изчислява към деня на прекратяването;\n"
    "- вземането се погасява с тригодишна давност.";

class AnswerPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application is initialised once per process and reused by later tests. A skip in
        // SetUp leaves out the test body, but TearDown still runs.
        if (!ui::App().Initialized() && !ui::App().Initialize()) GTEST_SKIP() << "no display";
        // The theme is in place before the form and the view are built, and it is released last in
        // TearDown.
        theme_.emplace(1.0);
        form_ = new ui::Form();
        form_->SetClientSize(720, 560);
        view_ = new chat::TChatView(form_);
        view_->SetAlign(ui::Align::Client);
        ASSERT_TRUE(ui::testing::ShowAndWait(*form_));
    }
    // Frees whatever forms are left, including any a test opened itself. Events are then processed
    // while the theme still exists, and only afterwards is the theme reset.
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
        theme_.reset();
    }
    chat::TChatView* view_ = nullptr;
    ui::Form* form_ = nullptr;
    // Optional, so that the theme is made in SetUp and can be dropped at a chosen point in
    // TearDown, not when the fixture is destroyed.
    std::optional<vxtest::ShippedTheme> theme_;
};

TEST_F(AnswerPrintTest, AnAnswerTakesItsQuestionSourcesAndNoteButNotTheNextOnes) {
    view_->AddBubble(TBubbleKind::User, "Дължи ли се обезщетение?");
    TChatBubble* first = view_->AddBubble(TBubbleKind::Answer, kAnswer);
    view_->AddDownloadBubble(kAnswer);
    view_->AddSourcesBubble(Rows(), nullptr);
    view_->AddBubble(TBubbleKind::Info, "Бележка към датата");
    view_->AddBubble(TBubbleKind::User, "А ако съм в изпитателен срок?");
    TChatBubble* second = view_->AddBubble(TBubbleKind::Answer, "Да, също.");
    TChatBubble* loaded = nullptr;
    {
        // A saved conversation may start with an answer.
        view_->Clear();
        loaded = view_->AddBubble(TBubbleKind::Answer, "Отговор без въпрос");
    }
    // With no user bubble before it, the answer is still collected, and its question and sources
    // stay empty.
    const chat::TPrintedAnswer none = chat::CollectAnswer(*view_, *loaded);
    EXPECT_EQ(none.Question, "");
    EXPECT_TRUE(none.Sources.empty());

    // The conversation is built again after clearing, and first and second are set to the new
    // bubbles, because the old pointers refer to ones from before the Clear.
    view_->Clear();
    view_->AddBubble(TBubbleKind::User, "Дължи ли се обезщетение?");
    first = view_->AddBubble(TBubbleKind::Answer, kAnswer);
    view_->AddDownloadBubble(kAnswer);
    view_->AddSourcesBubble(Rows(), nullptr);
    view_->AddBubble(TBubbleKind::Info, "Бележка към датата");
    view_->AddBubble(TBubbleKind::User, "А ако съм в изпитателен срок?");
    second = view_->AddBubble(TBubbleKind::Answer, "Да, също.");

    // The question comes from before the answer, the sources and the note from after it. The
    // download bubble in between adds nothing and does not end the search, and the next user
    // bubble keeps the second exchange out.
    const chat::TPrintedAnswer a = chat::CollectAnswer(*view_, *first);
    EXPECT_EQ(a.Question, "Дължи ли се обезщетение?");
    EXPECT_EQ(a.Answer, kAnswer);
    EXPECT_EQ(a.Sources, Rows());
    EXPECT_EQ(a.AsOfNote, "Бележка към датата");
    EXPECT_EQ(a.Date, chat::PrintDate(std::time(nullptr)));

    // The second answer takes the nearest question before it. The sources and note of the first
    // answer lie above that question and must not be carried over.
    const chat::TPrintedAnswer b = chat::CollectAnswer(*view_, *second);
    EXPECT_EQ(b.Question, "А ако съм в изпитателен срок?");
    EXPECT_TRUE(b.Sources.empty());
    EXPECT_EQ(b.AsOfNote, "");
}

TEST_F(AnswerPrintTest, PrintIsOfferedOnAnswersOnlyAndActsOnTheBubbleTheMenuOpenedOn) {
    TChatBubble* user = view_->AddBubble(TBubbleKind::User, "Въпрос");
    TChatBubble* answer = view_->AddBubble(TBubbleKind::Answer, "Отговор");
    // An answer with nothing but blanks has the right kind but no text, so printing stays disabled
    // for it.
    TChatBubble* blank = view_->AddBubble(TBubbleKind::Answer, " \n ");
    TChatBubble* sources = view_->AddSourcesBubble(Rows(), nullptr);
    TChatBubble* error = view_->AddBubble(TBubbleKind::Error, "Грешка: няма връзка");
    ui::MenuItem* print = view_->ContextMenu()->Items().Find("Печат…");
    ASSERT_NE(print, nullptr);

    std::vector<TChatBubble*> printed;
    // The item is enabled only when a print handler is set and the bubble is an answer with text.
    // The last case repeats the good answer without a handler to test that condition alone.
    struct Case {
        TChatBubble* bubble;
        bool handler, enabled;
    } cases[] = {{answer, true, true},   {user, true, false},  {blank, true, false},
                 {sources, true, false}, {error, true, false}, {answer, false, false}};
    for (const Case& c : cases) {
        // The lambda is wrapped in TPrintEvent because the two branches of the conditional need a
        // common type, and a bare lambda and nullptr have none.
        view_->OnPrint =
            c.handler ? chat::TPrintEvent([&](TChatBubble* b) { printed.push_back(b); }) : nullptr;
        view_->PrepareMenu(c.bubble);
        EXPECT_EQ(print->Enabled, c.enabled);
    }
    // The last case has cleared the handler, so it must be set again before the click.
    view_->OnPrint = [&](TChatBubble* b) { printed.push_back(b); };
    view_->ContextMenu()->Popup(100, 100, answer);
    ui::testing::ProcessFor(10);
    // The menu is closed before the item is clicked, so the click can work only if the view still
    // knows the bubble the menu was opened on.
    view_->ContextMenu()->Close();
    print->Click();
    // A single entry also shows that the PrepareMenu calls in the loop printed nothing.
    EXPECT_EQ(printed, std::vector<TChatBubble*>{answer});
}

TEST_F(AnswerPrintTest, ThePdfReadsAsTheAnswerWithTitleDateSourcesAndNote) {
    chat::TPrintedAnswer a;
    a.Question = "Дължи ли се обезщетение за неизползван отпуск?";
    a.Date = "21.12.2026 г.";
    a.Answer = kAnswer;
    a.Sources = Rows();
    // The note is built with its own bold heading marks, so the search for leftover marks below
    // covers the note as well as the answer.
    a.AsOfNote = chat::OutOfScopeText({"Кодекс на труда, чл. 224: няма редакция към датата"});
    chat::TAnswerDocument doc(a);
    const std::string pdf = Scratch("answer.pdf");
    std::string error;
    ASSERT_EQ(ui::ExportPdf(pdf, a.Question, doc, error), ui::PrintResult::Printed) << error;
    // Read after the export, when the document has been laid out for the page.
    EXPECT_EQ(doc.PageCount(), 1);
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // PDF signature as a prefix.
    ASSERT_EQ(Slurp(pdf).rfind("%PDF", 0), 0u);

    const auto text = PdfText(pdf);
    if (!text) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // A phrase may be broken over two lines on the page, so the search runs on the flattened text.
    const std::string flat = Flat(*text);
    for (const char* want :
         {"Дължи ли се обезщетение за неизползван отпуск?", "21.12.2026 г.",
          "Обезщетение за неизползван отпуск", "парично обезщетение",
          "(Кодекс на труда, чл. 224, ал. 1)", "обезщетението се изчислява към деня",
          "тригодишна давност", "Източници (2)", "Кодекс на труда", "Решение № 77/2022",
          "няма редакция към датата", "Страница 1 от 1"}) {
        EXPECT_NE(flat.find(want), std::string::npos) << want << "\n" << *text;
    }
    // Markdown marks are layout, not text.
    EXPECT_EQ(flat.find("**"), std::string::npos);
    EXPECT_EQ(flat.find("##"), std::string::npos);

    // A look at the page.
    const std::string shots = ui::testing::ScreenshotDir(VX_BINARY_DIR);
    // Produces a picture of the first page for a person to look at. Nothing is asserted on it, and
    // without pdftoppm the step is left out.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0)
        std::system(
            ("pdftoppm -png -r 60 -f 1 -l 1 '" + pdf + "' '" + shots + "/print-answer'").c_str());
    std::remove(pdf.c_str());
}

// Every paragraph carries its number, so a line lost or printed twice at a page break can be named
// in the failure.
TEST_F(AnswerPrintTest, ALongAnswerRunsOverPagesWithoutLosingALine) {
    chat::TPrintedAnswer a;
    a.Question = "Дълъг отговор";
    a.Date = "21.12.2026 г.";
    for (int i = 1; i <= 140; ++i)
        a.Answer += "Абзац номер " + std::to_string(i) + " от отговора.\n";
    chat::TAnswerDocument doc(a);
    const std::string pdf = Scratch("long.pdf");
    std::string error;
    ASSERT_EQ(ui::ExportPdf(pdf, a.Question, doc, error), ui::PrintResult::Printed) << error;
    // At least three pages are required, so that the text crosses more than one page break.
    ASSERT_GE(doc.PageCount(), 3);
    const auto text = PdfText(pdf);
    if (!text) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The position only moves forward, so finding all the lines also proves their order.
    std::size_t at = 0;
    for (int i = 1; i <= 140; ++i) {
        // The words after the number keep paragraph 1 from matching inside 11 or 140.
        const std::string line = "Абзац номер " + std::to_string(i) + " от отговора.";
        const std::size_t found = text->find(line, at);
        // Must be fatal: the checks below add the line's length to the found position, which would
        // be meaningless for npos.
        ASSERT_NE(found, std::string::npos) << line;
        // Once each, in order: no line is printed at the foot of one page and
        // again at the head of the next.
        EXPECT_EQ(text->find(line, found + line.size()), std::string::npos) << line;
        at = found + line.size();
    }
    // The footer of the last page names the total twice, for three pages as page 3 of 3, so the
    // numbering must agree with PageCount.
    const std::string last =
        "Страница " + std::to_string(doc.PageCount()) + " от " + std::to_string(doc.PageCount());
    EXPECT_NE(text->find(last), std::string::npos);
    std::remove(pdf.c_str());
}

}  // namespace
