// The conversation controller of the chat window against the stand-in
// service: asking, streaming, stopping, failures, sources and notes.
#include "test_chatform_fixture.h"

#include <filesystem>

#include "ui/picture.h"

namespace chattest {
namespace {

using chat::TBubbleKind;

TEST_F(ChatFormTest, SessionStartShowsTheWelcomeAndLoadsTheCaptcha) {
    OpenWindow();
    EXPECT_EQ(form_->UserLabel->Caption(), "demo");
    // This check is fatal because the lines below dereference the first bubble.
    ASSERT_EQ(form_->ChatView->BubbleCount(), 1);
    EXPECT_EQ(Bubble(0)->Kind(), TBubbleKind::Info);
    EXPECT_EQ(Bubble(0)->Text(), chat::kWelcomeText);
    EXPECT_EQ(Status(), "Въведете кода от картинката и задайте въпрос.");
    EXPECT_FALSE(form_->CaptchaImage->GetImage().Empty());
    EXPECT_EQ(form_->Caption(), "Vandrilex — правен асистент (127.0.0.1)");
    EXPECT_TRUE(form_->SendButton->Enabled());
    EXPECT_FALSE(form_->SuggestBulb->Visible());
}

TEST_F(ChatFormTest, AQuestionStreamsIntoAFinishedAnswerWithSourcesAndADownloadRow) {
    OpenWindow();
    std::vector<std::string> seen;  // what the answer bubble showed while streaming
    Ask("Колко дни платен отпуск ми се полагат?");
    // Ask returns while the answer is still on its way, so the checks up to the wait see the
    // window in its asking state: the send button serves as the stop button and both input fields
    // are already cleared.
    ASSERT_TRUE(form_->Conversation().Asking());
    EXPECT_EQ(form_->SendButton->Caption(), "Спри");
    EXPECT_EQ(form_->SendButton->PartName(), "button.danger");
    EXPECT_FALSE(form_->NewChatButton->Enabled());
    EXPECT_EQ(form_->QuestionMemo->Text(), "");
    EXPECT_EQ(form_->CodeEdit->Text(), "");
    ASSERT_EQ(Kinds(), (std::vector<TBubbleKind>{TBubbleKind::Info, TBubbleKind::User,
                                                 TBubbleKind::Answer}));
    // The pointer is kept to show later that the finished answer sits in the same bubble that
    // displayed the stream.
    chat::TChatBubble* answer = Bubble(2);
    EXPECT_EQ(Bubble(1)->Text(), "Колко дни платен отпуск ми се полагат?");
    EXPECT_EQ(answer->Text(), "Vandrilex пише…");
    ui::testing::RunUntil(
        [&] {
            // Records a text when it differs from the last one seen. The condition is polled, so
            // some intermediate texts may be missed, and the test therefore asks just for one
            // sighting of the cursor.
            if (seen.empty() || seen.back() != answer->Text()) seen.push_back(answer->Text());
            return !form_->Conversation().Asking();
        },
        20000);
    ASSERT_FALSE(form_->Conversation().Asking());
    // The cursor mark is four bytes, a space and a three-byte character. Requiring more than four
    // means that some text stood before it.
    bool cursorSeen = false;
    for (const std::string& t : seen)
        cursorSeen = cursorSeen || (t.size() > 4 && t.substr(t.size() - 4) == " ▌");
    EXPECT_TRUE(cursorSeen) << "the streaming answer carries the cursor";

    // The end of asking is not the end of the work, because a captcha reload follows. The rows and
    // the status line are checked after the window is idle.
    ASSERT_TRUE(WaitIdle());
    // welcome, question, answer, download row, sources
    ASSERT_EQ(Kinds(),
              (std::vector<TBubbleKind>{TBubbleKind::Info, TBubbleKind::User, TBubbleKind::Answer,
                                        TBubbleKind::Info, TBubbleKind::Info}));
    EXPECT_EQ(Bubble(2), answer);
    EXPECT_EQ(answer->Text().find(" ▌"), std::string::npos);
    EXPECT_NE(answer->Text().find("отпуск"), std::string::npos);
    EXPECT_TRUE(Bubble(3)->IsDownload());
    // The download row carries the answer's text itself, so it has to match the final text without
    // the cursor.
    EXPECT_EQ(Bubble(3)->Text(), answer->Text());
    EXPECT_FALSE(Bubble(4)->Sources().empty());
    EXPECT_LE(Bubble(4)->Sources().size(), 10u);

    // A completed exchange adds two entries, the question and then the answer. The follow-up at
    // the end therefore brings the history to 2 + 2 = 4.
    ASSERT_EQ(form_->Conversation().History().size(), 2u);
    EXPECT_EQ(form_->Conversation().History()[0].role, "user");
    EXPECT_EQ(form_->Conversation().History()[0].content, "Колко дни платен отпуск ми се полагат?");
    EXPECT_EQ(form_->Conversation().History()[1].role, "assistant");
    EXPECT_EQ(form_->Conversation().History()[1].content, answer->Text());
    EXPECT_FALSE(form_->Conversation().ChatToken().empty());
    EXPECT_NE(form_->Caption().find(" — Vandrilex"), std::string::npos) << form_->Caption();
    EXPECT_TRUE(form_->SuggestBulb->Visible());
    EXPECT_EQ(form_->SendButton->Caption(), "Изпрати");
    EXPECT_TRUE(form_->SendButton->Enabled());
    // A fresh captcha followed the question.
    EXPECT_EQ(Status(), "Въведете кода от картинката и задайте въпрос.");

    EXPECT_TRUE(HasDiag("  -> UpdateBubble(final answer)"));
    EXPECT_TRUE(HasDiag("  -> answer finalized"));
    EXPECT_TRUE(HasDiag("HandleAsk: done"));
    // rfind with position 0 tests for a prefix. The line is compared up to answerLen because the
    // length depends on the answer.
    bool first = false;
    for (const std::string& l : Diag())
        first = first || l.rfind("HandleAsk: Ok=True captchaWrong=False answerLen=", 0) == 0;
    EXPECT_TRUE(first);

    // The follow-up carries the conversation token and the history.
    const std::string token = form_->Conversation().ChatToken();
    Ask("А ако съм на непълен работен ден?");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(form_->Conversation().ChatToken(), token);
    EXPECT_EQ(form_->Conversation().History().size(), 4u);
}

TEST_F(ChatFormTest, InputIsCheckedBeforeAnythingIsSent) {
    OpenWindow();
    const std::size_t bubbles = form_->ChatView->Bubbles().size();
    // A question of spaces counts as empty, and that is reported even though a code was given.
    Ask("   ", "12345");
    EXPECT_EQ(Status(), "Въведете въпрос или прикачете файл.");
    // The fields are filled directly and Send is called to reach the second check: a code of one
    // space counts as missing. The refused question has to stay in the memo so that the user need
    // not type it again.
    form_->QuestionMemo->SetText("Въпрос без код");
    form_->CodeEdit->SetText(" ");
    form_->Conversation().Send();
    EXPECT_EQ(Status(), "Въведете кода за сигурност от картинката.");
    EXPECT_EQ(form_->QuestionMemo->Text(), "Въпрос без код");
    EXPECT_EQ(form_->ChatView->Bubbles().size(), bubbles);
    EXPECT_FALSE(form_->Conversation().Asking());
    EXPECT_FALSE(form_->Conversation().Busy());

    // Shift+Enter is a line break, not a send.
    int key = ui::kKeyReturn;
    // The key goes in as a variable the handler could change. It must come back as Return, so that
    // the memo still gets the key and breaks the line.
    form_->MemoKeyDown(key, ui::ShiftState::Shift);
    EXPECT_EQ(key, ui::kKeyReturn);

    // A job in the slot refuses a second one.
    form_->Conversation().ReloadCaptcha();
    // Without a running job the next Send would really go out: the memo still holds the question
    // from above and the code is filled in, so the busy slot is the one thing left to refuse it.
    ASSERT_TRUE(form_->Conversation().Busy());
    form_->CodeEdit->SetText("12345");
    form_->Conversation().Send();
    EXPECT_EQ(Status(), chat::kBusyMessage);
    ASSERT_TRUE(WaitIdle());
}

TEST_F(ChatFormTest, AttachmentsAloneMakeAQuestionAndAVanishedFileStopsTheSend) {
    OpenWindow();
    vxtest::TempDir docs("vx-chatform-docs-");
    const std::string gone = docs.Write("izchezva.txt", "текст");
    form_->Attachments().Add({gone});
    ASSERT_EQ(form_->Attachments().Files().size(), 1u);
    // The file goes after it was accepted, so the attachment rules have passed and the failure
    // comes when the send needs its content. The send then stops before asking, and the file stays
    // in the list.
    std::filesystem::remove(gone);
    Ask("");
    EXPECT_EQ(Status().rfind("Файлът не може да се прочете: ", 0), 0u) << Status();
    EXPECT_EQ(form_->Attachments().Files().size(), 1u);
    EXPECT_FALSE(form_->Conversation().Asking());

    form_->Attachments().Clear();
    form_->Attachments().Add({docs.Write("dogovor.txt", "Договор за наем")});
    Ask("");
    ASSERT_TRUE(form_->Conversation().Asking());
    // Negative indexes count from the end: -1 is the answer in progress and -2 the user's bubble.
    // With no typed question, the bubble shows the attached file names instead.
    EXPECT_EQ(Bubble(-2)->Text(), "[Прикачени: dogovor.txt]");
    ASSERT_TRUE(WaitIdle());
    // The pending list is emptied once the question has gone through, while the sent file is
    // remembered separately.
    EXPECT_TRUE(form_->Attachments().Files().empty());
    EXPECT_EQ(form_->Conversation().SentAttachments().size(), 1u);
}

TEST_F(ChatFormTest, AWrongCaptchaGivesTheQuestionBack) {
    OpenWindow();
    Ask("Какво е давност?", "11111");
    ASSERT_TRUE(WaitIdle());
    // Both the user's bubble and the started answer are taken back, leaving the welcome alone, and
    // the question returns to the memo for another try with a new code.
    EXPECT_EQ(Kinds(), (std::vector<TBubbleKind>{TBubbleKind::Info}));
    EXPECT_EQ(form_->QuestionMemo->Text(), "Какво е давност?");
    EXPECT_TRUE(form_->Conversation().History().empty());
    // The new code has come, but the reason stays readable.
    EXPECT_EQ(Status(), "Грешен код за сигурност. Опитайте отново.");
    EXPECT_TRUE(
        HasDiag("HandleAsk: Ok=False captchaWrong=True answerLen=0 sources=0 err=\"Грешен код за "
                "сигурност. Опитайте отново.\""));
}

TEST_F(ChatFormTest, StopMidStreamKeepsThePartialAnswer) {
    OpenWindow();
    // The interval spreads the text out, so that the stop below arrives while the answer is still
    // incomplete.
    Dev().Scenario("ask_slow", true, R"({"interval_ms": 150})");
    Ask("Какво обезщетение ми се полага след ПТП?");
    chat::TChatBubble* answer = Bubble(-1);
    // Wait for answer text below the progress labels.
    auto liveText = [&] {
        // Gives an empty string unless the cursor is at the end. Otherwise it cuts the cursor and
        // keeps what follows the last blank line, so "label\n\ntext ▌" gives "text".
        std::string t = answer->Text();
        const std::string cursor = " ▌";
        if (t.size() < cursor.size() || t.substr(t.size() - cursor.size()) != cursor)
            return std::string();
        t.resize(t.size() - cursor.size());
        const std::size_t gap = t.rfind("\n\n");
        return gap == std::string::npos ? t : t.substr(gap + 2);
    };
    // The size is in bytes, and a Cyrillic letter takes two, so this waits for roughly a dozen
    // letters of real answer text.
    ASSERT_TRUE(ui::testing::RunUntil([&] { return liveText().size() > 20; }, 20000));
    // Taken before the stop. More text may still arrive until the stop takes effect, so the final
    // answer is searched for this part and not compared with it.
    const std::string partial = liveText();
    form_->Conversation().Send();  // the button reads "Спри" now
    EXPECT_TRUE(form_->Conversation().StopRequested());
    EXPECT_EQ(Status(), "Спиране…");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Kinds(), (std::vector<TBubbleKind>{TBubbleKind::Info, TBubbleKind::User,
                                                 TBubbleKind::Answer, TBubbleKind::Info}));
    const std::string text = answer->Text();
    const std::string tail = "\n(спряно)";
    // Strictly longer than the mark, so some answer text must stand before it. This also keeps the
    // subtraction below from wrapping around.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find("▌"), std::string::npos);
    EXPECT_NE(text.find(partial), std::string::npos) << "the partial text stays: " << text;
    // A stop asked for by the user must not be worded as a lost connection.
    EXPECT_EQ(text.find("прекъсна"), std::string::npos);
    EXPECT_TRUE(Bubble(3)->IsDownload());
    ASSERT_EQ(form_->Conversation().History().size(), 2u);
    EXPECT_EQ(form_->Conversation().History()[1].content, text);
    EXPECT_TRUE(form_->Conversation().ChatToken().empty())
        << "a stopped answer takes over no token";
    // The request has to be cleared with the stopped answer, so that it does not carry over to the
    // next question.
    EXPECT_FALSE(form_->Conversation().StopRequested());
    EXPECT_TRUE(HasDiag("HandleAsk: done") == false);
}

TEST_F(ChatFormTest, StopBeforeAnyTextGivesOnlyTheMark) {
    OpenWindow();
    // The longer interval leaves time to press stop before the first piece of the answer arrives.
    Dev().Scenario("ask_slow", true, R"({"interval_ms": 3000})");
    Ask("Как се пише възражение срещу заповед за изпълнение?");
    ASSERT_TRUE(form_->Conversation().Asking());
    form_->Conversation().Send();
    ASSERT_TRUE(WaitIdle());
    // With no partial text there is nothing to download, so no row follows the answer. The mark
    // also stands without the leading line break it has after text.
    EXPECT_EQ(Kinds(), (std::vector<TBubbleKind>{TBubbleKind::Info, TBubbleKind::User,
                                                 TBubbleKind::Answer}));
    EXPECT_EQ(Bubble(2)->Text(), "(спряно)");
    EXPECT_EQ(Status(), "Спряно.");
}

TEST_F(ChatFormTest, AHeldReasonGivesWayOnceItHadItsTime) {
    OpenWindow();
    Ask("Какво е давност?", "11111");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Status(), "Грешен код за сигурност. Опитайте отново.");
    // A reload asked for meanwhile keeps it too.
    form_->Conversation().ReloadCaptcha();
    EXPECT_EQ(Status(), "Грешен код за сигурност. Опитайте отново.");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(), "Грешен код за сигурност. Опитайте отново.");
    // Lets the hold on the message run out. The next reload may then show its own progress and,
    // when done, the usual prompt.
    ui::testing::ProcessFor(4500);
    form_->Conversation().ReloadCaptcha();
    EXPECT_EQ(Status(), "Зареждане на нов код за сигурност…");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(), "Въведете кода от картинката и задайте въпрос.");
}

