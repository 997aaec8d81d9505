// One paragraph of the rich answer text: line kinds, inline styles,
// citations, and wrapping into runs, fresh or on from a grown line's
// next-to-last visual line.
#include <algorithm>
#include <atomic>
#include <functional>

#include "chat/richtext.h"
#include "chat/richtext_detail.h"

namespace chat::richtext_detail {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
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
    for (std::size_t k = 0; k < s.size();) {
        // The text up to the next mark in one piece.
        std::size_t j = k;
        while (j < s.size() && s[j] != '*' && s[j] != '`') ++j;
        p.visible.append(s.substr(k, j - k));
        p.styles.insert(p.styles.end(), j - k, cur);
        if (j >= s.size()) break;
        const std::size_t m = MarkAt(s, j);
        if (m == 2)
            cur ^= MDSet(mdBold);
        else
            cur ^= MDSet(s[j] == '`' ? mdCode : mdItalic);
        k = j + m;
    }
    return p;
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
    int cite;        // its citation from 1, 0 = none
    std::size_t at;  // visible byte of its first character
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
    const std::vector<TCitationScan::TSpan>& citeText;
    int dy = 0;
    int cx = textX;
    bool atLineStart = true;
    int usedWidth = 0;
    std::vector<PlacedWord> words{};
    LineMark prev{}, last{};  // the starts of the last two lines after the first
    // The last run of the line is the underline of this citation (from 1),
    // reaching the end of openWord: the next word of the citation continues it.
    int openCite = 0;
    std::string_view openWord{};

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
        words.push_back({cx, ww, word, st, cite, at});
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

    void AddPiece(const PlacedWord& w, std::size_t from, std::size_t to, int left, int right,
                  bool underline) {
        if (from >= to) return;
        TRichRun r;
        r.X = w.x + left;
        r.Y = dy;
        r.Width = right - left;
        r.Text = std::string(w.text.substr(from, to - from));
        r.Styles = w.st;
        r.Heading = heading;
        r.Cite = true;
        r.Underline = underline;
        para.Runs.push_back(std::move(r));
    }

    // A cited word is green throughout; only its part within the citation's
    // own text is underlined, so brackets and the punctuation round them stay
    // clear, and the underline goes on over the spaces between its words.
    void AddCited(const PlacedWord& w) {
        const TCitationScan::TSpan own = citeText[static_cast<std::size_t>(w.cite - 1)];
        const std::size_t n = w.text.size();
        const std::size_t a = std::clamp(own.From, w.at, w.at + n) - w.at;
        const std::size_t b = std::clamp(own.To, w.at, w.at + n) - w.at;
        const ui::Font& font = fonts.Of(w.st);
        const int xa = a == 0 ? 0 : a == n ? w.w : mc.Width(font, w.text.substr(0, a));
        const int xb = b == n ? w.w : b == a ? xa : mc.Width(font, w.text.substr(0, b));
        if (a > 0) {
            AddPiece(w, 0, a, 0, xa, false);
            openCite = 0;
        }
        if (a < b) {
            if (openCite == w.cite && a == 0) {
                TRichRun& r = para.Runs.back();
                const std::string_view mid = w.text.substr(0, b);
                r.Text += ' ';
                if (r.Styles == w.st && mc.JoinsExactly(font, openWord, mid, spaceW)) {
                    r.Text.append(mid);
                    r.Width = w.x + xb - r.X;
                } else {
                    // Drawn apart: the space goes under the underline of the run before.
                    r.Width = w.x - r.X;
                    AddPiece(w, 0, b, 0, xb, true);
                }
            } else {
                AddPiece(w, a, b, xa, xb, true);
            }
            openCite = b == n ? w.cite : 0;
            openWord = w.text;
        }
        if (b < n) {
            AddPiece(w, b, n, xb, w.w, false);
            openCite = 0;
        }
    }

