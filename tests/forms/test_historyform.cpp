// The history window against the stand-in service: layout, loading with the
// current conversation preselected, open (button and double click), rename,
// delete with the caller's token, failures.
#include <fontconfig/fontconfig.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "api/client.h"
#include "api/client_chats.h"
#include "forms/historyform.h"
#include "forms/historysearch.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "support/devservice.h"
#include "support/shippedtheme.h"
#include "ui/application.h"
#include "ui/edit.h"
#include "ui/native.h"
#include "ui/testhooks.h"
#include "ui/testing.h"
#include "ui/thread.h"

namespace {

using forms::THistoryForm;

constexpr const char* kSecond = "c-3b9e7c12";  // second of the seven seeded, newest first
constexpr const char* kSecondTitle = "Предсрочно прекратяване на договор за наем";

using HistoryTheme = vxtest::ShippedTheme;

vxtest::DevService& Dev() {
    return vxtest::DevService::Shared();
}

// Returns the first history window in the application's list, or nullptr. Scripts use it because
// Execute creates the window itself and gives the caller no pointer.
THistoryForm* OpenHistoryForm() {
    for (ui::Form* f : ui::App().Forms())
        if (auto* h = dynamic_cast<THistoryForm*>(f)) return h;
    return nullptr;
}

void ClickButton(skin::TSkinButton* b) {
    ui::testing::Click(*b, b->Width() / 2, b->Height() / 2);
}

// Clicks the middle of a row counted from the top of the list: row 2 is hit at two and a half row
// heights. The sum takes no account of scrolling, so the list must be at its top and the row in
// view.
void ClickRow(skin::TSkinList* list, int row) {
    ui::testing::Click(*list, list->Width() / 2, row * list->ItemHeight() + list->ItemHeight() / 2);
}

// Counts the requests the service has recorded for exactly this path; a longer path beneath it is
// not included.
int RequestsTo(const std::string& path) {
    const nlohmann::json state = Dev().State();
    int n = 0;
    for (const auto& r : state["requests"])
        if (r.value("path", "") == path) ++n;
    return n;
}

// The address of this variable, not its value, is the key under which scripts are queued.
int gScriptKey;

// Gives each test a reset service, a connected client with a new session and an empty store of
// conversation texts. Without a display the setup skips the test, and the teardown still runs.
class HistoryFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
        Dev().Reset();
        // This store outlives a window and is shared by the tests in the process. Texts left in it
        // by an earlier test would make the counts of loaded conversations too low.
        forms::SessionChatTexts().Clear();
        client_ = std::make_unique<api::TVandrilexClient>(Dev().Url());
        client_->Http().SetCaFile(Dev().CaFile());
        client_->SetSessionCookie(Dev().NewSession());
        std::string message;
        ASSERT_TRUE(client_->Connect(message)) << message;
    }
    // Frees windows from the back until the list is empty, which covers those a test left open or
    // a failed assertion skipped. The loop relies on Free taking the window off the list.
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
    }

    // A window built and loaded the way Execute does, shown without a modal loop.
    THistoryForm* ShowForm(const std::string& current) {
        // The window stays owned by the application's list: a test either calls Free on it or
        // leaves it to TearDown.
        auto* f = new THistoryForm(*client_, current);
        f->LoadList();
        EXPECT_TRUE(ui::testing::ShowAndWait(*f));
        ui::testing::ProcessFor(30);
        return f;
    }

    // Execute with script acting on the window from inside its modal loop. A
    // script that leaves the window open gets it cancelled.
    bool ExecuteWith(const std::function<void(THistoryForm&)>& script, std::string& current,
                     std::string& token, std::string& title, api::TChatMsgArray& messages) {
        bool ran = false;
        // Queued first because Execute blocks; its modal loop then runs this call. The script is
        // copied into the closure, while ran is a reference that stays valid as long as Execute is
        // on the stack.
        ui::QueueAsyncCall(&gScriptKey, [script, &ran] {
            THistoryForm* f = OpenHistoryForm();
            if (!f) return;
            // Synthetic clicks need a window that is really on screen, so the script waits until
            // GDK reports it viewable.
            ui::testing::RunUntil([f] {
                GdkWindow* w = ui::NativeWindow(*f);
                return w && gdk_window_is_viewable(w);
            });
            ui::testing::ProcessFor(30);
            script(*f);
            ran = true;
            // A script that has already opened or closed something has set a result, and that one
            // must not be overwritten.
            if (f->Modal() && f->ModalResult() == ui::mrNone) f->SetModalResult(ui::mrCancel);
        });
        const bool opened = THistoryForm::Execute(*client_, current, token, title, messages);
        // Catches the case where the queued call found no window, in which the script's own checks
        // would silently not have run.
        EXPECT_TRUE(ran);
        return opened;
    }

    std::unique_ptr<api::TVandrilexClient> client_;
};

