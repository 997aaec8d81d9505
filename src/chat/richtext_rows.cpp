// The sources list of a sources bubble and the download chip row.
#include <algorithm>

#include "chat/chatview.h"
#include "chat/richtext.h"
#include "chat/richtext_detail.h"
#include "skin/skinengine.h"

namespace chat {
namespace {

using namespace richtext_detail;

constexpr ui::TColor kWarnFallback = ui::RGBColor(0xF8, 0x51, 0x49);

}  // namespace

TLayoutSize LayoutSourceList(TChatBubble& bubble, ui::Canvas& canvas, int maxWidth, bool draw,
                             int x, int y) {
    CanvasState saved(canvas);
    canvas.Font = bubble.Font();
    canvas.Brush.Style = ui::BrushStyle::Clear;
    MeasureCache& mc = Cache();
    const int lineH = LineHeightOf(canvas);
    int dy = 0;
    int usedWidth = 0;
    const TSourceRowArray& rows = bubble.Sources();
    const bool open = bubble.Expanded();

    auto widen = [&](int right) { usedWidth = std::max(usedWidth, right); };

    const std::string header =
        std::string(open ? "▾" : "▸") + "  Източници (" + std::to_string(rows.size()) + ")";
    canvas.Font.Bold = true;
    canvas.Font.Color = kMutedColor;
    if (draw) canvas.TextOut(x, y, header);
    widen(mc.Width(canvas, header));
    canvas.Font.Bold = false;
    dy += lineH;
    if (draw) bubble.HeaderBottom = y + dy;

    if (!open) {
        if (draw) {
            bubble.RowTop.clear();
            bubble.RowBottom.clear();
        }
        return {usedWidth, dy};
    }

    dy += lineH / 4;
    canvas.Font.Underline = true;
    canvas.Font.Color = kCiteColor;
    const int bulletW = mc.Width(canvas, "•  ");
    const int avail = maxWidth - bulletW;
    const ui::TColor warn = skin::Theme ? skin::Theme->Color("warn") : kWarnFallback;
    if (draw) {
        bubble.RowTop.assign(rows.size(), 0);
        bubble.RowBottom.assign(rows.size(), 0);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TSourceRow& row = rows[r];
        if (draw) bubble.RowTop[r] = y + dy;
        if (draw) canvas.TextOut(x, y + dy, kBullet);
        widen(mc.Width(canvas, kBullet));
        const std::string label = ValidText(
            row.Kind == "case_law" ? "⚖ " + row.Ref + " — " + row.Law : row.Law + " — " + row.Ref);
        std::string cur;
        auto flush = [&]() {
            if (draw) canvas.TextOut(x + bulletW, y + dy, cur);
            widen(bulletW + mc.Width(canvas, cur));
        };
        std::size_t i = 0;
        while (i < label.size()) {
            while (i < label.size() && label[i] == ' ') ++i;
            if (i >= label.size()) break;
            std::size_t j = i;
            while (j < label.size() && label[j] != ' ') ++j;
            std::string_view word(label.data() + i, j - i);
            if (cur.empty()) {
                cur.assign(word);
            } else {
                std::string candidate = cur + " " + std::string(word);
                if (mc.Width(canvas, candidate) <= avail) {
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
        int end = bulletW + mc.Width(canvas, cur);

        canvas.Font.Underline = false;
        auto note = [&](const std::string& text, ui::TColor color) {
            if (text.empty()) return;
            canvas.Font.Color = color;
            const std::string spaced = "  " + text;
            const int w = mc.Width(canvas, spaced);
            if (end + w <= maxWidth) {
                if (draw) canvas.TextOut(x + end, y + dy, spaced);
                end += w;
            } else {
                dy += lineH;
                const int w2 = mc.Width(canvas, text);
                if (draw) canvas.TextOut(x + bulletW, y + dy, text);
                end = bulletW + w2;
            }
            widen(end);
        };
        note(ValidText(row.Edition), kMutedColor);
        note(ValidText(row.Stale), warn);
        canvas.Font.Underline = true;
        canvas.Font.Color = kCiteColor;
        dy += lineH;
        if (draw) bubble.RowBottom[r] = y + dy;
    }
    return {usedWidth, dy};
}

TLayoutSize LayoutDownloadRow(TChatBubble& bubble, ui::Canvas& canvas, bool draw, int x, int y) {
    CanvasState saved(canvas);
    canvas.Font = bubble.Font();
    canvas.Font.Bold = false;
    canvas.Font.Underline = false;
    MeasureCache& mc = Cache();
    const int th = mc.Height(canvas);
    const int padX = th * 45 / 100;
    const int gap = th * 40 / 100;
    const int rowH = th + th * 45 / 100;
    const std::string caption = "Свали:";
    canvas.Brush.Style = ui::BrushStyle::Clear;
    if (draw) {
        canvas.Font.Color = kMutedColor;
        canvas.TextOut(x, y + (rowH - th) / 2, caption);
    }
    int cx = mc.Width(canvas, caption) + gap + gap / 2;
    for (std::size_t i = 0; i < kDownloadLabels.size(); ++i) {
        const std::string_view label = kDownloadLabels[i];
        const int lw = mc.Width(canvas, label);
        const int w = lw + 2 * padX;
        if (draw) {
            const ui::Rect r = ui::MakeRect(x + cx, y, x + cx + w, y + rowH);
            canvas.Brush.Style = ui::BrushStyle::Solid;
            canvas.Brush.Color = kChipFill;
            canvas.Pen.Color = kChipBorder;
            canvas.Pen.Width = 1;
            canvas.RoundRect(r, rowH / 2, rowH / 2);
            canvas.Brush.Style = ui::BrushStyle::Clear;
            canvas.Font.Color = kCiteColor;
            canvas.TextOut(x + cx + padX, y + (rowH - th) / 2, label);
            bubble.ChipRects[i] = r;
        }
        cx += w + gap;
    }
    return {cx - gap, rowH};
}

}  // namespace chat