TEST_F(ChatFormTest, AFailedAnswerBecomesAnErrorBubbleAndLeavesTheHistory) {
    OpenWindow();
    Dev().Scenario("ask_error_after_deltas", true, R"({"count": 3})");
    Ask("Какво е владение?");
    ASSERT_TRUE(WaitIdle());
    // Three pieces of text had arrived before the error, yet the bubble holds the error alone,
    // with no download row or sources after it. The question leaves the history too, so a later
    // one does not carry an unanswered turn.
    ASSERT_EQ(Kinds(),
              (std::vector<TBubbleKind>{TBubbleKind::Info, TBubbleKind::User, TBubbleKind::Error}));
    EXPECT_EQ(Bubble(2)->Text(),
              "Грешка: Услугата е временно претоварена. Опитайте отново след минута.");
    EXPECT_TRUE(form_->Conversation().History().empty());

    // Scenarios stay on until switched off, so the first is ended here to let the second act
    // alone.
    Dev().Scenario("ask_error_after_deltas", false);
    Dev().Scenario("ask_cut_before_any", true);
    Ask("Какво е владение?");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Bubble(-1)->Kind(), TBubbleKind::Error);
    EXPECT_EQ(Bubble(-1)->Text(), "Грешка: Връзката прекъсна преди края на отговора.");
    EXPECT_TRUE(form_->Conversation().History().empty());
}

