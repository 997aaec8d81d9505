// The chat view from the keyboard, with real key events: Tab through the
// messages and their links and out of the view, Enter on a link, the context
// menu from the keyboard, the focus across streamed updates and new
// conversations, the ring, and what screen readers are told.
#include <atk/atk.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chat/chatview.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "support/shippedtheme.h"
#include "test_viewfocus.h"
#include "ui/application.h"
#include "ui/clipboard.h"
#include "ui/form.h"
#include "ui/native.h"
#include "ui/popupmenu.h"
#include "ui/testing.h"

namespace {

namespace t = ui::testing;
using chat::TBubbleKind;
using chat::TChatBubble;
using chat::TChatView;
using chat::TViewFocus;

// A control Tab stops at before or after the view.
class Stop : public ui::GraphicControl {
public:
    // The stop is given its bounds and made reachable by Tab on creation, so a test can tell from
    // ActiveControl() whether the focus has left the view.
    Stop(ui::WinControl* parent, const std::string& name, ui::Rect r) : GraphicControl(parent) {
        Name = name;
        SetBoundsRect(r);
        SetTabStop(true);
    }
};

// Two paragraphs with one bracketed citation each; the tests count on these becoming links 0 and 1
// of the answer, in that order.
constexpr const char* kAnswer =
    "Срокът е 14 дни (Наказателно-процесуален кодекс, чл. 319, ал. 1).\n\n"
    "Обезщетение се дължи (Закон за задълженията и договорите, чл. 45).";

// The first, second, fifth and sixth fields of a row come back in the OnSource event as law, ref,
// kind and docId. The first row has no docId, the second has one, so both forms are covered.
chat::TSourceRowArray Rows() {
    return {{"Закон за задълженията и договорите", "чл. 45", "", "", "law", ""},
            {"ВКС, IV г.о.", "Решение № 12/2021", "", "", "case_law", "vks-12-2021"}};
}

// Each test gets a form with the chat view between two plain stops, created in the order Tab is
// expected to visit them. What the view's handlers report is collected in events_, so a test can
// compare it as text.
class ChatViewFocusTest : public ::testing::Test {
protected:
    // The application is initialised by the first test that needs it and reused by later ones.
    // Without a display the test is skipped, and TearDown still runs, finding no form made here
    // and a null theme_.
    void SetUp() override {
        if (!ui::App().Initialized() && !ui::App().Initialize()) GTEST_SKIP() << "no display";
        // The theme is made before the form and let go after it in TearDown, so the controls never
        // outlive the skin they draw with.
        theme_ = std::make_unique<vxtest::ShippedTheme>(1.0);
        form_ = new ui::Form();
        form_->SetClientSize(640, 520);
        before_ = new Stop(form_, "before", ui::RectXYWH(10, 4, 60, 24));
        view_ = new TChatView(form_);
        view_->SetBounds(0, 32, 640, 440);
        after_ = new Stop(form_, "after", ui::RectXYWH(10, 484, 60, 24));
        // Joined with bars so that a single comparison checks all four values and their order; an
        // empty docId leaves a bar at the end.
        view_->OnSource = [this](TChatBubble*, const std::string& law, const std::string& ref,
                                 const std::string& kind, const std::string& docId) {
            events_.push_back(law + "|" + ref + "|" + kind + "|" + docId);
        };
        view_->OnDownload = [this](const std::string&, const std::string& format) {
            events_.push_back("download " + format);
        };
        // A fatal failure here ends SetUp and keeps the test body from running without a shown
        // window.
        ASSERT_TRUE(t::ShowAndWait(*form_));
        t::FocusWindow(*form_);
    }
    // Freeing a form must take it off Forms(), as the loop ends only when that list is empty. The
    // short run of the event loop lets what is still pending finish while the theme exists.
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        t::ProcessFor(5);
        theme_.reset();
    }

