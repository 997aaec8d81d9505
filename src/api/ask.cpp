/*
 * Builds the body of a question to the service, sends it and turns the reply into one TAskResult.
 * AskStream feeds arriving bytes to a live reader, and falls back on ReadAskStream over the kept
 * body when that reader did not go live. ReadAskStream splits the body into lines for
 * TAskReplyReader, which gathers events until Finish hands the result over; ApplyBrokenOff then
 * settles a reply that had no terminal event. Ask takes the short way, one parsed object through
 * ReadAskReply. ToolLabel stands apart and only words progress events.
 */
#include "api/ask.h"

#include <cstdio>

#include "api/askstream_reader.h"
#include "api/client.h"
#include "api/json_detail.h"

namespace api {

// ---- Request ----

std::string HistoryJson(const TChatMsgArray& history) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const TChatMsg& m : history) arr.push_back({{"role", m.role}, {"content", m.content}});
    // Typed text may hold ill-formed UTF-8; it is replaced, never refused.
    return arr.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Makes a boundary only when there are files; without them the empty one passed on is never read,
// because the other overload returns URL-encoded fields first.
TRequestBody BuildAskBody(std::string_view question, std::string_view captcha,
                          std::string_view chatToken, const TChatMsgArray& history,
                          const std::vector<std::string>& files, std::string_view doc,
                          std::string_view asOf) {
    return BuildAskBody(question, captcha, chatToken, history, files, doc, asOf,
                        files.empty() ? std::string() : MakeBoundary(kBoundaryPrefix));
}

TRequestBody BuildAskBody(std::string_view question, std::string_view captcha,
                          std::string_view chatToken, const TChatMsgArray& history,
                          const std::vector<std::string>& files, std::string_view doc,
                          std::string_view asOf, std::string_view boundary) {
    TFormFields fields = {
        {"stream", "1"},
        {"question", std::string(question)},
        {"captcha", std::string(captcha)},
        {"chat", std::string(chatToken)},
        {"history", HistoryJson(history)},
    };
    // An empty document or date is left out of the request altogether instead of being sent as an
    // empty field.
    if (!doc.empty()) fields.emplace_back("doc", doc);
    if (!asOf.empty()) fields.emplace_back("as_of", asOf);

    if (files.empty()) return {UrlEncodedFields(fields), kFormContentType};

    TRequestBody out;
    // Text parts go first, then the files, all under the name "files". The end line must come
    // last, since it closes the multipart body.
    for (const auto& [name, value] : fields) AddTextPart(out.body, boundary, name, value);
    for (const std::string& path : files) AddFilePartFromPath(out.body, boundary, "files", path);
    AddEndLine(out.body, boundary);
    out.contentType = MultipartContentType(boundary);
    return out;
}

// ---- Records ----

namespace {

// Every member is assigned, so the fallbacks given here, not the initializers of TSourceInfo,
// decide what a missing member reads as. Keep the two in step: is_current is true and kind is
// "law" in both.
void ReadSource(TJsonRef o, TSourceInfo& s) {
    s.law = o.Str("law");
    s.ref = o.Str("ref");
    s.score = o.Float("score");
    s.at_date = o.Str("at_date");
    s.issue = o.Str("issue");
    s.is_current = o.Bool("is_current", true);
    s.stale_by = StringListFromJson(o.Member("stale_by"));
    s.kind = o.Str("kind", "law");
    s.doc_id = o.Str("doc_id");
    s.court = o.Str("court");
    s.act_kind = o.Str("act_kind");
    s.date = o.Str("date");
}

void ReadAsOfNote(TJsonRef o, TAsOfNote& n) {
    n.law = o.Str("law");
    n.ref = o.Str("ref");
    n.missing = o.Str("missing");
    n.reliable_from = o.Str("reliable_from");
}

TInputField ReadInputField(TJsonRef o, std::string name) {
    TInputField f;
    // The label falls back on the name, so it has to be read before the name is moved away on the
    // next line.
    f.label = o.Str("label", name);
    f.name = std::move(name);
    f.type = o.Str("type", "text");
    f.value = o.Str("value");
    f.placeholder = o.Str("placeholder");
    f.required = o.Bool("required");
    // Options that are not strings are skipped, so the list may be shorter than the array
    // received.
    for (TJsonRef opt : o.Arr("options"))
        if (opt.IsString()) f.options.push_back(opt.AsString());
    f.help = o.Str("help");
    f.section = o.Str("section");
    f.section_optional = o.Bool("section_optional");
    TJsonRef when = o.Obj("when");
    f.whenField = when.Str("field");
    f.whenEquals = when.Str("equals");
    return f;
}

}  // namespace

