// Received bytes of an ask reply (status line, headers, body) from the peer.
// The live reader must give the same answer and progress log however the bytes
// are split into blocks, hand on only well-formed UTF-8, and keep its buffer to
// one unfinished line plus one block; the complete reading must never crash
// and must end in a consistent result, and the result the live reader builds
// while the bytes arrive must be the complete reading's, however they are
// split.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/ask.h"
#include "api/askstream_reader.h"

namespace {

struct TLive {
    std::string answer, toolLog;
    bool chunked;
    bool live;
    bool terminal;
    api::TAskResult result;
};

bool SameResult(const api::TAskResult& a, const api::TAskResult& b) {
    if (a.ok != b.ok || a.captchaWrong != b.captchaWrong || a.error != b.error ||
        a.answer != b.answer || a.files_note != b.files_note || a.chat_token != b.chat_token ||
        a.chat_title != b.chat_title || a.chat_new != b.chat_new || a.as_of != b.as_of ||
        a.sources.size() != b.sources.size() || a.as_of_notes.size() != b.as_of_notes.size() ||
        a.form.present != b.form.present || a.form.id != b.form.id ||
        a.form.fields.size() != b.form.fields.size())
        return false;
    for (size_t i = 0; i < a.sources.size(); ++i)
        if (a.sources[i].law != b.sources[i].law || a.sources[i].ref != b.sources[i].ref)
            return false;
    for (size_t i = 0; i < a.form.fields.size(); ++i)
        if (a.form.fields[i].name != b.form.fields[i].name) return false;
    return true;
}

TLive Feed(std::string_view bytes, size_t block, size_t& peak) {
    api::TAskStreamReader reader;
    std::string lastDelta, lastTool;
    reader.Start([&](const std::string& s) { lastDelta = s; },
                 [&](const std::string& s) { lastTool = s; });
    for (size_t i = 0; i < bytes.size(); i += block) reader.Feed(bytes.substr(i, block));
    reader.Stop();
    if (lastDelta != reader.Answer()) std::abort();
    if (lastTool != reader.ToolLog()) std::abort();
    peak = reader.PeakBufferSize();
    TLive out{reader.Answer(), reader.ToolLog(), reader.Chunked(), reader.Live(), false, {}};
    if (out.live) out.terminal = reader.Finish(200, "OK", out.result);
    return out;
}

size_t LongestLine(std::string_view s) {
    size_t longest = 0, start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\n') {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the block size, the rest is what the socket received.
    const size_t block = 1 + data[0] % 64;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    size_t peakWhole = 0, peakBlocks = 0;
    TLive whole = Feed(bytes, bytes.size() + 1, peakWhole);
    TLive blocks = Feed(bytes, block, peakBlocks);
    if (whole.answer != blocks.answer || whole.toolLog != blocks.toolLog ||
        whole.chunked != blocks.chunked || whole.live != blocks.live)
        std::abort();
    if (!api::IsValidUtf8(blocks.answer) || !api::IsValidUtf8(blocks.toolLog)) std::abort();

    // The complete reading of the body after the header block.
    const size_t headerEnd = api::HeaderBlockEnd(bytes);
    std::string_view body = headerEnd != std::string_view::npos ? bytes.substr(headerEnd) : bytes;
    if (headerEnd != std::string_view::npos &&
        peakBlocks > std::max(headerEnd, LongestLine(body) + 1) + block)
        std::abort();

    api::TAskResult r;
    bool terminal = api::ReadAskStream(body, 200, "OK", r);
    if (blocks.live != (headerEnd != std::string_view::npos && !blocks.chunked)) std::abort();
    if (blocks.live) {
        if (blocks.terminal != terminal || whole.terminal != terminal) std::abort();
        if (!SameResult(blocks.result, r) || !SameResult(whole.result, r)) std::abort();
    }
    api::ApplyBrokenOff(r, terminal);
    if (r.ok != r.error.empty()) std::abort();
    for (const std::string* s : {&r.answer, &r.error, &r.chat_title, &r.as_of, &r.files_note})
        if (!api::IsValidUtf8(*s)) std::abort();
    for (const api::TSourceInfo& src : r.sources)
        if (!api::IsValidUtf8(src.law) || !api::IsValidUtf8(src.ref)) std::abort();
    for (const api::TInputField& f : r.form.fields)
        if (f.name.empty()) std::abort();
    return 0;
}
