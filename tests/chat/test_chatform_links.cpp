// The links of an answer from the keyboard in the chat window against the
// stand-in service: Tab to a citation, Enter, and the article's window.
#include <string>
#include <vector>

#include "forms/lawform.h"
#include "test_chatform_fixture.h"
#include "test_viewfocus.h"

namespace chattest {
namespace {

namespace t = ui::testing;

class ChatLinksTest : public ChatFormTest {
protected:
    void TearDown() override {
        for (forms::TLawForm* l : LawWindows()) l->Free();
        t::ProcessFor(5);
        ChatFormTest::TearDown();
    }
    std::vector<forms::TLawForm*> LawWindows() const {
        std::vector<forms::TLawForm*> out;
        for (ui::Form* f : ui::App().Forms())
            if (auto* l = dynamic_cast<forms::TLawForm*>(f)) out.push_back(l);
        return out;
    }
    std::vector<std::string> LawQueries() {
        std::vector<std::string> out;
        const nlohmann::json state = Dev().State();  // kept: the loop reads into it
        for (const auto& r : state["requests"])
            if (r["path"].get<std::string>() == "/api/law")
                out.push_back(r["query"].get<std::string>());
        return out;
    }
};

TEST_F(ChatLinksTest, TabReachesTheAnswersFirstCitationAndEnterOpensItsArticle) {
    OpenWindow();
    Ask("Блъснаха ме на пешеходна пътека. Какво обезщетение мога да получа?");
    ASSERT_TRUE(t::RunUntil([this] { return !form_->Conversation().Asking(); }, 20000));
    ASSERT_TRUE(WaitIdle());
    chat::TChatView* view = form_->ChatView;
    t::FocusWindow(*form_);
    form_->NewChatButton->SetFocus();
    // The conversation, each message down to the answer, then its first link.
    std::vector<chat::TViewFocus> steps = {{}};
    chat::TChatBubble* answer = nullptr;
    for (chat::TChatBubble* b : view->Bubbles()) {
        steps.push_back({b, -1});
        if (b->Kind() == chat::TBubbleKind::Answer) {
            answer = b;
            break;
        }
    }
    ASSERT_NE(answer, nullptr);
    steps.push_back({answer, 0});
    for (const chat::TViewFocus& step : steps) {
        t::Key(*form_, ui::kKeyTab);
        ASSERT_EQ(form_->ActiveControl(), view->ContentPanel());
        ASSERT_EQ(view->FocusedPart(), step);
    }
    ASSERT_EQ(answer->Links()[0].Name, "ЗЗД чл. 45");
    t::Key(*form_, ui::kKeyReturn);
    EXPECT_EQ(Status(), "Зареждане на „ЗЗД чл. 45“…");  // not sent as a question
    ASSERT_TRUE(WaitIdle());
    const std::vector<std::string> queries = LawQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_NE(queries[0].find("art=45"), std::string::npos) << queries[0];
    ASSERT_TRUE(t::RunUntil([&] { return !LawWindows().empty(); }));
    const std::string title = LawWindows().back()->Caption();
    EXPECT_NE(title.find("чл. 45"), std::string::npos) << title;
}

}  // namespace
}  // namespace chattest
