#include "skin/scrollmath.h"

#include <algorithm>

#include "skin/skintypes.h"

namespace skin {

int MaxOffset(int content, int page) {
    return std::max(content - page, 0);
}

int ClampOffset(int v, int maxOffset) {
    return std::clamp(v, 0, std::max(maxOffset, 0));
}

int ThumbLength(int track, int page, int content, int minLength) {
    if (content <= 0) return track;
    int len = RoundHalfEven(static_cast<double>(track) * page / content);
    len = std::max(len, minLength);
    return std::min(len, track);
}

int ThumbOffset(int track, int thumb, int pos, int maxOffset) {
    if (maxOffset <= 0) return 0;
    const double t = static_cast<double>(pos) / maxOffset * (track - thumb);
    return std::max(RoundHalfEven(t), 0);
}

TBarHit HitBar(int y, int thumbTop, int thumbLength) {
    if (y < thumbTop) return TBarHit::Above;
    if (y >= thumbTop + thumbLength) return TBarHit::Below;
    return TBarHit::Thumb;
}

int DragOffset(int startOffset, int maxOffset, int dy, int freeTrack) {
    if (freeTrack <= 0) return startOffset;
    return startOffset + RoundHalfEven(static_cast<double>(maxOffset) * dy / freeTrack);
}

int WheelNotches(int delta) {
    const int n = delta / 120;  // truncates toward zero
    if (n != 0) return n;
    return delta < 0 ? -1 : delta > 0 ? 1 : 0;
}

int WheelOffset(int offset, int delta, int step) {
    return offset - step * WheelNotches(delta);
}

int RowAt(int scrollTop, int y, int rowHeight, int count) {
    if (rowHeight <= 0) return -1;
    const int pos = scrollTop + y;
    if (pos < 0) return -1;  // above the first row, not inside it
    const int row = pos / rowHeight;
    return row < count ? row : -1;
}

TIndexRange VisibleRows(int scrollTop, int viewHeight, int rowHeight, int count) {
    if (rowHeight <= 0 || count <= 0) return {};
    const int first = std::max(scrollTop / rowHeight, 0);
    const int last = std::min((scrollTop + viewHeight) / rowHeight, count - 1);
    return {first, last};
}

TIndexRange VisibleLines(int scrollTop, int pad, int viewHeight, int lineHeight, int count) {
    if (lineHeight <= 0 || count <= 0) return {};
    const int first = std::max((scrollTop - pad) / lineHeight, 0);
    const int last = std::min((scrollTop - pad + viewHeight) / lineHeight + 1, count - 1);
    return {first, last};
}

int TextLineHeight(int textHeight) {
    return std::max(RoundHalfEven(textHeight * 1.42), 1);
}

namespace {

bool IsBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

void WrapLine(std::string_view line, int width, const std::function<int(std::string_view)>& measure,
              std::vector<std::string>& out) {
    if (IsBlank(line)) {
        out.emplace_back();
        return;
    }
    std::string cur;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = line.find(' ', i);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view word = line.substr(i, end - i);
        i = end;
        if (cur.empty()) {
            cur.assign(word);
            continue;
        }
        const std::size_t keep = cur.size();
        cur += ' ';
        cur += word;
        if (measure(cur) > width) {
            cur.resize(keep);
            out.push_back(std::move(cur));
            cur.assign(word);
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
}

}  // namespace

std::vector<std::string> WrapPlainText(std::string_view text, int width,
                                       const std::function<int(std::string_view)>& measure) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t brk = text.find_first_of("\r\n", start);
        if (brk == std::string_view::npos) {
            // A final line break, like an empty text, starts no further line.
            if (start < text.size()) WrapLine(text.substr(start), width, measure, out);
            break;
        }
        WrapLine(text.substr(start, brk - start), width, measure, out);
        start = brk + 1;
        if (text[brk] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return out;
}

}  // namespace skin
