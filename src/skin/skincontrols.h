// The basic owner-drawn controls every window is built from: a panel, a push
// button with optional icon, an icon-only button, a picture, the light-bulb
// button and a label. Each paints itself from the theme; clicks arrive through
// the ordinary OnClick of each control.
//
// Panels, pictures and the bulb are windowed controls; the buttons and labels
// are graphic controls painted by their windowed parent.
//
// Setters compare first and do nothing when the value is unchanged. Windows
// write the plain public fields (Backdrop of buttons, GlyphOwnColors,
// GlyphColor, and StyleName, Bold, WordWrap, Alignment of labels) directly
// after creating a control.
#pragma once

#include <string>

#include "skin/skincontrols_layout.h"
#include "skin/skinpaint.h"
#include "skin/skintypes.h"
#include "ui/control.h"
#include "ui/image.h"

namespace skin {

// A container painted with a part over its whole area.
// It draws its focus ring (as a tab stop) and that of a native field it
// holds (the field has none).
class TSkinPanel : public ui::CustomControl {
public:
    explicit TSkinPanel(ui::WinControl* parent);
    ~TSkinPanel() override;
    void Describe(ui::AccessibleInfo& info) const override;

    const std::string& PartName() const { return partName_; }
    void SetPartName(const std::string& name);  // empty draws no part
    TColor Backdrop() const { return backdrop_; }
    void SetBackdrop(TColor c);  // clNone: palette "panel"

    const TSkinPaintCache& Cache() const { return cache_; }

protected:
    void Paint(ui::Canvas& canvas) override;

private:
    std::string partName_ = "panel";
    TColor backdrop_ = clNone;
    TSkinPaintCache cache_;
};

// The base of the two skin buttons: hover and press tracking.
// A leaf is a tab stop; Enter and Space click it (ui/form.h).
class TSkinLeaf : public ui::GraphicControl {
public:
    ~TSkinLeaf() override;

    TColor Backdrop = clNone;  // clNone: palette "panel"; part of the cache key

    bool Hovered() const { return hovered_; }
    bool Pressed() const { return pressed_; }
    // Disabled, else down while pressed, else hover while hovered, else normal.
    TSkinState State() const;
    const TSkinPaintCache& Cache() const { return cache_; }

protected:
    explicit TSkinLeaf(ui::WinControl* parent);
    void MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;

    TColor EffectiveBackdrop() const;
    TSkinPaintCache cache_;

private:
    bool hovered_ = false;
    bool pressed_ = false;
};

// A text button with an optional glyph left of the caption.
class TSkinButton : public TSkinLeaf {
public:
    explicit TSkinButton(ui::WinControl* parent);
    void Describe(ui::AccessibleInfo& info) const override;

    bool GlyphOwnColors = false;  // the glyph in its own colours, not tinted

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const std::string& PartName() const { return partName_; }
    void SetPartName(const std::string& name);
    const std::string& GlyphName() const { return glyphName_; }
    void SetGlyphName(const std::string& name);  // empty shows none

    // Where the glyph and the caption go at the current size and theme.
    TButtonLayout Layout();

protected:
    void Paint(ui::Canvas& canvas) override;

private:
    std::string caption_;
    std::string partName_ = "button";
    std::string glyphName_;
};

// An icon-only button.
class TSkinIconButton : public TSkinLeaf {
public:
    explicit TSkinIconButton(ui::WinControl* parent);
    void Describe(ui::AccessibleInfo& info) const override;

    TColor GlyphColor = clNone;  // explicit icon colour

    const std::string& GlyphName() const { return glyphName_; }
    void SetGlyphName(const std::string& name);
    const std::string& PartName() const { return partName_; }
    void SetPartName(const std::string& name);  // empty draws none
    const std::string& GlyphColorName() const { return glyphColorName_; }
    void SetGlyphColorName(const std::string& name);  // wins over GlyphColor

    // The icon colour in the current state.
    TColor IconColor() const;

protected:
    void Paint(ui::Canvas& canvas) override;

private:
    std::string glyphName_;
    std::string partName_ = "iconbutton";
    std::string glyphColorName_;
};

// An image of the theme directory, fitted and centred on its backdrop.
class TSkinPicture : public ui::CustomControl {
public:
    explicit TSkinPicture(ui::WinControl* parent);
    ~TSkinPicture() override;
    void Describe(ui::AccessibleInfo& info) const override;

    const std::string& ImageName() const { return imageName_; }
    void SetImageName(const std::string& name);  // relative to the theme directory
    TColor Backdrop() const { return backdrop_; }
    void SetBackdrop(TColor c);  // used as is: clNone paints white

    bool CacheValid() const { return valid_; }

protected:
    void Paint(ui::Canvas& canvas) override;

private:
    std::string imageName_;
    TColor backdrop_ = clNone;
    ui::Image bitmap_;
    int cacheWidth_ = 0, cacheHeight_ = 0;
    double cacheScale_ = 1.0;
    TColor cacheBackdrop_ = clNone;
    unsigned cacheGeneration_ = 0;
    bool valid_ = false;
};

// The light-bulb button, drawn procedurally on every paint. A tab stop:
// Enter and Space click it.
class TSkinBulb : public ui::CustomControl {
public:
    explicit TSkinBulb(ui::WinControl* parent);
    void Describe(ui::AccessibleInfo& info) const override;

    bool Hovered() const { return hovered_; }
    TColor BulbColor() const { return bulbColor_; }
    void SetBulbColor(TColor c);  // also the control's colour

protected:
    void MouseEnter() override;
    void MouseLeave() override;
    void KeyDown(int& key, ui::ShiftState shift) override;
    void Paint(ui::Canvas& canvas) override;

private:
    bool hovered_ = false;
    TColor bulbColor_ = 0;
};

// One line or wrapped text in a palette colour. A label with a hand cursor
// and an OnClick is a link: a tab stop that Enter and Space click.
class TSkinLabel : public ui::GraphicControl {
public:
    explicit TSkinLabel(ui::WinControl* parent);

    bool IsLink() const;
    bool CanFocus() const override;
    void Describe(ui::AccessibleInfo& info) const override;

    ui::TextAlign Alignment = ui::TextAlign::Left;
    std::string StyleName = "base";  // "small", "h", anything else the base size
    bool Bold = false;
    bool WordWrap = false;
    // A status line: screen readers read each new caption as it comes.
    bool LiveStatus = false;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const std::string& ColorName() const { return colorName_; }
    void SetColorName(const std::string& name);

    // The font the label draws with (the theme's family and the style's size).
    ui::Font LabelFont() const;
    // A one-line label that takes the focus rings its text, outside its bounds.
    int PaintMargin() const override;

protected:
    void Paint(ui::Canvas& canvas) override;

private:
    static int LinkRingGap();
    std::string caption_;
    std::string colorName_ = "ink";
};

// The canvas font of skin text: the theme's family at size points.
ui::Font SkinFont(int size, bool bold, TColor color);

// The keyboard focus ring along the inside of r: two pixels of palette
// "focus" (else "accent") with one of "bg" inside, so that it stands out
// from the backdrop outside and from the control's own face.
void DrawFocusRing(ui::Canvas& canvas, const ui::Rect& r);
TColor FocusRingColor();

}  // namespace skin
