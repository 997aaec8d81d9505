// The arithmetic of the scrolling controls, free of any window: thumb
// geometry, offset limits, wheel steps, row and line ranges, and word wrapping
// over a measuring function. Roundings are to nearest, halves to even.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skin {

// The largest offset of content scrolled in a page: max(content - page, 0).
int MaxOffset(int content, int page);
// v limited to 0 ... maxOffset.
int ClampOffset(int v, int maxOffset);

// The thumb's length on a track: track x page / content rounded, at least
// minLength, at most track; the whole track when there is no content.
int ThumbLength(int track, int page, int content, int minLength);
// The thumb's offset on the track: pos / maxOffset x (track - thumb) rounded,
// at least 0; 0 when there is nothing to scroll.
int ThumbOffset(int track, int thumb, int pos, int maxOffset);

// Where a press on the bar lands, by the thumb spanning top ... top + length - 1.
enum class TBarHit { Above, Thumb, Below };
TBarHit HitBar(int y, int thumbTop, int thumbLength);

// The offset a drag reaches: start + maxOffset x dy / (free track) rounded;
// start when the thumb fills the track (free track <= 0). Not limited.
int DragOffset(int startOffset, int maxOffset, int dy, int freeTrack);

// A vertical bar at one moment, as its owner sees it.
struct TBarGeometry {
    int Track = 0;     // the bar's length
    int Page = 0;      // what a press above or below the thumb scrolls
    int Position = 0;  // the current offset
    int MaxOffset = 0;
    int ThumbTop = 0, ThumbLength = 0;
};
// The geometry of a bar of length track over content scrolled by page, its
// thumb at least minThumb long.
TBarGeometry BarGeometry(int track, int page, int content, int position, int minThumb);

// What an event on a bar asks of its owner.
struct TThumbEffect {
    bool Handled = false;         // the event was the bar's
    bool Repaint = false;         // the thumb's look (hot or not) changed
    std::optional<int> ScrollTo;  // the offset to go to, within 0 ... MaxOffset
    friend bool operator==(const TThumbEffect&, const TThumbEffect&) = default;
};

// The behaviour of a scroll thumb, shared by every bar:
//
//   event                     effect
//   Down on the thumb         a drag starts from there (repaint: the thumb is hot)
//   Down above / below it     one page up / down
//   Drag while dragging       the offset the drag start plus the distance dragged
//                             reaches, scaled from the free track to the scroll
//                             range; nothing when the thumb fills the track
//   Drag otherwise            not the bar's
//   Up while dragging         the drag ends (repaint)
//   Hover(over)               the pointer is over the bar or not (repaint on change)
//
// The owner decides which presses reach the bar (left button, on the bar,
// something to scroll) and hands in the bar's geometry at each event.
class TThumbTracker {
public:
    TThumbEffect Down(const TBarGeometry& g, int y);
    TThumbEffect Drag(const TBarGeometry& g, int y);
    TThumbEffect Up();
    TThumbEffect Hover(bool over);

    bool Dragging() const { return dragging_; }
    bool Hovered() const { return hovered_; }
    // The thumb is drawn hot: hovered or dragged.
    bool Hot() const { return dragging_ || hovered_; }

private:
    bool dragging_ = false;
    bool hovered_ = false;
    int startY_ = 0;
    int startPos_ = 0;
};

// Whole notches of a wheel delta (120ths, truncated toward zero); a turn of
// less than a notch still counts as one in its direction.
int WheelNotches(int delta);
// The offset after a wheel turn: offset - step x notches (not limited).
int WheelOffset(int offset, int delta, int step);

// An inclusive index range; empty when Last < First.
struct TIndexRange {
    int First = 0, Last = -1;
    bool Empty() const { return Last < First; }
    int Count() const { return Empty() ? 0 : Last - First + 1; }
    friend bool operator==(const TIndexRange&, const TIndexRange&) = default;
};

// The row of equal-height rows under y (view coordinates) at a scroll offset;
// -1 above the first row, below the last one, or without a row height.
int RowAt(int scrollTop, int y, int rowHeight, int count);
// The rows that touch a view of viewHeight at a scroll offset.
TIndexRange VisibleRows(int scrollTop, int viewHeight, int rowHeight, int count);
// The lines of a text laid out pad below the content's top that touch the view.
TIndexRange VisibleLines(int scrollTop, int pad, int viewHeight, int lineHeight, int count);

// The line pitch of the text view for a font's text height: x 1.42, at least 1.
int TextLineHeight(int textHeight);

// Wraps text to width. Source lines end at CR LF, LF or CR. A line that is
// blank after trimming (characters up to the space) gives one empty line.
// Otherwise words are the runs of characters other than the space (a tab is a
// word character); a line takes words joined by single spaces for as long as
// the joined line's measured width stays within width. A word wider than width
// is a line of its own and is not broken. measure must grow with the text (a
// longer run of words is never narrower); it is called for runs of two or
// more words only, about twice per line.
std::vector<std::string> WrapPlainText(std::string_view text, int width,
                                       const std::function<int(std::string_view)>& measure);

// A wrapped line as the bytes of its source from the first word's start to the
// last word's end; an empty span is an empty line.
struct TLineSpan {
    std::uint32_t Begin = 0, End = 0;
    friend bool operator==(const TLineSpan&, const TLineSpan&) = default;
};

// The line a span shows: its words joined by single spaces.
std::string LineSpanText(std::string_view text, TLineSpan span);

// Gives, for byte offsets of line (ascending), their places along line laid out
// as one line, in units units per pixel (see ui::Canvas::TextPositions).
using TTextPositions = std::function<void(std::string_view line, const std::vector<int>& offsets,
                                          std::vector<int>& positions)>;

// Wraps the source line text[begin, end) (no line break inside) to width with
// the rules of WrapPlainText, appending its lines to out. The words are laid out
// joined by single spaces in pieces of a few thousand words, and a run's width
// is read off the positions, so a paragraph costs one layout, not one per
// candidate line.
void WrapParagraph(std::string_view text, std::uint32_t begin, std::uint32_t end, int width,
                   int units, const TTextPositions& positions, std::vector<TLineSpan>& out);

}  // namespace skin
