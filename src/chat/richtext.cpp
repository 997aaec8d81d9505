// The rich answer text: line kinds, inline styles, citations, wrapping into
// runs, incremental re-layout and painting of the runs.
#include "chat/richtext.h"

#include <algorithm>
#include <functional>

#include "chat/richtext_detail.h"
#include "ui/canvas.h"

namespace chat {
namespace {

using namespace richtext_detail;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Lines at CR, LF or CR LF.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i <= n; ++i) {
        if (i == n || text[i] == '\r' || text[i] == '\n') {
            f(text.substr(start, i - start));
            if (i == n) break;
            if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
}

double BaseSizeOf(const ui::Font& f) {
    return f.Size > 0 ? f.Size : 11;
}

struct ParsedLine {
    int indent = 0;
    int heading = 0;
    std::string prefix;
    bool bullet = false;
    bool numbered = false;
    std::size_t body = 0;  // where the text after the markers starts in the line
    std::string visible;
    std::vector<TMDStyles> styles;  // per visible byte
};

// Whether line[k] starts an inline mark (and how long it is), as ParseLine reads it.
std::size_t MarkAt(std::string_view s, std::size_t k) {
    if (s[k] == '*' && k + 1 < s.size() && s[k + 1] == '*') return 2;
    return (s[k] == '`' || s[k] == '*') ? 1 : 0;
}

// The line offset of visible byte v of a line parsed as p.
std::size_t SourceOffset(std::string_view line, const ParsedLine& p, std::size_t v) {
    std::size_t seen = 0;
    for (std::size_t k = p.body; k < line.size(); ++k) {
        if (const std::size_t m = MarkAt(line, k)) {
            k += m - 1;
            continue;
        }
        if (seen == v) return k;
        ++seen;
    }
    return line.size();
}

ParsedLine ParseLine(std::string_view line) {
    ParsedLine p;
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    p.indent = static_cast<int>(i);
    std::string_view s = line.substr(i);

    if (s.size() >= 2 && s[0] == '#') {
        std::size_t n = 0;
        while (n < s.size() && s[n] == '#') ++n;
        if (n <= 6 && n < s.size() && s[n] == ' ') {
            p.heading = static_cast<int>(n);
            s = s.substr(n + 1);
        }
    }
    if (p.heading == 0) {
        if (s.size() >= 2 && s[1] == ' ' && (s[0] == '-' || s[0] == '*')) {
            p.bullet = true;
            s = s.substr(2);
        } else if (s.size() > kBullet.size() && s.substr(0, kBullet.size()) == kBullet &&
                   s[kBullet.size()] == ' ') {
            p.bullet = true;
            s = s.substr(kBullet.size() + 1);
        }
        if (p.bullet) p.prefix = std::string(kBullet);
    }
    if (p.heading == 0 && !p.bullet) {
        std::size_t d = 0;
        while (d < s.size() && IsDigit(s[d])) ++d;
        if (d >= 1 && d + 1 < s.size() && s[d] == '.' && s[d + 1] == ' ') {
            p.numbered = true;
            p.prefix = std::string(s.substr(0, d + 1));
            s = s.substr(d + 2);
        }
    }

    p.body = line.size() - s.size();
    TMDStyles cur = 0;
    p.visible.reserve(s.size());
    p.styles.reserve(s.size());
    for (std::size_t k = 0; k < s.size(); ++k) {
        const std::size_t m = MarkAt(s, k);
        if (m == 2) {
            cur ^= MDSet(mdBold);
            ++k;
        } else if (m == 1) {
            cur ^= MDSet(s[k] == '`' ? mdCode : mdItalic);
        } else {
            p.visible.push_back(s[k]);
            p.styles.push_back(cur);
        }
    }
    return p;
}

void ApplyRunFont(ui::Canvas& canvas, const std::string& family, double size, const TRichRun& run,
                  ui::TColor textColor) {
    SetStyleFont(canvas, family, size, run.Styles, run.Heading);
    canvas.Font.Color = run.Cite ? CiteColor() : textColor;
    canvas.Font.Underline = run.Cite;
}

// The fonts of one paragraph, the last one asked for kept at hand: a line's
// words mostly share one.
class ParagraphFonts {
public:
    ParagraphFonts(const ui::Font& base, const std::string& family, double size, int heading)
        : base_(base), family_(family), size_(size), heading_(heading) {
        base_.Underline = false;
        Of(0);
    }
    const ui::Font& Of(TMDStyles st) {
        if (!valid_ || st != styles_) {
            font_ = StyleFont(base_, family_, size_, st, heading_);
            styles_ = st;
            valid_ = true;
        }
        return font_;
    }

private:
    ui::Font base_;
    const std::string& family_;
    double size_;
    int heading_;
    ui::Font font_;
    TMDStyles styles_ = 0;
    bool valid_ = false;
};

// A word placed on the current visual line.
struct PlacedWord {
    int x, w;
    std::string_view text;
    TMDStyles st;
    bool cite;
};

// Where a visual line after the first starts.
struct LineMark {
    std::size_t at = 0;  // visible byte of its first word
    std::size_t runs = 0, hits = 0;
    int y = 0, used = 0;
    bool set = false;
};

// The words of one paragraph flowing into visual lines, each line turned into
// runs at its end.
struct WordFlow {
    TFontMeasure& mc;
    ParagraphFonts& fonts;
    int heading, spaceW, lineH, textX, maxWidth;
    TRichParagraph& para;
    int dy = 0;
    int cx = textX;
    bool atLineStart = true;
    int usedWidth = 0;
    std::vector<PlacedWord> words{};
    LineMark prev{}, last{};  // the starts of the last two lines after the first

    // Adds the word at visible byte at of style st (cite: its citation from
    // 1, 0 = none), first ending the line when it does not fit after the space.
    void Add(std::size_t at, std::string_view word, TMDStyles st, int cite) {
        const int ww = mc.Width(fonts.Of(st), word);
        if (!atLineStart && cx + spaceW + ww > maxWidth) {
            EndLine();
            dy += lineH;
            cx = textX;
            atLineStart = true;
            prev = last;
            last = {at, para.Runs.size(), para.Hits.size(), dy, usedWidth, true};
        }
        if (!atLineStart) cx += spaceW;
        if (cite > 0) para.Hits.push_back({cx, dy, ww, lineH, cite - 1});
        words.push_back({cx, ww, word, st, cite > 0});
        cx += ww;
        usedWidth = std::max(usedWidth, cx);
        atLineStart = false;
    }

    // Plain words of one font are drawn as one piece as far as that lands
    // every word where it was measured: each join of two words must measure
    // as the two plus the plain space. Returns the end of the piece from a.
    std::size_t PieceEnd(std::size_t a) {
        std::size_t b = a + 1;
        if (!words[a].cite)
            while (b < words.size() && !words[b].cite && words[b].st == words[a].st) ++b;
        if (b - a < 2) return a + 1;
        const ui::Font& font = fonts.Of(words[a].st);
        std::size_t c = a + 1;
        while (c < b && mc.JoinsExactly(font, words[c - 1].text, words[c].text, spaceW)) ++c;
        return c;
    }

    void EndLine() {
        for (std::size_t a = 0; a < words.size();) {
            const std::size_t c = PieceEnd(a);
            TRichRun r;
            r.X = words[a].x;
            r.Y = dy;
            r.Styles = words[a].st;
            r.Heading = heading;
            r.Cite = words[a].cite;
            for (std::size_t k = a; k < c; ++k) {
                if (k > a) r.Text += ' ';
                r.Text.append(words[k].text);
            }
            r.Width = words[c - 1].x + words[c - 1].w - r.X;
            para.Runs.push_back(std::move(r));
            a = c;
        }
        words.clear();
    }
};

// Citations over the first `end` visible bytes.
std::vector<TRichResume::TCiteSpan> CiteSpans(const std::vector<int>& byteCite, std::size_t end) {
    std::vector<TRichResume::TCiteSpan> spans;
    for (std::size_t i = 0; i < end && i < byteCite.size(); ++i) {
        if (byteCite[i] == 0) continue;
        if (!spans.empty() && spans.back().To == i && spans.back().Cite == byteCite[i])
            ++spans.back().To;
        else
            spans.push_back({i, i + 1, byteCite[i]});
    }
    return spans;
}

// Whether a line that shares grow's source up to its last visual line can keep
// grow's lines above its next-to-last one: the same head and the same
// citations in the bytes before its last line.
bool CanResume(const TRichParagraph& grow, const std::string& head,
               const std::vector<int>& byteCite, const std::vector<TCitation>& cites,
               std::size_t visibleSize) {
    const TRichResume& r = grow.Resume;
    if (r.FromByte == 0 || r.Head != head || r.KeptBytes > visibleSize) return false;
    if (CiteSpans(byteCite, r.KeptBytes) != r.Spans) return false;
    for (const TRichResume::TCiteSpan& span : r.Spans) {
        const auto k = static_cast<std::size_t>(span.Cite - 1);
        if (k >= cites.size() || k >= grow.Cites.size() || cites[k] != grow.Cites[k]) return false;
    }
    return true;
}

// Lays out one source line in base's family/size. With grow (laid at
// maxWidth from a line that line shares up to grow's last visual line), its lines above the
// next-to-last are kept when nothing before its last line changed, and the rest is wrapped on from
// there; the result is the same as a fresh layout.
TRichParagraph LayParagraph(TFontMeasure& mc, const ui::Font& base, std::string_view line,
                            int maxWidth, const std::string& family, double size,
                            TRichParagraph* grow = nullptr) {
    TRichParagraph para;
    para.Source = std::string(line);
    para.SourceHash = std::hash<std::string_view>()(line);
    const std::string_view raw = line;
    std::string fixed;
    if (!ValidUtf8(line)) {
        fixed = ValidText(line);
        line = fixed;
    }
    para.LaidWidth = maxWidth;

    ParagraphFonts plain(base, family, size, 0);
    if (Trim(line).empty()) {
        para.Height = LineHeight(mc, plain.Of(0)) / 2;
        return para;
    }
    const int spaceW = mc.Width(plain.Of(0), " ");
    const int bulletW = mc.Width(plain.Of(0), kBullet);

    ParsedLine p = ParseLine(line);
    TCitationScan scan = FindCitations(p.visible);
    para.Cites = std::move(scan.Cites);

    const int indentX = p.indent * spaceW;
    ParagraphFonts fonts(base, family, size, p.heading);
    int textX = indentX;
    if (p.bullet)
        textX = indentX + bulletW + spaceW;
    else if (p.numbered)
        textX = indentX + mc.Width(fonts.Of(0), p.prefix) + spaceW;
    const int lineH = LineHeight(mc, fonts.Of(0));
    std::string head = std::to_string(p.indent);
    head += p.bullet ? 'b' : p.numbered ? 'n' : '-';
    head += std::to_string(p.heading);
    head += ' ';
    head += p.prefix;

    const bool resume = grow && CanResume(*grow, head, scan.ByteCite, para.Cites, p.visible.size());
    if (resume) {
        const TRichResume& r = grow->Resume;
        para.Runs = std::move(grow->Runs);
        para.Runs.resize(r.Runs);
        para.Hits = std::move(grow->Hits);
        para.Hits.resize(r.Hits);
    } else if (!p.prefix.empty()) {
        TRichRun r;
        r.X = indentX;
        r.Heading = p.heading;
        r.Text = p.prefix;
        r.Width = mc.Width(fonts.Of(0), p.prefix);
        para.Runs.push_back(std::move(r));
    }

    // A bullet or number without text after it still takes its width.
    const int prefixRight = para.Runs.empty() ? 0 : para.Runs.back().X + para.Runs.back().Width;
    WordFlow flow{mc, fonts, p.heading, spaceW, lineH, textX, maxWidth, para};
    flow.usedWidth = prefixRight;
    std::size_t i = 0;
    if (resume) {
        const TRichResume& r = grow->Resume;
        flow.dy = r.Y;
        flow.usedWidth = r.UsedWidth;
        flow.last = {r.FromByte, r.Runs, r.Hits, r.Y, r.UsedWidth, true};
        i = r.FromByte;
    }
    const std::string_view vis = p.visible;
    while (i < vis.size()) {
        while (i < vis.size() && vis[i] == ' ') ++i;
        if (i >= vis.size()) break;
        std::size_t j = i;
        while (j < vis.size() && vis[j] != ' ') ++j;
        flow.Add(i, vis.substr(i, j - i), p.styles[i], scan.ByteCite[i]);
        i = j;
    }
    flow.EndLine();
    para.Height = flow.dy + lineH;
    para.UsedWidth = flow.usedWidth;
    // Offsets into the line hold while ill-formed bytes come only after the
    // last line's first word (a character cut at the stream's end).
    const std::size_t keptSource =
        flow.prev.set && flow.last.set ? SourceOffset(line, p, flow.last.at) + 1 : 0;
    if (keptSource > 0 && keptSource <= raw.size() &&
        (fixed.empty() || raw.substr(0, keptSource) == line.substr(0, keptSource))) {
        TRichResume& r = para.Resume;
        r.KeptSource = keptSource;
        r.FromByte = flow.prev.at;
        r.KeptBytes = flow.last.at;
        r.Runs = flow.prev.runs;
        r.Hits = flow.prev.hits;
        r.Y = flow.prev.y;
        r.UsedWidth = flow.prev.used;
        r.Head = std::move(head);
        r.Spans = CiteSpans(scan.ByteCite, r.KeptBytes);
    }
    return para;
}

bool ParagraphFits(const TRichParagraph& p, std::string_view line, int maxWidth) {
    if (p.Source != line) return false;
    if (maxWidth == p.LaidWidth) return true;
    return p.UsedWidth <= maxWidth && maxWidth <= p.LaidWidth;
}

}  // namespace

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
    std::size_t n = sizeof(*this) + Source.capacity();
    for (const TRichRun& r : Runs) n += sizeof(r) + r.Text.capacity();
    n += Hits.capacity() * sizeof(TRichHit);
    for (const TCitation& c : Cites) n += sizeof(c) + c.Law.capacity() + c.Art.capacity();
    n += Resume.Head.capacity() + Resume.Spans.capacity() * sizeof(TRichResume::TCiteSpan);
    return n;
}

