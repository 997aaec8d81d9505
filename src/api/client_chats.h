// Conversation, law-text and miscellaneous calls. Each returns the success
// flag and leaves a Bulgarian message in `message` on failure; none throws.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/json.h"
#include "api/records.h"

namespace api {

// Readers of the replies (reply objects; members as the calls below read them).
TChatList ReadChatList(TJsonRef object);
void ReadChat(TJsonRef object, std::string& title, TChatMsgArray& messages);
// The version ("" when missing) and where to get it, before the service-URL
// check.
void ReadVersion(TJsonRef object, std::string& version, std::string& url);
// text.law is the default of "law".
void ReadLawText(TJsonRef object, TLawText& text);
TCaseText ReadCaseText(TJsonRef object);

// Saved conversations, in the service's order.
bool ListChats(TVandrilexClient& c, TChatList& list, std::string& message);
bool GetChat(TVandrilexClient& c, const std::string& token, std::string& title,
             TChatMsgArray& messages, std::string& message);
bool DeleteChat(TVandrilexClient& c, const std::string& token, std::string& message);
bool RenameChat(TVandrilexClient& c, const std::string& token, const std::string& title,
                std::string& message);

// The suggestions body: {"history": [...]} with the last eight messages of
// the conversation (all when fewer), written as the ask request writes them.
std::string SuggestBody(const TChatMsgArray& history);
inline constexpr std::size_t kSuggestHistoryMessages = 8;

// Follow-up questions for the JSON body the caller built (see SuggestBody).
// suggestions is emptied first.
bool Suggest(TVandrilexClient& c, const std::string& body, std::vector<std::string>& suggestions,
             std::string& message);

bool ReportContent(TVandrilexClient& c, const std::string& reason, const std::string& note,
                   const std::string& answer, const std::string& question,
                   const std::string& chatToken, std::string& message);

// Asks the service to render content in format ("docx", "pdf", "md", "txt")
// and writes the file to path.
bool ExportAnswer(TVandrilexClient& c, const std::string& content, const std::string& format,
                  const std::string& path, std::string& message);

// The latest version and where to get it; url is empty unless it is an https
// address on the service host (or a subdomain). Nothing is downloaded.
bool CheckVersion(TVandrilexClient& c, std::string& version, std::string& url,
                  std::string& message);

// article and asOf are left out of the query when empty. With the service's
// own error, text.serviceError is set and text.law is still filled.
bool GetLawText(TVandrilexClient& c, const std::string& law, const std::string& article,
                const std::string& asOf, TLawText& text, std::string& message);
bool GetCaseText(TVandrilexClient& c, const std::string& ref, TCaseText& act, std::string& message);

}  // namespace api
