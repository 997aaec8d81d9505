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

TBarGeometry BarGeometry(int track, int page, int content, int position, int minThumb) {
    TBarGeometry g;
    g.Track = track;
    g.Page = page;
    g.Position = position;
    g.MaxOffset = MaxOffset(content, page);
    g.ThumbLength = ThumbLength(track, page, content, minThumb);
    g.ThumbTop = ThumbOffset(track, g.ThumbLength, position, g.MaxOffset);
    return g;
}

TThumbEffect TThumbTracker::Down(const TBarGeometry& g, int y) {
    TThumbEffect e;
    e.Handled = true;
    switch (HitBar(y, g.ThumbTop, g.ThumbLength)) {
        case TBarHit::Thumb:
            dragging_ = true;
            startY_ = y;
            startPos_ = g.Position;
            e.Repaint = true;
            break;
        case TBarHit::Above:
            e.ScrollTo = ClampOffset(g.Position - g.Page, g.MaxOffset);
            break;
        case TBarHit::Below:
            e.ScrollTo = ClampOffset(g.Position + g.Page, g.MaxOffset);
            break;
    }
    return e;
}

TThumbEffect TThumbTracker::Drag(const TBarGeometry& g, int y) {
    TThumbEffect e;
    if (!dragging_) return e;
    e.Handled = true;
    const int freeTrack = g.Track - g.ThumbLength;
    if (freeTrack > 0)
        e.ScrollTo =
            ClampOffset(DragOffset(startPos_, g.MaxOffset, y - startY_, freeTrack), g.MaxOffset);
    return e;
}

TThumbEffect TThumbTracker::Up() {
    TThumbEffect e;
    if (!dragging_) return e;
    dragging_ = false;
    e.Handled = true;
    e.Repaint = true;
    return e;
}

TThumbEffect TThumbTracker::Hover(bool over) {
    TThumbEffect e;
    if (over == hovered_) return e;
    hovered_ = over;
    e.Repaint = true;
    return e;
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

std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = line.find(' ', i);
        if (end == std::string_view::npos) end = line.size();
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

// Fills lines greedily, as adding word after word while the line still fits
// would, but searches for the number of words per line instead of measuring
// every candidate: text widths grow with the text, so the words that fit are
// the longest run whose joined width fits. The search starts from the last
// full line's count, which is usually right or close, so a line costs about two
// measurements instead of one per word.
class LineFiller {
public:
    LineFiller(int width, const std::function<int(std::string_view)>& measure)
        : width_(width), measure_(measure) {}

    void Fill(std::string_view line, std::vector<std::string>& out) {
        words_ = SplitWords(line);
        const int n = static_cast<int>(words_.size());
        for (int first = 0; first < n;) {
            first_ = first;
            const int k = FittingCount(n - first);
            out.push_back(Join(k));
            first += k;
            if (first < n) guess_ = k;  // a paragraph's short last line is no guide
        }
    }

private:
    // The largest count in 1 ... most whose words fit; one word always does.
    int FittingCount(int most) {
        int k = std::clamp(guess_, 1, most);
        int fits, fails;  // a count known to fit, one known not to (most + 1: none)
        if (Fits(k)) {
            fits = k;
            fails = most + 1;
            for (int step = 1; fits < most; step *= 2) {
                const int next = std::min(fits + step, most);
                if (!Fits(next)) {
                    fails = next;
                    break;
                }
                fits = next;
            }
        } else {
            fails = k;
            fits = 1;
            for (int step = 1; fails - step > 1; step *= 2) {
                const int next = fails - step;
                if (Fits(next)) {
                    fits = next;
                    break;
                }
                fails = next;
            }
        }
        while (fails - fits > 1) {
            const int mid = fits + (fails - fits) / 2;
            (Fits(mid) ? fits : fails) = mid;
        }
        return fits;
    }

    bool Fits(int count) { return count <= 1 || measure_(Join(count)) <= width_; }

    std::string Join(int count) const {
        std::string s(words_[static_cast<std::size_t>(first_)]);
        for (int j = 1; j < count; ++j) {
            s += ' ';
            s += words_[static_cast<std::size_t>(first_ + j)];
        }
        return s;
    }

    const int width_;
    const std::function<int(std::string_view)>& measure_;
    std::vector<std::string_view> words_;
    int first_ = 0;
    int guess_ = 1;
};

}  // namespace