    // A question, its answer with two citations, the sources and the download row.
    void Conversation() {
        // The order matters: the sources and the download row follow the answer they belong to,
        // and the menu test expects both to lead back to it. The four pointers must not be used
        // once the view is cleared.
        question_ = view_->AddBubble(TBubbleKind::User, "Какъв е срокът?");
        answer_ = view_->AddBubble(TBubbleKind::Answer, kAnswer);
        sources_ = view_->AddSourcesBubble(Rows(), view_->OnSource);
        download_ = view_->AddDownloadBubble(kAnswer);
        t::ProcessFor(20);
    }
    void Tab(bool back = false) {
        t::Key(*form_, ui::kKeyTab, back ? ui::ShiftState::Shift : ui::ShiftState::None);
    }
    ui::Control* Active() const { return form_->ActiveControl(); }
    // The control that holds the keyboard focus for the whole conversation. Moving between
    // messages and links changes only FocusedPart(); Active() stays this panel.
    ui::Control* Panel() const { return view_->ContentPanel(); }

    std::unique_ptr<vxtest::ShippedTheme> theme_;
    ui::Form* form_ = nullptr;
    Stop* before_ = nullptr;
    Stop* after_ = nullptr;
    TChatView* view_ = nullptr;
    // Null until Conversation() or the test itself fills them.
    TChatBubble *question_ = nullptr, *answer_ = nullptr, *sources_ = nullptr, *download_ = nullptr;
    std::vector<std::string> events_;
};

TEST_F(ChatViewFocusTest, TabWalksMessagesAndLinksInReadingOrderAndLeavesTheViewAtBothEnds) {
    Conversation();
    before_->SetFocus();
    struct Step {
        ui::Control* active;
        TViewFocus part;
    };
    // In a part, -1 stands for the message itself and 0 or more for one of its links; an empty
    // part is the view as a whole. The sources and download bubbles have no stop of their own
    // before their links, so Tab goes from the second citation straight to the header.
    const std::vector<Step> forward = {
        {Panel(), {}},  // the view itself
        {Panel(), {question_, -1}},
        {Panel(), {answer_, -1}},  // the messages
        {Panel(), {answer_, 0}},
        {Panel(), {answer_, 1}},   // its citations
        {Panel(), {sources_, 0}},  // the closed list's header
        {Panel(), {download_, 0}},
        {Panel(), {download_, 1}},
        {Panel(), {download_, 2}},
        {Panel(), {download_, 3}},
        {after_, {}},
    };
    for (std::size_t i = 0; i < forward.size(); ++i) {
        Tab();
        EXPECT_EQ(Active(), forward[i].active) << "Tab " << i + 1;
        EXPECT_EQ(view_->FocusedPart(), forward[i].part) << "Tab " << i + 1;
    }
    // Backwards the same way, entering at the last part.
    for (std::size_t i = forward.size() - 1; i-- > 0;) {
        // The focus stands on after_, entry 10. The loop condition tests i and then lowers it, so
        // the body runs with 9 down to 0 and the unsigned index is never used after wrapping.
        Tab(true);
        EXPECT_EQ(Active(), forward[i].active) << "Shift+Tab to " << i + 1;
        EXPECT_EQ(view_->FocusedPart(), forward[i].part) << "Shift+Tab to " << i + 1;
    }
    Tab(true);
    EXPECT_EQ(Active(), before_);

    // An open sources list has its rows as parts too.
    sources_->SetExpanded(true);
    // The walk ended on before_, so the panel has to take the focus again before a part is chosen.
    // Part 0 is the header, and the two rows follow as parts 1 and 2.
    Panel()->SetFocus();
    view_->FocusPart(sources_, 0);
    Tab();
    EXPECT_EQ(view_->FocusedPart(), (TViewFocus{sources_, 1}));
    Tab();
    EXPECT_EQ(view_->FocusedPart(), (TViewFocus{sources_, 2}));
}

TEST_F(ChatViewFocusTest, AViewWithoutMessagesIsOneStopAndArrowsStillScroll) {
    // With no bubbles there is no part to step through: one Tab enters the panel and the next
    // leaves it, and the same holds backwards.
    before_->SetFocus();
    Tab();
    EXPECT_EQ(Active(), Panel());
    Tab();
    EXPECT_EQ(Active(), after_);
    Tab(true);
    EXPECT_EQ(Active(), Panel());
    EXPECT_EQ(view_->FocusedPart(), TViewFocus{});
    Tab(true);
    EXPECT_EQ(Active(), before_);
}

