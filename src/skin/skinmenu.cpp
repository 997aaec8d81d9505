/*
 * Keeps a popup menu's rows in parallel vectors, sizes and shows them in a borderless window, and
 * turns mouse, keyboard and screen reader input into one callback with the chosen id. Items are
 * added first; either Popup then runs Prepare, which stores the callback, clears the highlight and
 * fixes the column positions that painting reads later. Every way of choosing ends in ChooseItem,
 * which hides the window before it calls back. The window and its handlers reach the menu through
 * one shared pointer cell, emptied by the destructor, because the window can outlive the menu.
 */
#include "skin/skinmenu.h"

#include <glib.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinpaint.h"
#include "ui/accessible.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/form.h"
#include "ui/native.h"

namespace skin {

namespace {

// Row heights and the vertical place of text are measured on this one string, so they do not
// depend on a caption's letters.
constexpr const char* kLineProbe = "Ащj";
// Least room between an item's caption and its shortcut (design pixels).
constexpr int kShortcutGap = 32;
constexpr const char* kCheckMark = "✓";
// Room between the check column's mark and the captions (design pixels).
constexpr int kCheckGap = 8;

// A canvas for measuring at the current text resolution.
std::unique_ptr<ui::Canvas> NewMeasureCanvas() {
    // Only text is measured, so a 1 x 1 surface is enough. The destroy calls below drop this
    // function's references; the returned canvas has to hold its own on the cairo context, which
    // keeps the surface alive.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    std::unique_ptr<ui::Canvas> c = ui::MakeCanvas(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return c;
}

// The menu's window, which tells screen readers of the menu's items.
class TPopupWindow : public ui::Form {
public:
    explicit TPopupWindow(std::shared_ptr<TSkinPopup*> menu) : menu_(std::move(menu)) {}

    // Adds one accessible item per menu row, separators and headers included, so an index in
    // info.items is the row index that AccessibleAction hands to ChooseItem. Skipping a row here
    // would shift the later ones.
    void Describe(ui::AccessibleInfo& info) const override {
        TSkinPopup* m = *menu_;
        if (!m) return;
        info.role = ui::AccRole::Menu;
        info.name = m->Title;
        info.itemAction = ui::kActionClick;
        for (int i = 0; i < m->Count(); ++i) {
            ui::AccessibleItem item;
            item.role = m->IsSeparator(i) ? ui::AccRole::Separator
                        : m->IsHeader(i)  ? ui::AccRole::Label
                        : m->Checkable(i) ? ui::AccRole::CheckMenuItem
                                          : ui::AccRole::MenuItem;
            item.checkable = m->Checkable(i);
            item.checked = m->Checked(i);
            item.name = m->Caption(i);
            item.bounds = ui::RectXYWH(0, m->ItemTop(i), Width(), m->ItemHeightOf(i));
            item.selected = i == m->HoverIndex();
            item.enabled = item.role != ui::AccRole::MenuItem || m->Selectable(i);
            item.shortcut = AcceleratorOf(m->Shortcut(i));
            info.items.push_back(item);
        }
    }