void ReadSources(TJsonRef value, TSourceArray& sources) {
    // The list is replaced, not extended: a second "sources" event drops the sources of the first.
    if (value.IsArray()) sources = ReadRecordArray<TSourceInfo>(value, ReadSource);
}

void ReadAsOfNotes(TJsonRef value, TAsOfNoteArray& notes) {
    if (value.IsArray()) notes = ReadRecordArray<TAsOfNote>(value, ReadAsOfNote);
}

TInputForm ReadInputForm(TJsonRef value) {
    TInputForm form;
    for (TJsonRef e : value.Arr("fields")) {
        std::string name = e.Str("name");
        if (!name.empty()) form.fields.push_back(ReadInputField(e, std::move(name)));
    }
    // Without a usable field the form goes back untouched, present still false, even if the reply
    // gave it a title or a note.
    if (form.fields.empty()) return form;
    form.id = value.Str("id", "needs-input");
    form.title = value.Str("title");
    form.note = value.Str("note");
    form.mark = value.Bool("mark", true);
    form.present = true;
    return form;
}

// Fills a result that the caller has just reset; members not reached keep their old values. The
// captcha flag is read before the error because it comes along with one, and the error return
// leaves ok false. A reply without an error is a success even when its answer is empty.
void ReadAskReply(TJsonRef reply, TAskResult& result) {
    result.captchaWrong = reply.Bool("captcha");
    result.error = reply.Str("error");
    if (!result.error.empty()) return;
    result.answer = reply.Str("answer");
    result.files_note = reply.Str("files_note");
    result.chat_token = SanitizeToken(reply.Str("chat_token"));
    result.chat_title = reply.Str("chat_title");
    result.chat_new = reply.Bool("chat_new");
    ReadSources(reply.Member("sources"), result.sources);
    result.as_of = reply.Str("as_of");
    ReadAsOfNotes(reply.Member("as_of_notes"), result.as_of_notes);
    result.ok = true;
}

// ---- Complete reading ----

namespace {

std::string UnexpectedReply(int status, std::string_view reason) {
    // The text before the number takes 55 bytes in UTF-8 (25 Cyrillic letters of two bytes, four
    // spaces and the bracket), so a three-digit status needs 60 with its space and the closing
    // zero. A longer text needs a larger buffer, or snprintf cuts it.
    char head[64];
    std::snprintf(head, sizeof head, "Неочакван отговор от сървъра (%d ", status);
    return std::string(head) + MakeValidUtf8(reason) + ")";
}

}  // namespace

// Every line that is a JSON object is an event, read by its "type"; lines that
// are empty, not JSON or not objects are skipped. An object without a type is
// a plain reply: it replaces whatever the events before it gave (it never
// carries a form) and ends the reading at once. "done" and "error" are
// terminal, but reading goes on after them and later events overwrite earlier
// values.
void TAskReplyReader::Line(std::string_view line) {
    if (plain_) return;
    line = TrimSpaceView(line);
    if (line.empty()) return;
    TJsonDoc doc = ParseJsonObject(line);
    if (doc) Event(doc.Root());
}

void TAskReplyReader::Event(TJsonRef ev) {
    if (plain_) return;
    const std::string type = ev.Str("type");
    if (type.empty()) {
        // Drops what typed events left in the result. Text already in answer_ stays there but is
        // not used, as Finish returns early for a plain reply.
        result_ = TAskResult();
        ReadAskReply(ev, result_);
        plain_ = terminal_ = true;
        return;
    }
    // Set for unknown types too, so a stream holding only those ends as a success with an empty
    // answer, not as an unexpected reply.
    typedSeen_ = true;
    if (type == "delta") {
        // Pieces gather outside result_ and join it in Finish only if no error came, so a failed
        // result carries no partial answer.
        answer_ += ev.Str("text");
    } else if (type == "sources") {
        ReadSources(ev.Member("sources"), result_.sources);
        result_.as_of = ev.Str("as_of");
        ReadAsOfNotes(ev.Member("as_of_notes"), result_.as_of_notes);
    } else if (type == "needs_input") {
        result_.form = ReadInputForm(ev.Obj("form"));
    } else if (type == "error") {
        // An error event with an empty text is still an error.
        result_.error = ev.Str("error");
        // Finish tells failure by a non-empty error, so a blank one must get a text here or the
        // reply would pass as a success.
        if (TrimSpaceView(result_.error).empty()) result_.error = kServerErrorDefault;
        terminal_ = true;
    } else if (type == "done") {
        result_.files_note = ev.Str("files_note");
        result_.chat_token = SanitizeToken(ev.Str("chat_token"));
        result_.chat_title = ev.Str("chat_title");
        result_.chat_new = ev.Bool("chat_new");
        terminal_ = true;
    }
}

