// The needs-input dialog.
#include "forms/inputform.h"

#include "forms/inputform_native.h"

#include "api/json.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/edit.h"
#include "ui/memo.h"
#include "ui/scrollbox.h"

namespace forms {
namespace {

// Asks the user for the fields of a form in a modal dialog and returns the answers. The
// constructor builds header, rows and footer from top to bottom, recording each heading and row
// with its planned position in entries_. On a change, Reevaluate reads the controls into values_
// and optedIn_, applies the visibility rules and closes the gaps left by hidden rows. FillClick
// reads the controls again, checks required fields and dates, and closes the dialog only when
// there are answers.
constexpr int kDialogWidth = 620;
constexpr int kRowWidth = 600;
constexpr int kBoxHeight = 520;

const char* const kMissingRequired = "Попълнете задължителните полета (*).";
const char* const kInvalidDate = "Датата трябва да е във вида дд.мм.гггг (например 08.08.2026).";

// The dialog's font in a palette colour.
ui::Font FontIn(const ui::Font& base, const char* color) {
    ui::Font f = base;
    f.Color = skin::PaletteColor(color);
    return f;
}

skin::TSkinLabel* MakeLabel(ui::WinControl* parent, const std::string& caption, const char* color,
                            int l, int t, int w, int h) {
    auto* label = new skin::TSkinLabel(parent);
    label->SetCaption(caption);
    label->SetColorName(color);
    label->SetBounds(l, t, w, h);
    return label;
}

// Rows are 600 wide in a scroll box of 620, which leaves 20 free at the right.
skin::TSkinPanel* MakeRowPanel(ui::WinControl* parent, int top, int height) {
    auto* panel = new skin::TSkinPanel(parent);
    panel->SetPartName("");
    panel->SetColor(skin::PaletteColor("panel"));
    panel->SetBounds(0, top, kRowWidth, height);
    return panel;
}

bool IsTextArea(const api::TInputField& f) {
    return IsFieldType(f, "textarea");
}
bool IsCheck(const api::TInputField& f) {
    return IsFieldType(f, "checkbox");
}
bool IsDate(const api::TInputField& f) {
    return IsFieldType(f, "date");
}
bool IsChoice(const api::TInputField& f) {
    // A select or radio field without options does not count as a choice, so AddRow gives it a
    // plain edit and the user can still answer.
    return (IsFieldType(f, "select") || IsFieldType(f, "radio")) && !f.options.empty();
}

}  // namespace

// 20 for the label, then the control with some space below, then 18 for a help line. A one-line
// field takes 54, or 72 with help; a text area takes 90, or 108. AddRow's fixed bounds rely on
// these numbers.
int InputRowHeight(const api::TInputField& field) {
    int h = 20 + (IsTextArea(field) ? 70 : 34);
    if (!field.help.empty()) h += 18;
    return h;
}

// The caption ends at 26, the opt-in box at 50 and the help line at 70, so 30, 52 and 74 leave a
// few pixels below each. AddHeading places its controls to match.
int InputHeadingHeight(const api::TInputField& field) {
    if (!field.section_optional) return 30;
    return field.help.empty() ? 52 : 74;
}

TInputDialog::TInputDialog(const api::TInputForm& form) : fields_(form.fields) {
    SetCaption("Нужни са ми данни");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::FormPosition::OwnerFormCenter);
    SetColor(skin::PaletteColor("panel"));
    ui::Font font;
    font.Family = skin::CurrentTheme().FontFamily;
    font.Size = skin::CurrentTheme().FieldFontSize;
    font.Color = skin::PaletteColor("ink");
    SetFont(font);

    int y = 14;
    // The order matters: BuildHeader creates box_, which BuildRows fills, and moves y to the top
    // of the box, from which BuildFooter measures. y becomes 38, or 60 when the form has a note.
    BuildHeader(form, y);
    BuildRows();
    BuildFooter(y);
    // Rows are built as if all were visible; this first pass hides those whose condition or
    // section is not met.
    Reevaluate();
}