int TRichLayout::Update(ui::Canvas& canvas, std::string_view text, int maxWidth) {
    const ui::Font font = canvas.Font;
    TCanvasMeasure measure(canvas);
    return Update(measure, font, text, maxWidth);
}

int TRichLayout::Update(TFontMeasure& measure, const ui::Font& font, std::string_view text,
                        int maxWidth) {
    const double size = BaseSizeOf(font);
    if (font.Family != family_ || size != size_ || ui::TextResolution() != resolution_) {
        paras_.clear();
        family_ = font.Family;
        size_ = size;
        resolution_ = ui::TextResolution();
    }
    maxWidth_ = maxWidth;
    // Kept paragraphs are taken at their place, else by their source line (a
    // line inserted or removed above shifts the rest): first where the last
    // one found by content was followed, then anywhere.
    std::vector<TRichParagraph> old = std::move(paras_);
    paras_.clear();
    paras_.reserve(old.size() + 1);
    std::vector<bool> taken(old.size(), false);
    std::size_t next = 0;
    auto reuse = [&](std::string_view line, std::size_t at) -> TRichParagraph* {
        if (at < old.size() && !taken[at] && ParagraphFits(old[at], line, maxWidth)) {
            taken[at] = true;
            return &old[at];
        }
        const std::size_t h = std::hash<std::string_view>()(line);
        auto take = [&](std::size_t i) -> TRichParagraph* {
            if (i >= old.size() || taken[i] || old[i].SourceHash != h ||
                !ParagraphFits(old[i], line, maxWidth))
                return nullptr;
            taken[i] = true;
            next = i + 1;
            return &old[i];
        };
        if (TRichParagraph* p = take(next)) return p;
        for (std::size_t i = 0; i < old.size(); ++i)
            if (TRichParagraph* p = take(i)) return p;
        return nullptr;
    };
    int laid = 0;
    ForEachLine(text, [&](std::string_view line) {
        const std::size_t at = paras_.size();
        if (TRichParagraph* kept = reuse(line, at)) {
            paras_.push_back(std::move(*kept));
        } else if (at < old.size() && !taken[at] && old[at].Resume.FromByte != 0 &&
                   old[at].LaidWidth == maxWidth && line.size() >= old[at].Resume.KeptSource &&
                   line.substr(0, old[at].Resume.KeptSource) ==
                       std::string_view(old[at].Source).substr(0, old[at].Resume.KeptSource)) {
            // The line changed only in its last visual line, as a streamed
            // answer's last one does.
            taken[at] = true;
            paras_.push_back(LayParagraph(measure, font, line, maxWidth, family_, size_, &old[at]));
            ++laid;
        } else {
            paras_.push_back(LayParagraph(measure, font, line, maxWidth, family_, size_));
            ++laid;
        }
    });
    tops_.resize(paras_.size());
    usedWidth_ = 0;
    height_ = 0;
    for (std::size_t i = 0; i < paras_.size(); ++i) {
        tops_[i] = height_;
        height_ += paras_[i].Height;
        usedWidth_ = std::max(usedWidth_, paras_[i].UsedWidth);
    }
    return laid;
}

