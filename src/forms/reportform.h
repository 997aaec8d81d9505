// The report window: a small modal dialog asking what is wrong with an answer
// (one of six kinds) and for an optional note. It makes no service call; the
// caller sends the kind code and the note.
#pragma once

#include <array>
#include <string>

#include "ui/form.h"

namespace skin {
class TSkinButton;
class TSkinLabel;
}  // namespace skin

namespace ui {
class ComboBox;
class Memo;
}  // namespace ui

namespace forms {

struct TReportKind {
    const char* code;  // what the caller sends
    const char* text;  // what the user sees
};
// In list order; the first is preselected.
extern const std::array<TReportKind, 6> kReportKinds;

// The code of the kind at a list index; "other" outside the list (no selection).
std::string ReportKindCode(int index);

// The longest note the note field takes, in characters.
constexpr int kReportNoteMax = 2000;

class TReportForm : public ui::Form {
public:
    TReportForm();
    ~TReportForm() override;

    // Runs the dialog modally. True when the user sent: kind is the chosen
    // kind's code and note the trimmed note. False when cancelled or closed:
    // kind "other" and an empty note.
    static bool Execute(std::string& kind, std::string& note);

    skin::TSkinLabel* TitleLabel() const { return titleLabel_; }
    skin::TSkinLabel* KindLabel() const { return kindLabel_; }
    ui::ComboBox* KindList() const { return kindList_; }
    skin::TSkinLabel* NoteLabel() const { return noteLabel_; }
    ui::Memo* NoteField() const { return noteField_; }
    skin::TSkinLabel* NoticeLabel() const { return noticeLabel_; }
    skin::TSkinButton* SendButton() const { return sendButton_; }
    skin::TSkinButton* CancelButton() const { return cancelButton_; }
    bool Sent() const { return sent_; }

    // The result as Execute hands it out.
    bool ReadResult(std::string& kind, std::string& note) const;

private:
    void SendClick();
    void CancelClick();

    skin::TSkinLabel* titleLabel_ = nullptr;
    skin::TSkinLabel* kindLabel_ = nullptr;
    ui::ComboBox* kindList_ = nullptr;
    skin::TSkinLabel* noteLabel_ = nullptr;
    ui::Memo* noteField_ = nullptr;
    skin::TSkinLabel* noticeLabel_ = nullptr;
    skin::TSkinButton* cancelButton_ = nullptr;
    skin::TSkinButton* sendButton_ = nullptr;
    bool sent_ = false;
};

}  // namespace forms
