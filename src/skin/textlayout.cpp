/*
 * Cuts a text into paragraphs and wraps them on demand, with a separate set of results per kept
 * width. SetText finds the paragraphs, SetWidth points cur_ at the state for a width, and
 * EnsureLines and LayoutSome both go through LayOut, which swaps a paragraph's estimate for its
 * real count. Each state keeps its counts in a Fenwick tree, so mapping between lines and
 * paragraphs takes logarithmic time. Line numbers move as estimates are replaced, so call
 * EnsureLines first and read with Line from the start it returns.
 */
#include "skin/textlayout.h"

#include <algorithm>
#include <cmath>

namespace skin {
namespace {

// Widths whose lines are kept: the current one and the last two before it.
constexpr std::size_t kKeptWidths = 3;

// Every byte up to the space counts as blank, tabs and control characters included. The unsigned
// cast keeps UTF-8 bytes above 127 from comparing as negative.
bool BlankLine(std::string_view text, std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t i = begin; i < end; ++i)
        if (static_cast<unsigned char>(text[i]) > ' ') return false;
    return true;
}

}  // namespace

void TTextLayout::SetText(std::string_view text) {
    text_ = text;
    paragraphs_.clear();
    states_.clear();
    // Points into states_, so it must be dropped together with them.
    cur_ = nullptr;
    std::size_t start = 0;
    while (true) {
        const std::size_t brk = text.find_first_of("\r\n", start);
        if (brk == std::string_view::npos) {
            // A final line break, like an empty text, starts no further line.
            if (start < text.size())
                paragraphs_.push_back(
                    {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text.size())});
            break;
        }
        paragraphs_.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(brk)});
        start = brk + 1;
        // A CR LF pair is one break: "a\r\n\r\nb" gives three paragraphs, the middle one empty.
        if (text[brk] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    const int w = width_;
    width_ = 0;
    SetWidth(w);
}

void TTextLayout::SetWidth(int width) {
    width_ = width;
    ++clock_;
    for (TWidthState& s : states_)
        if (s.Width == width) {
            cur_ = &s;
            s.LastUse = clock_;
            return;
        }
    if (states_.size() >= kKeptWidths) {
        auto oldest =
            std::min_element(states_.begin(), states_.end(),
                             [](const auto& a, const auto& b) { return a.LastUse < b.LastUse; });
        states_.erase(oldest);
    }
    states_.emplace_back();
    // The erase and the emplace_back can both move the states in memory, so cur_ is taken only
    // after them.
    cur_ = &states_.back();
    cur_->Width = width;
    cur_->LastUse = clock_;
    cur_->Lines.resize(paragraphs_.size());
    cur_->Done.assign(paragraphs_.size(), 0);
    cur_->Remaining = paragraphs_.size();
    Build(*cur_);
}

// 400 bytes at 4.5 pixels are 1800 pixels, which at width 500 makes 3.6 and so 4 lines. The inner
// max avoids dividing by a width of 0.
int TTextLayout::Estimate(std::size_t p) const {
    const TParagraph& par = paragraphs_[p];
    if (BlankLine(text_, par.Begin, par.End)) return 1;
    const double px = (par.End - par.Begin) * pixelsPerByte_;
    return std::max(1, static_cast<int>(std::ceil(px / std::max(width_, 1))));
}

int TTextLayout::CountOf(const TWidthState& s, std::size_t p) const {
    return s.Done[p] ? static_cast<int>(s.Lines[p].size()) : Estimate(p);
}

// Builds the tree in linear time by passing each finished node on to its parent. The term i & (~i
// + 1) is the lowest set bit, so node 6 adds 2 and feeds node 8.
void TTextLayout::Build(TWidthState& s) const {
    const std::size_t n = paragraphs_.size();
    s.Tree.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        s.Tree[i] += CountOf(s, i - 1);
        const std::size_t up = i + (i & (~i + 1));
        if (up <= n) s.Tree[up] += s.Tree[i];
    }
}

// Visits the nodes whose range includes p: with eight paragraphs, p = 4 updates nodes 5, 6 and 8.
void TTextLayout::Add(TWidthState& s, std::size_t p, int delta) const {
    for (std::size_t i = p + 1; i < s.Tree.size(); i += i & (~i + 1)) s.Tree[i] += delta;
}

