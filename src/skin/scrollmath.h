// The arithmetic of the scrolling controls, free of any window: thumb
// geometry, offset limits, wheel steps, row and line ranges, and word wrapping
// over a measuring function. Roundings are to nearest, halves to even.
#pragma once

#include <functional>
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

}  // namespace skin
