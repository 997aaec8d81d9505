// What screen readers are told of the skin controls: their roles, names,
// states and actions (ui/accessible.h).
#include <algorithm>

#include "skin/skincontrols.h"
#include "skin/skinscroll.h"
#include "ui/accessible.h"
#include "ui/form.h"

namespace skin {
namespace {

// The first non-empty of the given names.
std::string FirstOf(std::initializer_list<const std::string*> names) {
    for (const std::string* n : names)
        if (!n->empty()) return *n;
    return {};
}

// A button's hint says more than its caption: the description, unless the
// same words are already the name (perhaps with the shortcut after it, which
// readers get as the key binding).
std::string ExtraHint(const std::string& hint, const std::string& name) {
    if (hint == name) return {};
    if (!name.empty() && hint.size() > name.size() + 3 && hint.compare(0, name.size(), name) == 0 &&
        hint.compare(name.size(), 2, " (") == 0 && hint.back() == ')')
        return {};
    return hint;
}

void Clickable(const ui::Control& c, ui::AccessibleInfo& info) {
    info.action = ui::kActionClick;
    info.focusable = true;
    (void)c;
}

}  // namespace

void TSkinPanel::Describe(ui::AccessibleInfo& info) const {
    ui::CustomControl::Describe(info);
    if (OnClick) {
        info.role = ui::AccRole::PushButton;
        Clickable(*this, info);
    }
}

void TSkinButton::Describe(ui::AccessibleInfo& info) const {
    info.role = ui::AccRole::PushButton;
    info.name = FirstOf({&AccessibleName(), &Caption(), &Hint()});
    info.description = ExtraHint(Hint(), info.name);
    Clickable(*this, info);
}

void TSkinIconButton::Describe(ui::AccessibleInfo& info) const {
    info.role = ui::AccRole::PushButton;
    info.name = FirstOf({&AccessibleName(), &Hint(), &GlyphName()});
    info.description = ExtraHint(Hint(), info.name);
    Clickable(*this, info);
}

void TSkinPicture::Describe(ui::AccessibleInfo& info) const {
    info.role = ui::AccRole::Image;
    info.name = FirstOf({&AccessibleName(), &Hint()});
    if (OnClick) Clickable(*this, info);
}

void TSkinBulb::Describe(ui::AccessibleInfo& info) const {
    info.role = ui::AccRole::PushButton;
    info.name = FirstOf({&AccessibleName(), &Hint()});
    info.description = ExtraHint(Hint(), info.name);
    Clickable(*this, info);
}

// A label with an OnClick is a link (the windows give those the hand cursor).
void TSkinLabel::Describe(ui::AccessibleInfo& info) const {
    info.name = FirstOf({&AccessibleName(), &Caption(), &Hint()});
    info.text = Caption();
    if (OnClick) {
        info.role = ui::AccRole::Link;
        info.description = ExtraHint(Hint(), info.name);
        Clickable(*this, info);
    } else {
        info.role = LiveStatus ? ui::AccRole::StatusBar : ui::AccRole::Label;
        info.live = LiveStatus;
    }
}

void TSkinScrollBar::Describe(ui::AccessibleInfo& info) const {
    static const std::string kName = "Плъзгач";
    info.role = ui::AccRole::ScrollBar;
    info.name = FirstOf({&AccessibleName(), &Hint(), &kName});
    info.maximum = MaxPos();
    info.value = Position();
}

// A text view without a name of its own is what its window shows (an article).
void TSkinTextView::Describe(ui::AccessibleInfo& info) const {
    info.role = ui::AccRole::Text;
    info.name = FirstOf({&AccessibleName(), &Hint()});
    if (info.name.empty() && ParentForm()) info.name = ParentForm()->Caption();
    info.text = Text();
    info.focusable = TabStop();
}

// Rows in view are items; one off screen has no place to be read from.
void TSkinList::Describe(ui::AccessibleInfo& info) const {
    info.role = ui::AccRole::List;
    info.name = FirstOf({&AccessibleName(), &Hint()});
    info.focusable = true;
    info.itemAction = ui::kActionActivate;
    for (int i = 0; i < Count(); ++i) {
        ui::AccessibleItem item;
        item.name = titles_[static_cast<std::size_t>(i)];
        if (!subtitles_[static_cast<std::size_t>(i)].empty())
            item.name += ", " + subtitles_[static_cast<std::size_t>(i)];
        const int top = i * itemHeight_ - ScrollTop();
        item.bounds = ui::RectXYWH(0, top, ContentWidth(), itemHeight_);
        item.selected = i == itemIndex_;
        info.items.push_back(item);
    }
}

// As the mouse does: the first activation selects the row, one on the
// selected row opens it.
void TSkinList::AccessibleAction(int item) {
    if (item < 0 || item >= Count()) return;
    if (item != itemIndex_) {
        SetItemIndex(item);
        return;
    }
    if (OnOpen) OnOpen(this);
}

}  // namespace skin
