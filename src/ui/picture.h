// A windowed control showing an image (a captcha, a logo) from encoded bytes.
//
// With Stretch and Proportional the image is scaled up or down to fit and
// keeps its aspect; Proportional alone only shrinks images that do not fit;
// Stretch alone fills the control. Center centres what is drawn. The rest of
// the control shows its colour.
#pragma once

#include <string_view>

#include "ui/control.h"
#include "ui/image.h"

namespace ui {

class Picture : public CustomControl {
public:
    explicit Picture(WinControl* parent);
    ~Picture() override;
    void Describe(AccessibleInfo& info) const override;

    // Decodes PNG (or JPEG, GIF, ...) bytes; false, and an empty picture,
    // when they do not decode.
    bool LoadFromBytes(std::string_view bytes);
    void SetImage(Image image);
    void Clear();
    const Image& GetImage() const { return image_; }

    bool Stretch = false;
    bool Proportional = false;
    bool Center = false;
    // Where the image lands in the control for the current settings.
    Rect ImageRect() const;

protected:
    void Paint(Canvas& canvas) override;

private:
    Image image_;
};

}  // namespace ui