// Hands the result over by moving it. The flags are not reset, so a reader serves one reply. An
// error outranks any text received, whichever came first.
bool TAskReplyReader::Finish(int status, std::string_view reason, TAskResult& result) {
    result = std::move(result_);
    result_ = TAskResult();
    if (plain_) return true;
    if (!result.error.empty()) {
        result.ok = false;
    } else if (typedSeen_) {
        result.answer = std::move(answer_);
        result.ok = true;
    } else {
        result.error = UnexpectedReply(status, reason);
    }
    return terminal_;
}

// Lines end at "\n", "\r" or "\r\n"; the empty lines between are skipped.
bool ReadAskStream(std::string_view body, int status, std::string_view reason, TAskResult& result) {
    TAskReplyReader reader;
    size_t pos = 0;
    while (pos < body.size() && !reader.Done()) {
        size_t end = body.find_first_of("\r\n", pos);
        // The last line counts even without a line end.
        if (end == std::string_view::npos) end = body.size();
        reader.Line(body.substr(pos, end - pos));
        pos = end + 1;
    }
    return reader.Finish(status, reason, result);
}

void ApplyBrokenOff(TAskResult& result, bool terminalSeen) {
    if (terminalSeen) return;
    // An ok result with no text, such as a stream that broke after its "sources" or "needs_input"
    // event, is a failure too, and its sources and form are dropped.
    if (result.ok && !result.answer.empty()) {
        result.answer.append("\n").append(kAnswerCutMarker);
    } else {
        result = TAskResult();
        result.error = kStreamBrokeMessage;
    }
}

// ---- Tool labels ----

namespace {

struct TToolInfo {
    std::string_view name;
    std::string_view label;
    std::string_view detailKey;  // member of "args" giving the detail; empty for none
};

// Names are compared exactly; a tool not listed is shown under its own name. An empty detailKey
// does not always mean no detail: ToolDetail builds one itself for dv_issue and read_my_document.
constexpr TToolInfo kTools[] = {
    {"search_laws", "Търся в законите", "query"},
    {"search_case_law", "Проверявам съдебна практика", "query"},
    {"grep_laws", "Търся точния израз", "pattern"},
    {"get_article", "Чета", "law"},
    {"find_law", "Разпознавам акта", "name"},
    {"law_history", "Преглеждам историята на", "law"},
    {"amendment_diff", "Сравнявам редакциите на", "law"},
    {"corpus_status", "Проверявам индекса", ""},
    {"list_my_documents", "Преглеждам вашите документи", ""},
    {"search_my_documents", "Търся във вашите документи", "query"},
    {"read_my_document", "Чета вашия документ", ""},
    {"dv_issue", "Отварям Държавен вестник", ""},
    {"dv_search", "Търся в архива на ДВ", "pattern"},
    {"web_search", "Проверявам в интернет", "query"},
    {"ask_user", "Питам ви за уточнение", ""},
};

// Counted in bytes, so about 60 Cyrillic letters. The "..." comes on top, which makes 123 bytes
// the longest detail.
constexpr size_t kMaxDetailBytes = 120;

// "чл. 45", "чл.45", "чл 45" -> "45".
std::string ArticleNumber(std::string_view article) {
    std::string_view a = TrimSpaceView(article);
    constexpr std::string_view kArticle = "чл";
    if (a.starts_with(kArticle)) {
        // Trimmed on both sides of the dot: "чл . 45" becomes ". 45", then " 45", then "45". Text
        // without the prefix is only trimmed.
        a = TrimSpaceView(a.substr(kArticle.size()));
        if (a.starts_with('.')) a.remove_prefix(1);
        a = TrimSpaceView(a);
    }
    return std::string(a);
}

// Starts from the member named in the table, which some tools then replace or extend. For
// get_article it is the law, which stands alone when no article number was given.
std::string ToolDetail(std::string_view tool, std::string_view detailKey, TJsonRef args) {
    std::string detail;
    if (!detailKey.empty()) detail = args.Str(detailKey);
    if (tool == "get_article") {
        std::string number = ArticleNumber(args.Str("article"));
        if (!number.empty()) detail = args.Str("law") + ", чл. " + number;
    } else if (tool == "search_laws") {
        std::string law = args.Str("law");
        // With an empty query the detail starts with the space before the dash; ToolLabel trims it
        // and puts in its own.
        if (!law.empty()) detail += " — " + law;
    } else if (tool == "dv_issue") {
        detail = "бр. " + args.Str("issue") + "/" + args.Str("year");
    } else if (tool == "read_my_document") {
        detail = "част " + args.Str("part", "1");
    }
    std::string asOf = args.Str("as_of");
    if (!asOf.empty()) detail += " (към " + asOf + ")";

    if (detail.size() > kMaxDetailBytes) {
        // detail[cut] is the first byte to go. If it is a UTF-8 continuation byte, the cut would
        // split a character, so it moves back to that character's first byte: a two-byte letter at
        // 119 and 120 gives a cut at 119 and goes whole.
        size_t cut = kMaxDetailBytes;
        while (cut > 0 && (static_cast<unsigned char>(detail[cut]) & 0xC0) == 0x80) --cut;
        detail.resize(cut);
        detail += "...";
    }
    return detail;
}

}  // namespace