TEST_F(ChatViewFocusTest, EnterAndSpaceOnALinkDoWhatItsClickDoes) {
    Conversation();
    Panel()->SetFocus();
    struct Case {
        TChatBubble* bubble;
        int link;
        int key;
        std::string event;
    };
    // An empty event means that nothing may be reported. Both keys are tried on citations as well
    // as on download chips.
    const std::vector<Case> cases = {
        {answer_, 0, ui::kKeyReturn, "Наказателно-процесуален кодекс|чл. 319|law|"},
        {answer_, 1, ui::kKeySpace, "Закон за задълженията и договорите|чл. 45|law|"},
        {download_, 1, ui::kKeyReturn, "download pdf"},
        {download_, 3, ui::kKeySpace, "download txt"},
        {question_, -1, ui::kKeyReturn, ""},  // a message itself: nothing
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the whole list can be compared, which also catches a key
        // that fires twice.
        events_.clear();
        view_->FocusPart(c.bubble, c.link);
        t::Key(*form_, c.key);
        EXPECT_EQ(events_,
                  c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event})
            << c.event;
        EXPECT_EQ(Active(), Panel());
    }
    // The header opens and closes the list, a row opens its source.
    view_->FocusPart(sources_, 0);
    // The list has to be open before part 2 is focused, since its rows are parts only then. Part 2
    // is the second row of Rows(), the one with a docId.
    t::Key(*form_, ui::kKeyReturn);
    EXPECT_TRUE(sources_->Expanded());
    view_->FocusPart(sources_, 2);
    events_.clear();
    t::Key(*form_, ui::kKeyReturn);
    EXPECT_EQ(events_,
              std::vector<std::string>{"ВКС, IV г.о.|Решение № 12/2021|case_law|vks-12-2021"});
    view_->FocusPart(sources_, 0);
    t::Key(*form_, ui::kKeySpace);
    EXPECT_FALSE(sources_->Expanded());
    // Closing takes the rows away but leaves the header, so the focus keeps its place.
    EXPECT_EQ(view_->FocusedPart(), (TViewFocus{sources_, 0}));
}

