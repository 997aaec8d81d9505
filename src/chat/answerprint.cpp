/*
 * Gathers an answer with its question, sources and note from the chat view, lays them out as one
 * tall column and prints that column in slices. Lay stores where each part sits and which bands
 * must stay whole, Paginate turns the bands into page starts, and DrawPage draws the column
 * shifted up by its page's start and clipped to the slice. Paginate has to run before DrawPage and
 * with the same body size, because drawing reads the positions and starts stored by it.
 */
#include "chat/answerprint.h"

#include <algorithm>

#include "chat/chatview.h"
#include "skin/skincontrols.h"
#include "ui/canvas.h"

namespace chat {

namespace {

// Paper is white: black text, grey for what only frames it.
constexpr ui::TColor kInk = ui::RGBColor(0x00, 0x00, 0x00);
constexpr ui::TColor kGrey = ui::RGBColor(0x60, 0x60, 0x60);
constexpr ui::TColor kRule = ui::RGBColor(0xB0, 0xB0, 0xB0);
constexpr ui::TColor kWarnInk = ui::RGBColor(0xA0, 0x50, 0x00);
constexpr int kTextPt = 11, kTitlePt = 15, kSmallPt = 9;

bool Blank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

ui::Font TextFont() {
    return skin::SkinFont(kTextPt, false, kInk);
}
ui::Font TitleFont() {
    return skin::SkinFont(kTitlePt, true, kInk);
}
ui::Font SmallFont() {
    return skin::SkinFont(kSmallPt, false, kGrey);
}

// One band per visual line of a rich layout placed at top.
void AddRichBands(const TRichLayout& layout, int top, std::vector<TPrintBand>& bands) {
    int paraTop = top;
    for (const TRichParagraph& p : layout.Paragraphs()) {
        std::vector<int> ys;
        for (const TRichRun& r : p.Runs) ys.push_back(r.Y);
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        // The first band starts at the paragraph's top even when its first run sits lower or it
        // has no runs, so the bands cover the full height. Run offsets 4, 20 and 20 in a paragraph
        // 36 high give the bands 0-4, 4-20 and 20-36.
        if (ys.empty() || ys.front() > 0) ys.insert(ys.begin(), 0);
        for (std::size_t i = 0; i < ys.size(); ++i) {
            const int bottom = i + 1 < ys.size() ? ys[i + 1] : p.Height;
            if (bottom > ys[i]) bands.push_back({paraTop + ys[i], paraTop + bottom});
        }
        paraTop += p.Height;
    }
}

}  // namespace

TPrintedAnswer CollectAnswer(const TChatView& view, const TChatBubble& answer) {
    TPrintedAnswer out;
    out.Answer = answer.Text();
    out.Date = PrintDate(std::time(nullptr));
    const auto& bubbles = view.Bubbles();
    // The bubble is matched by address, so a copy of it is not found; the result then holds just
    // the text and the date.
    const auto at = std::find(bubbles.begin(), bubbles.end(), &answer);
    if (at == bubbles.end()) return out;
    for (auto it = at; it != bubbles.begin();) {
        --it;
        if ((*it)->Kind() == TBubbleKind::User) {
            out.Question = (*it)->Text();
            break;
        }
        // An earlier answer ends the search, so an answer without a question of its own does not
        // get the question of another one.
        if ((*it)->Kind() == TBubbleKind::Answer) break;
    }
    for (auto it = at + 1; it != bubbles.end(); ++it) {
        const TChatBubble& b = **it;
        if (b.Kind() != TBubbleKind::Info) break;
        // A download bubble is passed over without ending the scan, so sources or a note after it
        // are still found.
        if (b.IsDownload()) continue;
        if (!b.Sources().empty()) {
            out.Sources = b.Sources();
        } else if (!Blank(b.Text())) {
            // A later note replaces an earlier one, as a later source list does.
            out.AsOfNote = b.Text();
        }
    }
    return out;
}

std::string PrintDate(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d г.", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900);
    return buf;
}

// A band that would cross the page's end moves to a new page at its own top. Bands 0-40, 40-80 and
// 80-120 with a height of 100 give the starts 0 and 80, since 120 is past 100.
std::vector<int> PageStarts(const std::vector<TPrintBand>& bands, int pageHeight) {
    const int h = std::max(1, pageHeight);
    std::vector<int> starts{0};
    int start = 0;
    for (const TPrintBand& b : bands) {
        if (b.Bottom - start <= h) continue;
        if (b.Top > start) {
            start = b.Top;
            starts.push_back(start);
        }
        // Moving the start to the band's top is not enough for a band taller than a page, so it is
        // cut every h units: a band 0-250 with h = 100 gives 0, 100 and 200. Bands after it
        // continue on the last of these pages while they fit.
        while (b.Bottom - start > h) {
            start += h;
            starts.push_back(start);
        }
    }
    return starts;
}

TAnswerDocument::TAnswerDocument(TPrintedAnswer answer) : answer_(std::move(answer)) {
    if (Blank(answer_.Question)) answer_.Question = kUntitled;
}

// Adds the bands from top to bottom, the order PageStarts needs, and leaves the total height in
// height_.
void TAnswerDocument::Lay(ui::Canvas& canvas, int width) {
    bands_.clear();
    canvas.Font = TextFont();
    lineH_ = canvas.LineHeight();
    canvas.Font = SmallFont();
    smallH_ = canvas.LineHeight();
    // Space kept free at the foot of each page: the footer's own line and the height of one text
    // line above it. Paginate and DrawPage both subtract it and must agree.
    footerH_ = smallH_ + lineH_;

    // y runs down the whole document without regard to pages; each part takes its top from y
    // before y moves past it.
    int y = 0;
    canvas.Font = TitleFont();
    const int titleH = canvas.LineHeight();
    titleLines_ = canvas.WrapText(answer_.Question, width);
    titleTop_ = y;
    for (std::size_t i = 0; i < titleLines_.size(); ++i, y += titleH)
        bands_.push_back({y, y + titleH});
    y += smallH_ / 3;
    dateTop_ = y;
    bands_.push_back({y, y + smallH_});
    y += smallH_ + lineH_ / 2;
    ruleY_ = y;
    y += lineH_ / 2 + 1;

    canvas.Font = TextFont();
    textTop_ = y;
    text_.Update(canvas, answer_.Answer, width);
    AddRichBands(text_, textTop_, bands_);
    y += text_.Size().Height;

    // Lay can run again on the same document, so the old list is dropped first; DrawPage takes an
    // empty Pieces as no sources to paint.
    sources_ = {};
    if (!answer_.Sources.empty()) {
        y += lineH_;
        sourcesTop_ = y;
        TCanvasMeasure measure(canvas);
        sources_ = LaySourceList(measure, TextFont(), answer_.Sources, true, width, kWarnInk);
        // On paper the list cannot be folded: its header loses the fold mark.
        if (!sources_.Pieces.empty())
            sources_.Pieces.front().Text =
                "Източници (" + std::to_string(answer_.Sources.size()) + ")";
        bands_.push_back({y, y + sources_.HeaderBottom});
        for (const auto& row : sources_.Rows) bands_.push_back({y + row.Top, y + row.Bottom});
        y += sources_.Size.Height;
    }

    note_.Clear();
    if (!Blank(answer_.AsOfNote)) {
        y += lineH_;
        noteTop_ = y;
        canvas.Font = TextFont();
        canvas.Font.Color = kGrey;
        note_.Update(canvas, answer_.AsOfNote, width);
        AddRichBands(note_, noteTop_, bands_);
        y += note_.Size().Height;
    }
    height_ = y;
}

int TAnswerDocument::Paginate(ui::Canvas& canvas, ui::Size body) {
    Lay(canvas, std::max(1, body.Width));
    // A body no taller than the footer gives a height below 1 here, which PageStarts raises to 1;
    // DrawPage clamps in the same way.
    starts_ = PageStarts(bands_, body.Height - footerH_);
    return PageCount();
}

void TAnswerDocument::DrawPage(ui::Canvas& canvas, ui::Size body, int index) {
    // Before the first Paginate there are no pages, so this also keeps starts_ from being read
    // while empty.
    if (index < 0 || index >= PageCount()) return;
    const int pageH = std::max(1, body.Height - footerH_);
    const int s = starts_[static_cast<std::size_t>(index)];
    // The slice ends where the next page starts or, on the last page, at the document's end; s + 1
    // keeps it from being empty.
    const int e = index + 1 < PageCount() ? starts_[static_cast<std::size_t>(index) + 1]
                                          : std::max(height_, s + 1);
    canvas.Save();
    // Clipping at the next page's start keeps a line that moved there from also showing cut off
    // here. With starts 0 and 80 and a page height of 100, the first page is clipped at 80.
    canvas.IntersectClip({0, 0, body.Width, std::min(pageH, e - s)});
    canvas.Brush.Style = ui::BrushStyle::Clear;

    canvas.Font = TitleFont();
    const int titleH = canvas.LineHeight();
    for (std::size_t i = 0; i < titleLines_.size(); ++i)
        canvas.TextOut(0, titleTop_ + static_cast<int>(i) * titleH - s, titleLines_[i]);
    canvas.Font = SmallFont();
    canvas.TextOut(0, dateTop_ - s, answer_.Date);
    canvas.Pen.Color = kRule;
    canvas.Pen.Width = 1;
    canvas.Line(0, ruleY_ - s, body.Width, ruleY_ - s);

    canvas.Font = TextFont();
    // The last two arguments are the page's slice in the text's own coordinates: a page starting
    // at 80 with the text's top at 50 passes 30.
    text_.Paint(canvas, 0, textTop_ - s, s - textTop_, e - textTop_);
    if (!sources_.Pieces.empty()) PaintSourceList(canvas, sources_, 0, sourcesTop_ - s);
    if (!note_.Paragraphs().empty()) {
        canvas.Font.Color = kGrey;
        note_.Paint(canvas, 0, noteTop_ - s, s - noteTop_, e - noteTop_);
    }
    // The clip has to go before the footer is drawn, because the footer lies below the slice.
    canvas.Restore();

    canvas.Font = SmallFont();
    const std::string footer =
        "Страница " + std::to_string(index + 1) + " от " + std::to_string(PageCount());
    canvas.TextOut((body.Width - canvas.TextWidth(footer)) / 2, body.Height - smallH_, footer);
}

std::string PrintAnswer(ui::Form* owner, const TPrintedAnswer& answer) {
    TAnswerDocument document(answer);
    std::string error;
    switch (
        ui::Print(owner, answer.Question.empty() ? kUntitled : answer.Question, document, error)) {
        case ui::PrintResult::Printed:
            return "Отговорът е изпратен за печат.";
        case ui::PrintResult::Cancelled:
            return "";
        case ui::PrintResult::Failed:
            break;
    }
    // The reason for the failure is appended only when there is one.
    return error.empty() ? "Отговорът не може да се отпечата."
                         : "Отговорът не може да се отпечата: " + error;
}

}  // namespace chat
