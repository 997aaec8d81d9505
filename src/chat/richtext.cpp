// The rich answer text: paragraphs kept or laid anew as the text changes,
// painting of their runs, the cited words.
#include "chat/richtext.h"

#include <algorithm>
#include <functional>

#include "chat/richtext_detail.h"
#include "ui/canvas.h"

namespace chat {
namespace {

using namespace richtext_detail;

// Lines at CR, LF or CR LF.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
    // The end of the text closes a line just as a break does, so there is always at least one
    // line: "a\r\nb\n" gives "a", "b" and "", and an empty text gives one empty line.
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i <= n; ++i) {
        if (i == n || text[i] == '\r' || text[i] == '\n') {
            f(text.substr(start, i - start));
            if (i == n) break;
            // Skips the LF of a CR LF pair, which would otherwise add an empty line.
            if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
}

// Update stores this value and the fit checks compare against it, so a font without a positive
// size still matches the layout made with it.
double BaseSizeOf(const ui::Font& f) {
    return f.Size > 0 ? f.Size : 11;
}

void ApplyRunFont(ui::Canvas& canvas, const std::string& family, double size, const TRichRun& run,
                  ui::TColor textColor) {
    // The style font keeps the colour and underline already on the canvas, which are those of the
    // run before. Both must therefore be set again for each run, or a citation's look would spread
    // to the text after it.
    SetStyleFont(canvas, family, size, run.Styles, run.Heading);
    canvas.Font.Color = run.Cite ? CiteColor() : textColor;
    canvas.Font.Underline = run.Underline;
}

bool ParagraphFits(const TRichParagraph& p, std::string_view line, int maxWidth) {
    // Laid at 300 with a widest line of 240, a paragraph keeps its breaks for any width from 240
    // to 300. At 239 that line no longer fits, and at 301 a word might move up a line.
    if (p.Source != line) return false;
    // Needed apart from the range below: if UsedWidth exceeds LaidWidth the range is empty, yet
    // the same width still gives the same layout.
    if (maxWidth == p.LaidWidth) return true;
    return p.UsedWidth <= maxWidth && maxWidth <= p.LaidWidth;
}

}  // namespace

// Code takes its own family even inside a heading, and any heading is bold. With a base size of
// 11, level 1 gives 17, level 2 gives 15 and level 3 gives 13; a level outside 0 to 6 counts as
// plain text.
ui::Font StyleFont(const ui::Font& base, const std::string& family, double baseSize,
                   TMDStyles styles, int headingLevel) {
    ui::Font f = base;
    f.Family = MDHas(styles, mdCode) ? std::string("Monospace") : family;
    static constexpr int kGrow[7] = {0, 6, 4, 2, 1, 1, 1};
    const int level = (headingLevel >= 0 && headingLevel <= 6) ? headingLevel : 0;
    f.Size = baseSize + kGrow[level];
    f.Bold = level > 0 || MDHas(styles, mdBold);
    f.Italic = MDHas(styles, mdItalic);
    return f;
}

void SetStyleFont(ui::Canvas& canvas, const std::string& family, double baseSize, TMDStyles styles,
                  int headingLevel) {
    canvas.Font = StyleFont(canvas.Font, family, baseSize, styles, headingLevel);
}

std::size_t TRichParagraph::Bytes() const {
    // An estimate from string and vector capacities, without the allocator's own overhead.
    std::size_t n = sizeof(*this) + Source.capacity();
    for (const TRichRun& r : Runs) n += sizeof(r) + r.Text.capacity();
    n += Hits.capacity() * sizeof(TRichHit);
    for (const TCitation& c : Cites) n += sizeof(c) + c.Law.capacity() + c.Art.capacity();
    n += Resume.Head.capacity() + Resume.Spans.capacity() * sizeof(TRichResume::TCiteSpan);
    return n;
}

// Whether p is line as it was before it changed only in its last visual
// line, as a streamed answer's last one does.
static bool GrewInto(const TRichParagraph& p, std::string_view line, int maxWidth) {
    // The width must be the very one it was laid at, not just within the range. The line must
    // share its first KeptSource bytes; what follows may differ freely, so with KeptSource 41 a
    // line of 41 bytes or more can qualify.
    return p.Resume.FromByte != 0 && p.LaidWidth == maxWidth &&
           line.size() >= p.Resume.KeptSource &&
           line.substr(0, p.Resume.KeptSource) ==
               std::string_view(p.Source).substr(0, p.Resume.KeptSource);
}

int TRichLayout::Update(ui::Canvas& canvas, std::string_view text, int maxWidth) {
    // Copied before measuring, since the measure changes the canvas font and puts it back only
    // when it goes.
    const ui::Font font = canvas.Font;
    TCanvasMeasure measure(canvas);
    return Update(measure, font, text, maxWidth);
}

int TRichLayout::Update(TFontMeasure& measure, const ui::Font& font, std::string_view text,
                        int maxWidth) {
    const double size = BaseSizeOf(font);
    // Run widths and heights depend on all three, so nothing laid before can be kept once one
    // changes. Colour is not compared because Paint supplies it.
    if (font.Family != family_ || size != size_ || ui::TextResolution() != resolution_) {
        paras_.clear();
        family_ = font.Family;
        size_ = size;
        resolution_ = ui::TextResolution();
    }
    maxWidth_ = maxWidth;
    // Kept paragraphs are found by their source line: first after the last
    // one taken (a line inserted or removed above shifts the rest), then at
    // their place, then anywhere.
    std::vector<TRichParagraph> old = std::move(paras_);
    // A moved-from vector has no promised content, so it is emptied explicitly before it is filled
    // again.
    paras_.clear();
    paras_.reserve(old.size() + 1);
    // A kept paragraph is moved out of old, so each may be taken once; two equal lines need two
    // old paragraphs.
    std::vector<bool> taken(old.size(), false);
    std::size_t next = 0;
    auto reuse = [&](std::string_view line, std::size_t at, bool anywhere) -> TRichParagraph* {
        // The hash only rules out candidates cheaply; ParagraphFits still compares the text, so
        // two lines with the same hash are not mixed up.
        const std::size_t key = SourceKey(line);
        auto take = [&](std::size_t i) -> TRichParagraph* {
            if (i >= old.size() || taken[i] || old[i].SourceHash != key ||
                !ParagraphFits(old[i], line, maxWidth))
                return nullptr;
            taken[i] = true;
            next = i + 1;
            return &old[i];
        };
        // With old lines A, B, C and new text X, A, B, C, X is laid anew and next stays 0. A is
        // then found there although its place is now 1, and B and C follow in turn.
        if (TRichParagraph* p = take(next)) return p;
        if (TRichParagraph* p = take(at)) return p;
        // An empty line found elsewhere is taken only after every other
        // line: taken now, it could be the one that follows another line.
        if (anywhere)
            for (std::size_t i = 0; i < old.size(); ++i)
                if (TRichParagraph* p = take(i)) return p;
        return nullptr;
    };
    auto grown = [&](std::string_view line, std::size_t i) {
        return i < old.size() && !taken[i] && GrewInto(old[i], line, maxWidth);
    };
    int laid = 0;
    std::vector<std::pair<std::size_t, std::string_view>> emptyLines;  // still to be found
    ForEachLine(text, [&](std::string_view line) {
        const std::size_t at = paras_.size();
        const bool empty = Trim(line).empty();
        if (TRichParagraph* kept = reuse(line, at, !empty)) {
            paras_.push_back(std::move(*kept));
            return;
        }
        if (empty) {
            // The default paragraph holds the place, so that the lines after it get the right
            // index; the loop after this pass replaces it.
            emptyLines.emplace_back(at, line);
            paras_.emplace_back();
            return;
        }
        // The grown line is looked for after the last line found by content
        // (lines came or went above it), else at its place.
        const std::size_t i = grown(line, next) ? next : at;
        if (grown(line, i)) {
            // Taken before laying, so that no later line can reuse the paragraph this one is
            // wrapped on from.
            taken[i] = true;
            next = i + 1;
            paras_.push_back(LayParagraph(measure, font, line, maxWidth, family_, size_, &old[i]));
        } else {
            paras_.push_back(LayParagraph(measure, font, line, maxWidth, family_, size_));
        }
        ++laid;
    });
    // By now the other lines have claimed their paragraphs, so an empty line may search all that
    // is left. The views still point into text, which outlives this loop.
    for (const auto& [at, line] : emptyLines) {
        if (TRichParagraph* kept = reuse(line, at, true)) {
            paras_[at] = std::move(*kept);
        } else {
            paras_[at] = LayParagraph(measure, font, line, maxWidth, family_, size_);
            ++laid;
        }
    }
    Stack();
    return laid;
}

// Runs after each change of paras_ in Update, since painting and hit tests search tops_. Heights
// 20, 34 and 20 give tops 0, 20 and 54 and a total of 74.
void TRichLayout::Stack() {
    tops_.resize(paras_.size());
    usedWidth_ = 0;
    height_ = 0;
    // Without paragraphs these limits stay crossed, so FitsWidth has to test for an empty list
    // before it uses them.
    minLaid_ = INT_MAX;
    maxLaid_ = INT_MIN;
    for (std::size_t i = 0; i < paras_.size(); ++i) {
        tops_[i] = height_;
        height_ += paras_[i].Height;
        usedWidth_ = std::max(usedWidth_, paras_[i].UsedWidth);
        minLaid_ = std::min(minLaid_, paras_[i].LaidWidth);
        maxLaid_ = std::max(maxLaid_, paras_[i].LaidWidth);
    }
}

bool TRichLayout::FitsWidth(const ui::Font& font, int maxWidth) const {
    if (font.Family != family_ || BaseSizeOf(font) != size_ || ui::TextResolution() != resolution_)
        return false;
    // Every paragraph laid at maxWidth, or each one's used width to laid
    // width range holding it; else paragraph by paragraph.
    if (paras_.empty() || (minLaid_ == maxWidth && maxLaid_ == maxWidth) ||
        (usedWidth_ <= maxWidth && maxWidth <= minLaid_))
        return true;
    // Reached with success only when a paragraph passes by equal width alone. At 200, one laid at
    // 200 but 210 wide and one laid at 300 and 120 wide defeat both shortcuts, yet each fits.
    return std::all_of(paras_.begin(), paras_.end(), [&](const TRichParagraph& p) {
        return maxWidth == p.LaidWidth || (p.UsedWidth <= maxWidth && maxWidth <= p.LaidWidth);
    });
}

bool TRichLayout::Fits(const ui::Font& font, std::string_view text, int maxWidth) const {
    if (font.Family != family_ || BaseSizeOf(font) != size_ || ui::TextResolution() != resolution_)
        return false;
    std::size_t index = 0;
    bool ok = true;
    // Lines are compared by place, unlike in Update, where a moved line is still found. The walk
    // cannot be stopped, so after a mismatch the remaining lines are passed over.
    ForEachLine(text, [&](std::string_view line) {
        if (!ok) return;
        if (index >= paras_.size() || !ParagraphFits(paras_[index], line, maxWidth)) ok = false;
        ++index;
    });
    // The count catches a text that lost lines at its end, where each line left still matches.
    return ok && index == paras_.size();
}

void TRichLayout::Paint(ui::Canvas& canvas, int x, int y, int clipTop, int clipBottom) const {
    if (paras_.empty()) return;
    CanvasState saved(canvas);
    // Read before the loop, because each run sets its own colour on the canvas.
    const ui::TColor textColor = saved.font.Color;
    canvas.Brush.Style = ui::BrushStyle::Clear;
    // First paragraph that reaches below clipTop.
    auto it = std::upper_bound(tops_.begin(), tops_.end(), clipTop);
    // Steps back to the last paragraph starting at or above clipTop: with tops 0, 20, 54 and
    // clipTop 30 the search stops at 54 and painting starts at index 1. A clipTop above the text
    // starts at 0.
    std::size_t i = (it == tops_.begin()) ? 0 : static_cast<std::size_t>(it - tops_.begin()) - 1;
    for (; i < paras_.size(); ++i) {
        const int top = tops_[i];
        if (top >= clipBottom) break;
        const TRichParagraph& p = paras_[i];
        // Also guards the Runs.back() below, which needs at least one run.
        if (p.Runs.empty()) continue;
        // Every visual line of a paragraph is as high as its last one; runs
        // go down line by line, so the first line in sight is searched for.
        const int lineH = p.Height - p.Runs.back().Y;
        // The search relies on runs being ordered by Y. With top 20, line height 20 and clipTop
        // 45, the line at Y 0 ends at 40 and is skipped, while the one at Y 20 ends at 60 and is
        // drawn first.
        auto r = std::partition_point(p.Runs.begin(), p.Runs.end(), [&](const TRichRun& run) {
            return top + run.Y + lineH <= clipTop;
        });
        for (; r != p.Runs.end() && top + r->Y < clipBottom; ++r) {
            ApplyRunFont(canvas, family_, size_, *r, textColor);
            canvas.TextOut(x + r->X, y + top + r->Y, r->Text);
        }
    }
}

// Appends to hits without clearing them. The clip picks whole paragraphs, so words of a paragraph
// partly in sight are included even where their own line is not.
void TRichLayout::CollectHits(int x, int y, std::vector<TCiteHit>& hits, int clipTop,
                              int clipBottom) const {
    auto it = std::upper_bound(tops_.begin(), tops_.end(), clipTop);
    std::size_t first =
        (it == tops_.begin()) ? 0 : static_cast<std::size_t>(it - tops_.begin()) - 1;
    for (std::size_t i = first; i < paras_.size() && tops_[i] < clipBottom; ++i) {
        const TRichParagraph& p = paras_[i];
        for (const TRichHit& h : p.Hits) {
            // Grows in small steps instead of leaving it to the vector, which keeps the spare
            // capacity low.
            if (hits.size() == hits.capacity()) hits.reserve(hits.size() + 8);
            const TCitation& c = p.Cites[static_cast<std::size_t>(h.Cite)];
            const int left = x + h.X, top = y + tops_[i] + h.Y;
            hits.push_back({left, top, left + h.Width, top + h.Height, c.Law, c.Art});
        }
    }
}

std::vector<TRichLink> TRichLayout::Links(int x, int y) const {
    std::vector<TRichLink> links;
    for (std::size_t i = 0; i < paras_.size(); ++i) {
        const TRichParagraph& p = paras_[i];
        if (p.Hits.empty()) continue;
        // Hits number citations within their paragraph, so this offset turns them into places in
        // links: with two links already there, citation 1 is links[3].
        const std::size_t first = links.size();
        for (const TCitation& c : p.Cites) links.push_back({c, {}});
        // Hits run word by word, line by line: a citation's next line starts
        // a new rectangle, its next word on the same line widens the last.
        for (const TRichHit& h : p.Hits) {
            std::vector<ui::Rect>& lines = links[first + static_cast<std::size_t>(h.Cite)].Lines;
            const int left = x + h.X, top = y + tops_[i] + h.Y;
            if (!lines.empty() && lines.back().Top == top)
                lines.back().Right = std::max(lines.back().Right, left + h.Width);
            else
                lines.push_back(ui::Rect{left, top, left + h.Width, top + h.Height});
        }
    }
    // Citations without a hit word go only at the end, since removing them earlier would shift the
    // places the hits refer to.
    std::erase_if(links, [](const TRichLink& l) { return l.Lines.empty(); });
    return links;
}

std::vector<ui::Rect> TRichLayout::SpanRects(TFontMeasure& measure, const TSpanFinder& find) const {
    std::vector<ui::Rect> rects;
    for (std::size_t i = 0; i < paras_.size(); ++i) {
        const std::vector<TRichRun>& runs = paras_[i].Runs;
        // One visual line at a time, so that a phrase over several runs is found.
        for (std::size_t a = 0; a < runs.size();) {
            std::size_t b = a + 1;
            while (b < runs.size() && runs[b].Y == runs[a].Y) ++b;
            std::string line;
            std::vector<std::size_t> at;  // where each run starts in line
            for (std::size_t k = a; k < b; ++k) {
                // A gap between runs becomes one space, so a phrase that crosses a change of style
                // can match. That space belongs to no run, which is why the run starts are
                // recorded in at.
                if (k > a && runs[k].X > runs[k - 1].X + runs[k - 1].Width) line += ' ';
                at.push_back(line.size());
                line += runs[k].Text;
            }
            for (const auto& [from, to] : find(line)) {
                // One rectangle per hit: its pieces and the spaces between them.
                ui::Rect hit;
                bool any = false;
                for (std::size_t k = a; k < b; ++k) {
                    const TRichRun& r = runs[k];
                    // Cuts the hit down to this run. In "foo bar" made of two runs, the range 2 to
                    // 5 takes byte 2 of the first run and byte 4, the start of the second; the
                    // space at 3 adds no piece.
                    const std::size_t rs = at[k - a], re = rs + r.Text.size();
                    const std::size_t f = std::max(from, rs), t = std::min(to, re);
                    if (f >= t) continue;
                    const ui::Font font =
                        StyleFont(ui::Font{}, family_, size_, r.Styles, r.Heading);
                    const std::string_view text(r.Text);
                    // Both edges are measured as prefixes from the run's start, the point from
                    // which its text is drawn.
                    const int left = measure.Width(font, text.substr(0, f - rs));
                    const int right = measure.Width(font, text.substr(0, t - rs));
                    const ui::Rect piece = ui::RectXYWH(r.X + left, tops_[i] + r.Y, right - left,
                                                        measure.Height(font));
                    if (!any) {
                        hit = piece;
                        any = true;
                    } else {
                        // Runs of a line go from left to right, so the last piece sets the right
                        // edge; fonts of different height on the line make top and bottom a union.
                        hit.Right = piece.Right;
                        hit.Top = std::min(hit.Top, piece.Top);
                        hit.Bottom = std::max(hit.Bottom, piece.Bottom);
                    }
                }
                // A hit that covers only a joining space has no piece and gives no rectangle.
                if (any) rects.push_back(hit);
            }
            a = b;
        }
    }
    return rects;
}

const TCitation* TRichLayout::CiteAt(int x, int y) const {
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    // True above the text and for an empty layout. A point below the text reaches the last
    // paragraph instead and simply meets none of its hits.
    if (it == tops_.begin()) return nullptr;
    const std::size_t i = static_cast<std::size_t>(it - tops_.begin()) - 1;
    const TRichParagraph& p = paras_[i];
    const int py = y - tops_[i];
    // The returned pointer leads into paras_, so it holds only until the next Update or Clear.
    for (const TRichHit& h : p.Hits)
        if (x >= h.X && x < h.X + h.Width && py >= h.Y && py < h.Y + h.Height)
            return &p.Cites[static_cast<std::size_t>(h.Cite)];
    return nullptr;
}

std::size_t TRichLayout::Bytes() const {
    std::size_t n = sizeof(*this) + text_.capacity() + tops_.capacity() * sizeof(int);
    for (const TRichParagraph& p : paras_) n += p.Bytes();
    return n;
}

void TRichLayout::Clear() {
    paras_.clear();
    tops_.clear();
    usedWidth_ = height_ = 0;
    minLaid_ = maxLaid_ = 0;
    family_.clear();
    // BaseSizeOf never returns 0, so no font matches a cleared layout, and both fit checks fail
    // until the next Update.
    size_ = 0;
}

TLayoutSize LayoutRichText(ui::Canvas& canvas, std::string_view text, int maxWidth, bool draw,
                           int x, int y) {
    // The layout lives only for this call, so each call lays the whole text anew; text drawn
    // repeatedly is better served by a kept TRichLayout.
    TRichLayout layout;
    layout.Update(canvas, text, maxWidth);
    const TLayoutSize size = layout.Size();
    if (draw) layout.Paint(canvas, x, y, 0, size.Height);
    return size;
}

}  // namespace chat
