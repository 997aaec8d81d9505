// Sign-in and account calls against the stand-in service.
#include <gtest/gtest.h>

#include <string>

#include "api/client_auth.h"
#include "api/json.h"
#include "calls_fixture.h"

namespace api {
namespace {

using AuthCallTest = api::testing::ServiceCallTest;

// Drives the sign-in, session, agreement, captcha and account-deletion calls and checks their
// return value together with the message they leave. Connect or SignIn prepares the client C(),
// and Dev() changes how the service answers. A true result means that the call got a usable reply,
// not that somebody is signed in; that is told by TUserInfo. Refusals, unreadable replies and lost
// connections have texts of their own. User and message variables are often reused between calls,
// so results left over from an earlier call would show up.
constexpr const char* kPassword = "demo1234";

TEST(ReadUserInfo, MissingAuthenticatedCountsAsSignedIn) {
    TJsonDoc doc = ParseJsonObject(R"({"username":"ана","email":5,"mfa_required":"true"})");
    TUserInfo u = ReadUserInfo(doc.Root());
    EXPECT_TRUE(u.authenticated);
    EXPECT_EQ(u.username, "ана");
    EXPECT_EQ(u.email, "");        // a number is no string
    EXPECT_FALSE(u.mfa_required);  // a string is no boolean
    EXPECT_FALSE(u.agreement_required);

    TJsonDoc out = ParseJsonObject(R"({"authenticated":false})");
    // An explicit false is respected; it is the absent member that reads as true.
    EXPECT_FALSE(ReadUserInfo(out.Root()).authenticated);
}

TEST_F(AuthCallTest, PasswordSignInEndsWithASession) {
    Connect();
    TUserInfo user;
    std::string message;
    ASSERT_TRUE(Login(C(), "demo@vandrilex.test", kPassword, user, message)) << message;
    EXPECT_EQ(message, "");
    EXPECT_TRUE(user.authenticated);
    EXPECT_EQ(user.username, "demo");
    EXPECT_EQ(user.email, "demo@vandrilex.test");
    EXPECT_FALSE(user.mfa_required);
    EXPECT_FALSE(user.agreement_required);
    EXPECT_FALSE(C().GetSessionCookie().empty());

    // Looks at what the service received, since a successful result alone doesn't show how the
    // form was encoded.
    nlohmann::json post = LastRequestTo("/accounts/login/");
    ASSERT_TRUE(post.is_object());
    // The at sign must arrive as %40, as form encoding requires.
    EXPECT_EQ(post["body"], "login=demo%40vandrilex.test&password=demo1234");
}

TEST_F(AuthCallTest, PasswordSignInFailures) {
    Connect();
    TUserInfo user;
    std::string message;
    EXPECT_FALSE(Login(C(), "demo@vandrilex.test", "wrong", user, message));
    EXPECT_EQ(message, "Неуспешен вход — проверете имейла и паролата.");
    EXPECT_FALSE(user.authenticated);

    Dev().Scenario("login_429");
    EXPECT_FALSE(Login(C(), "demo@vandrilex.test", kPassword, user, message));
    EXPECT_EQ(message, "Твърде много опити за вход. Опитайте по-късно.");
    // The wrong password was followed by a session check, while the 429 reply ended the sign-in at
    // once, so the count stays at one.
    EXPECT_EQ(CountRequestsTo("/api/me"), 1);  // only the first attempt checked the session

    auto offline = OfflineClient();
    EXPECT_FALSE(Login(*offline, "demo@vandrilex.test", kPassword, user, message));
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(message.rfind("Мрежова грешка: ", 0), 0u) << message;
}

TEST_F(AuthCallTest, SignInWithEmailCode) {
    Connect();
    TUserInfo user;
    std::string message;
    // The password step returns true although a code is still needed, so callers must look at
    // mfa_required before they treat the user as signed in.
    ASSERT_TRUE(Login(C(), "code@vandrilex.test", kPassword, user, message)) << message;
    EXPECT_TRUE(user.mfa_required);

    // A wrong code doesn't end the waiting sign-in: the resend and the right code below still work
    // on the same client.
    EXPECT_FALSE(VerifyCode(C(), "000000", user, message));
    EXPECT_EQ(message, "Грешен или изтекъл код.");
    EXPECT_FALSE(user.authenticated);

    ASSERT_TRUE(ResendCode(C(), message)) << message;
    EXPECT_EQ(message, "");

    ASSERT_TRUE(VerifyCode(C(), "123456", user, message)) << message;
    EXPECT_TRUE(user.authenticated);
    EXPECT_FALSE(user.mfa_required);
    EXPECT_EQ(user.username, "code");

    // Nothing is waiting for a code any more: the service refuses a resend.
    EXPECT_FALSE(ResendCode(C(), message));
    // Reason() is read after the call, so it belongs to the reply that the message describes.
    EXPECT_EQ(message, "Сървърът върна 400 " + C().Reason());
}

TEST_F(AuthCallTest, BrowserSignInPassesEveryStatusThrough) {
    Connect();
    std::string code, url, message;
    ASSERT_TRUE(DeviceStart(C(), code, url, message)) << message;
    EXPECT_FALSE(code.empty());
    // The page to open must lie on the same service; the slash after the address keeps a longer
    // host name or port from matching.
    EXPECT_EQ(url.rfind(Dev().Url() + "/", 0), 0u) << url;

    std::string status;
    TUserInfo user;
    // Returns true while the user has yet to decide, so a polling loop has to go by status and not
    // by the return value.
    ASSERT_TRUE(DevicePoll(C(), code, status, user, message)) << message;
    EXPECT_EQ(status, "pending");
    EXPECT_FALSE(user.authenticated);
    EXPECT_EQ(user.username, "");

    // These two end the sign-in without a user but are still successful polls, passed on under the
    // service's own words.
    for (const char* s : {"refused", "unknown"}) {
        Dev().Device(code, s);
        ASSERT_TRUE(DevicePoll(C(), code, status, user, message)) << message;
        EXPECT_EQ(status, s);
        EXPECT_FALSE(user.authenticated);
    }

    Dev().Device(code, "approved");
    ASSERT_TRUE(DevicePoll(C(), code, status, user, message)) << message;
    EXPECT_EQ(status, "approved");
    EXPECT_TRUE(user.authenticated);
    EXPECT_EQ(user.email, "demo@vandrilex.test");
    // Approval also leaves the session in the client, so later calls need no further sign-in step.
    EXPECT_FALSE(C().GetSessionCookie().empty());

    nlohmann::json poll = LastRequestTo("/api/device/poll");
    // Compared as parsed JSON, so spacing in the body doesn't matter, but an extra member would
    // fail.
    EXPECT_EQ(nlohmann::json::parse(poll["body"].get<std::string>()),
              nlohmann::json({{"code", code}}));
}

TEST_F(AuthCallTest, BrowserSignInPollFailures) {
    Connect();
    std::string status, message;
    TUserInfo user;
    // No status in the reply: the service's own error is the message.
    EXPECT_FALSE(DevicePoll(C(), "", status, user, message));
    EXPECT_EQ(status, "");
    EXPECT_EQ(message, "Липсва код за вход.");

    // With an HTML page there is no JSON error to quote, so the message is built from the status
    // and reason.
    Dev().Scenario("html_errors");
    EXPECT_FALSE(DevicePoll(C(), "", status, user, message));
    EXPECT_EQ(message, "Неочакван отговор от сървъра (400 " + C().Reason() + ")");
}

TEST_F(AuthCallTest, SessionCheck) {
    SignIn();
    TUserInfo user;
    std::string message;
    ASSERT_TRUE(GetMe(C(), user, message)) << message;
    EXPECT_TRUE(user.authenticated);
    EXPECT_EQ(user.username, "demo");

    Dev().Scenario("session_expired");
    // An expired session is a valid answer: the call succeeds and says that nobody is signed in.
    // Offline() stays false, which sets this apart from a lost connection.
    ASSERT_TRUE(GetMe(C(), user, message)) << message;
    EXPECT_FALSE(user.authenticated);
    EXPECT_FALSE(C().Offline());
}

TEST_F(AuthCallTest, SessionCheckFallsBackToConversationList) {
    Dev().Scenario("me_404");
    SignIn();
    TUserInfo user;
    std::string message;
    ASSERT_TRUE(GetMe(C(), user, message)) << message;
    EXPECT_TRUE(user.authenticated);
    // The conversation list proves that there is a session but doesn't say whose, so name and
    // email stay empty.
    EXPECT_EQ(user.username, "");
    EXPECT_EQ(user.email, "");
    // One request to the list shows that the fallback was really taken.
    EXPECT_EQ(CountRequestsTo("/api/chats"), 1);

    // Without a session the list is refused, so nobody is signed in.
    auto anonymous = NewClient();
    // A refused list also counts as an answer, so the result is true with nobody signed in.
    ASSERT_TRUE(GetMe(*anonymous, user, message)) << message;
    EXPECT_FALSE(user.authenticated);
}

TEST_F(AuthCallTest, SessionCheckOffline) {
    auto offline = OfflineClient();
    TUserInfo user;
    std::string message;
    EXPECT_FALSE(GetMe(*offline, user, message));
    // Callers can use this flag to keep a user signed in locally when the check failed just for
    // want of a connection.
    EXPECT_TRUE(offline->Offline());
    EXPECT_EQ(message.rfind("Мрежова грешка: ", 0), 0u) << message;
}

TEST_F(AuthCallTest, LogoutEmptiesTheJar) {
    SignIn();
    // Makes sure that there is a token to lose, or the empty checks below would prove nothing.
    ASSERT_FALSE(C().CsrfToken().empty());
    std::string message;
    ASSERT_TRUE(Logout(C(), message)) << message;  // answered with 302
    EXPECT_TRUE(C().Http().Cookies().empty());
    EXPECT_EQ(C().GetSessionCookie(), "");
    EXPECT_EQ(C().CsrfToken(), "");

    auto offline = OfflineClient();
    offline->SetSessionCookie("kept");
    EXPECT_FALSE(Logout(*offline, message));
    // A logout that never reached the service keeps the cookie, so it can be tried again with the
    // same session.
    EXPECT_EQ(offline->GetSessionCookie(), "kept");
}

TEST_F(AuthCallTest, AgreementReadAndAccepted) {
    SignIn("consent@vandrilex.test");
    TUserInfo user;
    std::string message;
    ASSERT_TRUE(GetMe(C(), user, message));
    EXPECT_TRUE(user.agreement_required);

    TAiConsent consent;
    ASSERT_TRUE(GetAgreement(C(), consent, message)) << message;
    EXPECT_FALSE(consent.title.empty());
    EXPECT_FALSE(consent.version.empty());
    EXPECT_EQ(consent.accept_label, "Съгласявам се");
    EXPECT_EQ(consent.privacy_url, "/gdpr");
    // Fatal, because the first point is read right after it.
    ASSERT_EQ(consent.points.size(), 4u);
    EXPECT_FALSE(consent.points[0].heading.empty());
    EXPECT_FALSE(consent.points[0].text.empty());

    ASSERT_TRUE(AcceptAgreement(C(), message)) << message;
    // Asks the service again, so the cleared flag shows that the acceptance was stored there and
    // not just in the client.
    ASSERT_TRUE(GetMe(C(), user, message));
    EXPECT_FALSE(user.agreement_required);
}

TEST_F(AuthCallTest, AgreementFailures) {
    Connect();  // not signed in: the service refuses with 403
    TAiConsent consent;
    std::string message;
    EXPECT_FALSE(GetAgreement(C(), consent, message));
    EXPECT_EQ(message, "Съгласието не се зареди (403 " + C().Reason() + ")");
    // The label is filled in even when loading fails, so a button built from it is never blank.
    EXPECT_EQ(consent.accept_label, "Съгласявам се");
    EXPECT_FALSE(AcceptAgreement(C(), message));
    EXPECT_EQ(message, "Съгласието не се записа (403 " + C().Reason() + ")");

    auto offline = OfflineClient();
    EXPECT_FALSE(GetAgreement(*offline, consent, message));
    EXPECT_EQ(message.rfind("Няма връзка със сървъра: ", 0), 0u) << message;
    // The prefix alone isn't enough; a reason must follow it.
    EXPECT_GT(message.size(), std::string("Няма връзка със сървъра: ").size());
    EXPECT_FALSE(AcceptAgreement(*offline, message));
    EXPECT_EQ(message.rfind("Няма връзка със сървъра: ", 0), 0u) << message;
}

TEST_F(AuthCallTest, CaptchaImageIsAppended) {
    Connect();
    std::string png = "x";
    std::string message;
    ASSERT_TRUE(GetCaptcha(C(), png, message)) << message;
    // The image is added after what the string held: one byte "x" and the eight-byte PNG signature
    // make the nine compared here. A caller that reloads the picture must empty the string first.
    EXPECT_EQ(png.substr(0, 9), "x\x89PNG\r\n\x1a\n");

    auto offline = OfflineClient();
    EXPECT_FALSE(GetCaptcha(*offline, png, message));
    EXPECT_EQ(message.rfind("Кодът за сигурност не се зареди: ", 0), 0u) << message;
}

TEST_F(AuthCallTest, AccountDeletion) {
    SignIn();
    TAccountDeletion info;
    std::string message;
    ASSERT_TRUE(GetAccountDeletion(C(), info, message)) << message;
    EXPECT_EQ(info.blocked, "");
    EXPECT_GT(info.docs, 0);
    EXPECT_GT(info.chats, 0);
    EXPECT_EQ(info.confirm_word, "ИЗТРИЙ");

    // The word is checked by the service, and a mismatch leaves the account in place, as the later
    // successful deletion shows.
    EXPECT_FALSE(DeleteAccount(C(), "не", message));
    EXPECT_EQ(message, "Думата за потвърждение не съвпада.");

    Dev().Scenario("html_errors");
    EXPECT_FALSE(DeleteAccount(C(), "не", message));
    // For an unreadable reply this call names just the status, in other words than the preview
    // uses for the same case.
    EXPECT_EQ(message, "Сървърът върна 400 " + C().Reason());
    // Switched off so that the deletion below runs under normal replies.
    Dev().Scenario("html_errors", false);

    ASSERT_TRUE(DeleteAccount(C(), "ИЗТРИЙ", message)) << message;
    TUserInfo user;
    // Deleting the account ends its session as well, so the check succeeds and finds nobody signed
    // in.
    ASSERT_TRUE(GetMe(C(), user, message));
    EXPECT_FALSE(user.authenticated);
}

TEST_F(AuthCallTest, AccountDeletionPreviewFailures) {
    Connect();
    TAccountDeletion info;
    std::string message;
    EXPECT_FALSE(GetAccountDeletion(C(), info, message));  // 403 with a JSON error
    EXPECT_EQ(message, "Необходим е вход в профила.");

    Dev().Scenario("html_errors");
    EXPECT_FALSE(GetAccountDeletion(C(), info, message));
    EXPECT_EQ(message, "Неочакван отговор от сървъра (403 " + C().Reason() + ")");
    // The default word is set on failure too, so the field is never empty.
    EXPECT_EQ(info.confirm_word, "ИЗТРИЙ");
}

TEST_F(AuthCallTest, RepliesWithoutTheReadMembersGetTheDefaults) {
    // Echo replies are well-formed but lack the members these calls read, so each call shows which
    // of them it can do without.
    auto echo = EchoClient();
    TUserInfo user;
    std::string message;
    // A session check without "authenticated" counts as signed in.
    ASSERT_TRUE(Login(*echo, "a@b.test", "x", user, message)) << message;
    EXPECT_TRUE(user.authenticated);
    EXPECT_EQ(user.username, "");

    // Old values in the output strings show that a failed start clears the code, so it can't be
    // polled by mistake.
    std::string code = "old", url = "old";
    EXPECT_FALSE(DeviceStart(*echo, code, url, message));
    EXPECT_EQ(message, "Сървърът не издаде код за вход.");
    EXPECT_EQ(code, "");

    std::string status;
    EXPECT_FALSE(DevicePoll(*echo, "1234-5678", status, user, message));
    EXPECT_EQ(message, "Неочакван отговор от сървъра.");

    TAiConsent consent;
    // An agreement without points is refused as empty, although its labels and address have
    // already received their defaults.
    EXPECT_FALSE(GetAgreement(*echo, consent, message));
    EXPECT_EQ(message, "Съгласието дойде празно от сървъра.");
    EXPECT_EQ(consent.accept_label, "Съгласявам се");
    EXPECT_EQ(consent.decline_label, "Не се съгласявам");
    EXPECT_EQ(consent.agreement_url, "/agreement");
    EXPECT_TRUE(consent.points.empty());
    // A successful reply isn't enough here: without the service's confirmation the agreement
    // counts as not accepted.
    EXPECT_FALSE(AcceptAgreement(*echo, message));
    EXPECT_EQ(message, "Сървърът не потвърди съгласието.");

    TAccountDeletion info;
    // A different word set beforehand shows that the default replaces it and that the old content
    // isn't kept.
    info.confirm_word = "друго";
    // Unlike the agreement, this preview accepts a reply without its members and reports zero
    // documents.
    ASSERT_TRUE(GetAccountDeletion(*echo, info, message)) << message;
    EXPECT_EQ(info.confirm_word, "ИЗТРИЙ");
    EXPECT_EQ(info.docs, 0);
}

}  // namespace
}  // namespace api
