// The needs-input form with its answer and fill flows, a new chat and a
// loaded conversation.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "test_chatform_fixture.h"
#include "ui/testhooks.h"

namespace chattest {
namespace {

using chat::TBubbleKind;
namespace fs = std::filesystem;

// Returns full paths, so a set taken before a flow can be compared with one taken after it, and
// files already there don't disturb the result. With the error code passed in, a folder that can't
// be opened gives an empty set instead of an exception.
std::set<std::string> FillFiles(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind("vxfill", 0) == 0) names.insert(e.path().string());
    return names;
}

// Reads in binary, so the bytes come back unchanged. A file that can't be opened reads as an empty
// string, which makes a search for expected text fail.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Follows the form's answers when nothing is attached: the runner stands in for the dialog, and
// what it fills in is written to the question box instead of being sent at once.
TEST_F(ChatFormTest, NeedsInputAnswersGoBackAsTheNextQuestion) {
    OpenWindow();
    Dev().Scenario("ask_needs_input");
    int shown = 0;
    // The return value is the dialog's outcome: true hands the answers over, false skips them. The
    // order of the pairs is the order of the lines expected in the box below.
    chat::TFillFlow::SetDialogRunner([&](const api::TInputForm& form, api::TAnswerArray& answers) {
        ++shown;
        EXPECT_TRUE(form.present);
        EXPECT_FALSE(form.fields.empty());
        answers = {{"Наемодател", "Иван Петров"}, {"Град", "София"}};
        return true;
    });
    Ask("Искам договор за наем на апартамент");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(form_->Fill().Pending().present);
    // The answers wait in the box for a new security code.
    EXPECT_EQ(form_->QuestionMemo->Text(), "Наемодател: Иван Петров\nГрад: София");
    // Just the start of the line is compared, since what follows the colon belongs to the
    // particular form.
    bool needs = false;
    for (const std::string& l : Diag()) needs = needs || l.rfind("  -> needs_input: ", 0) == 0;
    EXPECT_TRUE(needs);
    // One exchange makes two entries, the question and its reply; the answers waiting in the box
    // have added none yet.
    EXPECT_EQ(form_->Conversation().History().size(), 2u);

    // Skipping the dialog leaves everything as it is.
    chat::TFillFlow::SetDialogRunner([&](const api::TInputForm&, api::TAnswerArray&) {
        ++shown;
        return false;
    });
    form_->QuestionMemo->SetText("");
    Ask("Искам договор за наем на стая");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(shown, 2);
    // An empty box shows both that the sent question was cleared and that no answers were put in
    // its place.
    EXPECT_EQ(form_->QuestionMemo->Text(), "");
}

// With documents attached the same answers go into the files: one dialog serves both attachments,
// and each filled copy then gets its own save dialog.
TEST_F(ChatFormTest, NeedsInputWithTwoDocumentsFillsAndSavesBoth) {
    OpenWindow();
    Dev().Scenario("ask_needs_input");
    vxtest::TempDir docs("vx-chatform-docs-");
    const std::string a = docs.Write("naem.txt", "Наемодател: ___\nГрад: ___\n");
    // No answer below matches the field in this second document, yet it still counts as filled and
    // is saved.
    const std::string b = docs.Write("prilozhenie.txt", "Подпис: ___\n");
    form_->Attachments().Add({a, b});
    ASSERT_EQ(form_->Attachments().Files().size(), 2u);
    chat::TFillFlow::SetDialogRunner([](const api::TInputForm&, api::TAnswerArray& answers) {
        answers = {{"Наемодател", "Иван Петров"}, {"Град", "София"}};
        return true;
    });
    // Asking for the folder also makes sure it exists, so its mode can be read before any fill has
    // run. The mask drops the file type bits and leaves the permissions.
    const std::string tmp = chat::TFillFlow::TempDir();
    struct stat st {};
    ASSERT_EQ(::stat(tmp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Must be taken before the question is asked, or the flow's own files would be part of the
    // baseline.
    const std::set<std::string> before = FillFiles(tmp);

    ui::ScopedTestHooks hooks;
    // Queued before asking, because the save dialogs open while the wait below runs the event
    // loop. The answers are used in order, one for each document.
    hooks->SaveAnswers.push_back(docs.File("naem-gotov.txt"));
    hooks->SaveAnswers.push_back(docs.File("prilozhenie-gotovo.txt"));
    Ask("Попълни договора за наем");
    // Waits for the closing status, which comes after the reply, both fills and both saves. If the
    // time runs out, the message prints the status that was reached.
    ASSERT_TRUE(
        ui::testing::RunUntil([&] { return Status() == "Готово: 2 попълнени документа."; }, 30000))
        << Status();
    EXPECT_TRUE(form_->Attachments().Files().empty()) << "the answer clears the attachments";
    ASSERT_EQ(hooks->Shown.size(), 2u);
    EXPECT_EQ(hooks->Shown[0].Kind, "save");
    EXPECT_EQ(hooks->Shown[0].Caption, "Запази попълнения документ");
    EXPECT_EQ(hooks->Shown[0].Text, "Документ (*.txt)|*.txt|Всички файлове (*.*)|*.*");
    // Finding the name here shows that the answers reached the file and that the first document
    // went to the first queued path.
    EXPECT_NE(ReadAll(docs.File("naem-gotov.txt")).find("Иван Петров"), std::string::npos);
    EXPECT_TRUE(fs::exists(docs.File("prilozhenie-gotovo.txt")));
    EXPECT_EQ(Dev().State()["fills"].size(), 2u);
    EXPECT_EQ(FillFiles(tmp), before) << "no temporary file is left behind";
    // Let the remaining jobs finish while the documents and the hooks still exist.
    ASSERT_TRUE(WaitIdle());
}

// The filled copy exists before the user picks a place for it, so a cancelled save has to remove
// it.
TEST_F(ChatFormTest, CancellingTheSaveDeletesTheFilledFile) {
    OpenWindow();
    Dev().Scenario("ask_needs_input");
    vxtest::TempDir docs("vx-chatform-docs-");
    form_->Attachments().Add({docs.Write("naem.txt", "Наемодател: ___\n")});
    chat::TFillFlow::SetDialogRunner([](const api::TInputForm&, api::TAnswerArray& answers) {
        answers = {{"Наемодател", "Иван Петров"}};
        return true;
    });
    const std::string tmp = chat::TFillFlow::TempDir();
    const std::set<std::string> before = FillFiles(tmp);
    ui::ScopedTestHooks hooks;
    // An empty optional plays the user cancelling the save dialog.
    hooks->SaveAnswers.push_back(std::nullopt);
    Ask("Попълни договора за наем");
    ASSERT_TRUE(
        ui::testing::RunUntil([&] { return Status() == "Готово: 1 попълнени документа."; }, 30000))
        << Status();
    // Proves that the save dialog did open, so the unchanged folder is not the result of a flow
    // that ended early. The status counts the document although it was not saved.
    EXPECT_EQ(hooks->Shown.size(), 1u);
    EXPECT_EQ(FillFiles(tmp), before);
    ASSERT_TRUE(WaitIdle());
}

TEST_F(ChatFormTest, NewChatForgetsTheConversationButKeepsAttachments) {
    OpenWindow();
    Ask("Какво е давност?");
    ASSERT_TRUE(WaitIdle());
    vxtest::TempDir docs("vx-chatform-docs-");
    // Attached after the question was answered, because an answer clears the attachments and there
    // would be nothing left to keep.
    form_->Attachments().Add({docs.Write("a.txt", "текст")});
    form_->AsOf().Set("2020-01-01");
    form_->NewChatButton->OnClick(form_->NewChatButton);
    // The view starts over as a session does: the welcome alone, once.
    for (int round = 0; round < 2; ++round) {
        // Round 0 checks the press above and presses again, round 1 checks that second press. A
        // welcome that was added without clearing the view would show up as two bubbles.
        SCOPED_TRACE(round);
        ASSERT_EQ(Kinds(), std::vector<TBubbleKind>{TBubbleKind::Info});
        EXPECT_EQ(Bubble(0)->Text(), chat::kWelcomeText);
        form_->NewChatButton->OnClick(form_->NewChatButton);
    }
    ui::testing::ProcessFor(30);
    EXPECT_TRUE(ui::testing::SaveScreenshot(
        *form_, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/chat-new-conversation.png"));
    EXPECT_TRUE(form_->Conversation().History().empty());
    EXPECT_TRUE(form_->Conversation().ChatToken().empty());
    EXPECT_TRUE(form_->AsOf().Date().empty());
    EXPECT_EQ(form_->Attachments().Files().size(), 1u);
    EXPECT_EQ(Status(), "Нов разговор.");
    EXPECT_EQ(form_->Caption(), "Vandrilex — правен асистент (127.0.0.1)");
    EXPECT_FALSE(form_->SuggestBulb->Visible());
}

// Loading replaces the welcome with the stored messages. Roles other than the assistant's are
// shown and kept as the user's, and a blank answer keeps its place.
TEST_F(ChatFormTest, ALoadedConversationRebuildsTheViewAndTheHistory) {
    OpenWindow();
    api::TChatMsgArray messages = {
        {"user", "Колко е давността за фактура?"},
        {"assistant", "Общата давност е **пет години** (ЗЗД, чл. 110)."},
        {"system", "бележка"},
        {"assistant", "  "},
    };
    form_->Conversation().LoadConversation("tok-123", "Давност", messages);
    EXPECT_EQ(form_->Conversation().ChatToken(), "tok-123");
    EXPECT_EQ(form_->Caption(), "Давност — Vandrilex");
    // The system message becomes the second user bubble. The first answer is followed by a
    // download row, which is of the Info kind; the blank answer gets none.
    EXPECT_EQ(Kinds(),
              (std::vector<TBubbleKind>{TBubbleKind::User, TBubbleKind::Answer, TBubbleKind::Info,
                                        TBubbleKind::User, TBubbleKind::Answer}));
    EXPECT_TRUE(Bubble(2)->IsDownload());
    // All four messages enter the history, the blank one included, which agrees with the count in
    // the status.
    ASSERT_EQ(form_->Conversation().History().size(), 4u);
    EXPECT_EQ(form_->Conversation().History()[2].role, "user");
    EXPECT_EQ(Status(), "Зареден разговор (4 съобщения).");
    EXPECT_TRUE(form_->SuggestBulb->Visible());

    // The next question continues that conversation.
    Ask("А за наем?");
    ASSERT_TRUE(WaitIdle());
    // Four loaded entries plus the new question and its reply make six.
    EXPECT_EQ(form_->Conversation().History().size(), 6u);
}

}  // namespace
}  // namespace chattest

namespace chattest {
namespace {

// Needs no window or service: the folder is worked out from TMPDIR and the user id, so pointing
// TMPDIR at an empty directory lets the test start without one.
TEST(ChatFormFillFolder, IsPrivateAndMustBeOurOwnDirectory) {
    vxtest::TempDir tmp("vx-chatform-tmp-");
    vxtest::ScopedEnv env("TMPDIR", tmp.Path());
    const std::string dir = tmp.Path() + "/vandrilex-" + std::to_string(getuid());

    EXPECT_EQ(chat::TFillFlow::TempDir(), dir);
    struct stat st {};
    // lstat looks at the entry itself, so a link to a directory with the right mode could not pass
    // for the folder.
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::chmod(dir.c_str(), 0755);  // loosened by someone: tightened again
    chat::TFillFlow::TempDir();
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted in its place is refused, not followed.
    fs::remove(dir);
    vxtest::TempDir elsewhere("vx-chatform-elsewhere-");
    // The link's target is a directory of the same user, so the refusal must come from the link
    // and not from the owner.
    fs::create_directory_symlink(elsewhere.Path(), dir);
    EXPECT_THROW(chat::TFillFlow::TempDir(), std::exception);
}

}  // namespace
}  // namespace chattest
