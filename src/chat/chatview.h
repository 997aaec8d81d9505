// The conversation display: TChatView, an owner-drawn scrolling view, and
// TChatBubble, one message drawn as a rounded bubble.
//
// Bubbles are graphic controls on the view's content panel, stacked from the
// top: user messages on the right, everything else on the left. A bubble
// shows rich answer text, a collapsible list of sources, or a row of download
// chips. Bubbles scrolled out of sight are parked just outside the panel, so
// they cost no painting. A bubble's content is laid out (TBubbleLayout) when
// the view measures it for placement; painting draws that layout and the
// mouse handlers read their hits from it. The scroll bar's thumb behaves as
// every skin bar's (skin::TThumbTracker). The view keeps the newest message
// in sight unless the user scrolled away, and reports citation, source and
// download clicks and problem reports to its owner through OnSource,
// OnDownload and OnReport.
//
// From the keyboard the view is one tab stop with stops of its own inside:
// Tab and Shift+Tab walk the messages and their links (citations, the
// sources header and rows, download chips) in reading order and leave the
// view past either end; Enter or Space on a link does what its click does,
// the menu key or Shift+F10 opens the bubble's context menu. The view
// keeps which part has the focus and rings it; the toolkit's focus stays on
// the content panel.
//
// GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/bubbleframe.h"
#include "chat/chatview_keptrows.h"
#include "chat/richtext.h"
#include "skin/scrollmath.h"
#include "skin/skinpaint.h"
#include "ui/control.h"
#include "ui/image.h"

namespace ui {
class MenuItem;
class PopupMenu;
}  // namespace ui

namespace skin {
class TSkinPanel;
}

namespace chat {

class TChatView;
class TChatBubble;
class TChatContent;

// What a bubble says, which sets its side and colours.
enum class TBubbleKind {
    User,    // user message, right side
    Answer,  // assistant answer
    Error,   // error
    Info,    // information, sources, download row
};

// bubble, law, ref, kind, docId. Citation clicks come with kind "law" and an
// empty docId.
using TSourceEvent =
    std::function<void(TChatBubble* bubble, const std::string& law, const std::string& ref,
                       const std::string& kind, const std::string& docId)>;
// content, format ("docx", "pdf", "md" or "txt").
using TDownloadEvent = std::function<void(const std::string& content, const std::string& format)>;
// answer text, the question it answers.
using TReportEvent = std::function<void(const std::string& text, const std::string& question)>;
using TPrintEvent = std::function<void(TChatBubble* answer)>;

// A part of a bubble that a key or a reader acts on as a click does: a
// citation, the sources header or a source row, a download chip.
struct TBubbleLink {
    TBubbleHit::TTarget Target = TBubbleHit::TTarget::None;
    int Index = 0;   // the source row or chip
    TCitation Cite;  // a citation's law and article
    std::string Name;
    // In bubble coordinates; a citation has one per visual line it covers.
    std::vector<ui::Rect> Rects;
    ui::Rect Bounds() const;
};

// The keyboard focus inside a view: a bubble, its link of index Link (-1:
// the bubble itself), or with no bubble the view as a whole.
struct TViewFocus {
    TChatBubble* Bubble = nullptr;
    int Link = -1;
    friend bool operator==(const TViewFocus&, const TViewFocus&) = default;
};

// The look of a kind without a theme part.
struct TBubbleColors {
    ui::TColor Fill, Border, Text;
    const char* PartName;
};
// The row of the kind (a value outside the enumeration reads as info).
const TBubbleColors& BubbleColors(TBubbleKind kind);

// The text colour of a kind: its part's, else the row's.
ui::TColor BubbleTextColor(TBubbleKind kind);

// The view's background without a theme palette.
inline constexpr ui::TColor kViewColor = ui::RGBColor(0x0F, 0x14, 0x19);
// The view's background: palette "bg", else kViewColor.
ui::TColor ViewColor();

// Layout constants of a view, from the line height th of its font.
struct TChatMetrics {
    int Th = 0, PadX = 0, PadY = 0, Margin = 0, Gap = 0, Bar = 0;
};
TChatMetrics ChatMetrics(int textHeight);

// Pure placement: the top of a bubble on the panel for a content offset;
// out-of-sight bubbles are parked 8 px outside [0, clientHeight).
int PlaceBubble(int layoutY, int height, int scrollTop, int clientHeight);

struct TThumb {
    int Top = 0, Height = 0;
};
// The scroll bar thumb for a client height, content height and offset.
TThumb ScrollThumb(int clientHeight, int contentHeight, int scrollTop, int maxScroll, int minThumb);
// The scroll offset one wheel turn of delta (120ths of a notch) leads to.
int WheelScrollTarget(int scrollTop, int delta, int step);

class TChatBubble : public ui::GraphicControl {
public:
    ~TChatBubble() override;

