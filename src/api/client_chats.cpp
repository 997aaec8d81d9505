/*
 * Fetches and changes saved conversations, asks for follow-up questions, reports and exports
 * answers, checks for a new version and loads law and case texts. A call empties its outputs,
 * sends one request through the shared client and hands the reply to ReadJsonReply or a status
 * check. The Read functions then copy JSON members into records without touching the network.
 * Since the client holds the current request and response, a reply has to be read before the next
 * call starts.
 */
#include "api/client_chats.h"

#include "api/ask.h"
#include "api/callhelpers.h"
#include "api/callutil.h"
#include "api/encoding.h"
#include "api/json.h"

namespace api {

using detail::ReadJsonReply;

namespace {

// Callers add suffixes such as "/delete" after the token has been encoded, so the slashes of the
// suffix stay intact.
std::string ChatPath(const std::string& token) {
    return "/api/chats/" + UrlEncode(token);
}

// POST with an optional body; true for 2xx, else the status message.
bool PostFor2xx(TVandrilexClient& c, const std::string& path, const TRequestBody& body,
                std::string& message) {
    message.clear();
    c.ResetRequest();
    c.AddCsrfHeaders();
    c.SetBody(body);
    c.Post(path);
    // Only the status matters to delete and rename; a reply body is not parsed.
    return c.Check2xx(message);
}

std::string ReplaceAll(std::string s, std::string_view what, std::string_view with) {
    // The search resumes after the inserted text, so a replacement that contains the pattern
    // cannot loop: "a" to "aa" in "aba" gives "aabaa". An empty pattern would match everywhere, so
    // what must not be empty.
    for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
        s.replace(pos, what.size(), with);
    return s;
}

// Where the new version can be had: download_url, else url_template, else
// download_base; empty when none of them is given.
std::string DownloadUrl(TJsonRef o, const std::string& version) {
    std::string url = TrimSpace(o.Str("download_url"));
    if (!url.empty()) return url;
    std::string tmpl = o.Str("url_template");
    // {os} is replaced first, so a version text that happened to contain "{os}" would be left as
    // it is.
    if (!tmpl.empty()) return ReplaceAll(ReplaceAll(tmpl, "{os}", kOsTag), "{version}", version);
    std::string base = o.Str("download_base");
    if (!base.empty()) {
        while (!base.empty() && base.back() == '/') base.pop_back();
        // With base "/files//" and version "1.2" the result is "/files/", then kOsTag, then
        // "/1.2/installer.zip".
        return base + "/" + kOsTag + "/" + version + "/installer.zip";
    }
    return {};
}

}  // namespace

TChatList ReadChatList(TJsonRef object) {
    return ReadRecordArray<TChatListItem>(object.Arr("chats"), [](TJsonRef e, TChatListItem& item) {
        item.token = SanitizeToken(e.Str("token"));
        // An entry without a title keeps the default that TChatListItem sets.
        item.title = e.Str("title", item.title);
        item.updated = e.Str("updated");
    });
}

void ReadChat(TJsonRef object, std::string& title, TChatMsgArray& messages) {
    title = object.Str("title");
    messages = ReadRecordArray<TChatMsg>(object.Arr("messages"), [](TJsonRef e, TChatMsg& m) {
        m.role = e.Str("role");
        m.content = e.Str("content");
    });
}

void ReadVersion(TJsonRef object, std::string& version, std::string& url) {
    version = TrimSpace(object.Str("version"));
    // The template and base forms need a version, so no address is built without one.
    url = version.empty() ? std::string() : TrimSpace(DownloadUrl(object, version));
}

void ReadLawText(TJsonRef o, TLawText& text) {
    // The value already in text is the fallback, so the caller must set text.law before this call,
    // as GetLawText does.
    text.law = o.Str("law", text.law);
    text.ref = o.Str("ref");
    text.text = o.Str("text");
    text.at_date = o.Str("at_date");
    text.issue = o.Str("issue");
    // A reply that says nothing about it is taken as the text in force.
    text.is_current = o.Bool("is_current", true);
    text.stale_by = StringListFromJson(o.Member("stale_by"));
}

TCaseText ReadCaseText(TJsonRef o) {
    TCaseText act;
    act.ref = o.Str("ref");
    act.court = o.Str("court");
    act.act_kind = o.Str("act_kind");
    act.date = o.Str("date");
    // The trailing underscore is needed because "case" is a C++ keyword.
    act.case_ = o.Str("case");
    act.judge = o.Str("judge");
    act.text = o.Str("text");
    return act;
}

bool ListChats(TVandrilexClient& c, TChatList& list, std::string& message) {
    list.clear();
    message.clear();
    c.ResetRequest();
    c.Get("/api/chats");
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    list = ReadChatList(doc.Root());
    return true;
}

bool GetChat(TVandrilexClient& c, const std::string& token, std::string& title,
             TChatMsgArray& messages, std::string& message) {
    // Emptied up front, so a failed load cannot leave the previous conversation in the outputs.
    title.clear();
    messages.clear();
    message.clear();
    c.ResetRequest();
    c.Get(ChatPath(token));
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    ReadChat(doc.Root(), title, messages);
    return true;
}

bool DeleteChat(TVandrilexClient& c, const std::string& token, std::string& message) {
    return PostFor2xx(c, ChatPath(token) + "/delete", {}, message);
}

bool RenameChat(TVandrilexClient& c, const std::string& token, const std::string& title,
                std::string& message) {
    return PostFor2xx(c, ChatPath(token) + "/rename", BuildJsonBody(TFormFields{{"title", title}}),
                      message);
}

std::string SuggestBody(const TChatMsgArray& history) {
    // The size test guards the unsigned subtraction: with 5 messages 5 - 8 would wrap to a huge
    // index. With 11 messages from is 3, and messages 3 to 10 are sent.
    const std::size_t from =
        history.size() > kSuggestHistoryMessages ? history.size() - kSuggestHistoryMessages : 0;
    TChatMsgArray last(history.begin() + static_cast<std::ptrdiff_t>(from), history.end());
    return "{\"history\":" + HistoryJson(last) + "}";
}

bool Suggest(TVandrilexClient& c, const std::string& body, std::vector<std::string>& suggestions,
             std::string& message) {
    suggestions.clear();
    message.clear();
    c.ResetRequest();
    c.AddCsrfHeaders();
    // The body goes out as given, so the caller must pass finished JSON.
    c.SetBody(body, kJsonContentType);
    c.Post("/api/suggest");
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    suggestions = StringListFromJson(doc->Member("suggestions"));
    return true;
}

bool ReportContent(TVandrilexClient& c, const std::string& reason, const std::string& note,
                   const std::string& answer, const std::string& question,
                   const std::string& chatToken, std::string& message) {
    message.clear();
    c.ResetRequest();
    c.AddCsrfHeaders();
    // All six members are sent even when empty; "channel" is fixed for this client.
    c.SetBody(BuildJsonBody(TFormFields{{"reason", reason},
                                        {"note", note},
                                        {"answer", answer},
                                        {"question", question},
                                        {"chat_token", chatToken},
                                        {"channel", "desktop"}}));
    if (!c.Post("/api/report-content")) return c.FailNetwork(message);
    if (detail::Is2xx(c)) return true;
    message = detail::StatusOrServiceError(c);
    return false;
}

bool ExportAnswer(TVandrilexClient& c, const std::string& content, const std::string& format,
                  const std::string& path, std::string& message) {
    message.clear();
    c.ResetRequest();
    c.AddCsrfHeaders();
    // "filename" is a title derived from the content and goes to the service; the local file is
    // written to path whatever that title is.
    c.SetBody(BuildJsonBody(TFormFields{
        {"content", content}, {"format", format}, {"filename", TitleFromText(content)}}));
    // Set after ResetRequest and before the Post whose reply it limits.
    c.Http().SetRequestMaxBodyBytes(kFileReplyMaxBytes);
    c.Post("/api/export");
    return detail::SaveReplyToFile(c, path, 0666, message);
}

bool CheckVersion(TVandrilexClient& c, std::string& version, std::string& url,
                  std::string& message) {
    version.clear();
    url.clear();
    message.clear();
    c.ResetRequest();
    c.Get(std::string("/api/version?os=") + kOsTag);
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    ReadVersion(doc.Root(), version, url);
    if (version.empty()) {
        url.clear();
        message = "Сървърът не върна версия.";
        return false;
    }
    // A refused address does not fail the call: the version is still reported, with an empty url.
    if (!c.IsServiceUrl(url)) url.clear();
    return true;
}

bool GetLawText(TVandrilexClient& c, const std::string& law, const std::string& article,
                const std::string& asOf, TLawText& text, std::string& message) {
    // text is reset before law is read, so law must not be a reference to text.law.
    text = TLawText{};
    text.law = law;
    message.clear();
    std::string path = "/api/law?law=" + UrlEncode(law);
    // With law "X", article "5" and no date the path is "/api/law?law=X&art=5".
    if (!article.empty()) path += "&art=" + UrlEncode(article);
    if (!asOf.empty()) path += "&as_of=" + UrlEncode(asOf);
    c.ResetRequest();
    c.Get(path);
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) {
        // ReadJsonReply can fail and still leave a parsed reply in doc. Testing doc first keeps
        // the member access valid when nothing was parsed. Only a non-empty "error" sets
        // serviceError, which lets the caller tell the service's answer from other failures.
        if (doc && !doc->Str("error").empty()) {
            text.law = doc->Str("law", law);
            text.serviceError = true;
        }
        return false;
    }
    ReadLawText(doc.Root(), text);
    return true;
}

bool GetCaseText(TVandrilexClient& c, const std::string& ref, TCaseText& act,
                 std::string& message) {
    act = TCaseText{};
    message.clear();
    // Without this check the request would go to "/api/case/" with no act named. ref must not
    // refer to act.ref, which was just reset.
    if (ref.empty()) {
        message = "Липсва номер на акта.";
        return false;
    }
    c.ResetRequest();
    c.Get("/api/case/" + UrlEncode(ref));
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    act = ReadCaseText(doc.Root());
    return true;
}

}  // namespace api
