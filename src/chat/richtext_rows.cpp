// The sources list of a sources bubble, the download chip row and the layout
// value of a whole bubble's content.
#include <algorithm>

#include "chat/richtext.h"
#include "chat/richtext_detail.h"
#include "skin/skinengine.h"

namespace chat {
namespace {

using namespace richtext_detail;

ui::TColor WarnColor() {
    return skin::PaletteColor("warn");
}

ui::TColor ThemeColor(const char* name, ui::TColor builtIn) {
    const skin::TSkinTheme& theme = skin::CurrentTheme();
    return theme.HasColor(name) ? theme.Color(name) : builtIn;
}

// A chip part that is missing or not vector counts as none; the fill and border then come from
// kChipFill and kChipBorder.
const skin::TSkinPart* DownloadChip() {
    const skin::TSkinPart* p = skin::CurrentTheme().Part("chip.download");
    return p && p->IsVector() ? p : nullptr;
}

}  // namespace

ui::TColor CiteColor() {
    return ThemeColor("cite", kCiteColor);
}

ui::TColor NoteColor() {
    return ThemeColor("muted", kMutedColor);
}

// PaintDownloadRow asks for this while painting, so the chips take a new theme's fill and border
// at once; the text colours stay as they were when the layout was made.
ui::TColor ChipFillColor() {
    const skin::TSkinPart* p = DownloadChip();
    return p ? p->BgColorFor(skin::TSkinState::Normal) : kChipFill;
}

ui::TColor ChipBorderColor() {
    const skin::TSkinPart* p = DownloadChip();
    return p && p->HasBorderFor(skin::TSkinState::Normal)
               ? p->BorderColorFor(skin::TSkinState::Normal)
               : kChipBorder;
}

namespace {

void DrawPiece(ui::Canvas& canvas, const TTextPiece& piece, int x, int y) {
    canvas.Font = piece.Font;
    canvas.TextOut(x + piece.X, y + piece.Y, piece.Text);
}

// Rows of the list as the mouse sees them: the header down to its bottom,
// then each row over its lines.
TBubbleHit SourcesHit(const TSourceListLayout& l, int y) {
    TBubbleHit hit;
    // A closed list is header at any y. In an open one a y between HeaderBottom and the first row,
    // or below the last row, matches nothing and leaves the hit as constructed.
    if (!l.Open || y < l.HeaderBottom) {
        hit.Target = TBubbleHit::TTarget::SourcesHeader;
        return hit;
    }
    for (std::size_t r = 0; r < l.Rows.size(); ++r) {
        // Bottom is exclusive: with rows at 25 to 45 and 45 to 65, y = 45 belongs to the second
        // row alone.
        if (y >= l.Rows[r].Top && y < l.Rows[r].Bottom) {
            hit.Target = TBubbleHit::TTarget::SourceRow;
            hit.Index = static_cast<int>(r);
            break;
        }
    }
    return hit;
}

// The lines of an open list's rows, one after another.
struct SourceRowFlow {
    TFontMeasure& mc;
    TSourceListLayout& out;
    const ui::Font& rowFont;
    int lineH, bulletW, maxWidth;
    ui::TColor warn;
    // dy and usedWidth are LaySourceList's own variables: the rows advance them here and the
    // caller reads them for the final size.
    int& dy;
    int& usedWidth;

    void Widen(int right) { usedWidth = std::max(usedWidth, right); }
    void Put(int x, const std::string& text, const ui::Font& f) {
        out.Pieces.push_back({x, dy, text, f});
    }

    // A bullet, the label wrapped word by word, then the notes.
    void Row(const TSourceRow& row) {
        const int rowTop = dy;
        Put(0, std::string(kBullet), rowFont);
        Widen(mc.Width(rowFont, kBullet));
        const std::string label = ValidText(
            row.Kind == "case_law" ? "⚖ " + row.Ref + " — " + row.Law : row.Law + " — " + row.Ref);
        // Label leaves dy on the top of its last line so that the notes can share that line; the
        // step past it comes after them.
        int end = Label(label);
        Note(ValidText(row.Edition), NoteColor(), end);
        Note(ValidText(row.Stale), warn, end);
        dy += lineH;
        out.Rows.push_back({rowTop, dy});
    }

    // Returns the right edge of the label's last line.
    int Label(const std::string& label) {
        const int avail = maxWidth - bulletW;
        std::string cur;
        auto flush = [&]() {
            Put(bulletW, cur, rowFont);
            Widen(bulletW + mc.Width(rowFont, cur));
        };
        std::size_t i = 0;
        while (i < label.size()) {
            while (i < label.size() && label[i] == ' ') ++i;
            if (i >= label.size()) break;
            std::size_t j = i;
            while (j < label.size() && label[j] != ' ') ++j;
            // Cutting at the space byte cannot split a UTF-8 character, and a run of spaces
            // becomes the single space put between words.
            std::string_view word(label.data() + i, j - i);
            // The first word of a line is taken whatever its width, so a word wider than avail
            // stands whole on its own line and can push usedWidth past maxWidth.
            if (cur.empty()) {
                cur.assign(word);
            } else {
                std::string candidate = cur + " " + std::string(word);
                if (mc.Width(rowFont, candidate) <= avail) {
                    cur = std::move(candidate);
                } else {
                    flush();
                    dy += lineH;
                    cur.assign(word);
                }
            }
            i = j;
        }
        flush();
        return bulletW + mc.Width(rowFont, cur);
    }

