// Content layouts of a chat bubble: the rich answer text (a small markdown
// subset with clickable article citations), the sources list and the
// download chip row.
//
// Layout comes before paint: each content is laid out into a value holding
// what is drawn (runs and pieces of text, chips) and where the mouse finds
// something (cited words, the sources header and rows, chips). Painting only
// draws the value and the mouse handlers only read it. Measuring goes through
// TFontMeasure, so a layout needs no window and tests inject a fixed-width
// measure.
//
// The rich text is laid out paragraph by paragraph (TRichLayout); a paragraph
// is kept while its source line, the font and the width still fit, found at
// its place or else by its content, so a streamed answer re-lays only the
// lines that changed. A layout laid at width W whose widest line is U stays
// exact for any width in [U, W], which lets a bubble reuse it across the
// measure at the wrap width and the paint at its own width.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/font.h"
#include "ui/types.h"

namespace ui {
class Canvas;
}

namespace chat {

// What the layouts need of a text renderer.
class TFontMeasure {
public:
    virtual ~TFontMeasure() = default;
    // The width of text in font (family, size, bold and italic count).
    virtual int Width(const ui::Font& font, std::string_view text) = 0;
    // The text height of the line sample "Ащj" in font.
    virtual int Height(const ui::Font& font) = 0;
    // Whether "left right" measures as left, spaceW and right: no kerning or
    // shaping across the space between their facing characters, and no tab
    // whose width depends on where it is drawn.
    virtual bool JoinsExactly(const ui::Font& font, std::string_view left, std::string_view right,
                              int spaceW);
};

// Measures on a canvas (usually the window-less measuring one); widths are
// cached per font and text resolution for every bubble. The canvas font is
// restored when the measure goes.
class TCanvasMeasure final : public TFontMeasure {
public:
    explicit TCanvasMeasure(ui::Canvas& canvas);
    ~TCanvasMeasure() override;
    TCanvasMeasure(const TCanvasMeasure&) = delete;
    TCanvasMeasure& operator=(const TCanvasMeasure&) = delete;

    int Width(const ui::Font& font, std::string_view text) override;
    int Height(const ui::Font& font) override;
    bool JoinsExactly(const ui::Font& font, std::string_view left, std::string_view right,
                      int spaceW) override;

private:
    ui::Canvas& canvas_;
    ui::Font saved_;
};

// The plain line height of a font: the line sample's height x 1.4.
int LineHeight(TFontMeasure& measure, const ui::Font& font);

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
    // Where a citation's own text lies in the line: inside its parentheses,
    // without the blanks next to them.
    struct TSpan {
        std::size_t From = 0, To = 0;
        friend bool operator==(const TSpan&, const TSpan&) = default;
    };
    std::vector<TCitation> Cites;
    std::vector<TSpan> Text;    // one per citation
    std::vector<int> ByteCite;  // per byte of the line: citation number from 1, 0 = none
};

// The article citations of one line of visible text.
TCitationScan FindCitations(std::string_view lineText);

// One citation as a link: its cited words merged into one rectangle per
// visual line, in reading order (at the origin it was collected for).
struct TRichLink {
    TCitation Cite;
    std::vector<ui::Rect> Lines;
};

// The rectangle of one cited word (at the origin it was collected for) and its target.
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

// base with the family, size and faces of inline styles and a heading level
// (0 = none); its colour and underline stay.
ui::Font StyleFont(const ui::Font& base, const std::string& family, double baseSize,
                   TMDStyles styles, int headingLevel);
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
    bool Cite = false;       // green
    bool Underline = false;  // part of a citation's own text (no brackets)
};

// A cited word: its rectangle relative to the paragraph and its citation.
struct TRichHit {
    int X = 0, Y = 0, Width = 0, Height = 0;
    int Cite = 0;  // index into TRichParagraph::Cites
};

// Where a paragraph of three or more visual lines can be wrapped on from
// when its line grows: the start of its next-to-last visual line, kept while
// the text before its last visual line stays as it was.
struct TRichResume {
    struct TCiteSpan {
        std::size_t From = 0, To = 0;  // visible bytes
        int Cite = 0;
        friend bool operator==(const TCiteSpan&, const TCiteSpan&) = default;
    };
    std::size_t FromByte = 0;   // visible byte of the next-to-last line's first word
    std::size_t KeptBytes = 0;  // visible bytes before the last line
    // Line bytes a changed line must share: through the last line's first byte.
    std::size_t KeptSource = 0;
    std::size_t Runs = 0, Hits = 0;  // runs and hits of the lines above it
    int Y = 0;
    int UsedWidth = 0;             // of the lines above it
    std::string Head;              // the line's indent, heading and list marker
    std::vector<TCiteSpan> Spans;  // citations within the kept bytes
};

