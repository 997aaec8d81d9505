/*
 * Draws the skinned panel, buttons, picture, bulb and label with the colours, fonts and images of
 * the current theme. Setters and mouse handlers record the new value, drop the cached face where
 * that value is baked into it, and ask for a repaint; the drawing happens later in Paint. Panels
 * and buttons hand their face to PaintCached with the cache they own, the picture keeps its own
 * bitmap, and the bulb and the label are drawn afresh. Focus rings and captions go on top of the
 * face, outside the caches, so a change of focus or caption costs no new face. Each Paint returns
 * at once while no theme is loaded.
 */
#include "skin/skincontrols.h"

#include "skin/skinengine.h"
#include "ui/canvas.h"

namespace skin {

namespace {

// Measured in place of the caption wherever a line height is needed, so the vertical position does
// not depend on which letters a caption contains.
constexpr const char* kLineProbe = "Ащj";

TColor PanelColorOr(TColor c) {
    return c == clNone ? PaletteColor("panel") : c;
}

// A native field among the panel's children that shows its ring.
bool HoldsRingedField(const ui::WinControl& panel) {
    // Looks at direct children only. CustomControl descendants are passed over because the panel
    // and the bulb draw a ring of their own; counting them would ring the parent as well.
    for (const ui::Control* c : panel.Controls())
        if (c->IsWindowed() && !dynamic_cast<const ui::CustomControl*>(c) && c->ShowsFocusRing())
            return true;
    return false;
}

}  // namespace

TColor FocusRingColor() {
    // When the palette has no "focus" entry, ParseColor returns the accent: the word has five
    // letters, so it cannot be read as a six-digit hex colour either.
    return CurrentTheme().ParseColor("focus", PaletteColor("accent"));
}

// Three nested one-pixel frames take 3 pixels from each side, so below 6 pixels the opposite sides
// would run into each other and nothing is drawn.
void DrawFocusRing(ui::Canvas& canvas, const ui::Rect& r) {
    if (r.Width() < 6 || r.Height() < 6) return;
    // FrameRect draws with the brush, so the caller's brush is kept and put back. Paint methods go
    // on drawing after the ring.
    const ui::Brush saved = canvas.Brush;
    canvas.Brush = ui::Brush{FocusRingColor(), ui::BrushStyle::Solid};
    canvas.FrameRect(r);
    canvas.FrameRect(ui::MakeRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1));
    canvas.Brush.Color = PaletteColor("bg");
    canvas.FrameRect(ui::MakeRect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2));
    canvas.Brush = saved;
}

ui::Font SkinFont(int size, bool bold, TColor color) {
    ui::Font f;
    f.Family = CurrentTheme().FontFamily;
    f.Size = size;
    f.Bold = bold;
    f.Color = color;
    return f;
}

// --- TSkinPanel ---

TSkinPanel::TSkinPanel(ui::WinControl* parent) : ui::CustomControl(parent) {}

TSkinPanel::~TSkinPanel() {
    ResetPaintCache(cache_);
}

void TSkinPanel::SetPartName(const std::string& name) {
    if (name == partName_) return;
    partName_ = name;
    // The part is baked into the cached face, so the cache must be dropped before the repaint;
    // Invalidate alone would leave the old face open to reuse. The other setters that clear Valid
    // do it for the same reason.
    cache_.Valid = false;
    Invalidate();
}

void TSkinPanel::SetBackdrop(TColor c) {
    if (c == backdrop_) return;
    backdrop_ = c;
    cache_.Valid = false;
    Invalidate();
}

void TSkinPanel::Paint(ui::Canvas& canvas) {
    if (!ThemeLoaded()) return;
    PaintCached(canvas, Width(), Height(), cache_, PanelColorOr(backdrop_), partName_,
                TSkinState::Normal, "", clNone, TRect{});
    // Drawn over the cached face on each paint and never stored in it, so moving the focus needs
    // no cache reset. The panel also rings itself for a native field inside it.
    if (ShowsFocusRing() || HoldsRingedField(*this)) DrawFocusRing(canvas, ClientRect());
}

// --- TSkinLeaf ---

TSkinLeaf::TSkinLeaf(ui::WinControl* parent) : ui::GraphicControl(parent) {
    SetTabStop(true);
}

TSkinLeaf::~TSkinLeaf() {
    ResetPaintCache(cache_);
}

TSkinState TSkinLeaf::State() const {
    return LeafState(Enabled(), pressed_, hovered_);
}

TColor TSkinLeaf::EffectiveBackdrop() const {
    return PanelColorOr(Backdrop);
}