    // A note follows on the line ending at end where it fits, else on a
    // line of its own.
    void Note(const std::string& text, ui::TColor color, int& end) {
        if (text.empty()) return;
        ui::Font noteFont = rowFont;
        noteFont.Underline = false;
        noteFont.Color = color;
        const std::string spaced = "  " + text;
        const int w = mc.Width(noteFont, spaced);
        // With maxWidth 240 and end 180, a note 50 wide ends at 230; a second one 30 wide would
        // reach 260, so it goes to the next line at bulletW, without the two spaces. A note itself
        // is never wrapped.
        if (end + w <= maxWidth) {
            Put(end, spaced, noteFont);
            end += w;
        } else {
            dy += lineH;
            Put(bulletW, text, noteFont);
            end = bulletW + mc.Width(noteFont, text);
        }
        Widen(end);
    }
};

}  // namespace

// Lays everything from (0, 0). The header is there in both states and shows the count of all rows;
// a closed list has no entries in Rows and is one line high.
TSourceListLayout LaySourceList(TFontMeasure& mc, const ui::Font& font, const TSourceRowArray& rows,
                                bool open, int maxWidth, ui::TColor warn) {
    TSourceListLayout out;
    out.Open = open;
    out.LaidWidth = maxWidth;
    const int lineH = LineHeight(mc, font);
    int dy = 0;
    int usedWidth = 0;

    const std::string header =
        std::string(open ? "▾" : "▸") + "  Източници (" + std::to_string(rows.size()) + ")";
    ui::Font headFont = font;
    headFont.Bold = true;
    headFont.Color = NoteColor();
    out.Pieces.push_back({0, 0, header, headFont});
    usedWidth = mc.Width(headFont, header);
    dy += lineH;
    out.HeaderBottom = dy;
    if (open) {
        // With a line height of 20 the header ends at 20 and the first row starts at 25; the
        // quarter line between belongs to neither.
        dy += lineH / 4;
        ui::Font rowFont = font;
        rowFont.Bold = false;
        rowFont.Underline = true;
        rowFont.Color = CiteColor();
        const int bulletW = mc.Width(rowFont, "•  ");
        SourceRowFlow flow{mc, out, rowFont, lineH, bulletW, maxWidth, warn, dy, usedWidth};
        for (const TSourceRow& row : rows) flow.Row(row);
    }
    out.Size = {usedWidth, dy};
    return out;
}

// Takes no maximum width: the row is one line and never wraps. The distances are whole percentages
// of the text height: at 20 the padding is 9, the gap 8, the row 29 high and the text starts 4
// down.
TDownloadRowLayout LayDownloadRow(TFontMeasure& mc, const ui::Font& font) {
    TDownloadRowLayout out;
    ui::Font f = font;
    f.Bold = false;
    f.Underline = false;
    const int th = mc.Height(f);
    const int padX = th * 45 / 100;
    const int gap = th * 40 / 100;
    const int rowH = th + th * 45 / 100;
    const int textY = (rowH - th) / 2;
    ui::Font captionFont = f;
    captionFont.Color = NoteColor();
    out.Caption = {0, textY, "Свали:", captionFont};
    ui::Font labelFont = f;
    labelFont.Color = CiteColor();
    int cx = mc.Width(f, out.Caption.Text) + gap + gap / 2;
    for (std::size_t i = 0; i < kDownloadLabels.size(); ++i) {
        const std::string label = kDownloadLabels[i];
        // With a caption 50 wide and a gap of 8 the first chip starts at 50 + 8 + 4 = 62; a label
        // of 30 with padding 9 makes it 48 wide, so it ends at 110 and the next starts at 118.
        const int w = mc.Width(f, label) + 2 * padX;
        out.Chips[i].Rect = ui::MakeRect(cx, 0, cx + w, rowH);
        out.Chips[i].Label = {cx + padX, textY, label, labelFont};
        cx += w + gap;
    }
    // The loop adds a gap after the last chip too; it is taken off here.
    out.Size = {cx - gap, rowH};
    return out;
}

void PaintSourceList(ui::Canvas& canvas, const TSourceListLayout& layout, int x, int y) {
    CanvasState saved(canvas);
    canvas.Brush.Style = ui::BrushStyle::Clear;
    for (const TTextPiece& p : layout.Pieces) DrawPiece(canvas, p, x, y);
}

void PaintDownloadRow(ui::Canvas& canvas, const TDownloadRowLayout& layout, int x, int y) {
    CanvasState saved(canvas);
    canvas.Brush.Style = ui::BrushStyle::Clear;
    DrawPiece(canvas, layout.Caption, x, y);
    for (const TDownloadRowLayout::TChip& chip : layout.Chips) {
        const ui::Rect& c = chip.Rect;
        const int radius = (c.Bottom - c.Top) / 2;
        canvas.Brush.Style = ui::BrushStyle::Solid;
        canvas.Brush.Color = ChipFillColor();
        canvas.Pen.Color = ChipBorderColor();
        canvas.Pen.Width = 1;
        canvas.RoundRect(ui::MakeRect(x + c.Left, y + c.Top, x + c.Right, y + c.Bottom), radius,
                         radius);
        canvas.Brush.Style = ui::BrushStyle::Clear;
        DrawPiece(canvas, chip.Label, x, y);
    }
}

// --- TBubbleLayout ---

void TBubbleLayout::Update(TFontMeasure& measure, const ui::Font& font, TBubbleContent content,
                           std::string_view text, const TSourceRowArray& rows, bool open,
                           int maxWidth) {
    // Only the member of the given content is laid anew. The other two may keep old data, which
    // goes unread because the other methods choose by content_.
    content_ = content;
    font_ = font;
    switch (content) {
        case TBubbleContent::Text:
            rich_.Update(measure, font, text, maxWidth);
            break;
        case TBubbleContent::Sources:
            sources_ = LaySourceList(measure, font, rows, open, maxWidth, WarnColor());
            break;
        case TBubbleContent::Download:
            download_ = LayDownloadRow(measure, font);
            break;
    }
}

// Sources and Download ignore the text and compare neither rows nor the open state, so a change of
// those needs an Update from the caller.
bool TBubbleLayout::Fits(const ui::Font& font, std::string_view text, int maxWidth) const {
    switch (content_) {
        case TBubbleContent::Text:
            return rich_.Fits(font, text, maxWidth);
        // The test for the same width matters when a word or note is wider than the bubble: laid
        // at 100 with UsedWidth 130, the range is empty and only 100 itself fits.
        case TBubbleContent::Sources:
            // Laid at W with its widest line U, the list is the same at any width in [U, W].
            return font == font_ &&
                   (maxWidth == sources_.LaidWidth ||
                    (sources_.Size.UsedWidth <= maxWidth && maxWidth <= sources_.LaidWidth));
        case TBubbleContent::Download:
            return font == font_;
    }
    return false;
}

// An empty text is enough for the second call, because Fits reads it only for Text, which has
// returned by then.
bool TBubbleLayout::FitsWidth(const ui::Font& font, int maxWidth) const {
    if (content_ == TBubbleContent::Text) return rich_.FitsWidth(font, maxWidth);
    return Fits(font, {}, maxWidth);
}

TLayoutSize TBubbleLayout::Size() const {
    switch (content_) {
        case TBubbleContent::Text:
            return rich_.Size();
        case TBubbleContent::Sources:
            return sources_.Size;
        case TBubbleContent::Download:
            return download_.Size;
    }
    return {};
}

// The clip band goes to rich text alone; the other two draw all their pieces.
void TBubbleLayout::Paint(ui::Canvas& canvas, int x, int y, int clipTop, int clipBottom) const {
    switch (content_) {
        case TBubbleContent::Text:
            rich_.Paint(canvas, x, y, clipTop, clipBottom);
            break;
        case TBubbleContent::Sources:
            PaintSourceList(canvas, sources_, x, y);
            break;
        case TBubbleContent::Download:
            PaintDownloadRow(canvas, download_, x, y);
            break;
    }
}

// x and y count from the content's top left corner, as the stored chip and row positions do, not
// from the canvas origin that Paint works with.
TBubbleHit TBubbleLayout::HitAt(int x, int y) const {
    TBubbleHit hit;
    switch (content_) {
        case TBubbleContent::Text:
            if ((hit.Cite = rich_.CiteAt(x, y))) hit.Target = TBubbleHit::TTarget::Citation;
            break;
        case TBubbleContent::Sources:
            hit = SourcesHit(sources_, y);
            break;
        case TBubbleContent::Download:
            for (std::size_t i = 0; i < download_.Chips.size(); ++i) {
                if (download_.Chips[i].Rect.Contains({x, y})) {
                    hit.Target = TBubbleHit::TTarget::Chip;
                    hit.Index = static_cast<int>(i);
                    break;
                }
            }
            break;
    }
    return hit;
}

std::vector<TCiteHit> TBubbleLayout::CiteHits(int x, int y) const {
    std::vector<TCiteHit> hits;
    if (content_ == TBubbleContent::Text) rich_.CollectHits(x, y, hits);
    return hits;
}

}  // namespace chat
