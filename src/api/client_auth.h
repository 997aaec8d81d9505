// Sign-in and account calls. Each returns the success flag and leaves a
// Bulgarian message in `message` on failure; none throws. The session and
// sign-in calls (sign-in, code, device, me, logout, agreement) use the
// client's short waits.
#pragma once

#include <string>

#include "api/client.h"
#include "api/json.h"
#include "api/records.h"
#include "api/userinfo.h"

namespace api {

// A TUserInfo from a reply object; a missing "authenticated" counts as true.
TUserInfo ReadUserInfo(TJsonRef object);
// The "/api/agreement" reply (labels and links default as TAiConsent says).
TAiConsent ReadConsent(TJsonRef object);
// The "/api/account/delete" preview.
TAccountDeletion ReadAccountDeletion(TJsonRef object);

// Password sign-in. True when the session check afterwards reports a signed-in
// user; user.mfa_required / agreement_required then say what comes next.
bool Login(TVandrilexClient& c, const std::string& login, const std::string& password,
           TUserInfo& user, std::string& message);
// The e-mail code that follows a sign-in with mfa_required.
bool VerifyCode(TVandrilexClient& c, const std::string& code, TUserInfo& user,
                std::string& message);
bool ResendCode(TVandrilexClient& c, std::string& message);

// Browser sign-in: a code to poll with and a service URL to open.
bool DeviceStart(TVandrilexClient& c, std::string& code, std::string& url, std::string& message);
// status is passed through as the service sent it ("approved", "pending",
// "unknown", anything else = refused); user is filled only for "approved".
bool DevicePoll(TVandrilexClient& c, const std::string& code, std::string& status, TUserInfo& user,
                std::string& message);

// The session check. Sets Offline on a network failure. A service without
// "/api/me" is asked for "/api/chats" instead (authenticated = status 200).
bool GetMe(TVandrilexClient& c, TUserInfo& user, std::string& message);
// Empties the whole cookie jar whenever a response arrived.
bool Logout(TVandrilexClient& c, std::string& message);

bool GetAgreement(TVandrilexClient& c, TAiConsent& consent, std::string& message);
bool AcceptAgreement(TVandrilexClient& c, std::string& message);

// Appends the security-code image (PNG bytes) to png.
bool GetCaptcha(TVandrilexClient& c, std::string& png, std::string& message);

bool GetAccountDeletion(TVandrilexClient& c, TAccountDeletion& info, std::string& message);
bool DeleteAccount(TVandrilexClient& c, const std::string& confirm, std::string& message);

}  // namespace api