// Sixteen characters or more give the first ten, a space and the next five, whatever stood between
// them. Fewer than sixteen give the first ten, so the 15-character stamp loses its broken time,
// and shorter text comes back whole.
TEST(HistoryStampText, IsoAndServiceStampsAndShortOnes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2026-03-05T14:07:31Z", "2026-03-05 14:07"},
        {"05.03.2026 14:07", "05.03.2026 14:07"},  // exactly 16
        {"2026-03-05T14:0", "2026-03-05"},         // 15
        {"2026-03-05", "2026-03-05"},
        {"вчера", "вчера"},
        {"", ""},
        // characters, not bytes: ten Cyrillic letters, a separator, five more
        {"абвгдежзий-клмнопр", "абвгдежзий клмно"},
    };
    for (const Case& c : cases) EXPECT_EQ(forms::HistoryStampText(c.in), c.out) << c.in;
}

// Traced for the first row: 840 - 12 - 80 = 748, then 748 - 8 - 70 = 670, 670 - 8 - 120 = 542 and
// 542 - 8 - 75 = 459. No widths give no positions.
TEST(HistoryRowLayout, RightAlignedFromTheEdge) {
    // "Затвори" ends 12 before the edge; each further button 8 to its left.
    EXPECT_EQ(forms::RightAlignedLefts(840, {80, 70, 120, 75}, 12, 8),
              (std::vector<int>{748, 670, 542, 459}));
    EXPECT_TRUE(forms::RightAlignedLefts(100, {}, 12, 8).empty());
}