// One source line laid out.
struct TRichParagraph {
    // Tells this laying out apart from every other: a paragraph kept by a
    // later Update keeps it, so painted pixels of it can be kept too.
    std::uint64_t Id = 0;
    // Wrapped on from the paragraph of that Id, whose first KeptRows rows it
    // shares (0: laid fresh).
    std::uint64_t GrownFrom = 0;
    int KeptRows = 0;
    std::string Source;  // the line as written
    std::size_t SourceHash = 0;
    int LaidWidth = 0;  // the maximum width it was laid at
    int UsedWidth = 0;
    int Height = 0;
    std::vector<TRichRun> Runs;
    std::vector<TRichHit> Hits;
    std::vector<TCitation> Cites;
    TRichResume Resume;  // FromByte 0: none
    std::size_t Bytes() const;
};

// The laid-out rich text of one bubble, re-laid incrementally.
class TRichLayout {
public:
    // Lays text out at maxWidth in font's family and size (11 when not
    // positive). Paragraphs whose source, font and width range still fit are
    // kept, at their place or found by their source line. Returns the number
    // of paragraphs laid anew.
    int Update(TFontMeasure& measure, const ui::Font& font, std::string_view text, int maxWidth);
    // The same with the canvas font, measured on the canvas.
    int Update(ui::Canvas& canvas, std::string_view text, int maxWidth);
    // Whether Update at maxWidth with this font would change nothing.
    bool Fits(const ui::Font& font, std::string_view text, int maxWidth) const;
    // The same for the text it was last laid out from, without reading it.
    bool FitsWidth(const ui::Font& font, int maxWidth) const;

    TLayoutSize Size() const { return {usedWidth_, height_}; }
    // Draws the runs whose lines meet [clipTop, clipBottom) (relative to y) at
    // x, y in the canvas font's colour; citations green, their own text underlined.
    void Paint(ui::Canvas& canvas, int x, int y, int clipTop, int clipBottom) const;
    // The cited words at offset x, y of the paragraphs that meet
    // [clipTop, clipBottom) (relative to y), as Paint draws them.
    void CollectHits(int x, int y, std::vector<TCiteHit>& hits, int clipTop = INT_MIN,
                     int clipBottom = INT_MAX) const;
    // Every citation of the text with its top left at x, y, in reading order.
    std::vector<TRichLink> Links(int x, int y) const;
    // The citation of the word at x, y (relative to the text's top left), or
    // nullptr.
    const TCitation* CiteAt(int x, int y) const;
    // The rectangles (relative to the text's top left) of the byte ranges
    // that find picks in the text of each visual line (its runs joined, with
    // a space where they stand apart), one line high.
    using TSpanFinder =
        std::function<std::vector<std::pair<std::size_t, std::size_t>>(std::string_view text)>;
    std::vector<ui::Rect> SpanRects(TFontMeasure& measure, const TSpanFinder& find) const;

    const std::vector<TRichParagraph>& Paragraphs() const { return paras_; }
    // The top of each paragraph, in order.
    const std::vector<int>& Tops() const { return tops_; }
    std::size_t Bytes() const;
    void Clear();

private:
    // Stacks the paragraphs: their tops, the size and the widths laid at.
    void Stack();

    std::string family_;
    double size_ = 0;
    double resolution_ = 0;
    int maxWidth_ = 0;
    std::string text_;
    std::vector<TRichParagraph> paras_;
    std::vector<int> tops_;  // paragraph tops
    int usedWidth_ = 0, height_ = 0;
    int minLaid_ = 0, maxLaid_ = 0;  // of the paragraphs' LaidWidth
};

// Lays text out and, with draw, draws it at x, y.
TLayoutSize LayoutRichText(ui::Canvas& canvas, std::string_view text, int maxWidth, bool draw,
                           int x, int y);

// A piece of text of the sources list or the download row, at x, y of the
// content, in its own font and colour.
struct TTextPiece {
    int X = 0, Y = 0;
    std::string Text;
    ui::Font Font;
};

