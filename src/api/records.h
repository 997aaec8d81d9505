// Records that the account, conversation, law-text and document calls fill.
// Every default here is the value a field keeps when the reply lacks the
// member or sends it with another JSON type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace api {

// One point of the AI-processing agreement.
struct TConsentPoint {
    std::string heading;
    std::string text;
};

// The AI-processing agreement. The two URLs hold what the service sends; the
// defaults are paths on the service that the consent window makes absolute.
struct TAiConsent {
    std::string version;
    std::string title;
    std::string intro;
    std::string accept_label = "Съгласявам се";
    std::string decline_label = "Не се съгласявам";
    std::string agreement_url = "/agreement";
    std::string privacy_url = "/gdpr";
    std::vector<TConsentPoint> points;
};

// What deleting the account would remove.
struct TAccountDeletion {
    std::string blocked;  // when not empty: why the account cannot be deleted now
    int32_t docs = 0;
    int32_t chats = 0;
    std::string confirm_word = "ИЗТРИЙ";  // the word the user must type
};

// One saved conversation in the history list. The token is empty when the
// service sent one that is not a safe token.
struct TChatListItem {
    std::string token;
    std::string title = "Разговор";
    std::string updated;
};
using TChatList = std::vector<TChatListItem>;

// One message of a saved conversation: role "user" or "assistant".
struct TChatMsg {
    std::string role;
    std::string content;
};
using TChatMsgArray = std::vector<TChatMsg>;

using TStaleList = std::vector<std::string>;

// One law article or act text. `law` defaults to the name that was asked for
// (set by the call, not here).
struct TLawText {
    std::string law;
    std::string ref;
    std::string text;
    std::string at_date;
    std::string issue;
    bool is_current = true;
    TStaleList stale_by;
    bool serviceError = false;  // the service answered with its own "error"
};

// One court act.
struct TCaseText {
    std::string ref;
    std::string court;
    std::string act_kind;
    std::string date;
    std::string case_;  // member "case"
    std::string judge;
    std::string text;
};

// One document of the user's library. The token is empty when the service
// sent one that is not a safe token.
struct TUserDoc {
    std::string token;
    std::string name;
    std::string status;
    std::string error;
    int64_t size = 0;
    int64_t chunks = 0;
};
using TUserDocArray = std::vector<TUserDoc>;

}  // namespace api
