// Content layouts of a chat bubble: the rich answer text (a small markdown
// subset with clickable article citations), the sources list and the
// download chip row.
//
// Each layout is one pass that measures and, when asked, draws, so measuring
// and painting never disagree. The rich text is laid out into runs once
// (TRichLayout); painting reads the runs. A layout laid at width W whose
// widest line is U stays exact for any width in [U, W], which lets a bubble
// reuse it across the measure at the wrap width and the paint at its own
// width, and lets a streamed answer re-lay only the paragraphs that changed.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/font.h"
#include "ui/types.h"

namespace ui {
class Canvas;
}

namespace chat {

class TChatBubble;

enum TMDStyle : unsigned { mdBold = 0, mdItalic = 1, mdCode = 2 };
// A set of TMDStyle: bit (1 << style).
using TMDStyles = unsigned;
constexpr TMDStyles MDSet(TMDStyle s) {
    return 1u << s;
}
constexpr bool MDHas(TMDStyles set, TMDStyle s) {
    return (set & MDSet(s)) != 0;
}

// One parenthesised article reference of a line: law and "чл. N".
struct TCitation {
    std::string Law;
    std::string Art;
    friend bool operator==(const TCitation&, const TCitation&) = default;
};

struct TCitationScan {
    std::vector<TCitation> Cites;
    std::vector<int> ByteCite;  // per byte of the line: citation number from 1, 0 = none
};

// The article citations of one line of visible text.
TCitationScan FindCitations(std::string_view lineText);

// The rectangle of one drawn citation word (bubble coordinates) and its target.
struct TCiteHit {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::string Law;
    std::string Art;
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

// One entry of a sources bubble.
struct TSourceRow {
    std::string Law;      // for court practice: the court
    std::string Ref;      // article or case reference
    std::string Edition;  // edition note (may be empty)
    std::string Stale;    // stale note (may be empty)
    std::string Kind;     // "case_law" marks court practice
    std::string DocId;    // the court act's identifier
    friend bool operator==(const TSourceRow&, const TSourceRow&) = default;
};
using TSourceRowArray = std::vector<TSourceRow>;

// Sets the canvas font for inline styles and a heading level (0 = none).
void SetStyleFont(ui::Canvas& canvas, const std::string& family, double baseSize, TMDStyles styles,
                  int headingLevel);

struct TLayoutSize {
    int UsedWidth = 0;
    int Height = 0;
    friend bool operator==(const TLayoutSize&, const TLayoutSize&) = default;
};

// --- rich text as runs ---

// A piece of one visual line drawn in one font and colour.
struct TRichRun {
    int X = 0, Y = 0;  // relative to the paragraph's top left
    int Width = 0;
    std::string Text;
    TMDStyles Styles = 0;
    int Heading = 0;
    bool Cite = false;  // green and underlined
};

// A cited word: its rectangle relative to the paragraph and its citation.
struct TRichHit {
    int X = 0, Y = 0, Width = 0, Height = 0;
    int Cite = 0;  // index into TRichParagraph::Cites
};

// One source line laid out.
struct TRichParagraph {
    std::string Source;  // the line as written
    int LaidWidth = 0;   // the maximum width it was laid at
    int UsedWidth = 0;
    int Height = 0;
    std::vector<TRichRun> Runs;
    std::vector<TRichHit> Hits;
    std::vector<TCitation> Cites;
    std::size_t Bytes() const;
};

// The laid-out rich text of one bubble, re-laid incrementally.
class TRichLayout {
public:
    // Lays text out at maxWidth with the canvas font (family and size; size 11
    // when not positive). Paragraphs whose source, font and width range still
    // fit are kept. Returns the number of paragraphs laid anew.
    int Update(ui::Canvas& canvas, std::string_view text, int maxWidth);
    // Whether Update at maxWidth with this font would change nothing.
    bool Fits(const ui::Font& font, std::string_view text, int maxWidth) const;

    TLayoutSize Size() const { return {usedWidth_, height_}; }
    // Draws the runs whose lines meet [clipTop, clipBottom) (relative to y) at
    // x, y in the canvas font's colour; citations green and underlined.
    void Paint(ui::Canvas& canvas, int x, int y, int clipTop, int clipBottom) const;
    // The cited words at offset x, y of the paragraphs that meet
    // [clipTop, clipBottom) (relative to y), as Paint draws them.
    void CollectHits(int x, int y, std::vector<TCiteHit>& hits, int clipTop = INT_MIN,
                     int clipBottom = INT_MAX) const;

    const std::vector<TRichParagraph>& Paragraphs() const { return paras_; }
    std::size_t Bytes() const;
    void Clear();

private:
    std::string family_;
    double size_ = 0;
    double resolution_ = 0;
    int maxWidth_ = 0;
    std::string text_;
    std::vector<TRichParagraph> paras_;
    std::vector<int> tops_;  // paragraph tops
    int usedWidth_ = 0, height_ = 0;
};

// Lays text out and, with draw, draws it at x, y; when bubble is given its
// hits are cleared and rebuilt.
TLayoutSize LayoutRichText(ui::Canvas& canvas, std::string_view text, int maxWidth, bool draw,
                           int x, int y, TChatBubble* bubble);

// The sources list of a bubble; with draw it also sets the bubble's
// HeaderBottom, RowTop and RowBottom.
TLayoutSize LayoutSourceList(TChatBubble& bubble, ui::Canvas& canvas, int maxWidth, bool draw,
                             int x, int y);

// The download chips; with draw it also sets the bubble's ChipRects.
TLayoutSize LayoutDownloadRow(TChatBubble& bubble, ui::Canvas& canvas, bool draw, int x, int y);

// The formats of the four download chips, in order.
inline constexpr std::array<const char*, 4> kDownloadFormats = {"docx", "pdf", "md", "txt"};
inline constexpr std::array<const char*, 4> kDownloadLabels = {"DOCX", "PDF", "MD", "TXT"};

// Colours of the layouts (RGB values as colours, red in the low byte).
inline constexpr ui::TColor kCiteColor = ui::RGBColor(0x3F, 0xB9, 0x50);
inline constexpr ui::TColor kMutedColor = ui::RGBColor(0x8B, 0x98, 0xA5);
inline constexpr ui::TColor kChipFill = ui::RGBColor(0x24, 0x31, 0x40);
inline constexpr ui::TColor kChipBorder = ui::RGBColor(0x2D, 0x37, 0x44);

}  // namespace chat