    void EndLine() {
        openCite = 0;
        for (std::size_t a = 0; a < words.size();) {
            if (words[a].cite > 0) {
                AddCited(words[a]);
                ++a;
                continue;
            }
            openCite = 0;
            const std::size_t c = PieceEnd(a);
            TRichRun r;
            r.X = words[a].x;
            r.Y = dy;
            r.Styles = words[a].st;
            r.Heading = heading;
            for (std::size_t k = a; k < c; ++k) {
                if (k > a) r.Text += ' ';
                r.Text.append(words[k].text);
            }
            r.Width = words[c - 1].x + words[c - 1].w - r.X;
            para.Runs.push_back(std::move(r));
            a = c;
        }
        words.clear();
        openCite = 0;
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

// Where the text of a parsed line starts and how high its lines are; Key
// tells apart the heads a kept part of a line must share.
struct LineHead {
    int spaceW = 0, indentX = 0, textX = 0, lineH = 0;
    std::string key;
};

LineHead HeadOf(TFontMeasure& mc, ParagraphFonts& plain, ParagraphFonts& fonts,
                const ParsedLine& p) {
    LineHead h;
    h.spaceW = mc.Width(plain.Of(0), " ");
    h.indentX = p.indent * h.spaceW;
    h.textX = h.indentX;
    if (p.bullet)
        h.textX = h.indentX + mc.Width(plain.Of(0), kBullet) + h.spaceW;
    else if (p.numbered)
        h.textX = h.indentX + mc.Width(fonts.Of(0), p.prefix) + h.spaceW;
    h.lineH = LineHeight(mc, fonts.Of(0));
    h.key = std::to_string(p.indent);
    h.key += p.bullet ? 'b' : p.numbered ? 'n' : '-';
    h.key += std::to_string(p.heading);
    h.key += ' ';
    h.key += p.prefix;
    return h;
}

// The words of the visible text from byte i on.
void FlowWords(WordFlow& flow, const ParsedLine& p, const std::vector<int>& byteCite,
               std::size_t i) {
    const std::string_view vis = p.visible;
    while (i < vis.size()) {
        while (i < vis.size() && vis[i] == ' ') ++i;
        if (i >= vis.size()) break;
        std::size_t j = i;
        while (j < vis.size() && vis[j] != ' ') ++j;
        flow.Add(i, vis.substr(i, j - i), p.styles[i], byteCite[i]);
        i = j;
    }
}

// Keeps where a later, longer version of the line can wrap on from. Offsets
// into the line hold while ill-formed bytes come only after the last line's
// first word (a character cut at the stream's end).
void NoteResume(TRichParagraph& para, const WordFlow& flow, std::string_view raw,
                std::string_view line, bool fixed, const ParsedLine& p, std::string head,
                const std::vector<int>& byteCite) {
    const std::size_t keptSource =
        flow.prev.set && flow.last.set ? SourceOffset(line, p, flow.last.at) + 1 : 0;
    if (keptSource == 0 || keptSource > raw.size() ||
        (fixed && raw.substr(0, keptSource) != line.substr(0, keptSource)))
        return;
    TRichResume& r = para.Resume;
    r.KeptSource = keptSource;
    r.FromByte = flow.prev.at;
    r.KeptBytes = flow.last.at;
    r.Runs = flow.prev.runs;
    r.Hits = flow.prev.hits;
    r.Y = flow.prev.y;
    r.UsedWidth = flow.prev.used;
    r.Head = std::move(head);
    r.Spans = CiteSpans(byteCite, r.KeptBytes);
}

}  // namespace

TRichParagraph LayParagraph(TFontMeasure& mc, const ui::Font& base, std::string_view line,
                            int maxWidth, const std::string& family, double size,
                            TRichParagraph* grow) {
    static std::atomic<std::uint64_t> lastId{0};
    TRichParagraph para;
    para.Id = ++lastId;
    para.Source = std::string(line);
    para.SourceHash = SourceKey(line);
    para.LaidWidth = maxWidth;
    const std::string_view raw = line;
    std::string fixed;
    if (!ValidUtf8(line)) {
        fixed = ValidText(line);
        line = fixed;
    }
    ParagraphFonts plain(base, family, size, 0);
    if (Trim(line).empty()) {
        para.Height = LineHeight(mc, plain.Of(0)) / 2;
        return para;
    }
    const ParsedLine p = ParseLine(line);
    TCitationScan scan = FindCitations(p.visible);
    para.Cites = std::move(scan.Cites);
    ParagraphFonts fonts(base, family, size, p.heading);
    LineHead head = HeadOf(mc, plain, fonts, p);

    const bool resume =
        grow && CanResume(*grow, head.key, scan.ByteCite, para.Cites, p.visible.size());
    if (resume) {
        const TRichResume& r = grow->Resume;
        para.GrownFrom = grow->Id;
        para.KeptRows = r.Y;
        para.Runs = std::move(grow->Runs);
        para.Runs.resize(r.Runs);
        para.Hits = std::move(grow->Hits);
        para.Hits.resize(r.Hits);
    } else if (!p.prefix.empty()) {
        TRichRun r;
        r.X = head.indentX;
        r.Heading = p.heading;
        r.Text = p.prefix;
        r.Width = mc.Width(fonts.Of(0), p.prefix);
        para.Runs.push_back(std::move(r));
    }

    WordFlow flow{mc,         fonts,    p.heading, head.spaceW, head.lineH,
                  head.textX, maxWidth, para,      scan.Text};
    // A bullet or number without text after it still takes its width.
    flow.usedWidth = para.Runs.empty() ? 0 : para.Runs.back().X + para.Runs.back().Width;
    std::size_t from = 0;
    if (resume) {
        const TRichResume& r = grow->Resume;
        flow.dy = r.Y;
        flow.usedWidth = r.UsedWidth;
        flow.last = {r.FromByte, r.Runs, r.Hits, r.Y, r.UsedWidth, true};
        from = r.FromByte;
    }
    FlowWords(flow, p, scan.ByteCite, from);
    flow.EndLine();
    para.Height = flow.dy + head.lineH;
    para.UsedWidth = flow.usedWidth;
    NoteResume(para, flow, raw, line, !fixed.empty(), p, std::move(head.key), scan.ByteCite);
    return para;
}

}  // namespace chat::richtext_detail
