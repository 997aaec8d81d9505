// TAsOfDate: the date the answers follow the law as of ("yyyy-mm-dd", empty
// for today's law), its field and its banner. The part owns the date; the
// window owns the controls and places the banner, whose inside the part lays
// out.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "ui/types.h"

namespace skin {
class TSkinLabel;
class TSkinPanel;
}  // namespace skin
namespace ui {
class Edit;
}

namespace chat {

class TAsOfDate {
public:
    // What the part tells its window: a status text, that the banner may have
    // come or gone, and that the question box should take the focus.
    struct THost {
        std::function<void(const std::string& text)> status;
        std::function<void()> relayout;
        std::function<void()> focusQuestion;
    };

    explicit TAsOfDate(THost host) : host_(std::move(host)) {}

    // The window's controls, once they exist (owned by the window).
    void Bind(skin::TSkinPanel* banner, skin::TSkinLabel* label, skin::TSkinLabel* todayLink,
              ui::Edit* field);

    const std::string& Date() const { return date_; }
    bool Empty() const { return date_.empty(); }
    // Sets the date, the field's text and the banner.
    void Set(const std::string& date);
    // Places the banner's text and "Към днес" inside the visible banner.
    void LayoutBanner();

    // The field's events and the banner's link.
    void EditingDone() { Validate(); }
    void KeyDown(int& key, ui::ShiftState shift);
    void TodayClick();

private:
    void Validate();

    THost host_;
    std::string date_;
    skin::TSkinPanel* banner_ = nullptr;
    skin::TSkinLabel* label_ = nullptr;
    skin::TSkinLabel* today_ = nullptr;
    ui::Edit* field_ = nullptr;
};

}  // namespace chat
