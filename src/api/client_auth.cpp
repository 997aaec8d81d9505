/*
 * Signs a user in and out over HTTP and handles the consent text, the security-code image and
 * account deletion. The calls share a pattern: reset the request, add what it needs, send it, then
 * turn the status or JSON reply into output values and a message. Login and VerifyCode do not
 * judge the sign-in by their own reply but by GetMe, which asks about the session. Browser sign-in
 * runs DeviceStart, then DevicePoll with the code it gave, and takes the user from the approved
 * reply. Cookies and the offline flag live in the client and outlast a single call.
 */
#include "api/client_auth.h"

#include <algorithm>
#include <cstdint>

#include "api/callutil.h"
#include "api/encoding.h"

namespace api {

using detail::FormatStatus;

namespace {

// Ends in ": " because the consent calls append the transport's error text to it.
constexpr const char* kNoConnection = "Няма връзка със сървъра: ";

// Saturates instead of wrapping: 4294967297 becomes 2147483647, where a bare cast could turn it
// into 1.
int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

TUserInfo ReadUserInfo(TJsonRef object) {
    TUserInfo user;
    // GetMe relies on this default: a 200 reply that omits the member still means a signed-in
    // session.
    user.authenticated = object.Bool("authenticated", true);
    user.username = object.Str("username");
    user.email = object.Str("email");
    user.mfa_required = object.Bool("mfa_required");
    user.agreement_required = object.Bool("agreement_required");
    return user;
}

TAiConsent ReadConsent(TJsonRef o) {
    TAiConsent consent;
    // An untouched instance supplies the fallbacks, so the default labels and links are written
    // down only in TAiConsent.
    const TAiConsent defaults;
    consent.version = o.Str("version");
    consent.title = o.Str("title");
    consent.intro = o.Str("intro");
    consent.accept_label = o.Str("accept_label", defaults.accept_label);
    consent.decline_label = o.Str("decline_label", defaults.decline_label);
    consent.agreement_url = o.Str("agreement_url", defaults.agreement_url);
    consent.privacy_url = o.Str("privacy_url", defaults.privacy_url);
    consent.points = ReadRecordArray<TConsentPoint>(o.Arr("points"), [](TJsonRef e, auto& p) {
        p.heading = e.Str("heading");
        p.text = e.Str("text");
    });
    return consent;
}

TAccountDeletion ReadAccountDeletion(TJsonRef o) {
    TAccountDeletion info;
    info.blocked = o.Str("blocked");
    info.docs = ClampToInt32(o.Int("docs"));
    info.chats = ClampToInt32(o.Int("chats"));
    // The fallback word comes from a fresh TAccountDeletion, so it stays in step with that type's
    // own default.
    info.confirm_word = o.Str("confirm_word", TAccountDeletion{}.confirm_word);
    return info;
}

// Three steps that must stay in this order: send the credentials, stop on 429, then ask GetMe.
// True means signed in, yet user.mfa_required or user.agreement_required may still be set.
bool Login(TVandrilexClient& c, const std::string& login, const std::string& password,
           TUserInfo& user, std::string& message) {
    user = TUserInfo{};
    message.clear();
    c.ResetRequest();
    c.UseShortWaits();
    c.AddCsrfHeaders();
    c.SetBody(BuildUrlEncodedBody({{"login", login}, {"password", password}}));
    if (!c.Post("/accounts/login/")) return c.FailNetwork(message);
    // Tested before the session check, which would otherwise replace this cause with a plain "not
    // signed in" outcome.
    if (c.Status() == 429) {
        message = "Твърде много опити за вход. Опитайте по-късно.";
        return false;
    }
    // Whatever the sign-in page answered, the session check decides.
    if (!GetMe(c, user, message)) return false;
    // GetMe returns true for a session that is not signed in as well, so its result alone does not
    // prove that the password was accepted.
    if (!user.authenticated) {
        message = "Неуспешен вход — проверете имейла и паролата.";
        return false;
    }
    return true;
}

bool VerifyCode(TVandrilexClient& c, const std::string& code, TUserInfo& user,
                std::string& message) {
    user = TUserInfo{};
    message.clear();
    c.ResetRequest();
    c.UseShortWaits();
    c.AddCsrfHeaders();
    c.SetBody(BuildUrlEncodedBody({{"code", code}}));
    if (!c.Post("/api/2fa/verify")) return c.FailNetwork(message);
    // Any status other than 200 is reported as a wrong or expired code; the reply body is not
    // read.
    if (c.Status() != 200) {
        message = "Грешен или изтекъл код.";
        return false;
    }
    if (!GetMe(c, user, message)) return false;
    // A session that still asks for a code counts as a failure even when it is authenticated.
    // agreement_required is not tested, so it may be set when this returns true.
    if (!user.authenticated || user.mfa_required) {
        message = "Кодът не беше приет. Опитайте отново.";
        return false;
    }
    return true;
}

bool ResendCode(TVandrilexClient& c, std::string& message) {
    message.clear();
    c.ResetRequest();
    c.UseShortWaits();
    c.AddCsrfHeaders();
    c.Post("/api/2fa/resend");
    // The result of Post is not tested above; Check200 alone decides the outcome and fills
    // message.
    return c.Check200(message);
}

// Only a 404 is judged by status; otherwise the JSON members decide. On failure code or url may
// already be filled, for example code when url is missing, so callers must use them only after
// true.
bool DeviceStart(TVandrilexClient& c, std::string& code, std::string& url, std::string& message) {
    code.clear();
    url.clear();
    message.clear();
    c.ResetRequest();
    c.UseShortWaits();
    c.AddCsrfHeaders();
    c.SetBody("{}", kJsonContentType);
    if (!c.Post("/api/device/start")) return c.FailNetwork(message);
    if (c.Status() == 404) {
        message =
            "Сървърът още не поддържа вход през браузъра (няма /api/device) — използвайте "
            "имейл и парола.";
        return false;
    }
    TJsonDoc doc = ParseJsonObject(c.Body());
    if (!doc) {
        message = c.UnexpectedReplyMessage();
        return false;
    }
    code = doc->Str("code");
    url = doc->Str("url");
    std::string error = doc->Str("error");
    // The service's own error text goes first, before the checks for missing members, because it
    // explains why they are missing.
    if (!error.empty()) {
        message = error;
        return false;
    }
    if (code.empty()) {
        message = "Сървърът не издаде код за вход.";
        return false;
    }
    if (url.empty()) {
        message = "Сървърът не върна адрес за вход.";
        return false;
    }
    if (!c.IsServiceUrl(url)) {
        url.clear();  // never handed on for opening
        message = "Сървърът върна недопустим адрес за вход.";
        return false;
    }
    return true;
}

// True means that the service gave a status, not that the user is signed in. A refusal also
// returns true with an empty message, so the caller has to compare status with "approved".
bool DevicePoll(TVandrilexClient& c, const std::string& code, std::string& status, TUserInfo& user,
                std::string& message) {
    status.clear();
    message.clear();
    user = TUserInfo{};
    c.ResetRequest();
    c.UseShortWaits();
    c.AddCsrfHeaders();
    c.SetBody(BuildJsonBody(TFormFields{{"code", code}}));
    if (!c.Post("/api/device/poll")) return c.FailNetwork(message);
    TJsonDoc doc = ParseJsonObject(c.Body());
    if (!doc) {
        message = c.UnexpectedReplyMessage();
        return false;
    }
    status = doc->Str("status");
    std::string error = doc->Str("error");
    if (status == "approved") {
        user = ReadUserInfo(doc.Root());
        // Approval outweighs the "authenticated" member: even a reply that carries false there
        // yields a signed-in user.
        user.authenticated = true;
    }
    if (!status.empty()) return true;
    // Reached only without a status; the service's error text is preferred to the generic
    // sentence.
    message = error.empty() ? "Неочакван отговор от сървъра." : error;
    return false;
}

// True means that the question was answered; user.authenticated holds the answer. A 401 from
// /api/me gives false with a message, while a 404 there followed by a 401 from /api/chats gives
// true with authenticated false.
bool GetMe(TVandrilexClient& c, TUserInfo& user, std::string& message) {
    user = TUserInfo{};
    message.clear();
    // Cleared before the attempt and set again only where a request fails on the network, so an
    // error status still counts as online.
    c.SetOffline(false);
    c.ResetRequest();
    c.UseShortWaits();
    if (!c.Get("/api/me")) {
        c.SetOffline(true);
        return c.FailNetwork(message);
    }
    if (c.Status() == 200) {
        TJsonDoc doc = ParseJsonObject(c.Body());
        if (!doc) {
            message = "Неочакван отговор от /api/me.";
            return false;
        }
        user = ReadUserInfo(doc.Root());
        return true;
    }
    if (c.Status() == 404) {
        // A service without the session endpoint: a readable conversation list
        // means a signed-in session.
        c.ResetRequest();
        c.UseShortWaits();
        if (!c.Get("/api/chats")) {
            c.SetOffline(true);
            return c.FailNetwork(message);
        }
        // Only this flag is set on the fallback path; the name, e-mail and the two "required"
        // flags keep their defaults.
        user.authenticated = c.Status() == 200;
        return true;
    }
    message = c.StatusMessage();
    return false;
}

bool Logout(TVandrilexClient& c, std::string& message) {
    message.clear();
    c.ResetRequest();
    c.UseShortWaits();
    c.AddCsrfHeaders();
    if (!c.Post("/accounts/logout/")) return c.FailNetwork(message);
    // Redirects count as success too: 302 passes, 403 does not.
    bool ok = c.Status() >= 200 && c.Status() <= 399;
    if (!ok) message = c.StatusMessage();
    // Runs for a refused sign-out as well, so false can come back with the cookies already gone.
    // After a network failure the return above leaves them in place.
    c.Http().ClearCookies();
    return ok;
}

bool GetAgreement(TVandrilexClient& c, TAiConsent& consent, std::string& message) {
    consent = TAiConsent{};
    message.clear();
    c.ResetRequest();
    c.UseShortWaits();
    if (!c.Get("/api/agreement")) {
        message = kNoConnection + c.Response().errorText;
        return false;
    }
    if (c.Status() != 200) {
        message = FormatStatus("Съгласието не се зареди (%d %s)", c);
        return false;
    }
    TJsonDoc doc = ParseJsonObject(c.Body());
    if (!doc) {
        message = "Неочакван отговор от /api/agreement.";
        return false;
    }
    consent = ReadConsent(doc.Root());
    // The title serves as the sign of a usable text. consent is already filled here, so its other
    // members may hold values although the call fails.
    if (consent.title.empty()) {
        message = "Съгласието дойде празно от сървъра.";
        return false;
    }
    return true;
}

bool AcceptAgreement(TVandrilexClient& c, std::string& message) {
    message.clear();
    c.ResetRequest();
    c.UseShortWaits();
    c.AddCsrfHeaders();
    if (!c.Post("/api/agreement/accept")) {
        message = kNoConnection + c.Response().errorText;
        return false;
    }
    if (c.Status() != 200) {
        message = FormatStatus("Съгласието не се записа (%d %s)", c);
        return false;
    }
    TJsonDoc doc = ParseJsonObject(c.Body());
    if (!doc) {
        message = "Неочакван отговор от /api/agreement/accept.";
        return false;
    }
    // A 200 status is not enough; the reply must confirm the acceptance itself.
    if (!doc->Bool("accepted")) {
        message = "Сървърът не потвърди съгласието.";
        return false;
    }
    return true;
}

bool GetCaptcha(TVandrilexClient& c, std::string& png, std::string& message) {
    message.clear();
    c.ResetRequest();
    if (!c.Get("/api/captcha")) {
        message = "Кодът за сигурност не се зареди: " + c.Response().errorText;
        return false;
    }
    if (c.Status() != 200) {
        message = FormatStatus("Кодът за сигурност не се зареди (%d %s)", c);
        return false;
    }
    // Nothing empties png first, so a caller that reuses the string for a new image must clear it,
    // or both images end up in it. Failures leave it unchanged.
    png += c.Body();
    return true;
}

bool GetAccountDeletion(TVandrilexClient& c, TAccountDeletion& info, std::string& message) {
    info = TAccountDeletion{};
    message.clear();
    c.ResetRequest();
    c.Get("/api/account/delete");
    TJsonDoc doc;
    // Get is not tested above; this helper judges the reply and writes the message.
    if (!detail::ReadJsonReply(c, doc, message)) return false;
    info = ReadAccountDeletion(doc.Root());
    return true;
}

// confirm is sent as given and is not compared here with the confirm_word that GetAccountDeletion
// reads.
bool DeleteAccount(TVandrilexClient& c, const std::string& confirm, std::string& message) {
    message.clear();
    c.ResetRequest();
    c.AddCsrfHeaders();
    c.SetBody(BuildJsonBody(TFormFields{{"confirm", confirm}}));
    if (!c.Post("/api/account/delete")) return c.FailNetwork(message);
    if (detail::Is2xx(c)) return true;
    message = detail::StatusOrServiceError(c);
    return false;
}

}  // namespace api