TEST_F(ChatFormTest, BrokenRepliesEndInAnErrorBubbleNeverInACrash) {
    OpenWindow();
    // The failures share one window, so each round also shows that the one before left the form
    // able to ask again.
    for (const char* scenario : {"ask_html", "session_expired", "ask_cut_before_any"}) {
        SCOPED_TRACE(scenario);
        Dev().Scenario(scenario, true);
        Ask("Какво е владение?");
        ASSERT_TRUE(WaitIdle());
        Dev().Scenario(scenario, false);
        EXPECT_EQ(Bubble(-1)->Kind(), chat::TBubbleKind::Error);
        EXPECT_EQ(Bubble(-1)->Text().rfind("Грешка: ", 0), 0u) << Bubble(-1)->Text();
        // The prefix alone would pass the check above, so this one demands that a reason follows
        // it.
        EXPECT_GT(Bubble(-1)->Text().size(), std::string("Грешка: ").size());
        EXPECT_EQ(Bubble(-2)->Kind(), TBubbleKind::User);
        EXPECT_TRUE(form_->Conversation().History().empty());
        EXPECT_FALSE(form_->SendButton->Caption() == "Спри");
    }
}

TEST_F(ChatFormTest, FourteenSourcesAreShownAsTen) {
    OpenWindow();
    Dev().Scenario("ask_many_sources");
    Ask("Какви са правата ми при уволнение?");
    ASSERT_TRUE(WaitIdle());
    chat::TChatBubble* sources = Bubble(-1);
    ASSERT_EQ(sources->Sources().size(), 10u);
    EXPECT_TRUE(HasDiag("  -> AddSourcesBubble(10)"));
    bool sawFourteen = false;
    // The space after the number keeps a longer one such as 140 from matching. The log has the
    // count received, while the bubble is cut to ten.
    for (const std::string& l : Diag())
        sawFourteen = sawFourteen || l.find("sources=14 ") != std::string::npos;
    EXPECT_TRUE(sawFourteen);
}

TEST_F(ChatFormTest, AnAsOfDateAddsEditionsAndTheOutOfScopeNotes) {
    OpenWindow();
    // The date is set before the question, since the answer's editions and notes depend on it.
    form_->AsOf().Set("1990-01-01");
    Ask("Какво обезщетение дължи застрахователят по Кодекса за застраховането при ПТП?");
    ASSERT_TRUE(WaitIdle());
    // The notes come last, after the sources, hence -1 and -2.
    chat::TChatBubble* notes = Bubble(-1);
    EXPECT_EQ(notes->Kind(), TBubbleKind::Info);
    EXPECT_EQ(notes->Text().rfind("**Извън обхвата към тази дата:**\n", 0), 0u) << notes->Text();
    chat::TChatBubble* sources = Bubble(-2);
    ASSERT_FALSE(sources->Sources().empty());
    // One row with this edition is enough; the others may have a different one or none.
    bool edition = false;
    for (const chat::TSourceRow& r : sources->Sources())
        edition = edition || r.Edition == "ред. ДВ, бр. 275 от 22.11.1950 г.";
    EXPECT_TRUE(edition);
    EXPECT_TRUE(form_->AsOfBanner->Visible());
}

}  // namespace
}  // namespace chattest