    // Read as text; its citations, source rows and chips are links.
    void Describe(ui::AccessibleInfo& info) const override;
    void AccessibleAction(int item) override;

    TBubbleKind Kind() const { return kind_; }
    const std::string& Text() const { return text_; }
    const TSourceRowArray& Sources() const { return sources_; }
    bool IsDownload() const { return isDownload_; }
    // Top of the bubble in content coordinates.
    int LayoutY() const { return layoutY_; }
    // The sources list is open (it starts closed).
    bool Expanded() const { return expanded_; }
    // Opens or closes the sources list and relayouts the view.
    void SetExpanded(bool expanded);
    TChatView* View() const { return view_; }

    // Set on answer and sources bubbles: citation and source clicks.
    TSourceEvent OnSource;
    // Set on download rows.
    TDownloadEvent OnDownload;

    // The content laid out by the last measure: what paint draws and where
    // the mouse finds citations, source rows and chips.
    const TBubbleLayout& Layout() const { return layout_; }
    // Where the content starts in the bubble (its padding), from the last placement.
    ui::Point ContentOrigin() const { return {contentX_, contentY_}; }
    // What lies at x, y of the bubble.
    TBubbleHit HitAt(int x, int y) const;
    // The cited words in bubble coordinates.
    std::vector<TCiteHit> CiteHits() const;
    // Its links in reading order, from the last layout: citations (of a
    // bubble that reports them), the sources header and rows, chips.
    std::vector<TBubbleLink> Links() const;
    // Does what a click on the link does (the handler may free the bubble).
    void ActivateLink(const TBubbleLink& link);
    // A message takes the focus itself (to be read, and for its menu); the
    // sources list and the download row only through their links.
    bool IsFocusStop() const;

    // Marks the words a search key (forms::SearchKey) finds in a text
    // bubble; an empty key clears the marks.
    void SetMarks(const std::string& key);
    const std::string& MarkKey() const { return markKey_; }
    // The marked words, relative to the content's top left, as laid out now.
    const std::vector<ui::Rect>& MarkRects();

    // The painted image is current.
    bool CacheValid() const { return cacheValid_; }
    std::size_t CacheBytes() const;
    // The painted image: the bubble's rows from ImageTop() on (all of a
    // bubble up to kMaxCachedHeight high, from 0), and the bubble's rows
    // painted into it so far. Its pixels are device pixels (DeviceScale()).
    const ui::Image& CachedImage() const { return cacheBitmap_; }
    int ImageTop() const { return imageTop_; }
    int ValidTop() const { return validTop_; }
    int ValidBottom() const { return validBottom_; }
    // How often the content was measured anew (a cached measure does not count).
    int MeasureCount() const { return measureCount_; }
    const TRichLayout& RichLayout() const { return layout_.Rich(); }

    // The content's size at maxWidth (cached while text, kind, font and the
    // open state stay).
    TLayoutSize Measure(int maxWidth);
    // Draws the frame and the content on canvas as the bubble looks at its
    // size, painting only rows [clipTop, clipBottom) of the text. cached picks
    // the theme part frame (with a theme) over the fallback frame.
    void PaintContent(ui::Canvas& canvas, bool cached, int clipTop, int clipBottom);