// The press is recorded before the base class handles the event, so whatever the base runs already
// sees the Down state. MouseUp clears it in the same order.
void TSkinLeaf::MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    if (button == ui::MouseButton::Left) {
        pressed_ = true;
        Invalidate();
    }
    ui::GraphicControl::MouseDown(button, shift, x, y);
}

void TSkinLeaf::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    if (button == ui::MouseButton::Left) {
        pressed_ = false;
        Invalidate();
    }
    ui::GraphicControl::MouseUp(button, shift, x, y);
}

void TSkinLeaf::MouseEnter() {
    ui::GraphicControl::MouseEnter();
    hovered_ = true;
    Invalidate();
}

void TSkinLeaf::MouseLeave() {
    ui::GraphicControl::MouseLeave();
    hovered_ = false;
    // Leaving also ends the press. If the pointer is dragged off with the button held and then
    // comes back, the leaf shows Hover, not Down, until the next press.
    pressed_ = false;
    Invalidate();
}

// --- TSkinButton ---

TSkinButton::TSkinButton(ui::WinControl* parent) : TSkinLeaf(parent) {
    SetCursor(ui::Cursor::HandPoint);
    SetBounds(0, 0, 110, 34);
}

// Leaves the cache alone, unlike the part and glyph setters: the caption is written over the
// cached face and is not part of it.
void TSkinButton::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Invalidate();
}

void TSkinButton::SetPartName(const std::string& name) {
    if (name == partName_) return;
    partName_ = name;
    cache_.Valid = false;
    Invalidate();
}

void TSkinButton::SetGlyphName(const std::string& name) {
    if (name == glyphName_) return;
    glyphName_ = name;
    cache_.Valid = false;
    Invalidate();
}

namespace {

TButtonLayout MeasureButton(ui::Canvas& canvas, int width, int height, const std::string& caption,
                            const std::string& glyphName) {
    // Sets the canvas font as a side effect, and TSkinButton::Paint relies on it when it writes
    // the caption. The font must be set before the text is measured, or the widths would belong to
    // another font.
    canvas.Font = SkinFont(CurrentTheme().BaseSize, true, canvas.Font.Color);
    const int tw = canvas.TextWidth(caption);
    const int th = canvas.TextHeight(kLineProbe);
    // A glyph name the theme does not know gives a null image and a size of 0 x 0; LayoutButton
    // then still reserves a square for it.
    const TSkinImage* g = glyphName.empty() ? nullptr : CurrentTheme().Glyph(glyphName);
    return LayoutButton(width, height, tw, th, !glyphName.empty(), g ? g->Width() : 0,
                        g ? g->Height() : 0);
}

}  // namespace

// Measures on the shared measuring canvas, so it can be asked outside a paint. Without a theme the
// result is an empty layout at 0, 0.
TButtonLayout TSkinButton::Layout() {
    if (!ThemeLoaded()) return {};
    return MeasureButton(ui::MeasureCanvas(), Width(), Height(), caption_, glyphName_);
}

void TSkinButton::Paint(ui::Canvas& canvas) {
    if (!ThemeLoaded()) return;
    // Read once, so the face and the text colour belong to the same state.
    const TSkinState s = State();
    const TButtonLayout l = MeasureButton(canvas, Width(), Height(), caption_, glyphName_);
    const TColor text = ButtonTextColor(CurrentTheme(), partName_, s);
    // The glyph is tinted with the caption colour unless GlyphOwnColors is set; clNone is the
    // value DrawGlyph takes as untinted.
    PaintCached(canvas, Width(), Height(), cache_, EffectiveBackdrop(), partName_, s, glyphName_,
                GlyphOwnColors ? clNone : text, l.GlyphRect);
    if (ShowsFocusRing()) DrawFocusRing(canvas, ClientRect());
    if (caption_.empty()) return;
    // Must follow PaintCached and the ring. The clear brush lets the face show through behind the
    // letters.
    canvas.Brush.Style = ui::BrushStyle::Clear;
    canvas.Font.Color = text;
    canvas.TextOut(l.TextX, l.TextY, caption_);
}

// --- TSkinIconButton ---

TSkinIconButton::TSkinIconButton(ui::WinControl* parent) : TSkinLeaf(parent) {
    SetCursor(ui::Cursor::HandPoint);
    SetBounds(0, 0, 34, 34);
}

void TSkinIconButton::SetGlyphName(const std::string& name) {
    if (name == glyphName_) return;
    glyphName_ = name;
    cache_.Valid = false;
    Invalidate();
}