TEST_F(HistoryFormTest, LayoutAndCurrentPreselectedAtBothScales) {
    for (double factor : {1.0, 1.5}) {
        SCOPED_TRACE(factor);
        // The theme carries the scale, so it is created anew in each pass and before the window.
        // Sizes obtained through px below then follow this pass's factor.
        HistoryTheme theme(factor);
        const auto px = skin::ScalePx;
        THistoryForm* f = ShowForm(kSecond);

        EXPECT_EQ(f->Caption(), "История на разговорите");
        EXPECT_EQ(f->GetBorderStyle(), ui::BorderStyle::Sizeable);
        EXPECT_EQ(f->GetBorderIcons(), ui::biSystemMenu);
        EXPECT_EQ(f->Color(), skin::Theme->Color("bg"));
        EXPECT_EQ(f->ClientWidth(), px(840));
        EXPECT_EQ(f->ClientHeight(), px(600));

        EXPECT_EQ(f->StatusLabel()->BoundsRect(),
                  ui::RectXYWH(px(12), px(6), px(840) - px(12), px(30)));
        EXPECT_EQ(f->StatusLabel()->ColorName(), "muted");
        EXPECT_EQ(f->StatusLabel()->Caption(), "Запазени разговори: 8");
        EXPECT_EQ(f->ButtonBar()->BoundsRect(), ui::RectXYWH(0, px(600) - px(54), px(840), px(54)));
        EXPECT_EQ(f->ButtonBar()->PartName(), "");
        EXPECT_EQ(f->ButtonBar()->Backdrop(), skin::Theme->Color("bg"));
        // The search row under the status line: the field, then its button.
        const int rowTop = px(6) + px(30) + px(6);
        const int fieldH = px(skin::CurrentTheme().FieldHeight);
        const int rowW = px(840) - 2 * px(12);
        // The button is as wide as the longer of its two captions, so switching between searching
        // and stopping does not move the field beside it.
        const int searchW = std::max(forms::BarButtonWidth("Търси в текстовете", px(30)),
                                     forms::BarButtonWidth("Спри търсенето", px(30)));
        EXPECT_EQ(f->SearchField()->Parent()->BoundsRect(),
                  ui::RectXYWH(px(12), rowTop, rowW, fieldH));
        EXPECT_EQ(f->SearchField()->BoundsRect(),
                  ui::RectXYWH(0, 0, rowW - searchW - px(8), fieldH));
        EXPECT_EQ(f->SearchField()->PartName(), "input");
        EXPECT_EQ(f->SearchButton()->BoundsRect(),
                  ui::RectXYWH(rowW - searchW, 0, searchW, fieldH));
        EXPECT_EQ(f->SearchButton()->Caption(), "Търси в текстовете");
        EXPECT_FALSE(f->SearchButton()->Enabled());  // nothing typed yet
        EXPECT_EQ(f->SearchEdit()->TextHint(), "Търсене в историята");
        EXPECT_EQ(f->SearchEdit()->AccessibleName(), "Търсене в историята");
        EXPECT_LE(f->SearchEdit()->BoundsRect().Right, f->SearchField()->Width());
        // The list fills what is left between the search row and the button bar. At scale 1 its
        // bottom edge is at 600 - 54 - 12 = 534.
        const int listTop = rowTop + fieldH + px(12);
        EXPECT_EQ(f->List()->BoundsRect(), ui::RectXYWH(px(12), listTop, px(840) - 2 * px(12),
                                                        px(600) - px(54) - px(12) - listTop));

        // Right-aligned, as wide as the bold caption plus 30, centred in the bar.
        skin::TSkinButton* order[] = {f->CloseButton(), f->DeleteButton(), f->RenameButton(),
                                      f->OpenButton()};
        const char* captions[] = {"Затвори", "Изтрий", "Преименувай", "Отвори"};
        // Holds the right edge for the next button. The walk goes from the outermost button
        // inwards, so each step takes off the button's width and a gap of 8.
        int right = px(840) - px(12);
        for (int i = 0; i < 4; ++i) {
            skin::TSkinButton* b = order[i];
            EXPECT_EQ(b->Caption(), captions[i]);
            const int w = forms::BarButtonWidth(captions[i], px(30));
            // At scale 1 the top is (54 - 36) / 2 = 9, which leaves the same space above and below
            // the button.
            EXPECT_EQ(b->BoundsRect(), ui::RectXYWH(right - w, (px(54) - px(36)) / 2, w, px(36)))
                << captions[i];
            EXPECT_EQ(b->PartName(), i == 3 ? "button.primary" : "button");
            EXPECT_EQ(b->Backdrop, skin::Theme->Color("bg"));
            right -= w + px(8);
        }
        EXPECT_GT(forms::BarButtonWidth("Преименувай", 0), forms::BarButtonWidth("Отвори", 0));

        // Rows in the service's order with the stamp text; the current one selected.
        ASSERT_EQ(f->List()->Count(), 8);
        // Without a filter, row i is conversation i, so rows and Chats can be compared by the same
        // index. Once rows are filtered this no longer holds, and ChatOfRow is needed.
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(f->List()->Titles()[i], f->Chats()[i].title);
            EXPECT_EQ(f->List()->Subtitles()[i], forms::HistoryStampText(f->Chats()[i].updated));
        }
        EXPECT_EQ(f->List()->Titles()[1], kSecondTitle);
        EXPECT_EQ(f->List()->ItemIndex(), 1);
        EXPECT_TRUE(f->OpenButton()->Enabled());
        EXPECT_TRUE(f->RenameButton()->Enabled());
        EXPECT_TRUE(f->DeleteButton()->Enabled());

        const std::string name = factor == 1.0 ? "1.0" : "1.5";
        EXPECT_TRUE(ui::testing::SaveScreenshot(
            *f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/history-list-" + name + ".png"));

        // The buttons follow a resize.
        f->SetClientSize(px(700), px(500));
        ui::testing::ProcessFor(30);
        const int w = forms::BarButtonWidth("Затвори", px(30));
        EXPECT_EQ(f->CloseButton()->Left(), px(700) - px(12) - w);
        // The window is freed before this pass's theme goes out of scope, so it is never left
        // alive with the theme it was laid out for gone.
        f->Free();
    }
}

TEST_F(HistoryFormTest, EmptyHistoryLeavesOnlyClose) {
    HistoryTheme theme(1.0);
    api::TChatList chats;
    std::string message;
    ASSERT_TRUE(api::ListChats(*client_, chats, message)) << message;
    // The conversations are deleted through the API before the window exists, so its first load
    // already meets an empty history. The token passed as current then names nothing.
    for (const auto& c : chats) ASSERT_TRUE(api::DeleteChat(*client_, c.token, message)) << message;

    THistoryForm* f = ShowForm(kSecond);
    EXPECT_EQ(f->StatusLabel()->Caption(), "Няма запазени разговори.");
    EXPECT_EQ(f->List()->Count(), 0);
    EXPECT_EQ(f->List()->ItemIndex(), -1);
    EXPECT_FALSE(f->OpenButton()->Enabled());
    EXPECT_FALSE(f->RenameButton()->Enabled());
    EXPECT_FALSE(f->DeleteButton()->Enabled());
    EXPECT_TRUE(f->CloseButton()->Enabled());
    EXPECT_TRUE(ui::testing::SaveScreenshot(
        *f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/history-empty-1.0.png"));
}

// An empty token and one that matches no conversation must behave alike: the rows are listed, but
// none is selected and the buttons that need a selection are off.
TEST_F(HistoryFormTest, NoCurrentOrUnknownCurrentSelectsNothing) {
    HistoryTheme theme(1.0);
    for (const char* current : {"", "c-unknown"}) {
        THistoryForm* f = ShowForm(current);
        EXPECT_EQ(f->List()->Count(), 8);
        EXPECT_EQ(f->List()->ItemIndex(), -1) << current;
        EXPECT_FALSE(f->OpenButton()->Enabled());
        // A click selects and enables; a click below the rows clears again.
        ClickRow(f->List(), 3);
        EXPECT_EQ(f->List()->ItemIndex(), 3);
        EXPECT_TRUE(f->DeleteButton()->Enabled());
        // The click lands four pixels above the lower edge of the list. It counts as empty space
        // because eight rows do not reach that far at this scale.
        ui::testing::Click(*f->List(), 20, f->List()->Height() - 4);
        EXPECT_EQ(f->List()->ItemIndex(), -1);
        EXPECT_FALSE(f->RenameButton()->Enabled());
        f->Free();
    }
}

TEST_F(HistoryFormTest, OpenButtonReturnsTheLoadedConversation) {
    HistoryTheme theme(1.0);
    std::string current = kSecond, token, title;
    api::TChatMsgArray messages;
    const bool opened = ExecuteWith(
        [](THistoryForm& f) {
            ClickRow(f.List(), 2);
            ClickButton(f.OpenButton());
        },
        current, token, title, messages);
    ASSERT_TRUE(opened);
    EXPECT_EQ(token, "c-51d04e9a");
    EXPECT_EQ(title, "Неизползван платен отпуск при напускане");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].role, "user");
    // Opening another conversation reports it through token and title; the caller's current token
    // is left as it was.
    EXPECT_EQ(current, kSecond);
}

// The double click hits the middle of row 4, at four and a half row heights. Nothing was selected
// beforehand, so it has to select the row and open it in one go.
TEST_F(HistoryFormTest, DoubleClickOpensWithoutTheButton) {
    HistoryTheme theme(1.0);
    std::string current, token, title;
    api::TChatMsgArray messages;
    const bool opened = ExecuteWith(
        [](THistoryForm& f) {
            skin::TSkinList* l = f.List();
            ui::testing::DblClick(*l, l->Width() / 2, 4 * l->ItemHeight() + l->ItemHeight() / 2);
        },
        current, token, title, messages);
    ASSERT_TRUE(opened);
    EXPECT_EQ(token, "c-9e44b2d8");
    EXPECT_EQ(title, "Давност на неплатена фактура");
    EXPECT_FALSE(messages.empty());
}

TEST_F(HistoryFormTest, DeletingTheCurrentOneEmptiesTheCallersToken) {
    HistoryTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    // The answers are used up in order: the first confirmation gets No, the second Yes.
    hooks->MessageAnswers = {ui::mrNo, ui::mrYes};
    // The word "kept" is a marker: if Execute wrote to token or title without a conversation being
    // opened, the checks after it would see the change.
    std::string current = kSecond, token = "kept", title = "kept";
    api::TChatMsgArray messages;
    const bool opened = ExecuteWith(
        [](THistoryForm& f) {
            ClickButton(f.DeleteButton());  // No: nothing happens
            EXPECT_EQ(f.List()->Count(), 8);
            EXPECT_FALSE(f.CurrentDeleted());
            ClickButton(f.DeleteButton());  // Yes
            EXPECT_TRUE(f.CurrentDeleted());
            EXPECT_EQ(f.List()->Count(), 7);
            EXPECT_EQ(f.StatusLabel()->Caption(), "Запазени разговори: 7");
            // After the reload the window tries to select the current conversation again. That is
            // the one just deleted, so no row is selected.
            EXPECT_EQ(f.List()->ItemIndex(), -1);
            EXPECT_FALSE(f.DeleteButton()->Enabled());
            ClickButton(f.CloseButton());
        },
        current, token, title, messages);
    EXPECT_FALSE(opened);
    EXPECT_EQ(current, "");
    EXPECT_EQ(token, "kept");
    EXPECT_EQ(title, "kept");
    ASSERT_EQ(hooks->Shown.size(), 2u);
    EXPECT_EQ(hooks->Shown[1].Kind, "message");
    EXPECT_EQ(hooks->Shown[1].Caption, "Изтриване");
    EXPECT_EQ(hooks->Shown[1].Default, ui::mrNo);  // Enter keeps the conversation
    EXPECT_EQ(hooks->Shown[1].Text, std::string("Да се изтрие ли разговорът „") + kSecondTitle +
                                        "“? Действието е необратимо.");
    // Two clicks on the button but one request: answering No must not reach the service.
    EXPECT_EQ(RequestsTo(std::string("/api/chats/") + kSecond + "/delete"), 1);
    EXPECT_EQ(Dev().State()["chats"].size(), 7u);
}

// Row 0 is deleted while row 1 is the current conversation. The reload selects by token and not by
// row number, so the selection follows to row 0 and the caller's token stays.
TEST_F(HistoryFormTest, DeletingAnotherOneKeepsTheCurrentSelected) {
    HistoryTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    hooks->MessageAnswers = {ui::mrYes};
    std::string current = kSecond, token, title;
    api::TChatMsgArray messages;
    ExecuteWith(
        [](THistoryForm& f) {
            ClickRow(f.List(), 0);
            ClickButton(f.DeleteButton());
            EXPECT_FALSE(f.CurrentDeleted());
            EXPECT_EQ(f.List()->Count(), 7);
            EXPECT_EQ(f.List()->ItemIndex(), 0);  // the current one moved up
            EXPECT_EQ(f.List()->Titles()[0], kSecondTitle);
        },
        current, token, title, messages);
    EXPECT_EQ(current, kSecond);
}

TEST_F(HistoryFormTest, RenameToBlanksDoesNothingAndARealNameReloads) {
    HistoryTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    // One answer for each of three clicks: blanks, a cancelled box, which is what nullopt stands
    // for, and a name with spaces around it.
    hooks->InputAnswers = {std::string("   \t "), std::nullopt, std::string("  Наем — депозит  ")};
    THistoryForm* f = ShowForm(kSecond);
    ClickRow(f->List(), 0);
    // Token and title are copied because the rename reloads the list, after which the old entries
    // must not be relied on.
    const std::string firstToken = f->Chats()[0].token;
    const std::string firstTitle = f->Chats()[0].title;
    const std::string renamePath = "/api/chats/" + firstToken + "/rename";

    ClickButton(f->RenameButton());  // blanks
    ClickButton(f->RenameButton());  // cancelled
    // Neither blanks nor a cancelled box may send a request, and the row keeps both its title and
    // its selection.
    EXPECT_EQ(RequestsTo(renamePath), 0);
    EXPECT_EQ(f->List()->Titles()[0], firstTitle);
    EXPECT_EQ(f->List()->ItemIndex(), 0);
    ASSERT_GE(hooks->Shown.size(), 1u);
    EXPECT_EQ(hooks->Shown[0].Kind, "input");
    EXPECT_EQ(hooks->Shown[0].Caption, "Преименуване");
    EXPECT_EQ(hooks->Shown[0].Text, "Ново име на разговора:");
    EXPECT_EQ(hooks->Shown[0].Value, firstTitle);

    ClickButton(f->RenameButton());  // trimmed name
    EXPECT_EQ(RequestsTo(renamePath), 1);
    EXPECT_EQ(f->List()->Titles()[0], "Наем — депозит");
    // After the reload the selection falls back to the current conversation.
    EXPECT_EQ(f->List()->ItemIndex(), 1);
    EXPECT_EQ(f->StatusLabel()->Caption(), "Запазени разговори: 8");
}

TEST_F(HistoryFormTest, FailuresStayInTheStatusLine) {
    HistoryTheme theme(1.0);
    {
        // An unused local port refuses the connection, which gives a network error without waiting
        // for a timeout.
        api::TVandrilexClient offline("https://127.0.0.1:" +
                                      std::to_string(vxtest::UnusedLoopbackPort()));
        auto* f = new THistoryForm(offline, kSecond);
        f->LoadList();
        // rfind with position 0 returns 0 exactly when the caption begins with the given text. The
        // rest of the message is left open, as its wording depends on the network library.
        EXPECT_EQ(f->StatusLabel()->Caption().rfind("Грешка при зареждане: Мрежова грешка: ", 0),
                  0u)
            << f->StatusLabel()->Caption();
        EXPECT_EQ(f->List()->Count(), 0);
        EXPECT_FALSE(f->OpenButton()->Enabled());
        // The window was built on the offline client, so it is freed before that client goes out
        // of scope.
        f->Free();
    }
    // The conversation went away on the service: opening and renaming it fail.
    ui::ScopedTestHooks hooks;
    hooks->InputAnswers = {std::string("Ново")};
    THistoryForm* f = ShowForm(kSecond);
    std::string message;
    // Deletes the conversation behind the window's back. The window still lists and selects it, so
    // the next clicks act on a token the service no longer knows.
    ASSERT_TRUE(api::DeleteChat(*client_, kSecond, message)) << message;
    ClickButton(f->OpenButton());
    EXPECT_EQ(f->StatusLabel()->Caption().rfind("Грешка: ", 0), 0u) << f->StatusLabel()->Caption();
    EXPECT_GT(f->StatusLabel()->Caption().size(), std::string("Грешка: ").size());
    // A failed opening leaves the modal result unset and the result token empty, so the window
    // stays open and nothing half-loaded reaches the caller.
    EXPECT_EQ(f->ModalResult(), ui::mrNone);
    EXPECT_TRUE(f->ResultToken().empty());
    ClickButton(f->RenameButton());
    EXPECT_EQ(f->StatusLabel()->Caption().rfind("Грешка: ", 0), 0u) << f->StatusLabel()->Caption();
    EXPECT_EQ(f->List()->Count(), 8);  // no reload after a failure
}

// --- search ---

const std::string kGrave = "\xCC\x80";  // a stress mark, as Bulgarian texts write it

// The tokens of the rows shown, top to bottom.
std::vector<std::string> RowTokens(const THistoryForm& f) {
    std::vector<std::string> tokens;
    // Rows are mapped through ChatOfRow because a filter or a search shows just some of the
    // conversations, and the row number is then no index into Chats.
    for (int r = 0; r < f.List()->Count(); ++r)
        tokens.push_back(f.Chats()[static_cast<std::size_t>(f.ChatOfRow(r))].token);
    return tokens;
}

// Types text into the search field and presses Enter there.
void SearchFor(THistoryForm& f, const std::string& text) {
    // Setting the text already filters the titles. The search through the texts starts with Enter,
    // which needs the focus in the field, hence the short wait before the key.
    f.SearchEdit()->SetText(text);
    f.SearchEdit()->SetFocus();
    ui::testing::ProcessFor(10);
    ui::testing::Key(f, ui::kKeyReturn);
}

// Returns false if the search is still running at the timeout. A search answered entirely from
// loaded texts may be over before the first look, and that counts as done too.
bool WaitSearchDone(THistoryForm& f, int timeoutMs = 20000) {
    return ui::testing::RunUntil([&f] { return !f.Searching(); }, timeoutMs);
}

// Counts requests for single conversations. The prefix "/api/chats/" is 11 characters long, so a
// further slash from index 11 on means an action such as "/rename" or "/delete", which is left
// out. The plain list path lacks the closing slash and does not match.
int ChatLoads() {
    const nlohmann::json state = Dev().State();
    int n = 0;
    for (const auto& r : state["requests"]) {
        const std::string path = r.value("path", "");
        if (path.rfind("/api/chats/", 0) == 0 && path.find('/', 11) == std::string::npos) ++n;
    }
    return n;
}

TEST_F(HistoryFormTest, TypingFiltersTitlesAtOnceWhateverTheCase) {
    HistoryTheme theme(1.0);
    THistoryForm* f = ShowForm(kSecond);
    const int before = ChatLoads();
    // Typed text is trimmed, its case is ignored for Cyrillic as well, and a stress mark inside a
    // word does not prevent a match.
    struct Case {
        std::string typed;
        std::vector<std::string> tokens;
    } cases[] = {
        {"ДОГОВОР", {kSecond}},
        {"  наЕм ", {kSecond}},
        {"да" + kGrave + "вност", {"c-9e44b2d8"}},
        // inside words too
        {"ЗА", {"c-8f2a41d0", kSecond, "c-c7a1f305", "c-0d6f83ab", "c-5000msg0"}},
        {"няма такова", {}},
    };
    for (const Case& c : cases) {
        f->SearchEdit()->SetText(c.typed);
        // There is no wait after SetText: the title rows must be in place as soon as the call
        // returns.
        EXPECT_EQ(f->Rows(), THistoryForm::TRows::Titles);
        EXPECT_EQ(RowTokens(*f), c.tokens) << c.typed;
        EXPECT_NE(f->StatusLabel()->Caption().find(std::to_string(c.tokens.size()) + " от 8"),
                  std::string::npos)
            << f->StatusLabel()->Caption();
    }
    // The selection follows its conversation; cleared, every row is back.
    f->SearchEdit()->SetText("наем");
    // The current conversation was row 1 of the full list and is now the single row left, so its
    // index becomes 0. Clearing the field below takes it back to 1.
    EXPECT_EQ(f->List()->ItemIndex(), 0);
    f->SearchEdit()->SetText("");
    EXPECT_EQ(f->List()->Count(), 8);
    EXPECT_EQ(f->List()->ItemIndex(), 1);
    EXPECT_EQ(f->StatusLabel()->Caption(), "Запазени разговори: 8");
    EXPECT_EQ(ChatLoads(), before);  // titles need no texts
}

TEST_F(HistoryFormTest, TabIntoTheFilteredListMakesItsRowCurrentForEnter) {
    HistoryTheme theme(1.0);
    std::string current, token, title;
    api::TChatMsgArray messages;
    const bool opened = ExecuteWith(
        [](THistoryForm& f) {
            ui::testing::FocusWindow(f);
            f.SearchEdit()->SetFocus();
            f.SearchEdit()->SetText("давност");
            ASSERT_EQ(f.List()->Count(), 1);
            // No current conversation was given, so filtering leaves the one row unselected, and
            // Enter in the list would have nothing to open.
            ASSERT_EQ(f.List()->ItemIndex(), -1);
            EXPECT_FALSE(f.OpenButton()->Enabled());
            // Tabs on until the list has the focus, however many controls lie between. The limit
            // of 12 keeps a list that cannot be reached from looping for ever; the assertion after
            // it then fails.
            for (int i = 0; i < 12 && f.ActiveControl() != f.List(); ++i)
                ui::testing::Key(f, ui::kKeyTab);
            ASSERT_EQ(f.ActiveControl(), f.List());
            EXPECT_EQ(f.List()->ItemIndex(), 0);
            EXPECT_TRUE(f.OpenButton()->Enabled());
            ui::testing::Key(f, ui::kKeyReturn);
        },
        current, token, title, messages);
    ASSERT_TRUE(opened);
    EXPECT_EQ(token, "c-9e44b2d8");
}

TEST_F(HistoryFormTest, TextSearchFindsAWordInAnotherCaseAndAccentOnce) {
    HistoryTheme theme(1.0);
    THistoryForm* f = ShowForm("");
    SearchFor(*f, "ДА" + kGrave + "ВНОСТ");
    ASSERT_TRUE(WaitSearchDone(*f));
    EXPECT_EQ(f->Rows(), THistoryForm::TRows::Texts);
    // In the service's order, each with its hits and an excerpt around the first.
    EXPECT_EQ(RowTokens(*f), (std::vector<std::string>{"c-8f2a41d0", "c-51d04e9a", "c-9e44b2d8"}));
    // These add up to the status text checked below: 1 + 1 + 4 = 6 hits in 3 conversations.
    const int hits[] = {1, 1, 4};
    for (int r = 0; r < 3; ++r) {
        const forms::TConversationMatch* m = f->MatchOfRow(r);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Hits, hits[r]) << r;
        // In search results the subtitle holds the hit count and an excerpt in place of the date.
        // The excerpt keeps the spelling of the text, so it is folded before the word is looked
        // for.
        const std::string sub = f->List()->Subtitles()[static_cast<std::size_t>(r)];
        EXPECT_EQ(sub.rfind(forms::HitCountText(hits[r]) + " · ", 0), 0u) << sub;
        EXPECT_NE(forms::FoldForSearch(sub).find("давност"), std::string::npos) << sub;
    }
    EXPECT_EQ(f->MatchOfRow(2)->FirstMessage, 0);  // "Изтекла ли е давността?"
    // The index counts messages from 0, so this first hit is in the conversation's fourth message.
    EXPECT_EQ(f->MatchOfRow(0)->FirstMessage, 3);
    EXPECT_EQ(f->StatusLabel()->Caption(), "„ДА" + kGrave + "ВНОСТ“: 6 съвпадения в 3 разговора.");
    EXPECT_EQ(ChatLoads(), 8);  // every conversation once

    // Loaded texts serve the next search without a call; a phrase across a
    // line break and a word of one conversation only.
    SearchFor(*f, "гаранционният фонд");
    ASSERT_TRUE(WaitSearchDone(*f));
    EXPECT_EQ(RowTokens(*f), (std::vector<std::string>{"c-8f2a41d0"}));
    SearchFor(*f, "нищо подобно");
    ASSERT_TRUE(WaitSearchDone(*f));
    EXPECT_EQ(f->List()->Count(), 0);
    EXPECT_EQ(f->StatusLabel()->Caption(), "Няма съвпадения за „нищо подобно“.");
    // Still the eight loads of the first search: the two later ones were served from the stored
    // texts, including the one that found nothing.
    EXPECT_EQ(ChatLoads(), 8);

    // A new window of the same session needs no calls either.
    f->Free();
    // The texts belong to the session and not to the window, so a new window finds them although
    // the one that loaded them has been freed.
    THistoryForm* again = ShowForm("");
    SearchFor(*again, "давност");
    ASSERT_TRUE(WaitSearchDone(*again));
    EXPECT_EQ(again->List()->Count(), 3);
    EXPECT_EQ(ChatLoads(), 8);
    // Blanks search nothing.
    SearchFor(*again, "   ");
    EXPECT_FALSE(again->Searching());
    EXPECT_EQ(again->StatusLabel()->Caption(), "Въведете дума за търсене.");
}