    // The most pixel rows the painted image holds (at device scale 2, half as
    // many bubble rows): a taller bubble keeps the rows around those in sight.
    static constexpr int kMaxCachedHeight = 8000;

protected:
    void MouseMove(ui::ShiftState shift, int x, int y) override;
    void MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void Paint(ui::Canvas& canvas) override;
    void BoundsChanged() override;
    void FontChanged() override;

private:
    friend class TChatView;
    TChatBubble(TChatView* view, ui::WinControl* panel, TBubbleKind kind, const std::string& text);
    TBubbleContent Content() const;
    // Lays the content out at maxWidth when the layout does not serve it.
    void EnsureLayout(int maxWidth);
    void DropImage();
    void DropMeasure();
    void Park(bool parked);
    // PaintContent with the bubble's top at y of the canvas.
    void PaintRows(ui::Canvas& canvas, bool cached, int y, int clipTop, int clipBottom);
    // Frees the painted image and the frame.
    void FreeImages();
    ui::Cursor CursorAt(int x, int y) const;
    void HandleClick(int x, int y);
    void Act(TBubbleHit::TTarget target, int index, const TCitation* cite);
    void PaintFocusRing(ui::Canvas& canvas);
    void PaintMarks(ui::Canvas& canvas, int x, int y, ui::TColor base);
    // Whether painted rows can outlive a change of the layout (rich text
    // without search marks).
    bool CanKeepRows() const;
    TFrameRows FrameRows(int w, double ds);
    // The painted rows that still show what they showed, after the layout changed.
    TMovedRows KeptRows(const TChatMetrics& m, int needTop, int needBottom, double ds);
    // Keeps which paragraphs the painted rows show, and where.
    void NotePainted(const TChatMetrics& m);
    void PlaceImage(const TMovedRows& keep, int needTop, int needBottom, int roomy, int maxRows,
                    double ds);
    void PaintMissingRows(const TChatMetrics& m, int needTop, int needBottom);
    static int LineHeightOf(const TChatMetrics& m);

    TChatView* view_;
    TBubbleKind kind_ = TBubbleKind::Info;
    std::string text_;
    TSourceRowArray sources_;
    bool isDownload_ = false;
    bool expanded_ = false;
    int layoutY_ = 0;
    int placeX_ = 0, placeW_ = 0, placeH_ = 0;  // from the last layout
    int contentX_ = 0, contentY_ = 0;
    // measure cache
    bool measureValid_ = false;
    int measureWidth_ = 0;
    TLayoutSize measured_;
    int measureCount_ = 0;
    TBubbleLayout layout_;
    unsigned layoutGeneration_ = 0;  // the theme its colours came from
    // paint caches
    TBubbleFrame frame_;
    ui::Image cacheBitmap_;
    double cacheScale_ = 1.0;             // its device scale
    int cacheW_ = 0, cacheRows_ = 0;      // its size in drawing units
    int imageTop_ = 0;                    // the bubble row of the image's first
    int paintedW_ = 0, paintedH_ = 0;     // the size the image was painted at
    int validTop_ = 0, validBottom_ = 0;  // its rows painted so far
    unsigned paintedGeneration_ = 0;      // the theme it was painted in
    bool cacheValid_ = false;
    bool layoutChanged_ = false;  // laid out again since the last paint
    // The paragraphs in the painted rows (by Id) and their bubble rows then.
    struct TPaintedPara {
        std::uint64_t Id = 0;
        int Top = 0;
    };
    std::vector<TPaintedPara> paintedParas_;
    int paintedPadY_ = 0;
    // the text as readers get it (made on their first question after a change)
    mutable std::string plain_;
    mutable bool plainValid_ = false;
    // search marks, for the layout they were found in
    std::string markKey_;
    std::vector<ui::Rect> marks_;
    bool marksValid_ = false;
};

class TChatView : public ui::CustomControl {
public:
    explicit TChatView(ui::WinControl* parent);
    ~TChatView() override;
    void Describe(ui::AccessibleInfo& info) const override;