    void AccessibleAction(int item) override {
        if (TSkinPopup* m = *menu_) m->ChooseItem(item);
    }

private:
    // The cell shared with the menu; it holds null once the menu is destroyed, so it is tested
    // before each use.
    std::shared_ptr<TSkinPopup*> menu_;
};

}  // namespace

TSkinPopup::TSkinPopup() : self_(std::make_shared<TSkinPopup*>(this)) {
    window_ = new TPopupWindow(self_);
    window_->SetBorderStyle(ui::BorderStyle::None);
    window_->SetStayOnTop(true);
    window_->SetShowInTaskBar(false);
    window_->KeyPreview = true;
    window_->SetOpaque(true);
    window_->SetColor(PaletteColor("menu"));
    // The handlers reach the menu through self_, which the destructor clears:
    // the window may outlive the menu for a moment (see the destructor).
    std::shared_ptr<TSkinPopup*> self = self_;
    window_->OnPaint = [self](ui::Control*, ui::Canvas& canvas) {
        if (*self) (*self)->WindowPaint(canvas);
    };
    window_->OnMouseMove = [self](ui::Control*, ui::ShiftState, int x, int y) {
        if (*self) (*self)->WindowMouseMove(x, y);
    };
    window_->OnMouseUp = [self](ui::Control*, ui::MouseButton b, ui::ShiftState, int x, int y) {
        if (*self) (*self)->WindowMouseUp(b, x, y);
    };
    window_->OnDeactivate = [self](ui::Form*) {
        if (*self) (*self)->WindowDeactivate();
    };
    window_->OnKeyDown = [self](ui::Control*, int& key, ui::ShiftState) {
        if (*self) (*self)->WindowKeyDown(key);
    };
    window_->OnUTF8KeyPress = [self](ui::Control*, const std::string& text) {
        if (*self) (*self)->WindowKeyPress(text);
    };
    // The application frees the forms left at its end; forget ours then.
    window_->OnDestroy = [self](ui::Form*) {
        if (*self) (*self)->window_ = nullptr;
    };
}

// The cell is emptied first: hiding the window can raise its deactivate handler, which must not
// reach a menu being destroyed.
TSkinPopup::~TSkinPopup() {
    *self_ = nullptr;
    if (!window_) return;
    ui::Form* w = window_;
    window_ = nullptr;
    w->Hide();
    // The menu may go from inside its own window's handler (a choice that
    // closes the owner): the window is freed once that handler has returned.
    w->Release();
}

// Empties all eight vectors together, as they must keep equal lengths. The highlight is reset
// because it would index a row that is gone; title, callback and line heights stay.
void TSkinPopup::Clear() {
    captions_.clear();
    shortcuts_.clear();
    ids_.clear();
    selectable_.clear();
    headers_.clear();
    separators_.clear();
    checkable_.clear();
    checked_.clear();
    hoverIndex_ = -1;
}

// Row i is spread over entry i of every vector and Count reads only captions_, so adding a row
// must push exactly once to each of them.
void TSkinPopup::AddItem(const std::string& caption, int id, bool enabled,
                         const std::string& shortcut) {
    captions_.push_back(caption);
    shortcuts_.push_back(shortcut);
    ids_.push_back(id);
    selectable_.push_back(enabled);
    headers_.push_back(false);
    separators_.push_back(false);
    checkable_.push_back(false);
    checked_.push_back(false);
}

void TSkinPopup::AddCheckItem(const std::string& caption, int id, bool checked, bool enabled) {
    AddItem(caption, id, enabled);
    checkable_.back() = true;
    checked_.back() = checked;
}

// A header is a row that cannot be selected, which keeps it out of highlighting, keyboard movement
// and ChooseItem; its id of -1 is never reported.
void TSkinPopup::AddHeader(const std::string& caption) {
    captions_.push_back(caption);
    shortcuts_.emplace_back();
    ids_.push_back(-1);
    selectable_.push_back(false);
    headers_.push_back(true);
    separators_.push_back(false);
    checkable_.push_back(false);
    checked_.push_back(false);
}

void TSkinPopup::AddSeparator() {
    captions_.push_back(std::string());
    shortcuts_.emplace_back();
    ids_.push_back(-1);
    selectable_.push_back(false);
    headers_.push_back(false);
    separators_.push_back(true);
    checkable_.push_back(false);
    checked_.push_back(false);
}

// Leaves the small font set on c, so a caller measuring on the same canvas has to choose its font
// again.
void TSkinPopup::Measure(ui::Canvas& c) {
    c.Font = SkinFont(CurrentTheme().BaseSize, false, clBlack);
    lineBase_ = c.TextHeight(kLineProbe);
    c.Font = SkinFont(CurrentTheme().SmallSize, false, clBlack);
    lineSmall_ = c.TextHeight(kLineProbe);
    measured_ = true;
}

// Measures on first need, so row heights are available before the menu has been shown. Later calls
// reuse the stored values until Prepare measures again; without a theme the result is 0.
int TSkinPopup::LineHeight(bool header) {
    if (!ThemeLoaded()) return 0;
    if (!measured_) Measure(*NewMeasureCanvas());
    return header ? lineSmall_ : lineBase_;
}

int TSkinPopup::ItemHeightOf(int i) {
    if (i < 0 || i >= Count()) return 0;
    if (IsSeparator(i)) return PopupItemHeight(TPopupItemKind::Separator, 0);
    const bool header = IsHeader(i);
    return PopupItemHeight(header ? TPopupItemKind::Header : TPopupItemKind::Item,
                           LineHeight(header));
}

std::vector<int> TSkinPopup::Heights() {
    std::vector<int> h;
    h.reserve(captions_.size());
    for (int i = 0; i < Count(); ++i) h.push_back(ItemHeightOf(i));
    return h;
}

// Sums the rows above i. With an edge gap of 6 and rows of 28, 9 and 28 the tops are 6, 34 and 43;
// an i past the end gives the bottom of the last row, 71.
int TSkinPopup::ItemTop(int i) {
    int y = edgeGap_;
    for (int k = 0; k < i && k < Count(); ++k) y += ItemHeightOf(k);
    return y;
}

// Uses the same heights and edge gap as painting, so a point hits the row drawn under it. The gap
// is 0 until Prepare has run once.
int TSkinPopup::ItemAt(int y) {
    return PopupItemAt(Heights(), edgeGap_, y);
}

bool TSkinPopup::Showing() const {
    return window_ && window_->Visible();
}

// The checks come before any change, so a refused showing leaves the former callback, highlight
// and sizes in place.
bool TSkinPopup::Prepare(TSelectEvent onSelect, int& width, int& height) {
    if (!ThemeLoaded() || captions_.empty() || !window_) return false;
    onSelect_ = std::move(onSelect);
    hoverIndex_ = -1;
    edgeGap_ = CurrentTheme().Scale(6);
    textLeft_ = CurrentTheme().Scale(14) + edgeGap_;

    std::unique_ptr<ui::Canvas> canvas = NewMeasureCanvas();
    ui::Canvas& c = *canvas;
    Measure(c);
    // The column takes room only when at least one row is checkable; then all captions move right
    // together through CaptionLeft.
    checkColumn_ = 0;
    if (std::find(checkable_.begin(), checkable_.end(), true) != checkable_.end()) {
        c.Font = SkinFont(CurrentTheme().BaseSize, false, clBlack);
        checkColumn_ = c.TextWidth(kCheckMark) + CurrentTheme().Scale(kCheckGap);
    }
    int widest = 0, widestKeys = 0, rows = 0;
    for (int i = 0; i < Count(); ++i) {
        if (!IsSeparator(i)) {
            c.Font = SkinFont(IsHeader(i) ? CurrentTheme().SmallSize : CurrentTheme().BaseSize,
                              false, clBlack);
            widest = std::max(widest, c.TextWidth(captions_[std::size_t(i)]));
            if (!Shortcut(i).empty()) widestKeys = std::max(widestKeys, c.TextWidth(Shortcut(i)));
        }
        rows += ItemHeightOf(i);
    }
    // The shortcuts stand in a column of their own at the right.
    if (widestKeys > 0) widest += CurrentTheme().Scale(kShortcutGap) + widestKeys;
    // Both side margins are textLeft_. With a check column of 20, captions up to 100, a gap of 32,
    // shortcuts up to 40 and margins of 20, widest is 172 and the width 232: the longest caption
    // ends at 140 and the widest shortcut starts at 172.
    width = checkColumn_ + widest + 2 * textLeft_;
    height = edgeGap_ + rows + edgeGap_;
    window_->SetColor(PaletteColor("menu"));
    window_->SetCaption(Title);
    return true;
}

void TSkinPopup::Popup(int x, int y, TSelectEvent onSelect) {
    int w = 0, h = 0;
    if (!Prepare(std::move(onSelect), w, h)) return;
    // A parent is left over from a showing at an anchor; the window is hidden and detached before
    // it is placed by screen coordinates.
    if (window_->PopupParent()) {
        HideWindow();
        window_->SetPopupParent(nullptr);
    }
    const ui::Rect wa = ui::App().WorkArea();
    const TPopupPos pos = PlacePopup(x, y, w, h, Rect(wa.Left, wa.Top, wa.Right, wa.Bottom));
    window_->SetBounds(pos.X, pos.Y, w, h);
    window_->Show();
    window_->Present();
    window_->Invalidate();
}

void TSkinPopup::Popup(ui::Control& anchor, int x, int y, TSelectEvent onSelect) {
    int w = 0, h = 0;
    if (!Prepare(std::move(onSelect), w, h)) return;
    if (window_->PopupParent() != anchor.ParentForm()) {
        HideWindow();
        window_->SetPopupParent(anchor.ParentForm());
    }
    // Only the size is set here; the position is left to PopupAt.
    window_->SetBounds(window_->Left(), window_->Top(), w, h);
    window_->PopupAt(anchor, {x, y});
    // An anchor showing its focus ring was used from the keyboard (a press
    // hides the ring): the keys start on the first item.
    if (anchor.ShowsFocusRing()) HighlightFirst();
    window_->Invalidate();
}

// The visibility test makes a second call harmless, for instance when hiding after a choice also
// raises a deactivation.
void TSkinPopup::HideWindow() {
    if (window_ && window_->Visible()) window_->Hide();
}

// Paints in two layers: frame, highlight and separators are composed in device pixels, then the
// texts go on top through the canvas in logical pixels. Both layers use the same tops and heights.
void TSkinPopup::WindowPaint(ui::Canvas& canvas) {
    if (!ThemeLoaded() || !window_) return;
    const int cw = window_->ClientWidth(), ch = window_->ClientHeight();
    if (cw <= 0 || ch <= 0) return;
    const TColor border = PaletteColor("menuborder");
    const std::vector<int> heights = Heights();
    std::vector<int> tops(heights.size());
    for (std::size_t i = 0, y = std::size_t(edgeGap_); i < heights.size(); ++i) {
        tops[i] = int(y);
        y += std::size_t(heights[i]);
    }
    const int gap = edgeGap_;
    const int hover =
        hoverIndex_ >= 0 && hoverIndex_ < Count() && Selectable(hoverIndex_) ? hoverIndex_ : -1;
    // Theme sizes are taken here, before DrawComposed raises ScaleFactor for its callback; inside,
    // px applies the device scale to these logical values.
    const int inset = edgeGap_ + CurrentTheme().Scale(4);
    DrawComposed(canvas, 0, 0, cw, ch, PaletteColor("menu"), [&](TWorkImage& img, double ds) {
        const auto px = [ds](int n) { return DevicePx(n, ds); };
        const int w = img.Width(), h = img.Height(), line = px(1);
        FillSolid(img, Rect(0, 0, w, line), border);
        FillSolid(img, Rect(0, h - line, w, h), border);
        FillSolid(img, Rect(0, 0, line, h), border);
        FillSolid(img, Rect(w - line, 0, w, h), border);
        if (hover >= 0) {
            const std::size_t k = std::size_t(hover);
            CurrentTheme().DrawPart(
                img, Rect(px(gap), px(tops[k]), px(cw - gap), px(tops[k] + heights[k])), "menuitem",
                TSkinState::Hover);
        }
        for (std::size_t i = 0; i < heights.size(); ++i) {
            if (!separators_[i]) continue;
            // The line runs through the middle of its row: top 34 and height 9 give y = 38.
            const int y = tops[i] + heights[i] / 2;
            FillSolid(img, Rect(px(inset), px(y), px(cw - inset), px(y + 1)), border);
        }
    });

    canvas.Brush.Style = ui::BrushStyle::Clear;
    for (int i = 0; i < Count(); ++i) {
        if (IsSeparator(i)) continue;
        TColor color;
        int size = CurrentTheme().BaseSize;
        if (IsHeader(i)) {
            size = CurrentTheme().SmallSize;
            color = PaletteColor("muted");
        } else if (!Selectable(i)) {
            color = PaletteColor("muted");
        } else if (i == hoverIndex_) {
            color = CurrentTheme().PartTextColor("menuitem", TSkinState::Hover);
            // A part without a text colour gives clNone; the highlight then falls back to white, a
            // normal row to the palette's ink.
            if (color == clNone) color = clWhite;
        } else {
            color = CurrentTheme().PartTextColor("menuitem", TSkinState::Normal);
            if (color == clNone) color = PaletteColor("ink");
        }
        canvas.Font = SkinFont(size, false, color);
        const std::size_t k = std::size_t(i);
        // Centred by the probe's height, not the caption's: a row of 28 at top 6 with a line of 18
        // puts the text at 11.
        const int y = tops[k] + (heights[k] - canvas.TextHeight(kLineProbe)) / 2;
        // Headers line up with the captions of the items under them.
        canvas.TextOut(CaptionLeft(), y, captions_[k]);
        if (checked_[k]) canvas.TextOut(textLeft_, y, kCheckMark);
        const std::string& keys = shortcuts_[k];
        if (keys.empty()) continue;
        // Dimmer than the caption, except on the highlight, which it must stand out on.
        if (i != hoverIndex_ || !Selectable(i)) canvas.Font.Color = PaletteColor("muted");
        canvas.TextOut(cw - textLeft_ - canvas.TextWidth(keys), y, keys);
    }
}

// Unlike SetHover this can clear the highlight: over a separator, header or disabled row the index
// becomes -1. The early return saves a repaint for movements inside one row.
void TSkinPopup::WindowMouseMove(int, int y) {
    int i = ItemAt(y);
    if (i >= 0 && !Selectable(i)) i = -1;
    if (i == hoverIndex_) return;
    hoverIndex_ = i;
    if (window_) window_->Invalidate();
}

// The row is looked up from the release point, not taken from the highlight; a release over a row
// that cannot be selected leaves the menu open.
void TSkinPopup::WindowMouseUp(ui::MouseButton button, int, int y) {
    if (button != ui::MouseButton::Left) return;
    ChooseItem(ItemAt(y));
}

void TSkinPopup::ChooseItem(int i) {
    if (i < 0 || i >= Count() || !Selectable(i)) return;
    // The id is read before the window hides, and no member is touched after the callback, which
    // may have rebuilt or destroyed the menu.
    const int id = Id(i);
    HideWindow();
    if (onSelect_) {
        // The callback may rebuild or re-show this menu: call a copy.
        TSelectEvent cb = onSelect_;
        cb(id);
    }
}

void TSkinPopup::WindowDeactivate() {
    HideWindow();
}

// Tries each row once, the starting row last, so a sole match finds itself again. from may lie
// just outside the rows: -1 with step 1 begins at row 0, n with step -1 at row n - 1.
int TSkinPopup::NextSelectable(int from, int step, const std::function<bool(int)>& pred) const {
    const int n = Count();
    if (n == 0) return -1;
    for (int k = 1; k <= n; ++k) {
        // Adding n corrects a negative remainder: with 5 rows, from 0 and step -1 give -1 % 5 =
        // -1, which becomes 4.
        const int i = ((from + step * k) % n + n) % n;
        if (Selectable(i) && pred(i)) return i;
    }
    return -1;
}

// A failed search passes -1, which leaves the current highlight alone.
void TSkinPopup::SetHover(int i) {
    if (i < 0 || i == hoverIndex_) return;
    hoverIndex_ = i;
    if (window_) window_->Invalidate();
}

void TSkinPopup::HighlightFirst() {
    SetHover(NextSelectable(-1, 1, [](int) { return true; }));
}

void TSkinPopup::WindowKeyDown(int& key) {
    const auto any = [](int) { return true; };
    const int n = Count();
    switch (key) {
        case ui::kKeyEscape:
            HideWindow();
            break;
        case ui::kKeyDown:
            SetHover(NextSelectable(hoverIndex_ < 0 ? -1 : hoverIndex_, 1, any));
            break;
        case ui::kKeyUp:
            // Without a highlight the search starts behind the last row, so Up lands on the last
            // selectable one.
            SetHover(NextSelectable(hoverIndex_ < 0 ? n : hoverIndex_, -1, any));
            break;
        case ui::kKeyHome:
            SetHover(NextSelectable(-1, 1, any));
            break;
        case ui::kKeyEnd:
            SetHover(NextSelectable(n, -1, any));
            break;
        case ui::kKeyReturn:
        case ui::kKeySpace:
            // The key is cleared first and the method left right after the choice, because the
            // callback may destroy this menu. Without a highlight ChooseItem gets -1 and does
            // nothing.
            key = 0;
            ChooseItem(hoverIndex_);
            return;
        default:
            return;
    }
    key = 0;
}

void TSkinPopup::WindowKeyPress(const std::string& text) {
    // g_utf8_get_char needs valid UTF-8, so both the typed text and each caption are validated
    // before decoding.
    if (text.empty() || !g_utf8_validate(text.c_str(), -1, nullptr)) return;
    const gunichar typed = g_unichar_tolower(g_utf8_get_char(text.c_str()));
    if (!g_unichar_isgraph(typed)) return;
    // Searching from the row after the highlight lets a repeated letter step through its matches:
    // with Open, Options and Save, "o" goes to row 0, then 1, then 0 again.
    SetHover(NextSelectable(hoverIndex_ < 0 ? -1 : hoverIndex_, 1, [&](int i) {
        const std::string& c = captions_[std::size_t(i)];
        return g_utf8_validate(c.c_str(), -1, nullptr) && !c.empty() &&
               g_unichar_tolower(g_utf8_get_char(c.c_str())) == typed;
    }));
}

// Splits at each plus sign, maps all parts but the last to modifiers and takes the last as the
// key, so "Alt+X" gives "<Alt>x".
std::string AcceleratorOf(const std::string& shortcut) {
    static constexpr std::pair<const char*, const char*> kModifiers[] = {
        {"Ctrl", "<Control>"}, {"Shift", "<Shift>"}, {"Alt", "<Alt>"}};
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t plus; (plus = shortcut.find('+', from)) != std::string::npos; from = plus + 1)
        parts.push_back(shortcut.substr(from, plus - from));
    parts.push_back(shortcut.substr(from));
    std::string accel;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto* m = std::find_if(std::begin(kModifiers), std::end(kModifiers),
                                     [&](const auto& p) { return parts[i] == p.first; });
        // One unknown modifier voids the whole result, as a partial one would announce the wrong
        // keys.
        if (m == std::end(kModifiers)) return {};
        accel += m->second;
    }
    const std::string& key = parts.back();
    // "Ctrl+" leaves an empty key and "Ctrl+," one that is not alphanumeric; both give an empty
    // result.
    if (key.empty() ||
        !std::all_of(key.begin(), key.end(), [](char c) { return g_ascii_isalnum(c); }))
        return {};
    // A single letter is lower-cased; a longer key name such as F10 keeps its case.
    return accel + (key.size() == 1 ? std::string(1, g_ascii_tolower(key[0])) : key);
}

}  // namespace skin
