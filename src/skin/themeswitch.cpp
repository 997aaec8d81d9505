#include "skin/themeswitch.h"

#include <memory>

#include "skin/nativestyle.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "ui/application.h"
#include "ui/form.h"

namespace skin {

TThemeColorMap::TThemeColorMap(const TSkinTheme& from, const TSkinTheme& to) {
    // Fields first: where a field colour equals a palette colour the palette
    // entry then decides, which is what the field names.
    colors_[ColorToRGB(from.FieldBg)] = to.FieldBg;
    colors_[ColorToRGB(from.FieldText)] = to.FieldText;
    // Backwards, so of two names with one colour the first is written last.
    const std::vector<std::string> names = from.PaletteNames();
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        colors_[ColorToRGB(from.Color(*it))] = to.Color(*it);
}

TColor TThemeColorMap::Map(TColor c) const {
    if (c == clNone || c == ui::clDefault) return c;
    auto it = colors_.find(c);
    return it == colors_.end() ? c : it->second;
}

void RecolorControls(ui::Control& control, const TThemeColorMap& map) {
    if (control.Color() != ui::clDefault) control.SetColor(map.Map(control.Color()));
    if (!control.ParentFont()) {
        ui::Font f = control.Font();
        f.Color = map.Map(f.Color);
        control.SetFont(f);
    }
    if (auto* panel = dynamic_cast<TSkinPanel*>(&control)) {
        panel->SetBackdrop(map.Map(panel->Backdrop()));
    } else if (auto* picture = dynamic_cast<TSkinPicture*>(&control)) {
        picture->SetBackdrop(map.Map(picture->Backdrop()));
    } else if (auto* bulb = dynamic_cast<TSkinBulb*>(&control)) {
        bulb->SetBulbColor(map.Map(bulb->BulbColor()));
    } else if (auto* bar = dynamic_cast<TSkinScrollBar*>(&control)) {
        bar->SetBackdrop(map.Map(bar->Backdrop()));
    } else if (auto* leaf = dynamic_cast<TSkinLeaf*>(&control)) {
        leaf->Backdrop = map.Map(leaf->Backdrop);
        if (auto* icon = dynamic_cast<TSkinIconButton*>(&control))
            icon->GlyphColor = map.Map(icon->GlyphColor);
    }
    if (auto* win = dynamic_cast<ui::WinControl*>(&control)) {
        // A copy: recolouring never adds or removes children, but stays safe if it did.
        const std::vector<ui::Control*> children = win->Controls();
        for (ui::Control* child : children) RecolorControls(*child, map);
    }
    control.Invalidate();
}

bool SwitchTheme(const std::string& dir) {
    std::string d = dir;
    if (!d.empty() && d.back() == '/') d.pop_back();
    std::string text;
    if (d.empty() || !ReadThemeFile(d + "/theme.ini", text)) return false;
    auto next = std::make_unique<TSkinTheme>();
    next->ScaleFactor = CurrentTheme().ScaleFactor;
    next->LoadFromText(d, text);

    const TThemeColorMap map(CurrentTheme(), *next);
    std::unique_ptr<TSkinTheme> old(Theme);
    Theme = next.release();
    NoteThemeReplaced();
    ApplyToolkitLook();
    // Every form, the hidden ones too: a hidden window shown later must not
    // come back in the old colours.
    const std::vector<ui::Form*> forms = ui::App().Forms();
    for (ui::Form* form : forms) RecolorControls(*form, map);
    return true;
}

}  // namespace skin
