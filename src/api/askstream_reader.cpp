/*
 * Blocks of a reply are appended to one buffer. Once the header block has ended, each finished
 * line is cut off, and a line that parses as a JSON object goes to the result reader, while tool
 * and delta events also extend the two display texts. Feed drives this through FindHeaders and
 * ReadLines, which share lineStart_ and scanned_ as offsets into buf_. Start must come before the
 * first block, and Finish after the last.
 */
#include "api/askstream_reader.h"

#include <algorithm>

#include "api/json_detail.h"

namespace api {

namespace {

void CallSafely(const TAskTextHandler& handler, const std::string& text) {
    if (!handler) return;
    try {
        handler(text);
    } catch (...) {
        // A failing display must not stop the reading.
    }
}

bool HasChunkedEncoding(std::string_view header) {
    std::string lower(header);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    return lower.find("transfer-encoding: chunked") != std::string::npos;
}

}  // namespace

void TAskStreamReader::Start(TAskTextHandler onDelta, TAskTextHandler onTool) {
    onDelta_ = std::move(onDelta);
    onTool_ = std::move(onTool);
    buf_.clear();
    lineStart_ = scanned_ = 0;
    headersDone_ = chunked_ = false;
    answer_.clear();
    toolLog_.clear();
    peak_ = 0;
    reply_ = TAskReplyReader();
}

void TAskStreamReader::Stop() {
    onDelta_ = nullptr;
    onTool_ = nullptr;
}

void TAskStreamReader::Feed(std::string_view block) {
    if (chunked_) return;
    buf_.append(block);
    peak_ = std::max(peak_, buf_.size());
    if (!headersDone_) {
        FindHeaders();
        if (!headersDone_) return;
    }
    ReadLines();
}

// The header block ends at its first blank line: the first "\r\n\r\n" or
// "\n\n", whichever comes first (a CRLF block has no earlier "\n\n").
size_t HeaderBlockEnd(std::string_view bytes, size_t from) {
    // In "A\n\nB\r\n\r\n" the "\n\n" at 1 comes before the CRLF pair at 4, so the result is 3.
    size_t crlf = bytes.find("\r\n\r\n", from);
    size_t lf = bytes.find("\n\n", from);
    if (crlf == std::string_view::npos && lf == std::string_view::npos)
        return std::string_view::npos;
    if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf))
        return crlf + 4;
    return lf + 2;
}

void TAskStreamReader::FindHeaders() {
    // A separator may straddle the previous block's end.
    const size_t end = HeaderBlockEnd(buf_, scanned_ >= 3 ? scanned_ - 3 : 0);
    if (end == std::string_view::npos) {
        scanned_ = buf_.size();
        return;
    }
    if (HasChunkedEncoding(std::string_view(buf_).substr(0, end))) {
        chunked_ = true;
        buf_.clear();
        buf_.shrink_to_fit();
        return;
    }
    headersDone_ = true;
    // Body bytes that came in the same block stay in buf_, and Feed goes on to read them at once.
    lineStart_ = scanned_ = end;
}

bool TAskStreamReader::Finish(int status, std::string_view reason, TAskResult& result) {
    // Before the headers are done buf_ holds header bytes, so Live keeps those from being read as
    // a reply line.
    if (Live() && lineStart_ < buf_.size()) reply_.Line(std::string_view(buf_).substr(lineStart_));
    buf_.clear();
    lineStart_ = scanned_ = 0;
    return reply_.Finish(status, reason, result);
}

// Lines end at "\n" or "\r", as in the complete reading.
void TAskStreamReader::ReadLines() {
    for (;;) {
        // A "\r\n" pair ends two lines here; the second is empty and HandleLine skips it.
        const size_t nl = buf_.find_first_of("\r\n", scanned_);
        if (nl == std::string::npos) {
            scanned_ = buf_.size();
            break;
        }
        HandleLine(TrimSpaceView(std::string_view(buf_).substr(lineStart_, nl - lineStart_)));
        lineStart_ = scanned_ = nl + 1;
    }
    // Erasing once after the loop moves the remainder once per block, not once per line. With
    // "a\nbc", lineStart_ is 2 and scanned_ 4; afterwards buf_ is "bc" and scanned_ is 2.
    if (lineStart_ > 0) {
        buf_.erase(0, lineStart_);
        scanned_ -= lineStart_;
        lineStart_ = 0;
    }
}

void TAskStreamReader::HandleLine(std::string_view line) {
    if (line.empty()) return;
    nlohmann::json value;
    if (!detail::ParseJsonText(line, value) || !value.is_object()) return;
    const TJsonRef ev(value);
    reply_.Event(ev);
    const TJsonRef type = ev.Member("type");
    if (!type.IsString()) return;
    const std::string& t = type.Raw()->get_ref<const std::string&>();
    if (t == "tool") {
        if (!toolLog_.empty()) toolLog_ += '\n';
        toolLog_ += ToolLabel(ev);
        // Handlers get the whole text so far, not just the new piece.
        CallSafely(onTool_, toolLog_);
    } else if (t == "delta") {
        const TJsonRef text = ev.Member("text");
        if (text.IsString()) answer_ += text.Raw()->get_ref<const std::string&>();
        CallSafely(onDelta_, answer_);
    }
}

}  // namespace api
