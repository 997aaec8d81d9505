// Reply bodies from the peer. ParseJsonObject and every member reader must
// never throw or crash, every string read must be well-formed UTF-8, and a
// parsed document must survive a round trip (dump, parse, dump) unchanged.
// The ask readers and every call's reply reader run over every object found;
// tokens they keep are safe tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "api/ask.h"
#include "api/client.h"
#include "api/client_auth.h"
#include "api/client_chats.h"
#include "api/client_docs.h"
#include "api/json.h"

namespace {

// Checks the UTF-8 repair, the JSON parser and the reply readers on arbitrary bytes, aborting when
// a guarantee is broken. The entry point first tests the repair on the raw input, then parses it
// and hands the root to Walk. Walk descends through elements and a fixed set of member names, and
// on each object it reaches runs the ask readers and ReadReplies, whether or not the object
// resembles such a reply. Last, the document is dumped and parsed again.
void Check(const std::string& s) {
    if (!api::IsValidUtf8(s)) std::abort();
}

// An empty token means none was kept and passes; any other must come through SanitizeToken
// unchanged.
void CheckToken(const std::string& token) {
    if (!token.empty() && api::SanitizeToken(token) != token) std::abort();
}

void CheckList(const std::vector<std::string>& list) {
    for (const std::string& s : list) {
        if (s.empty()) std::abort();
        Check(s);
    }
}

// What each call reads from its reply object.
void ReadReplies(api::TJsonRef v) {
    api::TUserInfo user = api::ReadUserInfo(v);
    Check(user.username);
    Check(user.email);

    api::TAiConsent consent = api::ReadConsent(v);
    for (const std::string* s :
         {&consent.version, &consent.title, &consent.intro, &consent.accept_label,
          &consent.decline_label, &consent.agreement_url, &consent.privacy_url})
        Check(*s);
    for (const api::TConsentPoint& p : consent.points) {
        Check(p.heading);
        Check(p.text);
    }

    api::TAccountDeletion del = api::ReadAccountDeletion(v);
    Check(del.blocked);
    Check(del.confirm_word);

    for (const api::TChatListItem& item : api::ReadChatList(v)) {
        CheckToken(item.token);
        Check(item.title);
        Check(item.updated);
    }
    std::string title;
    api::TChatMsgArray messages;
    api::ReadChat(v, title, messages);
    Check(title);
    for (const api::TChatMsg& m : messages) {
        Check(m.role);
        Check(m.content);
    }

    std::string version, url;
    api::ReadVersion(v, version, url);
    Check(version);
    Check(url);
    // An address may be reported only together with a version.
    if (version.empty() && !url.empty()) std::abort();

    api::TLawText law;
    // The name is set beforehand to check that ReadLawText keeps it when the reply has no string
    // under "law".
    law.law = "Кодекс на труда";
    api::ReadLawText(v, law);
    for (const std::string* s : {&law.law, &law.ref, &law.text, &law.at_date, &law.issue})
        Check(*s);
    CheckList(law.stale_by);
    if (!v.Member("law").IsString() && law.law != "Кодекс на труда") std::abort();

    api::TCaseText act = api::ReadCaseText(v);
    for (const std::string* s :
         {&act.ref, &act.court, &act.act_kind, &act.date, &act.case_, &act.judge, &act.text})
        Check(*s);

    api::TJsonRef docs = v.Arr("docs");
    api::TUserDocArray read = api::ReadDocs(docs);
    // The elements are counted separately to check that ReadDocs yields one entry for each,
    // malformed ones included, so positions in the two lists agree.
    std::size_t elements = 0;
    for (api::TJsonRef e : docs) {
        (void)e;
        ++elements;
    }
    if (read.size() != elements) std::abort();
    for (const api::TUserDoc& d : read) {
        CheckToken(d.token);
        Check(d.name);
        Check(d.status);
        Check(d.error);
    }
}

void Walk(api::TJsonRef v, int depth) {
    // Bounds the recursion: the root is at depth 0, and values below depth 64 are not visited.
    if (depth > 64) return;
    Check(v.AsString());
    // The results are dropped; the calls only show that each conversion copes with a value of any
    // type.
    v.AsBool();
    v.AsInt();
    v.AsFloat();
    for (const std::string& s : api::StringListFromJson(v)) {
        if (s.empty()) std::abort();
        Check(s);
    }
    for (api::TJsonRef e : v) Walk(e, depth + 1);
    if (!v.IsObject()) return;
    for (std::string_view name : {"type", "text", "error", "name", "args", "fields", "sources"}) {
        Check(v.Str(name));
        v.Bool(name);
        v.Int(name);
        v.Float(name);
        // A member of the wrong type must read as absent: for {"args": 5}, Obj("args") must not
        // exist.
        if (v.Obj(name).Exists() && !v.Obj(name).IsObject()) std::abort();
        if (v.Arr(name).Exists() && !v.Arr(name).IsArray()) std::abort();
        // Absent members are walked too, so the readers also meet values that do not exist.
        Walk(v.Member(name), depth + 1);
    }
    Check(api::ToolLabel(v));
    api::TSourceArray sources;
    api::ReadSources(v.Member("sources"), sources);
    api::TInputForm form = api::ReadInputForm(v.Member("form"));
    // A form counts as present exactly when it has at least one field.
    if (form.present == form.fields.empty()) std::abort();
    api::TAskResult r;
    api::ReadAskReply(v, r);
    Check(r.answer);
    CheckToken(r.chat_token);
    ReadReplies(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string valid = api::MakeValidUtf8(text);
    // Repaired text must be valid, and repairing it again must change nothing.
    if (!api::IsValidUtf8(valid) || api::MakeValidUtf8(valid) != valid) std::abort();
    // The repair must leave the text alone exactly when it was valid already.
    if (api::IsValidUtf8(text) != (valid == text)) std::abort();

    api::TJsonDoc doc = api::ParseJsonObject(text);
    if (!doc) return 0;
    if (!doc->IsObject()) std::abort();
    Walk(doc.Root(), 0);

    std::string dumped = doc->Dump();
    api::TJsonDoc again = api::ParseJsonObject(dumped);
    // The two dumps are compared rather than the dump and the input, whose spacing may differ.
    if (!again || again->Dump() != dumped) std::abort();
    return 0;
}
