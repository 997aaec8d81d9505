// TChatForm: the as-of date field and its banner.
#include <string>

#include "chat/asof.h"
#include "chat/attachrules.h"
#include "chat/chatform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/canvas.h"
#include "ui/edit.h"
#include "ui/memo.h"

namespace chat {

using skin::ScalePx;

// An empty date means the law in force today. The stored date, the field and the banner change
// together here.
void TChatForm::SetAsOfDate(const std::string& date) {
    asOfDate = date;
    if (DateEdit) DateEdit->SetText(DateDisplay(date));
    UpdateAsOfBanner();
}

void TChatForm::UpdateAsOfBanner() {
    // With no date the old caption stays, and LayoutAsOfBanner falls back on it.
    if (!asOfDate.empty() && AsOfLabel) AsOfLabel->SetCaption(AsOfBannerText(asOfDate));
    LayoutBottomBar();
}

void TChatForm::LayoutAsOfBanner() {
    if (!AsOfBanner || !AsOfLabel || !AsOfTodayLink) return;
    ui::Canvas& mc = ui::MeasureCanvas();
    const int size = skin::Theme ? skin::Theme->BaseSize : 12;
    mc.Font = skin::SkinFont(size, true, ui::clBlack);
    // The link is measured in bold and the label in regular, so each width must be taken before
    // the font changes.
    const int d = mc.TextWidth(AsOfTodayLink->Caption());
    mc.Font = skin::SkinFont(size, false, ui::clBlack);
    const std::string full = asOfDate.empty() ? AsOfLabel->Caption() : AsOfBannerText(asOfDate);
    // In a narrow window the text gives way so that "Към днес" stays whole.
    const int room =
        AsOfBanner->Width() - ScalePx(8) - ScalePx(14) - (d + ScalePx(4)) - ScalePx(8) - ScalePx(4);
    // Unscaled example: a 400 wide banner with a 60 wide link leaves 302 for the text. The link
    // then starts at 324 and ends at 388, inside the banner.
    const std::string shown =
        ShortenChipName(full, room, [&mc](const std::string& t) { return mc.TextWidth(t); });
    AsOfLabel->SetCaption(shown);
    // The full text becomes the hint only when it was shortened.
    AsOfLabel->SetHint(shown == full ? std::string() : full);
    const int c = mc.TextWidth(shown);
    const int top = (AsOfBanner->Height() - ScalePx(20)) / 2;
    AsOfLabel->SetBounds(ScalePx(8), top, c + ScalePx(4), ScalePx(20));
    AsOfTodayLink->SetBounds(c + ScalePx(8) + ScalePx(14), top, d + ScalePx(4), ScalePx(20));
}

void TChatForm::ValidateDateEdit() {
    if (!DateEdit) return;
    // The chat:: prefix is needed because this member hides the free function of the same name.
    const TDateEditOutcome o = chat::ValidateDateEdit(DateEdit->Text(), asOfDate, LocalToday());
    if (o.changed) SetAsOfDate(o.asOfDate);
    // Written after SetAsOfDate, which also fills the field, so the outcome's text is the one that
    // stays.
    DateEdit->SetText(o.fieldText);
    if (!o.status.empty()) SetStatus(o.status);
}

void TChatForm::DateEditEditingDone() {
    ValidateDateEdit();
}

void TChatForm::DateEditKeyDown(int& key, ui::ShiftState shift) {
    (void)shift;
    if (key == ui::kKeyReturn) {
        // Zeroing the key marks it as used up, so the edit does not act on it as well.
        key = 0;
        ValidateDateEdit();
        if (QuestionMemo && QuestionMemo->CanFocus()) QuestionMemo->SetFocus();
    } else if (key == ui::kKeyEscape) {
        key = 0;
        // Escape drops the typing and shows the date still in force.
        if (DateEdit) DateEdit->SetText(DateDisplay(asOfDate));
    }
}

void TChatForm::AsOfTodayClick() {
    SetAsOfDate({});
    SetStatus("Отговаряме по действащия закон.");
}

}  // namespace chat