bool TRichLayout::Fits(const ui::Font& font, std::string_view text, int maxWidth) const {
    if (font.Family != family_ || BaseSizeOf(font) != size_ || ui::TextResolution() != resolution_)
        return false;
    std::size_t index = 0;
    bool ok = true;
    ForEachLine(text, [&](std::string_view line) {
        if (!ok) return;
        if (index >= paras_.size() || !ParagraphFits(paras_[index], line, maxWidth)) ok = false;
        ++index;
    });
    return ok && index == paras_.size();
}

void TRichLayout::Paint(ui::Canvas& canvas, int x, int y, int clipTop, int clipBottom) const {
    if (paras_.empty()) return;
    CanvasState saved(canvas);
    const ui::TColor textColor = saved.font.Color;
    canvas.Brush.Style = ui::BrushStyle::Clear;
    // First paragraph that reaches below clipTop.
    auto it = std::upper_bound(tops_.begin(), tops_.end(), clipTop);
    std::size_t i = (it == tops_.begin()) ? 0 : static_cast<std::size_t>(it - tops_.begin()) - 1;
    for (; i < paras_.size(); ++i) {
        const int top = tops_[i];
        if (top >= clipBottom) break;
        const TRichParagraph& p = paras_[i];
        if (p.Runs.empty()) continue;
        // Every visual line of a paragraph is as high as its last one; runs
        // go down line by line, so the first line in sight is searched for.
        const int lineH = p.Height - p.Runs.back().Y;
        auto r = std::partition_point(p.Runs.begin(), p.Runs.end(), [&](const TRichRun& run) {
            return top + run.Y + lineH <= clipTop;
        });
        for (; r != p.Runs.end() && top + r->Y < clipBottom; ++r) {
            ApplyRunFont(canvas, family_, size_, *r, textColor);
            canvas.TextOut(x + r->X, y + top + r->Y, r->Text);
        }
    }
}

