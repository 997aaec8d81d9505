// Asking a question: the request body, the records of the result and the
// readers of the reply (a stream of JSON events, one per line, or one plain
// reply object).
//
//     TRequestBody body = BuildAskBody(q, code, token, history, files, doc, asOf);
//     TAskResult r;
//     AskStream(client, r, body, onDelta, onTool);   // or Ask(client, r, json)
//     if (r.ok) ... r.answer, r.sources ... else if (r.captchaWrong) ... else r.error
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/encoding.h"
#include "api/inputform.h"
#include "api/json.h"
#include "api/records.h"

namespace api {

class TVandrilexClient;

inline constexpr std::string_view kAnswerCutMarker = "…(отговорът прекъсна)";
inline constexpr std::string_view kStreamBrokeMessage = "Връзката прекъсна преди края на отговора.";
inline constexpr std::string_view kServerErrorDefault = "грешка от сървъра";

// One cited act, article or court decision. The defaults are what a member
// that is missing (or of another JSON type) reads as.
struct TSourceInfo {
    std::string law;
    std::string ref;
    double score = 0;
    std::string at_date;
    std::string issue;
    bool is_current = true;
    TStaleList stale_by;  // later amendments
    std::string kind = "law";
    std::string doc_id;
    std::string court;
    std::string act_kind;
    std::string date;
};
using TSourceArray = std::vector<TSourceInfo>;

// An act whose text for the as-of date is missing or unreliable.
struct TAsOfNote {
    std::string law;
    std::string ref;
    std::string missing;  // reason keyword
    std::string reliable_from;
};
using TAsOfNoteArray = std::vector<TAsOfNote>;

struct TAskResult {
    bool ok = false;            // an answer was received
    bool captchaWrong = false;  // the service rejected the security code
    std::string error;          // empty when ok
    std::string answer;
    std::string files_note;  // the service's remark about the attached files
    TSourceArray sources;
    std::string chat_token;  // a safe token or empty
    std::string chat_title;
    bool chat_new = false;
    std::string as_of;
    TAsOfNoteArray as_of_notes;
    TInputForm form;  // form.present when the service needs more data
};

// The ask request: URL-encoded without files, multipart ("----VandrilexBoundary")
// with them. Throws EVxError(kTamperingMessage) when a text field contains the
// boundary line, and what ReadFileBytes throws for a file that cannot be read.
TRequestBody BuildAskBody(std::string_view question, std::string_view captcha,
                          std::string_view chatToken, const TChatMsgArray& history,
                          const std::vector<std::string>& files, std::string_view doc,
                          std::string_view asOf);
// The same with a given multipart boundary (used when files are given).
TRequestBody BuildAskBody(std::string_view question, std::string_view captcha,
                          std::string_view chatToken, const TChatMsgArray& history,
                          const std::vector<std::string>& files, std::string_view doc,
                          std::string_view asOf, std::string_view boundary);
// The history as the JSON text of the "history" field.
std::string HistoryJson(const TChatMsgArray& history);

// Receives the whole answer so far (onDelta) or every progress label so far,
// one per line (onTool).
using TAskTextHandler = std::function<void(const std::string&)>;

// Posts the question over HTTP/1.0 and reads the reply while it arrives,
// calling the handlers on the calling thread from inside the request. Never
// throws; the outcome is in result (a broken-off stream ends as ApplyBrokenOff
// says). Either handler may be empty; neither is called after return.
void AskStream(TVandrilexClient& client, TAskResult& result, const TRequestBody& body,
               const TAskTextHandler& onDelta, const TAskTextHandler& onTool);
// Posts a JSON body and reads a plain reply object, without live reading.
void Ask(TVandrilexClient& client, TAskResult& result, const std::string& jsonBody);

// The complete reading of a reply body (see the .cpp), one line at a time.
// The live reader feeds it while the reply arrives; ReadAskStream feeds it a
// whole body. Either way the same lines give the same result.
class TAskReplyReader {
public:
    // One line of the body, without its line end.
    void Line(std::string_view line);
    // One line that was already parsed as a JSON object.
    void Event(TJsonRef ev);
    // A plain reply was read: the reading is over and later lines are ignored.
    bool Done() const { return plain_; }
    // The result (result is overwritten); returns whether a terminal event
    // ("done", "error" or a plain reply) was seen. status and reason go into
    // the unexpected-reply text.
    bool Finish(int status, std::string_view reason, TAskResult& result);

private:
    TAskResult result_;
    std::string answer_;
    bool typedSeen_ = false;
    bool terminal_ = false;
    bool plain_ = false;
};

// The complete reading of a whole reply body. result is reset first.
// Returns whether a terminal event was seen.
bool ReadAskStream(std::string_view body, int status, std::string_view reason, TAskResult& result);
// The rule for a reply that ended without a terminal event: a received answer
// stays a success with kAnswerCutMarker on a line of its own; anything else
// becomes the failure kStreamBrokeMessage.
void ApplyBrokenOff(TAskResult& result, bool terminalSeen);

// A plain reply object ({"answer": ...} or {"error": ..., "captcha": ...}).
void ReadAskReply(TJsonRef reply, TAskResult& result);
// One record per element of an array (non-objects give default records);
// anything but an array leaves the list as it was.
void ReadSources(TJsonRef value, TSourceArray& sources);
void ReadAsOfNotes(TJsonRef value, TAsOfNoteArray& notes);
// A needs-input form: only fields with a non-empty name are kept; present when
// at least one was.
TInputForm ReadInputForm(TJsonRef value);

// The Bulgarian progress label of a "tool" event, e.g.
// "Чета Кодекс на труда, чл. 128". Details longer than 120 bytes are cut on a
// character boundary and get "...".
std::string ToolLabel(TJsonRef event);

}  // namespace api
