// Answer text as arbitrary bytes, laid out at a width the input picks with a
// fake fixed-width measure. Laying out must end; every run and every cited
// word lies inside its paragraph and the layout; each cited word is found at
// its own place; the citation finder marks only bytes of the line; an
// answer laid out as it streams in ends as a fresh layout of the whole text,
// and what it keeps on the way is what it laid out before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "chat/richtext.h"

namespace {

// Every code point 7 pixels wide (bold 8), every font 12 high.
class FakeMeasure : public chat::TFontMeasure {
public:
    int Width(const ui::Font& font, std::string_view s) override {
        int n = 0;
        for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return (font.Bold ? 8 : 7) * n;
    }
    int Height(const ui::Font&) override { return 12; }
};

void CheckInside(const chat::TRichLayout& layout) {
    const chat::TLayoutSize size = layout.Size();
    if (size.UsedWidth < 0 || size.Height < 0) std::abort();
    int height = 0;
    for (const chat::TRichParagraph& p : layout.Paragraphs()) {
        if (p.UsedWidth > size.UsedWidth) std::abort();
        for (const chat::TRichRun& r : p.Runs)
            if (r.X < 0 || r.Width < 0 || r.X + r.Width > p.UsedWidth || r.Y < 0 || r.Y >= p.Height)
                std::abort();
        for (const chat::TRichHit& h : p.Hits)
            if (h.Cite < 0 || static_cast<std::size_t>(h.Cite) >= p.Cites.size()) std::abort();
        height += p.Height;
    }
    if (height > size.Height) std::abort();

    std::vector<chat::TCiteHit> hits;
    layout.CollectHits(0, 0, hits);
    for (const chat::TCiteHit& h : hits) {
        if (h.Left < 0 || h.Top < 0 || h.Right > size.UsedWidth || h.Bottom > size.Height ||
            h.Left >= h.Right || h.Top >= h.Bottom)
            std::abort();
        const chat::TCitation* c = layout.CiteAt(h.Left, h.Top);
        if (!c || c->Law != h.Law || c->Art != h.Art) std::abort();
    }
}

bool SameRuns(const chat::TRichLayout& a, const chat::TRichLayout& b) {
    if (!(a.Size() == b.Size()) || a.Paragraphs().size() != b.Paragraphs().size()) return false;
    for (std::size_t i = 0; i < a.Paragraphs().size(); ++i) {
        const auto& pa = a.Paragraphs()[i].Runs;
        const auto& pb = b.Paragraphs()[i].Runs;
        if (pa.size() != pb.size()) return false;
        for (std::size_t k = 0; k < pa.size(); ++k)
            if (pa[k].X != pb[k].X || pa[k].Y != pb[k].Y || pa[k].Width != pb[k].Width ||
                pa[k].Text != pb[k].Text || pa[k].Styles != pb[k].Styles)
                return false;
    }
    return true;
}

using TRunsById = std::map<std::uint64_t, std::vector<chat::TRichRun>>;

TRunsById RunsById(const chat::TRichLayout& layout) {
    TRunsById out;
    for (const chat::TRichParagraph& p : layout.Paragraphs()) out[p.Id] = p.Runs;
    return out;
}

bool SameRun(const chat::TRichRun& a, const chat::TRichRun& b) {
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Text == b.Text &&
           a.Styles == b.Styles && a.Heading == b.Heading && a.Cite == b.Cite;
}

// A paragraph that kept its Id drew as before, and a grown one as the one it
// grew from above its KeptRows: what painted rows that show them rely on.
void CheckKept(const TRunsById& before, const chat::TRichLayout& after) {
    for (const chat::TRichParagraph& p : after.Paragraphs()) {
        auto same = before.find(p.Id);
        if (same != before.end()) {
            if (same->second.size() != p.Runs.size()) std::abort();
            for (std::size_t k = 0; k < p.Runs.size(); ++k)
                if (!SameRun(same->second[k], p.Runs[k])) std::abort();
        }
        auto grown = p.GrownFrom ? before.find(p.GrownFrom) : before.end();
        if (grown == before.end()) continue;
        std::size_t k = 0;
        for (const chat::TRichRun& r : grown->second)
            if (r.Y < p.KeptRows && (k >= p.Runs.size() || !SameRun(r, p.Runs[k++]))) std::abort();
        if (k < p.Runs.size() && p.Runs[k].Y < p.KeptRows) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Widths from below zero to wider than any bubble.
    const int width = (data[0] | (data[1] << 8)) % 1200 - 20;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        const chat::TCitationScan scan = chat::FindCitations(line);
        if (scan.ByteCite.size() != line.size()) std::abort();
        for (int n : scan.ByteCite)
            if (n < 0 || static_cast<std::size_t>(n) > scan.Cites.size()) std::abort();
        start = end + 1;
    }

    FakeMeasure measure;
    ui::Font font;
    font.Family = "Sans";
    font.Size = 11;

    chat::TRichLayout fresh;
    fresh.Update(measure, font, text, width);
    CheckInside(fresh);
    if (fresh.Update(measure, font, text, width) != 0) std::abort();

    // As it streams: a third, two thirds, then the whole answer.
    chat::TRichLayout streamed;
    streamed.Update(measure, font, text.substr(0, text.size() / 3), width);
    TRunsById before = RunsById(streamed);
    streamed.Update(measure, font, text.substr(0, text.size() * 2 / 3), width);
    CheckKept(before, streamed);
    before = RunsById(streamed);
    streamed.Update(measure, font, text, width);
    CheckKept(before, streamed);
    CheckInside(streamed);
    if (!SameRuns(fresh, streamed)) std::abort();

    // Narrower, then back: the same as laid at that width at once.
    chat::TRichLayout resized;
    resized.Update(measure, font, text, width / 2);
    resized.Update(measure, font, text, width);
    if (!SameRuns(fresh, resized)) std::abort();
    return 0;
}