void TRichLayout::CollectHits(int x, int y, std::vector<TCiteHit>& hits, int clipTop,
                              int clipBottom) const {
    auto it = std::upper_bound(tops_.begin(), tops_.end(), clipTop);
    std::size_t first =
        (it == tops_.begin()) ? 0 : static_cast<std::size_t>(it - tops_.begin()) - 1;
    for (std::size_t i = first; i < paras_.size() && tops_[i] < clipBottom; ++i) {
        const TRichParagraph& p = paras_[i];
        for (const TRichHit& h : p.Hits) {
            if (hits.size() == hits.capacity()) hits.reserve(hits.size() + 8);
            const TCitation& c = p.Cites[static_cast<std::size_t>(h.Cite)];
            const int left = x + h.X, top = y + tops_[i] + h.Y;
            hits.push_back({left, top, left + h.Width, top + h.Height, c.Law, c.Art});
        }
    }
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
                    const std::size_t rs = at[k - a], re = rs + r.Text.size();
                    const std::size_t f = std::max(from, rs), t = std::min(to, re);
                    if (f >= t) continue;
                    const ui::Font font =
                        StyleFont(ui::Font{}, family_, size_, r.Styles, r.Heading);
                    const std::string_view text(r.Text);
                    const int left = measure.Width(font, text.substr(0, f - rs));
                    const int right = measure.Width(font, text.substr(0, t - rs));
                    const ui::Rect piece = ui::RectXYWH(r.X + left, tops_[i] + r.Y, right - left,
                                                        measure.Height(font));
                    if (!any) {
                        hit = piece;
                        any = true;
                    } else {
                        hit.Right = piece.Right;
                        hit.Top = std::min(hit.Top, piece.Top);
                        hit.Bottom = std::max(hit.Bottom, piece.Bottom);
                    }
                }
                if (any) rects.push_back(hit);
            }
            a = b;
        }
    }
    return rects;
}

const TCitation* TRichLayout::CiteAt(int x, int y) const {
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    if (it == tops_.begin()) return nullptr;
    const std::size_t i = static_cast<std::size_t>(it - tops_.begin()) - 1;
    const TRichParagraph& p = paras_[i];
    const int py = y - tops_[i];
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
    family_.clear();
    size_ = 0;
}

TLayoutSize LayoutRichText(ui::Canvas& canvas, std::string_view text, int maxWidth, bool draw,
                           int x, int y) {
    TRichLayout layout;
    layout.Update(canvas, text, maxWidth);
    const TLayoutSize size = layout.Size();
    if (draw) layout.Paint(canvas, x, y, 0, size.Height);
    return size;
}

}  // namespace chat
