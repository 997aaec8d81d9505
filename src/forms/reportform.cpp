// The report window.
#include "forms/reportform.h"

#include <algorithm>

#include "api/json.h"
#include "app/settings.h"
#include "forms/inputform_native.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/combobox.h"
#include "ui/memo.h"
#include "ui/spell.h"

namespace forms {

// The order matters: the window lists the texts in this order, and the chosen position is turned
// back into a code through the same table. Reordering is harmless as long as each code stays with
// its text.
const std::array<TReportKind, 6> kReportKinds = {{
    {"wrong_law", "Грешна или неточна правна информация"},
    {"fabricated", "Измислен източник или несъществуващ член"},
    {"offensive", "Обидно или неуместно съдържание"},
    {"harmful", "Опасен съвет"},
    {"privacy", "Лични данни в отговора"},
    {"other", "Друго"},
}};

// Index 2 gives "offensive"; -1, 6 or anything else outside the table gives "other", so the result
// is a code from the table in every case.
std::string ReportKindCode(int index) {
    if (index < 0 || index >= static_cast<int>(kReportKinds.size())) return "other";
    return kReportKinds[static_cast<std::size_t>(index)].code;
}

namespace {

using skin::ScalePx;

// Takes design pixels and scales all four values here. Passing a value that was already scaled
// would scale it twice.
void Place(ui::Control* c, int left, int top, int width, int height) {
    c->SetBounds(ScalePx(left), ScalePx(top), ScalePx(width), ScalePx(height));
}

// A native field's frame: the skin's input box, which shows the focus ring
// while the field inside has the focus (as in the sign-in window).
skin::TSkinPanel* MakeFieldPanel(ui::WinControl* parent, int left, int top, int width, int height) {
    auto* p = new skin::TSkinPanel(parent);
    p->SetPartName("input");
    p->SetBackdrop(skin::PaletteColor("panel"));
    Place(p, left, top, width, height);
    return p;
}

// The field fills its frame but for a margin that keeps the ring clear.
void PlaceInField(ui::Control* c, const ui::WinControl* panel) {
    // The panel's size is already in screen pixels, so only the margin is scaled. The panel must
    // have its bounds before this runs. At 1:1 a panel of 424 by 34 gives a field of 416 by 26 at
    // (4, 4); the lower limit of 1 keeps a tiny panel from producing a zero or negative size.
    const int m = ScalePx(4);
    c->SetBounds(m, m, std::max(panel->Width() - 2 * m, 1), std::max(panel->Height() - 2 * m, 1));
}

skin::TSkinLabel* MakeLabel(ui::WinControl* parent, const char* caption, const char* color) {
    auto* l = new skin::TSkinLabel(parent);
    l->SetCaption(caption);
    l->SetColorName(color);
    return l;
}

}  // namespace

TReportForm::TReportForm() {
    SetCaption("Докладвай проблем");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::FormPosition::ScreenCenter);
    SetBounds(0, 0, ScalePx(460), ScalePx(340));
    SetColor(skin::PaletteColor("panel"));
    ui::Font font;
    font.Family = skin::CurrentTheme().FontFamily;
    font.Size = skin::CurrentTheme().BaseSize;
    font.Color = skin::PaletteColor("ink");
    SetFont(font);

    titleLabel_ = MakeLabel(this, "Какъв е проблемът с отговора?", "ink");
    titleLabel_->Bold = true;
    Place(titleLabel_, 18, 16, 424, 22);

    kindLabel_ = MakeLabel(this, "Вид на проблема", "muted");
    Place(kindLabel_, 18, 46, 424, 18);

    auto* kindPanel = MakeFieldPanel(this, 18, 62, 424, 34);
    kindList_ = new ui::ComboBox(kindPanel);
    // Items go in unsorted, so that an item's position equals its index in kReportKinds, which
    // ReadResult relies on.
    for (const TReportKind& k : kReportKinds) kindList_->AddItem(k.text);
    // The first kind is preselected, so a report sent without touching the list goes out as
    // "wrong_law".
    kindList_->SetItemIndex(0);
    kindList_->SetAccessibleName("Вид на проблема");
    kindList_->SetLabelledBy(kindLabel_);
    kindList_->SetColor(skin::PaletteColor("inset"));
    PlaceInField(kindList_, kindPanel);

    noteLabel_ = MakeLabel(this, "Какво не е наред? (по желание)", "muted");
    Place(noteLabel_, 18, 102, 424, 18);

    auto* notePanel = MakeFieldPanel(this, 18, 122, 424, 96);
    noteField_ = new ui::Memo(notePanel);
    noteField_->SetScrollBars(ui::MemoScrollBars::Vertical);
    noteField_->SetWordWrap(true);
    // The limit applies to the text in the field, before ReadResult trims it.
    noteField_->SetMaxLength(kReportNoteMax);
    noteField_->SetAccessibleName("Какво не е наред? (по желание)");
    noteField_->SetLabelledBy(noteLabel_);
    noteField_->SetColor(skin::PaletteColor("inset"));
    PlaceInField(noteField_, notePanel);
    StyleScrollBar(*noteField_);
    // The option is asked for each time the window is built, and Execute builds a new one per
    // call.
    ui::SetSpellCheck(*noteField_, app::LoadSpellCheckOption());

    noticeLabel_ = MakeLabel(
        this,
        "Изпращаме отговора и въпроса, за да можем да ги прегледаме. Сигналът се чете от човек.",
        "muted");
    noticeLabel_->WordWrap = true;
    Place(noticeLabel_, 18, 224, 424, 38);

    cancelButton_ = new skin::TSkinButton(this);
    cancelButton_->SetPartName("button");
    cancelButton_->SetCaption("Откажи");
    Place(cancelButton_, 238, 270, 96, 32);
    cancelButton_->OnClick = [this](ui::Control*) { CancelClick(); };

    sendButton_ = new skin::TSkinButton(this);
    sendButton_->SetPartName("button.primary");
    sendButton_->SetCaption("Изпрати");
    Place(sendButton_, 344, 270, 98, 32);
    sendButton_->OnClick = [this](ui::Control*) { SendClick(); };

    SetDefaultControl(sendButton_);
    SetCancelControl(cancelButton_);
}

TReportForm::~TReportForm() = default;

// ReadResult goes by sent_, not by the modal result, so both have to be set here and in
// CancelClick.
void TReportForm::SendClick() {
    sent_ = true;
    SetModalResult(ui::mrOk);
}

void TReportForm::CancelClick() {
    sent_ = false;
    SetModalResult(ui::mrCancel);
}

// Writes both outputs in either case, so old values in the caller's strings do not survive. The
// caller must test the returned flag: "other" with an empty note is what an unsent report leaves,
// but also a valid report.
bool TReportForm::ReadResult(std::string& kind, std::string& note) const {
    if (!sent_) {
        kind = "other";
        note.clear();
        return false;
    }
    kind = ReportKindCode(kindList_->ItemIndex());
    note = api::TrimSpace(noteField_->Text());
    return true;
}

// Blocks in ShowModal until the user decides, then hands the choice back; sending the report is
// left to the caller. The result has to be read before Free, because the kind and the note live in
// the form's controls.
bool TReportForm::Execute(std::string& kind, std::string& note) {
    auto* form = new TReportForm();
    form->ShowModal();
    const bool sent = form->ReadResult(kind, note);
    form->Free();
    return sent;
}

}  // namespace forms
