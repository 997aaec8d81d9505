// Notifications of answers that end while the chat window is in the
// background, against a fake notification server on a private session bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/answernotify.h"
#include "support/fakenotifications.h"
#include "test_chatform_fixture.h"
#include "ui/notify.h"

namespace chattest {
namespace {

// The private bus comes before any test reaches a session bus, so the
// client's bus connection is the one the fake server sits on.
class PrivateBusEnvironment : public ::testing::Environment {
public:
    void SetUp() override { vxtest::UsePrivateSessionBus(); }
};
// Registered during static initialisation, because Google Test runs the SetUp of its environments
// before the first test. Google Test owns the object, so it is not deleted here.
[[maybe_unused]] auto* const gBus = ::testing::AddGlobalTestEnvironment(new PrivateBusEnvironment);

// A success shows the first line without its heading marks, or a fixed sentence when the answer is
// blank. A failure ignores any partial answer and shows the error, with a stock message when the
// error is blank too.
TEST(AnswerNotice, TheAnswersFirstLineOrWhatWentWrong) {
    struct Case {
        bool ok;
        const char* answer;
        const char* error;
        const char* summary;
        const char* body;
    } cases[] = {
        {true, "## Срокът е 14 дни\nподробности", "", "Vandrilex: отговорът е готов",
         "Срокът е 14 дни"},
        {true, " \n", "", "Vandrilex: отговорът е готов", "Отговорът е празен."},
        {false, "", "Услугата е претоварена.", "Vandrilex: отговорът не успя",
         "Грешка: Услугата е претоварена."},
        {false, "частичен", "  ", "Vandrilex: отговорът не успя",
         "Грешка: отговорът прекъсна без съобщение от сървъра. Опитайте отново."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const chat::TAnswerNotice n = chat::AnswerNotice(c.ok, c.answer, c.error);
        EXPECT_EQ(n.Summary, c.summary);
        EXPECT_EQ(n.Body, c.body);
    }
}

class AnswerNotifyTest : public ChatFormTest {
protected:
    // Sends a question and runs until the form is idle. A failed ASSERT_TRUE returns from this
    // helper only, so the calling test still goes on to its own checks.
    void AskAndWaitIdle(const std::string& question) {
        Ask(question);
        ASSERT_TRUE(WaitIdle());
    }
};

// The same question is asked three times: with the window active, in the background, and in the
// background with an error. The server's list grows by 0, 1 and 1.
TEST_F(AnswerNotifyTest, AnAnswerEndingInTheBackgroundIsAnnouncedAndNoneWhileTheWindowIsActive) {
    vxtest::FakeNotificationServer server;
    if (!server.Running()) GTEST_SKIP() << "no private session bus";
    ui::SetNotificationsEnabled(true);
    OpenWindow();
    // Checked after OpenWindow, to show that opening the window has not switched notifications off
    // again. Otherwise the empty list below would prove nothing.
    ASSERT_TRUE(ui::NotificationsEnabled());

    ui::testing::FocusWindow(*form_, true);
    ASSERT_TRUE(form_->Active());
    AskAndWaitIdle("Какво е владение?");
    EXPECT_TRUE(server.Received().empty());

    ui::testing::FocusWindow(*form_, false);
    AskAndWaitIdle("Какво е владение?");
    auto got = server.Received();
    // Exactly one entry also shows that the first answer was not announced late.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Summary, "Vandrilex: отговорът е готов");
    const std::string answer = form_->Conversation().History().back().content;
    // The expected body is built from the answer stored in the history, so the test does not
    // depend on the wording the service returns.
    EXPECT_EQ(got[0].Body, ui::NotificationLine(answer));
    EXPECT_FALSE(got[0].Body.empty());

    // The next answer breaks off after some text has arrived. The notice must then carry the error
    // and not the partial text.
    Dev().Scenario("ask_error_after_deltas", true, R"({"count": 3})");
    AskAndWaitIdle("Какво е владение?");
    got = server.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].Summary, "Vandrilex: отговорът не успя");
    EXPECT_EQ(got[1].Body, "Грешка: Услугата е временно претоварена. Опитайте отново след минута.");

    // A click brings the window back.
    server.Click(got[1].Id);
    // Either outcome counts, because a window manager may refuse to hand over the focus and mark
    // the window as wanting attention instead.
    EXPECT_TRUE(
        ui::testing::RunUntil([&] { return form_->Active() || form_->DemandsAttention(); }));
}

}  // namespace
}  // namespace chattest
