// The wrapped lines of a long plain text, laid out a paragraph at a time as
// they are needed: what is in view first, the rest in small steps later.
// Paragraphs not laid out yet count with an estimate from their length, so the
// content height is known at once and becomes exact as the steps go on. The
// layouts of the last few widths are kept, so resizing back costs nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "skin/scrollmath.h"

namespace skin {

class TTextLayout {
public:
    // The text must outlive the layout (or the next SetText).
    void SetText(std::string_view text);
    // Switches to the lines for width (kept or new); estimated until laid out.
    void SetWidth(int width);
    int Width() const { return width_; }
    // How wide a byte of text is on average, in pixels: the estimate's base.
    void SetPixelsPerByte(double ppb) { pixelsPerByte_ = ppb; }

    // Lines in all, counting the paragraphs not laid out by their estimate.
    int LineCount() const;
    bool Complete() const;

    // Lays out the paragraphs that hold lines first ... first + count - 1 (by
    // the current count); returns the line the first of them then starts at.
    int EnsureLines(int first, int count, const TTextPositions& positions, int units);
    // Lays out further paragraphs, from the top, for at most budget paragraph
    // bytes (at least one paragraph). Returns by how many lines the paragraphs
    // above line anchor changed, so a view can stay on what it shows.
    int LayoutSome(std::size_t budget, int anchor, const TTextPositions& positions, int units);

    // Line i when its paragraph is laid out; an empty span otherwise.
    TLineSpan Line(int i) const;

private:
    struct TParagraph {
        std::uint32_t Begin, End;
    };
    struct TWidthState {
        int Width = 0;
        std::vector<std::vector<TLineSpan>> Lines;  // per paragraph, empty until laid out
        std::vector<char> Done;
        std::vector<int> Tree;  // Fenwick sums of the line counts
        std::size_t NextTodo = 0;
        std::size_t Remaining = 0;
        unsigned LastUse = 0;
    };

    int Estimate(std::size_t p) const;
    int CountOf(const TWidthState& s, std::size_t p) const;
    void Build(TWidthState& s) const;
    void Add(TWidthState& s, std::size_t p, int delta) const;
    int Prefix(const TWidthState& s, std::size_t p) const;  // lines before paragraph p
    std::size_t ParagraphAt(const TWidthState& s, int line) const;
    int LayOut(TWidthState& s, std::size_t p, const TTextPositions& positions, int units);

    std::string_view text_;
    std::vector<TParagraph> paragraphs_;
    std::vector<TWidthState> states_;  // at most kKeptWidths
    TWidthState* cur_ = nullptr;
    int width_ = 0;
    unsigned clock_ = 0;
    double pixelsPerByte_ = 4.5;
};

}  // namespace skin
