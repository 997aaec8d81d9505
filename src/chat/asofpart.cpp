/*
 * Keeps the as-of date, the edit field and the banner in step. Typed text passes through Validate,
 * which calls Set only for a changed date; Set writes the field and the caption and then asks for
 * a relayout through the host. The banner's inside is arranged separately by LayoutBanner, which
 * needs the controls given to Bind.
 */
#include "chat/asofpart.h"

#include "chat/asof.h"
#include "chat/attachrules.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/canvas.h"
#include "ui/edit.h"

namespace chat {

using skin::ScalePx;

void TAsOfDate::Bind(skin::TSkinPanel* banner, skin::TSkinLabel* label, skin::TSkinLabel* todayLink,
                     ui::Edit* field) {
    banner_ = banner;
    label_ = label;
    today_ = todayLink;
    field_ = field;
}

void TAsOfDate::Set(const std::string& date) {
    date_ = date;
    if (field_) field_->SetText(DateDisplay(date));
    if (!date_.empty() && label_) label_->SetCaption(AsOfBannerText(date_));
    host_.relayout();
}

void TAsOfDate::LayoutBanner() {
    if (!banner_ || !label_ || !today_) return;
    ui::Canvas& mc = ui::MeasureCanvas();
    const int size = skin::CurrentTheme().BaseSize;
    mc.Font = skin::SkinFont(size, true, ui::clBlack);
    const int d = mc.TextWidth(today_->Caption());
    // This font must stay set, since both the shortening callback and the final width of the text
    // measure with it.
    mc.Font = skin::SkinFont(size, false, ui::clBlack);
    // Starts from the date, since the caption may hold text shortened by an earlier pass and could
    // not grow back when the banner widens.
    const std::string full = date_.empty() ? label_->Caption() : AsOfBannerText(date_);
    // In a narrow window the text gives way so that "Към днес" stays whole.
    const int room =
        banner_->Width() - ScalePx(8) - ScalePx(14) - (d + ScalePx(4)) - ScalePx(8) - ScalePx(4);
    const std::string shown =
        ShortenChipName(full, room, [&mc](const std::string& t) { return mc.TextWidth(t); });
    label_->SetCaption(shown);
    label_->SetHint(shown == full ? std::string() : full);
    const int c = mc.TextWidth(shown);
    const int top = (banner_->Height() - ScalePx(20)) / 2;
    label_->SetBounds(ScalePx(8), top, c + ScalePx(4), ScalePx(20));
    today_->SetBounds(c + ScalePx(8) + ScalePx(14), top, d + ScalePx(4), ScalePx(20));
}

void TAsOfDate::Validate() {
    if (!field_) return;
    const TDateEditOutcome o = ValidateDateEdit(field_->Text(), date_, LocalToday());
    if (o.changed) Set(o.asOfDate);
    // Written after Set so that the outcome's text wins over the date Set put in the field.
    field_->SetText(o.fieldText);
    if (!o.status.empty()) host_.status(o.status);
}

void TAsOfDate::KeyDown(int& key, ui::ShiftState) {
    if (key == ui::kKeyReturn) {
        key = 0;
        Validate();
        host_.focusQuestion();
    } else if (key == ui::kKeyEscape) {
        key = 0;
        if (field_) field_->SetText(DateDisplay(date_));
    }
}

void TAsOfDate::TodayClick() {
    Set({});
    host_.status("Отговаряме по действащия закон.");
}

}  // namespace chat