    TChatBubble* AddBubble(TBubbleKind kind, const std::string& text);
    TChatBubble* AddSourcesBubble(const TSourceRowArray& rows, TSourceEvent handler);
    TChatBubble* AddDownloadBubble(const std::string& content);
    // New kind and text; streaming updates of the last bubble re-measure only it.
    void UpdateBubble(TChatBubble* bubble, TBubbleKind kind, const std::string& text);
    void RemoveBubble(TChatBubble* bubble);
    void Clear();
    void ScrollToEnd();
    // Marks the words of query (found regardless of case and accents) in the
    // text bubbles and scrolls the first bubble holding them to the top of
    // the view. Returns it, or nullptr when none does (the view then stays).
    TChatBubble* ShowHits(const std::string& query);
    // Measures and places every bubble.
    void Relayout();
    // Bubbles added between BeginUpdate and the matching EndUpdate are laid
    // out once, by EndUpdate (a conversation being loaded).
    void BeginUpdate();
    void EndUpdate();
    void SetScrollTop(int v);

    // Events set by the owner.
    TSourceEvent OnSource;
    TDownloadEvent OnDownload;
    TReportEvent OnReport;
    // "Печат…" of an answer bubble's context menu.
    TPrintEvent OnPrint;

    // --- state, for the owner and tests ---
    const std::vector<TChatBubble*>& Bubbles() const { return bubbles_; }
    // The text of the user bubble an answer replies to; empty when another
    // answer or the top comes first.
    std::string QuestionOf(const TChatBubble* answer) const;
    int BubbleCount() const { return static_cast<int>(bubbles_.size()); }
    int ScrollTop() const { return scrollTop_; }
    int ContentHeight() const { return contentHeight_; }
    int MaxScroll() const;
    bool StickToBottom() const { return stickToBottom_; }
    bool HoverBar() const { return thumb_.Hovered(); }
    bool DraggingThumb() const { return thumb_.Dragging(); }
    TChatMetrics Metrics();
    // The content width: client width minus the scroll bar.
    int ContentWidth() const;
    skin::TSkinPanel* ContentPanel() const { return content_; }
    ui::PopupMenu* ContextMenu() const { return menu_.get(); }
    // Sets the context menu's enabled items for a bubble, as on opening.
    void PrepareMenu(TChatBubble* bubble);

    // --- the keyboard focus inside the view (chatview_focus.cpp) ---
    // The focused part as the bubbles are now: a link that moved with a
    // streamed update is found again by what it is.
    TViewFocus FocusedPart() const;
    // Focuses a part (a link index out of range: the bubble itself) and
    // scrolls it into sight.
    void FocusPart(TChatBubble* bubble, int link);
    // The next (previous) part in reading order; false past the last part
    // (before the view itself), where the focus leaves the view.
    bool FocusNext(bool forward);
    // Enter on the focused link: what its click does; false when no link has the focus.
    bool ActivateFocused();
    // The context menu at the focused part: of its message, or of the answer
    // a sources list or download row follows; false when there is none.
    bool PopupFocusedMenu();
    // The bubble the context menu acts on for a focused part's bubble.
    TChatBubble* MenuOwnerOf(TChatBubble* part) const;
    // Whether the focused part is ringed now (after keyboard use, while the
    // view has the window's focus).
    bool RingShown() const;
    // Bytes held by the painted images of all bubbles, and their budget;
    // bubbles out of sight give theirs back, the least recently painted go
    // first beyond the budget.
    std::size_t CacheBytes() const;
    std::size_t CacheBudget() const { return cacheBudget_; }
    void SetCacheBudget(std::size_t bytes);
    // The font every bubble uses (theme family at the base size).
    ui::Font ViewFont() const;
    // The canvas of the view's small measuring image (no window needed).
    ui::Canvas& MeasuringCanvas();

