/*
 * Keeps one decoded image and works out its place afresh at each paint, so a resized control needs
 * no stored geometry. Each change of the image invalidates the control.
 */
#include "ui/picture.h"

#include <algorithm>
#include <cmath>

#include "ui/canvas.h"

namespace ui {

Picture::Picture(WinControl* parent) : CustomControl(parent) {
    SetBounds(0, 0, 90, 90);
}
Picture::~Picture() = default;

bool Picture::LoadFromBytes(std::string_view bytes) {
    image_ = Image::FromEncoded(bytes);
    Invalidate();
    return !image_.Empty();
}

void Picture::SetImage(Image image) {
    image_ = std::move(image);
    Invalidate();
}

void Picture::Clear() {
    image_ = Image();
    Invalidate();
}

Rect Picture::ImageRect() const {
    const int iw = image_.Width(), ih = image_.Height(), w = Width(), h = Height();
    if (iw <= 0 || ih <= 0) return {};
    double dw = iw, dh = ih;
    if (Stretch && !Proportional) {
        dw = w;
        dh = h;
    } else if (Proportional && (Stretch || iw > w || ih > h)) {
        // The smaller ratio makes both sides fit. A 200x100 image in a 90x90 control gives 0.45,
        // so 90x45; Center then puts it at y 22.
        const double f = std::min(static_cast<double>(w) / iw, static_cast<double>(h) / ih);
        dw = iw * f;
        dh = ih * f;
    }
    const int rw = static_cast<int>(std::lround(dw)), rh = static_cast<int>(std::lround(dh));
    const int x = Center ? (w - rw) / 2 : 0, y = Center ? (h - rh) / 2 : 0;
    return RectXYWH(x, y, rw, rh);
}

void Picture::Paint(Canvas& canvas) {
    CustomControl::Paint(canvas);
    Rect r = ImageRect();
    if (r.Empty()) return;
    // At its own size the image is drawn without scaling.
    if (r.Width() == image_.Width() && r.Height() == image_.Height())
        canvas.Draw(r.Left, r.Top, image_);
    else
        canvas.StretchDraw(r, image_);
}

}  // namespace ui