std::vector<std::string> WrapPlainText(std::string_view text, int width,
                                       const std::function<int(std::string_view)>& measure) {
    std::vector<std::string> out;
    LineFiller filler(width, measure);
    auto wrapLine = [&](std::string_view line) {
        if (IsBlank(line))
            out.emplace_back();
        else
            filler.Fill(line, out);
    };
    std::size_t start = 0;
    while (true) {
        const std::size_t brk = text.find_first_of("\r\n", start);
        if (brk == std::string_view::npos) {
            // A final line break, like an empty text, starts no further line.
            if (start < text.size()) wrapLine(text.substr(start));
            break;
        }
        wrapLine(text.substr(start, brk - start));
        start = brk + 1;
        if (text[brk] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return out;
}

std::string LineSpanText(std::string_view text, TLineSpan span) {
    std::string out;
    if (span.End <= span.Begin) return out;
    out.reserve(span.End - span.Begin);
    bool space = false;
    for (std::uint32_t i = span.Begin; i < span.End; ++i) {
        const char c = text[i];
        if (c == ' ') {
            space = true;
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

namespace {

// Bytes of joined words laid out at once: far below what overflows Pango's
// 32-bit positions (2^31 / 1024 pixels) even for wide glyphs.
constexpr std::size_t kPieceBytes = 32 * 1024;

struct TWordAt {
    std::uint32_t Begin, End;  // in the source
};

}  // namespace

void WrapParagraph(std::string_view text, std::uint32_t begin, std::uint32_t end, int width,
                   int units, const TTextPositions& positions, std::vector<TLineSpan>& out) {
    std::vector<TWordAt> words;
    for (std::uint32_t i = begin; i < end;) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::uint32_t j = i;
        while (j < end && text[j] != ' ') ++j;
        words.push_back({i, j});
        i = j;
    }
    if (words.empty()) {
        out.push_back({});
        return;
    }
    const std::size_t n = words.size();
    const long long limit = static_cast<long long>(width) * units;
    std::string piece;
    std::vector<int> offsets, pos;
    std::size_t pieceFirst = 0, pieceEnd = 0;  // the words laid out in piece
    // Lays out words first ... as one line joined by single spaces; pos holds
    // every word's start and end.
    auto layPiece = [&](std::size_t first) {
        piece.clear();
        offsets.clear();
        std::size_t w = first;
        for (; w < n && (w == first || piece.size() < kPieceBytes); ++w) {
            if (w > first) piece += ' ';
            offsets.push_back(static_cast<int>(piece.size()));
            piece.append(text.substr(words[w].Begin, words[w].End - words[w].Begin));
            offsets.push_back(static_cast<int>(piece.size()));
        }
        pieceFirst = first;
        pieceEnd = w;
        positions(piece, offsets, pos);
    };
    auto fits = [&](std::size_t first, std::size_t last) {  // words first ... last on one line
        const long long run = static_cast<long long>(pos[2 * (last - pieceFirst) + 1]) -
                              pos[2 * (first - pieceFirst)];
        return (run + units - 1) / units * units <= limit;
    };
    layPiece(0);
    std::size_t first = 0;
    while (first < n) {
        std::size_t last = first;  // one word always makes a line
        while (last + 1 < n) {
            if (last + 1 >= pieceEnd) {
                // The line runs past the piece: lay out again from its start.
                if (first == pieceFirst) break;  // a piece's worth of words on one line
                layPiece(first);
                continue;
            }
            if (!fits(first, last + 1)) break;
            ++last;
        }
        out.push_back({words[first].Begin, words[last].End});
        first = last + 1;
        if (first < n && first >= pieceEnd) layPiece(first);
    }
}

}  // namespace skin