TInputDialog::~TInputDialog() {
    // The controls go while this dialog is still whole: a change they report
    // on the way out finds nothing to re-evaluate.
    inputs_.clear();
    box_ = nullptr;
    DestroyChildren();
}

void TInputDialog::BuildHeader(const api::TInputForm& form, int& y) {
    titleLabel_ = MakeLabel(this, form.title.empty() ? "Нужни са ми още данни" : form.title, "ink",
                            14, y, 592, 22);
    titleLabel_->Bold = true;
    y += 24;
    if (!form.note.empty()) {
        noteLabel_ = MakeLabel(this, form.note, "muted", 14, y, 592, 18);
        y += 22;
    }
    box_ = new ui::ScrollBox(this);
    box_->SetBorder(false);
    box_->SetColor(skin::PaletteColor("panel"));
    box_->SetBounds(0, y, kDialogWidth, kBoxHeight);
    StyleScrollBar(*box_);
}

void TInputDialog::BuildRows() {
    // Both vectors get their full size up front with null entries. Reevaluate takes a null last
    // entry as the sign that building is not finished.
    rows_.assign(fields_.size(), nullptr);
    inputs_.assign(fields_.size(), nullptr);
    box_->DisableAlign();
    int rowY = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const api::TInputField& f = fields_[i];
        // A heading starts wherever the section name differs from the previous field's, so fields
        // in sections A, B, A get three headings.
        const bool newSection = i == 0 || f.section != fields_[i - 1].section;
        if (newSection && !f.section.empty()) AddHeading(f, rowY);
        AddRow(static_cast<int>(i), rowY);
    }
    box_->EnableAlign();
}

// Only the first field of the run decides whether the section is optional and which help text
// stands under its box.
void TInputDialog::AddHeading(const api::TInputField& first, int& rowY) {
    const int h = InputHeadingHeight(first);
    skin::TSkinPanel* panel = MakeRowPanel(box_, rowY, h);
    MakeLabel(panel, first.section, "ink", 14, 8, 572, 18)->Bold = true;
    if (first.section_optional) {
        auto* box = new ui::CheckBox(panel);
        box->SetCaption("Ще попълвам този раздел");
        box->SetFont(FontIn(Font(), "muted"));
        box->SetBounds(14, 30, 572, 20);
        box->SetChecked(false);
        StyleCheckIndicator(*box);
        box->OnChange = [this](ui::Control*) { Reevaluate(); };
        sectionBoxes_.emplace_back(first.section, box);
        if (!first.help.empty())
            MakeLabel(panel, first.help, "muted", 30, 52, 556, 18)->StyleName = "small";
    }
    // The index -1 marks the entry as a heading, so Reevaluate asks HeadingVisible about it and
    // not a field's own rule.
    entries_.push_back(TLayoutEntry{panel, rowY, h, -1, first.section});
    rowY += h;
}

