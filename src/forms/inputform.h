// The needs-input dialog: a modal window with one input per field of the form
// the service sent, showing or hiding fields and whole sections as the user
// fills them in, checking required fields and dates, and returning the
// answers. The rules live in forms/formrules.h; this builds the controls.
//
// All sizes here are plain pixels: this dialog does not follow the theme's
// scale.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "api/inputform.h"
#include "forms/formrules.h"
#include "ui/form.h"

namespace skin {
class TSkinButton;
class TSkinLabel;
class TSkinPanel;
}  // namespace skin

namespace ui {
class CheckBox;
class ScrollBox;
}  // namespace ui

namespace forms {

// Row heights of the dialog, by field type and help line.
int InputRowHeight(const api::TInputField& field);
// Heading height of a section started by field (30, or 52 / 74 when optional).
int InputHeadingHeight(const api::TInputField& field);

class TInputDialog : public ui::Form {
public:
    // One section heading (field index -1) or field row, in creation order.
    struct TLayoutEntry {
        skin::TSkinPanel* panel = nullptr;
        int designTop = 0;
        int height = 0;
        int fieldIndex = -1;
        std::string section;
    };

    explicit TInputDialog(const api::TInputForm& form);
    ~TInputDialog() override;

    // Shows the dialog for form and returns true with the answers when the
    // user filled it in; false and no answers when the user skipped or closed
    // it, or when the form has no fields (nothing is shown then).
    static bool Execute(const api::TInputForm& form, api::TAnswerArray& answers);

    // Rebuilds the current values and lays the visible rows out one under the
    // other.
    void Reevaluate();
    // "Попълни": checks, then collects the answers and closes with OK.
    void FillClick();
    // "Пропусни": closes with Cancel.
    void SkipClick();

    const api::TInputFieldArray& Fields() const { return fields_; }
    const std::vector<TLayoutEntry>& LayoutEntries() const { return entries_; }
    // The row panel and input control of field i.
    skin::TSkinPanel* FieldRow(int i) const { return rows_[static_cast<std::size_t>(i)]; }
    ui::Control* FieldControl(int i) const { return inputs_[static_cast<std::size_t>(i)]; }
    // The "fill in" box of an optional section (the first heading's when the
    // section starts more than once); nullptr for other sections.
    ui::CheckBox* SectionCheckBox(const std::string& section) const;
    const TFieldValues& CurrentValues() const { return values_; }
    const TSectionSet& OptedInSections() const { return optedIn_; }
    const api::TAnswerArray& Result() const { return result_; }

    skin::TSkinLabel* TitleLabel() const { return titleLabel_; }
    skin::TSkinLabel* NoteLabel() const { return noteLabel_; }
    ui::ScrollBox* RowsBox() const { return box_; }
    skin::TSkinLabel* ErrorLabel() const { return errorLabel_; }
    skin::TSkinButton* FillButton() const { return fillButton_; }
    skin::TSkinButton* SkipButton() const { return skipButton_; }

private:
    void BuildHeader(const api::TInputForm& form, int& y);
    void BuildRows();
    void BuildFooter(int top);
    void AddHeading(const api::TInputField& first, int& rowY);
    void AddRow(int index, int& rowY);
    void ReadValues();
    bool HeadingVisible(const TLayoutEntry& e) const;
    void FocusField(int index);

    api::TInputFieldArray fields_;
    std::vector<skin::TSkinPanel*> rows_;
    std::vector<ui::Control*> inputs_;
    std::vector<TLayoutEntry> entries_;
    std::vector<std::pair<std::string, ui::CheckBox*>> sectionBoxes_;
    TFieldValues values_;
    TSectionSet optedIn_;
    api::TAnswerArray result_;

    skin::TSkinLabel* titleLabel_ = nullptr;
    skin::TSkinLabel* noteLabel_ = nullptr;
    ui::ScrollBox* box_ = nullptr;
    skin::TSkinLabel* errorLabel_ = nullptr;
    skin::TSkinButton* fillButton_ = nullptr;
    skin::TSkinButton* skipButton_ = nullptr;
};

}  // namespace forms
