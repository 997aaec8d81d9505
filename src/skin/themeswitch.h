// Changing the theme while windows are open: the new theme takes Theme's
// place and every open window is brought to it at once.
#pragma once

#include <map>
#include <string>

#include "skin/skintypes.h"

namespace ui {
class Control;
}

namespace skin {

class TSkinTheme;

// The colours windows took from one theme, each with the same entry of
// another: every palette colour and the two field colours. A colour of two
// entries maps as the first of them in name order.
class TThemeColorMap {
public:
    TThemeColorMap(const TSkinTheme& from, const TSkinTheme& to);
    // The new theme's colour for an old theme's one; any other colour as is.
    TColor Map(TColor c) const;

private:
    std::map<TColor, TColor> colors_;
};

// Gives a control and everything inside it the mapped colours (its own colour
// and font colour, the backdrops, bulb and icon colours of skin controls and
// scroll bars) and asks
// it to repaint.
void RecolorControls(ui::Control& control, const TThemeColorMap& map);

// Loads dir as the theme in Theme's place, keeping the scale factor, and brings
// every open window to it: native styling, composed images, the colours the
// windows took from the old palette, a repaint. False, with the current theme
// kept, when dir/theme.ini cannot be read.
bool SwitchTheme(const std::string& dir);

}  // namespace skin