TEST_F(ChatViewFocusTest, TheMenuKeyOpensAtTheFocusedPartTheMenuOfItsMessage) {
    Conversation();
    Panel()->SetFocus();
    // One menu serves all bubbles; PopupComponent() tells which of them it was opened for.
    ui::PopupMenu* menu = view_->ContextMenu();
    struct Case {
        const char* what;
        TChatBubble* bubble;
        int link;
        int key;
        ui::ShiftState shift;
        TChatBubble* owner;  // the bubble the menu acts on
    };
    // kKeyF1 + 9 is F10, so the cases alternate between the menu key and Shift+F10.
    const Case cases[] = {
        {"a citation", answer_, 1, ui::kKeyApps, ui::ShiftState::None, answer_},
        {"a question", question_, -1, ui::kKeyF1 + 9, ui::ShiftState::Shift, question_},
        // The sources and the download row are the answer's.
        {"the sources header", sources_, 0, ui::kKeyApps, ui::ShiftState::None, answer_},
        {"a download chip", download_, 2, ui::kKeyF1 + 9, ui::ShiftState::Shift, answer_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_->FocusPart(c.bubble, c.link);
        t::ProcessFor(5);
        t::Key(*form_, c.key, c.shift);
        // The menu appears through the event loop, so the test waits for both the menu and its
        // recorded origin. The check is fatal because the lines below rely on them.
        ASSERT_TRUE(t::RunUntil([&] { return menu->IsShown() && chat::ShownMenuOrigin(); }, 2000));
        EXPECT_EQ(menu->PopupComponent(), c.owner);
        EXPECT_TRUE(chat::OpenedAt(chat::ShownMenuOrigin(), view_->FocusedPart()));
        EXPECT_TRUE(menu->Items().Find("Свали като файл")->Enabled);
        // The last two cases both copy the answer's text; without this reset the second would pass
        // on what the first left behind.
        ui::SetClipboardText("");
        menu->Items().Find("Копирай текста")->Click();
        EXPECT_EQ(ui::ClipboardText(), c.owner->Text());
        menu->Close();
        // Wait until it is really gone, or the next case could take this menu for its own.
        ASSERT_TRUE(t::RunUntil([&] { return !menu->IsShown(); }, 2000));
    }
    // Sources with no answer above them have none to open.
    view_->Clear();
    TChatBubble* lone = view_->AddSourcesBubble(Rows(), view_->OnSource);
    t::ProcessFor(20);
    Panel()->SetFocus();
    view_->FocusPart(lone, 0);
    t::Key(*form_, ui::kKeyApps);
    // There is no event to wait for when nothing should happen, so the loop is simply given time
    // in which a menu could have opened.
    t::ProcessFor(50);
    EXPECT_FALSE(menu->IsShown());
}

TEST_F(ChatViewFocusTest, AClickedLinkTakesTheFocusAndTabGoesOnFromIt) {
    Conversation();
    struct Case {
        const char* what;
        TChatBubble* bubble;
        int link;
        TViewFocus next;  // after Tab
    };
    const Case cases[] = {
        {"a citation", answer_, 1, {sources_, 0}},
        {"the sources header, which opens the list", sources_, 0, {sources_, 1}},
        {"a download chip", download_, 2, {download_, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start outside the view, so that the focus found on the panel can only have come from the
        // click.
        before_->SetFocus();
        // A link that wraps has a rectangle per line, and the middle of its overall bounds could
        // miss the text. The middle of the first rectangle is on the link: edges at 10 and 50 give
        // 30.
        const ui::Rect r = c.bubble->Links()[static_cast<std::size_t>(c.link)].Rects.front();
        t::Click(*c.bubble, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        t::ProcessFor(10);
        EXPECT_EQ(Active(), Panel());
        EXPECT_EQ(view_->FocusedPart(), (TViewFocus{c.bubble, c.link}));
        Tab();
        EXPECT_EQ(view_->FocusedPart(), c.next);
        if (c.bubble == sources_ && sources_->Expanded()) {
            // The click opened the list; close it again for the cases after.
            view_->FocusPart(sources_, 0);
            t::Key(*form_, ui::kKeyReturn);
        }
    }
}

TEST_F(ChatViewFocusTest, TheFocusedLinkIsScrolledIntoSight) {
    std::string longText;
    // Sixty lines make the answer taller than the view, with its only citation at the very end.
    for (int i = 0; i < 60; ++i) longText += "Ред " + std::to_string(i) + " от дълъг отговор.\n";
    longText += "Накрая (Кодекс на труда, чл. 333).";
    TChatBubble* a = view_->AddBubble(TBubbleKind::Answer, longText);
    // Questions below the answer keep the link away from the end of the conversation, so scrolling
    // to the bottom is not the same as scrolling to the link.
    for (int i = 0; i < 6; ++i) view_->AddBubble(TBubbleKind::User, "Още един въпрос");
    // Adding bubbles may have moved the view; from the top, the link is certain to be out of
    // sight.
    view_->SetScrollTop(0);
    Panel()->SetFocus();
    view_->FocusPart(a, 0);
    const ui::Rect r = a->Links()[0].Bounds();
    // LayoutY() places the bubble within the scrolled content and the link's bounds are relative
    // to the bubble. The sums can therefore be compared with the visible stretch from ScrollTop()
    // to ScrollTop() + ClientHeight().
    const int top = a->LayoutY() + r.Top, bottom = a->LayoutY() + r.Bottom;
    EXPECT_GE(top, view_->ScrollTop());
    EXPECT_LE(bottom, view_->ScrollTop() + view_->ClientHeight());
    // A message taller than the view shows its top.
    view_->FocusPart(a, -1);
    EXPECT_EQ(view_->ScrollTop(), a->LayoutY() - view_->Metrics().Margin);
}

TEST_F(ChatViewFocusTest, TheFocusStaysOnItsLinkThroughStreamingNewBubblesAndResetsOnClear) {
    question_ = view_->AddBubble(TBubbleKind::User, "Въпрос");
    TChatBubble* a = view_->AddBubble(TBubbleKind::Answer, "Първо (ЗЗД, чл. 45) и (КТ, чл. 333).");
    Panel()->SetFocus();
    view_->FocusPart(a, 1);
    // Kept because the link's index changes below, while its name shows that it is still the same
    // link.
    const std::string name = a->Links()[1].Name;
    // A streamed answer grows at its end: the link keeps its place.
    std::string text = "Първо (ЗЗД, чл. 45) и (КТ, чл. 333).";
    // Each update passes the whole text so far, not just the new piece. The second piece adds a
    // third citation, but behind the focused one, so index 1 still holds.
    for (const char* more : {" Още", " текст (ГПК, чл. 259)", "\n\nИ нов ред."}) {
        text += more;
        view_->UpdateBubble(a, TBubbleKind::Answer, text);
        EXPECT_EQ(view_->FocusedPart(), (TViewFocus{a, 1})) << text;
    }
    // A change above it moves it: it is found again by what it is.
    view_->UpdateBubble(a, TBubbleKind::Answer, "Нов увод (НК, чл. 1). " + text);
    // One citation now stands in front of the old ones, so the focused link moves from 1 to 2.
    EXPECT_EQ(view_->FocusedPart(), (TViewFocus{a, 2}));
    EXPECT_EQ(a->Links()[2].Name, name);
    // The link gone: the nearest place left.
    view_->UpdateBubble(a, TBubbleKind::Answer, "Без препратки.");
    // No link is left in the answer, so the focus falls back to the message, part -1.
    EXPECT_EQ(view_->FocusedPart(), (TViewFocus{a, -1}));
    view_->UpdateBubble(a, TBubbleKind::Answer, text);
    view_->FocusPart(a, 1);
    view_->AddSourcesBubble(Rows(), view_->OnSource);
    EXPECT_EQ(view_->FocusedPart(), (TViewFocus{a, 1}));
    Tab();
    // The restored text has three citations, so Tab from 1 reaches the last of them and not the
    // sources bubble just added.
    EXPECT_EQ(view_->FocusedPart(), (TViewFocus{a, 2}));
    // Another conversation: the view itself, and Tab starts at its first message.
    view_->Clear();
    EXPECT_EQ(view_->FocusedPart(), TViewFocus{});
    TChatBubble* fresh = view_->AddBubble(TBubbleKind::User, "Нов въпрос");
    t::ProcessFor(10);
    Tab();
    EXPECT_EQ(view_->FocusedPart(), (TViewFocus{fresh, -1}));
    view_->RemoveBubble(fresh);
    // Removing the focused message leaves the panel active with no part chosen, the same state as
    // after Clear().
    EXPECT_EQ(view_->FocusedPart(), TViewFocus{});
    EXPECT_EQ(Active(), Panel());
}

// The colour the window shows at x, y of the form's client area.
ui::TColor ShownColor(ui::Form& form, int x, int y) {
    // Reads the pixel from a saved screenshot, so the test judges what was really drawn. clNone
    // means that no picture could be made or loaded.
    const std::string path = t::ScreenshotDir(VX_BINARY_DIR) + "/chatview-focus-probe.png";
    if (!t::SaveScreenshot(form, path)) return ui::clNone;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!pb) return ui::clNone;
    // The picture may be larger than the client area on a scaled display. At 1280 pixels for a
    // width of 640 the scale is 2, and the point 10, 100 is read at pixel 20, 200.
    const int scale = gdk_pixbuf_get_width(pb) / std::max(form.ClientWidth(), 1);
    // Rows may be padded, so the step down uses the rowstride rather than width times channels.
    const guchar* p = gdk_pixbuf_get_pixels(pb) + y * scale * gdk_pixbuf_get_rowstride(pb) +
                      x * scale * gdk_pixbuf_get_n_channels(pb);
    const ui::TColor c = ui::RGBColor(p[0], p[1], p[2]);
    // The pixels belong to the pixbuf, so it is released only after the colour has been read.
    g_object_unref(pb);
    return c;
}

TEST_F(ChatViewFocusTest, TheRingIsThePartsAfterKeyboardUseAndGoesAtAMousePress) {
    Conversation();
    const ui::TColor ring = skin::FocusRingColor();
    before_->SetFocus();
    Tab();  // the view itself: the ring round the conversation
    t::ProcessFor(20);
    // The panel's corner in form coordinates, as ShownColor() expects. The probe 100 below it lies
    // on the left edge, where the ring round the whole view runs.
    const int panelX = view_->Left() + Panel()->Left(), panelY = view_->Top() + Panel()->Top();
    EXPECT_EQ(ShownColor(*form_, panelX, panelY + 100), ring);
    // On a citation: round each of its lines, and no longer round the view.
    Tab();
    Tab();
    Tab();
    // Three steps from the view itself: the question, the answer, then its first citation.
    ASSERT_EQ(view_->FocusedPart(), (TViewFocus{answer_, 0}));
    t::ProcessFor(20);
    const ui::Rect r = answer_->Links()[0].Rects[0];
    // The ring is drawn outside the link's rectangle, so the probe sits a scaled 3 pixels left of
    // it, halfway down the line.
    const int ringX = panelX + answer_->Left() + r.Left - skin::ScalePx(3);
    const int ringY = panelY + answer_->Top() + (r.Top + r.Bottom) / 2;
    EXPECT_EQ(ShownColor(*form_, ringX, ringY), ring);
    EXPECT_NE(ShownColor(*form_, panelX, panelY + 100), ring);
    // A mouse press hides it; the focus stays.
    t::Click(*Panel(), 2, 2);
    t::ProcessFor(20);
    EXPECT_NE(ShownColor(*form_, ringX, ringY), ring);
    EXPECT_EQ(view_->FocusedPart(), (TViewFocus{answer_, 0}));
}

bool HasState(AtkObject* o, AtkStateType s) {
    // ATK hands out a new reference to the state set, which has to be released here.
    AtkStateSet* set = atk_object_ref_state_set(o);
    const bool has = atk_state_set_contains_state(set, s);
    g_object_unref(set);
    return has;
}

// The signal comes for both gaining and losing the focus; only gains are counted, into the int
// passed as user data.
void CountFocus(AtkObject*, gchar*, gboolean on, gpointer count) {
    if (on) ++*static_cast<int*>(count);
}

TEST_F(ChatViewFocusTest, ReadersAreToldWhichLinkHasTheFocusAndItsActionIsEnters) {
    Conversation();
    AtkObject* box = gtk_widget_get_accessible(ui::NativeWidget(*Panel()));
    ASSERT_NE(box, nullptr);
    AtkObject* answer = nullptr;
    for (int i = 0; i < atk_object_get_n_accessible_children(box) && !answer; ++i) {
        AtkObject* o = atk_object_ref_accessible_child(box, i);
        if (o && std::string(atk_object_get_name(o)) == "Отговор") answer = o;
        if (o) g_object_unref(o);  // the registry keeps it
    }
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(atk_object_get_n_accessible_children(answer), 2);  // a link per citation
    // These two references are held to the end of the test, because the states and the action are
    // checked after the focus has moved on.
    AtkObject* first = atk_object_ref_accessible_child(answer, 0);
    AtkObject* second = atk_object_ref_accessible_child(answer, 1);
    EXPECT_STREQ(atk_object_get_name(second), "Закон за задълженията и договорите чл. 45");
    EXPECT_EQ(atk_object_get_role(second), ATK_ROLE_LINK);
    EXPECT_TRUE(HasState(second, ATK_STATE_FOCUSABLE));
    int gained = 0;
    g_signal_connect(second, "state-change::focused", G_CALLBACK(CountFocus), &gained);

    before_->SetFocus();
    for (int i = 0; i < 3; ++i) Tab();  // the view, the question, the answer
    ASSERT_TRUE(t::RunUntil([&] { return HasState(answer, ATK_STATE_FOCUSED); }, 2000));
    Tab();
    Tab();
    ASSERT_EQ(view_->FocusedPart(), (TViewFocus{answer_, 1}));
    // Exactly one gain is expected: passing over the first citation must not be announced as focus
    // on the second.
    ASSERT_TRUE(t::RunUntil([&] { return gained == 1; }, 2000));
    EXPECT_TRUE(HasState(second, ATK_STATE_FOCUSED));
    EXPECT_FALSE(HasState(first, ATK_STATE_FOCUSED));
    EXPECT_FALSE(HasState(answer, ATK_STATE_FOCUSED));
    // Leaving the view takes it off.
    Tab(true);
    Tab(true);
    Tab(true);
    Tab(true);
    Tab(true);
    // Five steps back from the second citation: the first one, the answer, the question, the view
    // itself, then the stop before it.
    ASSERT_EQ(Active(), before_);
    ASSERT_TRUE(t::RunUntil([&] { return !HasState(second, ATK_STATE_FOCUSED); }, 2000));

    // The link's action is what Enter on it does.
    events_.clear();
    // The keyboard focus is on before_ at this point, so the action has to work without the link
    // being focused. Its result is waited for, as it may arrive through the event loop.
    atk_action_do_action(ATK_ACTION(first), 0);
    ASSERT_TRUE(t::RunUntil([&] { return !events_.empty(); }, 2000));
    EXPECT_EQ(events_, std::vector<std::string>{"Наказателно-процесуален кодекс|чл. 319|law|"});
    g_object_unref(first);
    g_object_unref(second);
}

}  // namespace