std::string ToolLabel(TJsonRef event) {
    const std::string name = event.Str("name");
    std::string label = name;
    std::string_view detailKey;
    for (const TToolInfo& t : kTools) {
        if (t.name == name) {
            label = t.label;
            detailKey = t.detailKey;
            break;
        }
    }
    TJsonRef args = event.Obj("args");
    // Without an "args" object the label stands alone, so the default part number of
    // read_my_document is not shown either.
    std::string detail = args.Exists() ? ToolDetail(name, detailKey, args) : std::string();
    std::string_view trimmed = TrimSpaceView(detail);
    if (trimmed.empty()) return label;
    label += ' ';
    label += trimmed;
    return label;
}

// ---- Calls ----

void AskStream(TVandrilexClient& client, TAskResult& result, const TRequestBody& body,
               const TAskTextHandler& onDelta, const TAskTextHandler& onTool) {
    result = TAskResult();
    TAskStreamReader reader;
    try {
        client.ResetRequest();
        client.AddCsrfHeaders();
        client.SetBody(body);
        // HTTP/1.0: the service cannot answer chunked and closes at the end.
        client.Http().SetRequestHttpVersion(THttpVersion::http10);
        reader.Start(onDelta, onTool);
        THttpTransport& http = client.Http();
        // The hook refers to locals of this call but is held by the client, so every way out must
        // clear it before returning. The body is dropped only once the reader is live; until then
        // it has to be kept for ReadAskStream.
        client.Http().SetReceiveHook([&reader, &http](std::string_view bytes) {
            reader.Feed(bytes);
            // Read line by line here: only the unfinished line is kept.
            if (reader.Live()) http.KeepBody(false);
        });
        // The return value is not tested: a request that failed midway may still have brought an
        // answer, and the reader together with ApplyBrokenOff decides what it is worth.
        client.Post("/api/ask");
    } catch (...) {
        // Nothing to read: the request did not run to its end.
        client.Http().ClearReceiveHook();
        // The version is set on the client too and would otherwise carry over to its later
        // requests.
        client.Http().SetRequestHttpVersion(std::nullopt);
        reader.Stop();
        // The result is still the fresh one from the top, so this always gives
        // kStreamBrokeMessage, even if onDelta has already shown some text.
        ApplyBrokenOff(result, false);
        return;
    }
    client.Http().ClearReceiveHook();
    client.Http().SetRequestHttpVersion(std::nullopt);
    reader.Stop();

    const THttpResponse& resp = client.Response();
    // An oversized reply fails as a whole, whatever the live reader took from it.
    if (resp.bodyTooLarge) {
        result = TAskResult();
        result.error = client.NetworkErrorMessage();
        return;
    }
    // A reply the live reader did not take (chunked, or cut inside its
    // header block) is read whole.
    bool terminal = reader.Live() ? reader.Finish(resp.status, resp.reason, result)
                                  : ReadAskStream(resp.body, resp.status, resp.reason, result);
    ApplyBrokenOff(result, terminal);
}

void Ask(TVandrilexClient& client, TAskResult& result, const std::string& jsonBody) {
    result = TAskResult();
    try {
        client.ResetRequest();
        client.AddCsrfHeaders();
        client.SetBody(jsonBody, kJsonContentType);
        if (!client.Post("/api/ask")) {
            result.error = client.NetworkErrorMessage();
            return;
        }
        TJsonDoc doc = ParseJsonObject(client.Body());
        if (doc)
            ReadAskReply(doc.Root(), result);
        else
            result.error = client.UnexpectedReplyMessage();
    } catch (...) {
        // Clears what may have been filled in before the exception, so the caller never sees a
        // half-read reply.
        result = TAskResult();
        result.error = kStreamBrokeMessage;
    }
}

}  // namespace api