// Creates the control that suits the field's type, with a one-line edit for types not handled
// above it. ReadValues later tells the controls apart by class, so a new kind of control needs a
// case there as well.
void TInputDialog::AddRow(int index, int& rowY) {
    const api::TInputField& f = fields_[static_cast<std::size_t>(index)];
    const int h = InputRowHeight(f);
    skin::TSkinPanel* panel = MakeRowPanel(box_, rowY, h);
    skin::TSkinLabel* label =
        MakeLabel(panel, f.required ? f.label + " *" : f.label, "muted", 14, 0, 572, 18);

    const ui::TColor inset = skin::PaletteColor("inset");
    const ui::Font ink = FontIn(Font(), "ink");
    auto reevaluate = [this](ui::Control*) { Reevaluate(); };
    ui::Control* input = nullptr;
    if (IsTextArea(f)) {
        auto* memo = new ui::Memo(panel);
        memo->SetScrollBars(ui::MemoScrollBars::Vertical);
        memo->SetColor(inset);
        memo->SetFont(ink);
        memo->SetText(f.value);
        memo->SetBounds(14, 20, 572, 62);
        StyleScrollBar(*memo);
        input = memo;
    } else if (IsCheck(f)) {
        auto* box = new ui::CheckBox(panel);
        box->SetCaption(f.label);
        box->SetFont(ink);
        // The handler is attached after the initial value is set, here and in the branches below,
        // so filling in the form's own values does not call Reevaluate.
        box->SetChecked(IsTruthy(f.value));
        box->SetBounds(14, 20, 572, 26);
        StyleCheckIndicator(*box);
        box->OnChange = reevaluate;
        input = box;
    } else if (IsChoice(f)) {
        auto* list = new ui::ComboBox(panel);
        int selected = -1;
        for (std::size_t k = 0; k < f.options.size(); ++k) {
            list->AddItem(f.options[k]);
            // The first option exactly equal to the value is selected, even if it occurs twice. A
            // value that is not among the options leaves the list without a selection.
            if (selected < 0 && f.options[k] == f.value) selected = static_cast<int>(k);
        }
        list->SetItemIndex(selected);
        list->SetColor(inset);
        list->SetFont(ink);
        list->SetBounds(14, 20, 572, 26);
        list->OnChange = reevaluate;
        input = list;
    } else {
        auto* edit = new ui::Edit(panel);
        if (IsDate(f)) {
            // The form's value may be in ISO form, while the user types and the check expects
            // dd.mm.yyyy: 2026-08-08 is shown as 08.08.2026.
            edit->SetText(IsoToDisplayDate(f.value));
            edit->SetTextHint("дд.мм.гггг");
        } else {
            edit->SetText(f.value);
            edit->SetTextHint(f.placeholder);
        }
        edit->SetColor(inset);
        edit->SetFont(ink);
        edit->SetBounds(14, 20, 572, 26);
        StyleEntryFrame(*edit);
        edit->OnChange = reevaluate;
        input = edit;
    }
    // Readers name the field by its label (a check box by its own caption).
    if (!IsCheck(f)) {
        input->SetAccessibleName(f.label);
        input->SetLabelledBy(label);
    }
    if (!f.help.empty())
        MakeLabel(panel, f.help, "muted", 14, h - 18, 572, 18)->StyleName = "small";

    rows_[static_cast<std::size_t>(index)] = panel;
    inputs_[static_cast<std::size_t>(index)] = input;
    entries_.push_back(TLayoutEntry{panel, rowY, h, index, f.section});
    rowY += h;
}

// The offsets count from the top of the scroll box, which is 520 high: the error line starts 6
// below it and the buttons 28 below. With top at 38 the client height is 630.
void TInputDialog::BuildFooter(int top) {
    errorLabel_ = MakeLabel(this, "", "danger", 14, top + 526, 592, 18);

    fillButton_ = new skin::TSkinButton(this);
    fillButton_->SetPartName("button.primary");
    fillButton_->SetCaption("Попълни");
    fillButton_->SetBounds(496, top + 548, 110, 30);
    fillButton_->OnClick = [this](ui::Control*) { FillClick(); };

    skipButton_ = new skin::TSkinButton(this);
    skipButton_->SetPartName("button");
    skipButton_->SetCaption("Пропусни");
    skipButton_->SetBounds(388, top + 548, 100, 30);
    skipButton_->OnClick = [this](ui::Control*) { SkipClick(); };

    SetDefaultControl(fillButton_);
    SetCancelControl(skipButton_);
    SetClientSize(kDialogWidth, top + 592);
}

ui::CheckBox* TInputDialog::SectionCheckBox(const std::string& section) const {
    for (const auto& [name, box] : sectionBoxes_)
        if (name == section) return box;
    return nullptr;
}