int TTextLayout::Prefix(const TWidthState& s, std::size_t p) const {
    int sum = 0;
    for (std::size_t i = p; i > 0; i -= i & (~i + 1)) sum += s.Tree[i];
    return sum;
}

std::size_t TTextLayout::ParagraphAt(const TWidthState& s, int line) const {
    // The largest p whose preceding lines number at most line.
    const std::size_t n = paragraphs_.size();
    std::size_t pos = 0;
    std::size_t step = 1;
    while (step * 2 <= n) step *= 2;
    int rest = line;
    for (; step > 0; step /= 2) {
        const std::size_t next = pos + step;
        if (next <= n && s.Tree[next] <= rest) {
            pos = next;
            rest -= s.Tree[next];
        }
    }
    return std::min(pos, n == 0 ? 0 : n - 1);
}

int TTextLayout::LineCount() const {
    return cur_ ? Prefix(*cur_, paragraphs_.size()) : 0;
}

bool TTextLayout::Complete() const {
    return !cur_ || cur_->Remaining == 0;
}

// Wraps at width_, so s has to be the state of the current width. The returned change in line
// count is what LayoutSome adds up for its caller.
int TTextLayout::LayOut(TWidthState& s, std::size_t p, const TTextPositions& positions, int units) {
    if (s.Done[p]) return 0;
    const int before = CountOf(s, p);
    const TParagraph& par = paragraphs_[p];
    std::vector<TLineSpan>& lines = s.Lines[p];
    if (BlankLine(text_, par.Begin, par.End))
        lines.push_back({});
    else
        WrapParagraph(text_, par.Begin, par.End, width_, units, positions, lines);
    lines.shrink_to_fit();
    s.Done[p] = 1;
    --s.Remaining;
    const int delta = static_cast<int>(lines.size()) - before;
    if (delta != 0) Add(s, p, delta);
    return delta;
}

int TTextLayout::EnsureLines(int first, int count, const TTextPositions& positions, int units) {
    if (!cur_ || paragraphs_.empty()) return 0;
    TWidthState& s = *cur_;
    const std::size_t p0 = ParagraphAt(s, std::max(first, 0));
    // Stays correct through the loop below, which changes only the counts of p0 and later
    // paragraphs.
    const int start = Prefix(s, p0);
    // Paragraphs from p0 on until the laid-out lines cover the range; an
    // estimate that turns out short pulls in the next paragraph.
    int covered = start;
    for (std::size_t p = p0; p < paragraphs_.size() && covered < first + count; ++p) {
        LayOut(s, p, positions, units);
        covered += static_cast<int>(s.Lines[p].size());
    }
    return start;
}

int TTextLayout::LayoutSome(std::size_t budget, int anchor, const TTextPositions& positions,
                            int units) {
    if (!cur_) return 0;
    TWidthState& s = *cur_;
    // Held as a paragraph index because line numbers shift while the loop lays out paragraphs.
    const std::size_t anchorPar = paragraphs_.empty() ? 0 : ParagraphAt(s, std::max(anchor, 0));
    int shift = 0;
    std::size_t done = 0;
    while (s.NextTodo < paragraphs_.size() && (done == 0 || done < budget)) {
        const std::size_t p = s.NextTodo++;
        if (s.Done[p]) continue;
        const int delta = LayOut(s, p, positions, units);
        if (p < anchorPar) shift += delta;
        // The extra 1 makes empty paragraphs use up budget too, so a long run of blank lines
        // cannot stretch one step.
        done += paragraphs_[p].End - paragraphs_[p].Begin + 1;
    }
    return shift;
}

TLineSpan TTextLayout::Line(int i) const {
    if (!cur_ || i < 0 || paragraphs_.empty()) return {};
    const std::size_t p = ParagraphAt(*cur_, i);
    if (!cur_->Done[p]) return {};
    const int k = i - Prefix(*cur_, p);
    const std::vector<TLineSpan>& lines = cur_->Lines[p];
    if (k < 0 || k >= static_cast<int>(lines.size())) return {};
    return lines[static_cast<std::size_t>(k)];
}

}  // namespace skin