TEST_F(HistoryFormTest, StoppingASearchMidwayKeepsTheWindowAndWhatWasLoaded) {
    HistoryTheme theme(1.0);
    THistoryForm* f = ShowForm(kSecond);
    // The delay keeps the search running long enough to be caught after two of the eight
    // conversations.
    Dev().Scenario("chat_slow", true, R"({"delay_ms": 400})");
    SearchFor(*f, "давност");
    EXPECT_TRUE(f->Searching());
    EXPECT_EQ(f->SearchButton()->Caption(), "Спри търсенето");
    // A row is selected, so these two buttons would normally be on. They are off for as long as
    // the search runs.
    EXPECT_FALSE(f->RenameButton()->Enabled());
    EXPECT_FALSE(f->DeleteButton()->Enabled());
    ASSERT_TRUE(ui::testing::RunUntil(
        [f] { return f->StatusLabel()->Caption() == "Търсене: 2 от 8…"; }, 10000))
        << f->StatusLabel()->Caption();

    // The window stays usable: the title filter and the selection work.
    f->SearchEdit()->SetText("договор");
    // Typing during a search shows title rows at once, while the search goes on and keeps the
    // status line for its progress.
    EXPECT_EQ(RowTokens(*f), (std::vector<std::string>{kSecond}));
    EXPECT_TRUE(f->Searching());
    EXPECT_EQ(f->StatusLabel()->Caption().rfind("Търсене: ", 0), 0u);
    f->SearchEdit()->SetText("давност");

    const auto start = std::chrono::steady_clock::now();
    // The same button that starts a search stops it while one is running.
    ClickButton(f->SearchButton());
    ASSERT_TRUE(WaitSearchDone(*f, 5000));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2));  // generous: an abort ends a request in 250 ms
    EXPECT_EQ(f->StatusLabel()->Caption().rfind("Търсенето е спряно (претърсени ", 0), 0u)
        << f->StatusLabel()->Caption();
    EXPECT_EQ(f->SearchButton()->Caption(), "Търси в текстовете");
    const std::size_t kept = forms::SessionChatTexts().Size();
    // At least the two conversations seen in the progress text must be stored, and fewer than
    // eight proves that the search was really cut short.
    EXPECT_GE(kept, 2u);
    EXPECT_LT(kept, 8u);
    // What was loaded was searched: the first conversation holds the word.
    EXPECT_EQ(f->Rows(), THistoryForm::TRows::Texts);
    ASSERT_GE(f->List()->Count(), 1);
    EXPECT_EQ(RowTokens(*f)[0], "c-8f2a41d0");
    ClickRow(f->List(), 0);
    // With the search over and a row selected, the buttons it had switched off work again.
    EXPECT_TRUE(f->RenameButton()->Enabled());

    // Searching again loads only the rest.
    Dev().Scenario("chat_slow", false);
    // Counted after the stop, so the difference below covers the second search. With 2 texts kept,
    // for example, at most 8 - 2 + 1 = 7 loads are accepted.
    const int loads = ChatLoads();
    SearchFor(*f, "давност");
    ASSERT_TRUE(WaitSearchDone(*f));
    EXPECT_EQ(f->List()->Count(), 3);
    EXPECT_LE(ChatLoads() - loads, 8 - static_cast<int>(kept) + 1);  // + the one cut short
}

