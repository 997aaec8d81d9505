// Reply bodies from the peer. ParseJsonObject and every member reader must
// never throw or crash, every string read must be well-formed UTF-8, and a
// parsed document must survive a round trip (dump, parse, dump) unchanged.
// The ask readers run over every object found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/ask.h"
#include "api/json.h"

namespace {

void Check(const std::string& s) {
    if (!api::IsValidUtf8(s)) std::abort();
}

void Walk(api::TJsonRef v, int depth) {
    if (depth > 64) return;
    Check(v.AsString());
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
        if (v.Obj(name).Exists() && !v.Obj(name).IsObject()) std::abort();
        if (v.Arr(name).Exists() && !v.Arr(name).IsArray()) std::abort();
        Walk(v.Member(name), depth + 1);
    }
    Check(api::ToolLabel(v));
    api::TSourceArray sources;
    api::ReadSources(v.Member("sources"), sources);
    api::TInputForm form = api::ReadInputForm(v.Member("form"));
    if (form.present == form.fields.empty()) std::abort();
    api::TAskResult r;
    api::ReadAskReply(v, r);
    Check(r.answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string valid = api::MakeValidUtf8(text);
    if (!api::IsValidUtf8(valid) || api::MakeValidUtf8(valid) != valid) std::abort();
    if (api::IsValidUtf8(text) != (valid == text)) std::abort();

    api::TJsonDoc doc = api::ParseJsonObject(text);
    if (!doc) return 0;
    if (!doc->IsObject()) std::abort();
    Walk(doc.Root(), 0);

    std::string dumped = doc->Dump();
    api::TJsonDoc again = api::ParseJsonObject(dumped);
    if (!again || again->Dump() != dumped) std::abort();
    return 0;
}