// The sources list laid out: a header line and, when open, one row per
// source (a bullet, the label wrapped word by word, edition and stale notes
// beside it where they fit). Coordinates are relative to the list's top left.
struct TSourceListLayout {
    struct TRowSpan {
        int Top = 0, Bottom = 0;
    };
    bool Open = false;
    int LaidWidth = 0;
    TLayoutSize Size;
    std::vector<TTextPiece> Pieces;  // in drawing order
    int HeaderBottom = 0;            // the bottom of the header line
    std::vector<TRowSpan> Rows;      // the vertical extent of each row (none while closed)
};
// Lays out rows in font (the bubble's) at maxWidth; warn colours stale notes.
TSourceListLayout LaySourceList(TFontMeasure& measure, const ui::Font& font,
                                const TSourceRowArray& rows, bool open, int maxWidth,
                                ui::TColor warn);

// The download row laid out: the caption, then four rounded chips.
struct TDownloadRowLayout {
    struct TChip {
        ui::Rect Rect;  // relative to the row's top left
        TTextPiece Label;
    };
    TLayoutSize Size;
    TTextPiece Caption;
    std::array<TChip, 4> Chips{};  // DOCX, PDF, MD, TXT
};
TDownloadRowLayout LayDownloadRow(TFontMeasure& measure, const ui::Font& font);

// Draws the pieces of a layout with its top left at x, y.
void PaintSourceList(ui::Canvas& canvas, const TSourceListLayout& layout, int x, int y);
void PaintDownloadRow(ui::Canvas& canvas, const TDownloadRowLayout& layout, int x, int y);

// What a bubble shows.
enum class TBubbleContent { Text, Sources, Download };

// What the mouse finds at a point of a bubble's content.
struct TBubbleHit {
    enum class TTarget { None, Citation, SourcesHeader, SourceRow, Chip };
    TTarget Target = TTarget::None;
    int Index = -1;                   // the source row or chip
    const TCitation* Cite = nullptr;  // the cited law and article
};

// A bubble's content laid out: one of the three layouts. The bubble keeps it
// from its measure to its next change; paint draws it and the mouse reads it.
class TBubbleLayout {
public:
    // Lays the content out at maxWidth in font; rich text keeps the
    // paragraphs that still fit. rows and open matter for sources only.
    void Update(TFontMeasure& measure, const ui::Font& font, TBubbleContent content,
                std::string_view text, const TSourceRowArray& rows, bool open, int maxWidth);
    // Whether the layout, made for this content, serves font and maxWidth
    // unchanged.
    bool Fits(const ui::Font& font, std::string_view text, int maxWidth) const;
    // The same for the text it was last laid out from.
    bool FitsWidth(const ui::Font& font, int maxWidth) const;

    TBubbleContent Content() const { return content_; }
    TLayoutSize Size() const;
    // Draws with the content's top left at x, y; rich text only on the rows
    // [clipTop, clipBottom) relative to y, in the canvas font's colour.
    void Paint(ui::Canvas& canvas, int x, int y, int clipTop = INT_MIN,
               int clipBottom = INT_MAX) const;
    // What lies at x, y relative to the content's top left. A closed sources
    // list is its header everywhere; an open one down to the header's bottom.
    TBubbleHit HitAt(int x, int y) const;
    // The cited words with the content's top left at x, y.
    std::vector<TCiteHit> CiteHits(int x, int y) const;

    const TRichLayout& Rich() const { return rich_; }
    const TSourceListLayout& Sources() const { return sources_; }
    const TDownloadRowLayout& Download() const { return download_; }

private:
    TBubbleContent content_ = TBubbleContent::Text;
    ui::Font font_;
    TRichLayout rich_;
    TSourceListLayout sources_;
    TDownloadRowLayout download_;
};

// The formats of the four download chips, in order.
inline constexpr std::array<const char*, 4> kDownloadFormats = {"docx", "pdf", "md", "txt"};
inline constexpr std::array<const char*, 4> kDownloadLabels = {"DOCX", "PDF", "MD", "TXT"};

// Built-in colours of the layouts (RGB values as colours, red in the low byte),
// for a theme that names none.
inline constexpr ui::TColor kCiteColor = ui::RGBColor(0x3F, 0xB9, 0x50);
inline constexpr ui::TColor kMutedColor = ui::RGBColor(0x8B, 0x98, 0xA5);
inline constexpr ui::TColor kChipFill = ui::RGBColor(0x24, 0x31, 0x40);
inline constexpr ui::TColor kChipBorder = ui::RGBColor(0x2D, 0x37, 0x44);

// The theme's colours of the layouts: citations (palette "cite"), notes and
// captions (palette "muted"), the download chips (part "chip.download", its bg
// and border); each the built-in one above when the theme lacks it.
ui::TColor CiteColor();
ui::TColor NoteColor();
ui::TColor ChipFillColor();
ui::TColor ChipBorderColor();

}  // namespace chat