    static constexpr int kMinContentWidth = 80;  // unscaled
    static constexpr int kMinWrapWidth = 60;     // unscaled
    static constexpr int kParkDistance = 8;      // unscaled
    static constexpr int kWheelStep = 48;

protected:
    void BoundsChanged() override;
    void Resize() override;
    void MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseMove(ui::ShiftState shift, int x, int y) override;
    void MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseLeave() override;
    bool DoMouseWheel(ui::ShiftState shift, int delta, ui::Point pos) override;
    void Paint(ui::Canvas& canvas) override;

private:
    friend class TChatBubble;
    friend class TChatContent;
    TChatBubble* Append(TChatBubble* bubble);
    // The content panel: its keys and focus go to the view's parts first.
    static skin::TSkinPanel* NewContent(TChatView* view);
    bool PartKey(int key, ui::ShiftState shift);
    void FocusEntered(int direction);
    void SetFocusPart(const TViewFocus& f);
    void ScrollIntoSight(const TChatBubble* b, const ui::Rect& r);
    void BubbleGone(TChatBubble* b);
    void PlaceAll();
    // Places the bubbles whose place the last scroll or change can have
    // moved: those near the view now or at the last placement, and any
    // between; the rest stay parked where they are.
    void PlaceNear();
    void NoteNear();
    void PlaceBubbleAt(TChatBubble* b);
    // Measures b at the current wrap width and sets its place fields.
    void Size(TChatBubble* b, const TChatMetrics& m, int contentW, int maxText);
    // Lays out a bubble just appended below a current layout; false when the
    // layout is not current (then a full relayout is due).
    bool AppendLaidOut(TChatBubble* b);
    // Places b, the last bubble, sized and at its layout top, and the view's end below it.
    void PlaceLast(TChatBubble* b, const TChatMetrics& m);
    void ClampScroll();
    skin::TBarGeometry BarGeometry() const;
    void ApplyBar(const skin::TThumbEffect& e);
    bool FastPath(TChatBubble* bubble);
    void BuildMenu();
    void MenuDownload(const char* format);
    TChatBubble* MenuBubble() const;
    void NoteCached(TChatBubble* b);
    void ForgetCached(TChatBubble* b);
    void EnforceBudget(TChatBubble* keep);
    int MaxTextWidth();

    std::vector<TChatBubble*> bubbles_;
    ui::Image measureBitmap_;
    // The line height Metrics measured, and for which font and resolution.
    ui::Font metricsFont_;
    double metricsResolution_ = 0;
    int metricsTh_ = 0;
    std::unique_ptr<ui::PopupMenu> menu_;
    ui::MenuItem* downloadItem_ = nullptr;
    ui::MenuItem* reportItem_ = nullptr;
    ui::MenuItem* printItem_ = nullptr;
    skin::TSkinPanel* content_ = nullptr;
    bool relayoutRunning_ = false;
    int updateDepth_ = 0;
    // The content width and client height of the last full layout (-1: none).
    int layoutW_ = -1, layoutH_ = -1;
    // Bubbles [nearLo_, nearHi_) were placed near the view last time.
    bool nearValid_ = false;
    std::size_t nearLo_ = 0, nearHi_ = 0;
    bool destroying_ = false;
    int scrollTop_ = 0;
    int contentHeight_ = 0;
    skin::TThumbTracker thumb_;
    bool stickToBottom_ = true;
    std::size_t cacheBudget_ = 48u << 20;
    std::vector<TChatBubble*> cachedOrder_;  // bubbles holding an image, least recent first
    // The focused part as last set, and what its link was (found again by it).
    TViewFocus focus_;
    TBubbleHit::TTarget focusTarget_ = TBubbleHit::TTarget::None;
    std::string focusName_;
    int lastBoundsW_ = -1, lastBoundsH_ = -1;
};

// Holds a view's BeginUpdate for a scope.
class TBubbleBatch {
public:
    explicit TBubbleBatch(TChatView& view) : view_(view) { view_.BeginUpdate(); }
    ~TBubbleBatch() { view_.EndUpdate(); }
    TBubbleBatch(const TBubbleBatch&) = delete;
    TBubbleBatch& operator=(const TBubbleBatch&) = delete;

private:
    TChatView& view_;
};

}  // namespace chat