void TSkinIconButton::SetPartName(const std::string& name) {
    if (name == partName_) return;
    partName_ = name;
    cache_.Valid = false;
    Invalidate();
}

void TSkinIconButton::SetGlyphColorName(const std::string& name) {
    if (name == glyphColorName_) return;
    glyphColorName_ = name;
    cache_.Valid = false;
    Invalidate();
}

TColor TSkinIconButton::IconColor() const {
    // Without a theme there is no palette to choose from, so callers must be ready for clNone.
    if (!ThemeLoaded()) return clNone;
    return IconButtonColor(CurrentTheme(), glyphColorName_, GlyphColor, partName_, State());
}

void TSkinIconButton::Paint(ui::Canvas& canvas) {
    if (!ThemeLoaded()) return;
    const TSkinState s = State();
    PaintCached(canvas, Width(), Height(), cache_, EffectiveBackdrop(), partName_, s, glyphName_,
                IconButtonColor(CurrentTheme(), glyphColorName_, GlyphColor, partName_, s),
                IconButtonRect(Width(), Height()));
    if (ShowsFocusRing()) DrawFocusRing(canvas, ClientRect());
}

// --- TSkinPicture ---

TSkinPicture::TSkinPicture(ui::WinControl* parent) : ui::CustomControl(parent) {
    SetOpaque(true);
}

TSkinPicture::~TSkinPicture() {
    bitmap_ = ui::Image();
    valid_ = false;
}

void TSkinPicture::SetImageName(const std::string& name) {
    if (name == imageName_) return;
    imageName_ = name;
    valid_ = false;
    Invalidate();
}

void TSkinPicture::SetBackdrop(TColor c) {
    if (c == backdrop_) return;
    backdrop_ = c;
    valid_ = false;
    Invalidate();
}

void TSkinPicture::Paint(ui::Canvas& canvas) {
    if (!ThemeLoaded()) return;
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return;
    // At the window's device scale: one image pixel per screen pixel.
    const double ds = std::max(canvas.DeviceScale(), 1.0);
    // The bitmap is rebuilt when a setter cleared valid_ or when the size, device scale, backdrop
    // or theme generation differs from the one it was made for. A value that newly affects the
    // pixels must join this test and the assignments below, or a stale bitmap stays on screen.
    if (!valid_ || bitmap_.Empty() || w != cacheWidth_ || h != cacheHeight_ || ds != cacheScale_ ||
        backdrop_ != cacheBackdrop_ || cacheGeneration_ != ThemeGeneration()) {
        const int pw = DevicePx(w, ds), ph = DevicePx(h, ds);
        TWorkImage img = NewSolidImage(pw, ph, backdrop_);
        // With no name or no loadable image the bitmap is just the backdrop, and it is cached like
        // any other.
        const TSkinImage* src = imageName_.empty() ? nullptr : CurrentTheme().Image(imageName_);
        if (src && src->Width() > 0 && src->Height() > 0)
            ResampleBox(img, FitPicture(pw, ph, src->Width(), src->Height()), *src);
        LoadBitmap(bitmap_, img);
        // The bitmap holds device pixels; its scale must be set so that Draw covers w x h control
        // units instead of an enlarged area.
        bitmap_.SetDeviceScale(ds);
        cacheWidth_ = w;
        cacheHeight_ = h;
        cacheScale_ = ds;
        cacheBackdrop_ = backdrop_;
        cacheGeneration_ = ThemeGeneration();
        valid_ = true;
    }
    canvas.Draw(0, 0, bitmap_);
}

// --- TSkinBulb ---

TSkinBulb::TSkinBulb(ui::WinControl* parent) : ui::CustomControl(parent) {
    SetOpaque(true);
    SetCursor(ui::Cursor::HandPoint);
    SetBounds(0, 0, 24, 24);
    // CurrentTheme falls back to an empty theme, so a bulb can be created before any theme is
    // loaded. The colour is taken once and stays until SetBulbColor.
    bulbColor_ = CurrentTheme().FieldBg;
    SetColor(bulbColor_);
    SetTabStop(true);
}

void TSkinBulb::SetBulbColor(TColor c) {
    if (c == bulbColor_) return;
    bulbColor_ = c;
    SetColor(c);
    Invalidate();
}

void TSkinBulb::MouseEnter() {
    ui::CustomControl::MouseEnter();
    hovered_ = true;
    Invalidate();
}

void TSkinBulb::MouseLeave() {
    ui::CustomControl::MouseLeave();
    hovered_ = false;
    Invalidate();
}