TEST_F(HistoryFormTest, ClosingDuringASearchEndsIt) {
    HistoryTheme theme(1.0);
    // The delay of 3000 ms is longer than the two seconds allowed below. If closing waited for the
    // running request to finish, the time check would fail.
    Dev().Scenario("chat_slow", true, R"({"delay_ms": 3000})");
    std::string current, token, title;
    api::TChatMsgArray messages;
    const auto start = std::chrono::steady_clock::now();
    const bool opened = ExecuteWith(
        [](THistoryForm& f) {
            SearchFor(f, "давност");
            ui::testing::ProcessFor(50);
            EXPECT_TRUE(f.Searching());
            ClickButton(f.CloseButton());
        },
        current, token, title, messages);
    EXPECT_FALSE(opened);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(HistoryFormTest, OpeningAMatchReturnsItWithTheWordsSearched) {
    HistoryTheme theme(1.0);
    // The marker shows whether Execute writes the searched words. The first call does not pass
    // query, and the later ones hand over its address.
    std::string current, token, title, query = "kept";
    api::TChatMsgArray messages;
    const bool opened = ExecuteWith(
        [](THistoryForm& f) {
            SearchFor(f, "Заповедното производство");
            ASSERT_TRUE(WaitSearchDone(f));
            // A failed assertion here leaves the script but not the test. ExecuteWith then cancels
            // the window, and the check on opened fails as well.
            ASSERT_EQ(f.List()->Count(), 1);
            ClickRow(f.List(), 0);
            ClickButton(f.OpenButton());
        },
        current, token, title, messages);
    ASSERT_TRUE(opened);
    EXPECT_EQ(token, "c-9e44b2d8");
    EXPECT_EQ(messages.size(), 4u);
    // Execute without the out parameter, again, for the words.
    const bool again = [&] {
        bool ran = false;
        ui::QueueAsyncCall(&gScriptKey, [&ran] {
            THistoryForm* f = OpenHistoryForm();
            if (!f) return;
            // Waits for the native window to exist, since the queued call can run before Execute
            // has finished showing it.
            ui::testing::RunUntil([f] { return ui::NativeWindow(*f) != nullptr; });
            ui::testing::ProcessFor(30);
            SearchFor(*f, "ЗАПОВЕДНОТО производство");
            WaitSearchDone(*f);
            ClickRow(f->List(), 0);
            ClickButton(f->OpenButton());
            ran = true;
        });
        const bool ok = THistoryForm::Execute(*client_, current, token, title, messages, &query);
        EXPECT_TRUE(ran);
        return ok;
    }();
    ASSERT_TRUE(again);
    // The words come back as they were typed, capitals included, although the search itself
    // ignores case.
    EXPECT_EQ(query, "ЗАПОВЕДНОТО производство");

    // Opened from the title rows, there are no words to show.
    query = "kept";
    ui::QueueAsyncCall(&gScriptKey, [] {
        THistoryForm* f = OpenHistoryForm();
        if (!f) return;
        ui::testing::RunUntil([f] { return ui::NativeWindow(*f) != nullptr; });
        ui::testing::ProcessFor(30);
        // Enter is not pressed, so these are rows from the title filter. The conversation is the
        // same as before, but query must be emptied and not left at its marker.
        f->SearchEdit()->SetText("фактура");
        ClickRow(f->List(), 0);
        ClickButton(f->OpenButton());
    });
    ASSERT_TRUE(THistoryForm::Execute(*client_, current, token, title, messages, &query));
    EXPECT_EQ(token, "c-9e44b2d8");
    EXPECT_EQ(query, "");
}

TEST_F(HistoryFormTest, SearchScreenshotsAtBothScales) {
    for (double factor : {1.0, 1.5}) {
        SCOPED_TRACE(factor);
        HistoryTheme theme(factor);
        THistoryForm* f = ShowForm("");
        SearchFor(*f, "давност");
        ASSERT_TRUE(WaitSearchDone(*f));
        // Row 2 is the match with four hits; selecting it puts a highlighted result into the
        // picture.
        ClickRow(f->List(), 2);
        ui::testing::ProcessFor(30);
        const std::string name = factor == 1.0 ? "1.0" : "1.5";
        EXPECT_TRUE(ui::testing::SaveScreenshot(
            *f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/history-search-" + name + ".png"));
        f->Free();
    }
}

}  // namespace