// Takes a fresh snapshot of every control, hidden ones included; leaving hidden fields out is the
// business of the rules that use values_. If two fields share a name, the later one's value
// stands.
void TInputDialog::ReadValues() {
    values_.clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        ui::Control* c = inputs_[i];
        std::string v;
        if (auto* memo = dynamic_cast<ui::Memo*>(c))
            v = api::TrimSpace(memo->Text());
        else if (auto* edit = dynamic_cast<ui::Edit*>(c))
            v = api::TrimSpace(edit->Text());
        else if (auto* box = dynamic_cast<ui::CheckBox*>(c))
            v = box->Checked() ? "да" : "не";
        else if (auto* list = dynamic_cast<ui::ComboBox*>(c))
            v = list->Text();
        values_[fields_[i].name] = v;
    }
    // A section that starts more than once has a box per heading: any of them opts in.
    optedIn_.clear();
    for (const auto& [name, box] : sectionBoxes_)
        if (box->Checked()) optedIn_.insert(name);
}

bool TInputDialog::HeadingVisible(const TLayoutEntry& e) const {
    // The heading of an optional section always shows, since its box is the only way to opt in.
    // Other headings show while at least one field of that section name is visible.
    if (SectionCheckBox(e.section)) return true;
    for (const api::TInputField& f : fields_)
        if (f.section == e.section && IsFieldVisible(f, values_, optedIn_)) return true;
    return false;
}

void TInputDialog::Reevaluate() {
    if (!box_ || inputs_.empty() || !inputs_.back()) return;  // still being built
    ReadValues();
    box_->DisableAlign();
    // Height of the hidden entries so far. With heights 30, 54 and 54 and the middle one hidden,
    // the third moves from 84 to 84 - 54 = 30. This needs entries_ in top-to-bottom order.
    int hidden = 0;
    for (const TLayoutEntry& e : entries_) {
        const bool visible = e.fieldIndex < 0
                                 ? HeadingVisible(e)
                                 : IsFieldVisible(fields_[static_cast<std::size_t>(e.fieldIndex)],
                                                  values_, optedIn_);
        if (visible) {
            // Counted from the planned top and not the current one, so repeated calls do not shift
            // rows further and a row shown again returns to its place.
            e.panel->SetTop(e.designTop - hidden);
            e.panel->SetVisible(true);
        } else {
            e.panel->SetVisible(false);
            hidden += e.height;
        }
    }
    box_->EnableAlign();
}

void TInputDialog::FocusField(int index) {
    ui::Control* c = inputs_[static_cast<std::size_t>(index)];
    // Brings the whole row into view, so that the label is seen along with the control.
    box_->ScrollInView(rows_[static_cast<std::size_t>(index)]);
    if (c->IsVisible() && c->IsEnabled() && c->CanFocus()) c->SetFocus();
}

void TInputDialog::FillClick() {
    // Read again here, so the checks and the answers use what the controls hold at the click.
    ReadValues();
    // Missing fields are reported before bad dates, one problem at a time, with the focus moved to
    // the field concerned. Both checks pass over hidden fields.
    const int missing = FindMissingRequired(fields_, values_, optedIn_);
    if (missing >= 0) {
        errorLabel_->SetCaption(kMissingRequired);
        FocusField(missing);
        return;
    }
    const int badDate = FindInvalidDate(fields_, values_, optedIn_);
    if (badDate >= 0) {
        errorLabel_->SetCaption(kInvalidDate);
        FocusField(badDate);
        return;
    }
    api::TAnswerArray answers = CollectAnswers(fields_, values_, optedIn_);
    // With nothing filled in there is nothing to return, and the dialog stays open; leaving
    // without answers is what the skip button is for.
    if (answers.empty()) return;
    result_ = std::move(answers);
    SetModalResult(ui::mrOk);
}

void TInputDialog::SkipClick() {
    SetModalResult(ui::mrCancel);
}

bool TInputDialog::Execute(const api::TInputForm& form, api::TAnswerArray& answers) {
    // answers is emptied first, so on false it holds nothing from an earlier call. A form that is
    // absent or has no fields returns without opening a dialog.
    answers.clear();
    if (!form.present || form.fields.empty()) return false;
    auto* dialog = new TInputDialog(form);
    const int result = dialog->ShowModal();
    const bool filled = result == ui::mrOk && !dialog->Result().empty();
    // Copied before Free, which takes the dialog and its result_ with it.
    if (filled) answers = dialog->Result();
    dialog->Free();
    return filled;
}

}  // namespace forms