void TSkinBulb::KeyDown(int& key, ui::ShiftState shift) {
    ui::CustomControl::KeyDown(key, shift);
    if ((key == ui::kKeyReturn || key == ui::kKeySpace) &&
        !ui::Has(shift, ui::ShiftState::Ctrl | ui::ShiftState::Alt)) {
        // The key is cleared before Click, so the caller finds it used up and does not act on it a
        // second time. Shift does not stop the click.
        key = 0;
        Click();
    }
}

void TSkinBulb::Paint(ui::Canvas& canvas) {
    if (!ThemeLoaded()) return;
    DrawComposed(canvas, 0, 0, Width(), Height(), bulbColor_,
                 [&](TWorkImage& img, double) { RenderBulb(img, bulbColor_, hovered_); });
    if (ShowsFocusRing()) DrawFocusRing(canvas, ClientRect());
}

// --- TSkinLabel ---

TSkinLabel::TSkinLabel(ui::WinControl* parent) : ui::GraphicControl(parent) {}

// Worked out on each call from the handler and the cursor, so assigning or removing OnClick
// changes focusability and paint margin with no further call.
bool TSkinLabel::IsLink() const {
    return OnClick && GetCursor() == ui::Cursor::HandPoint;
}

bool TSkinLabel::CanFocus() const {
    return (TabStop() || IsLink()) && Parent() && IsVisible() && IsEnabled();
}

void TSkinLabel::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Invalidate();
}

void TSkinLabel::SetColorName(const std::string& name) {
    if (name == colorName_) return;
    colorName_ = name;
    Invalidate();
}

ui::Font TSkinLabel::LabelFont() const {
    // Only callers other than Paint can see this magenta fallback, since Paint stops earlier when
    // no theme is loaded.
    if (!ThemeLoaded()) return SkinFont(12, Bold, clMagenta);
    const int size = StyleName == "small" ? CurrentTheme().SmallSize
                     : StyleName == "h"   ? CurrentTheme().HeadingSize
                                          : CurrentTheme().BaseSize;
    return SkinFont(size, Bold, PaletteColor(colorName_));
}

void TSkinLabel::Paint(ui::Canvas& canvas) {
    if (!ThemeLoaded()) return;
    canvas.Font = LabelFont();
    canvas.Brush.Style = ui::BrushStyle::Clear;
    if (WordWrap) {
        ui::TextStyle style;
        style.Alignment = Alignment;
        style.Layout = ui::TextLayout::Top;
        style.SingleLine = false;
        style.WordBreak = true;
        style.Clipping = false;
        canvas.TextRect(ui::MakeRect(0, 0, Width(), Height()), 0, 0, caption_, style);
    } else {
        const int tw = canvas.TextWidth(caption_);
        const int th = canvas.TextHeight(kLineProbe);
        // In a label 100 wide, text 40 wide starts at 30 when centred and at 60 when
        // right-aligned. Text wider than the label gives a negative x: 120 wide and centred starts
        // at -10.
        const int x = Alignment == ui::TextAlign::Center  ? (Width() - tw) / 2
                      : Alignment == ui::TextAlign::Right ? Width() - tw
                                                          : 0;
        const int y = (Height() - th) / 2;
        canvas.TextOut(x, y, caption_);
        if (ShowsFocusRing()) {
            // Around the text, standing off it, in the margin outside the label.
            const int d = LinkRingGap(), m = PaintMargin();
            const ui::Rect text = ui::MakeRect(x - d, y - d, x + tw + d, y + th + d);
            // Clamped to the paint margin around the label. With a gap of 4 and a label 100 wide,
            // left-aligned text of width 120 would put the ring's right edge at 124; it is held at
            // 104.
            DrawFocusRing(canvas, ui::MakeRect(std::max(text.Left, -m), std::max(text.Top, -m),
                                               std::min(text.Right, Width() + m),
                                               std::min(text.Bottom, Height() + m)));
        }
        // The one-line ring is already drawn around the text. The ring below, along the inside of
        // the bounds, is for wrapped text.
        return;
    }
    if (ShowsFocusRing()) DrawFocusRing(canvas, ClientRect());
}

int TSkinLabel::LinkRingGap() {
    // The ring's 3 px (two of colour, one of background) and one clear px.
    return ScalePx(4);
}

int TSkinLabel::PaintMargin() const {
    // Must agree with Paint: a one-line label draws its ring up to this far outside its bounds,
    // while a wrapped one stays inside and needs no margin.
    return (TabStop() || IsLink()) && !WordWrap ? LinkRingGap() : 0;
}

}  // namespace skin
