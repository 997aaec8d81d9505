// The frame the list windows (history, documents) share: the status line at
// the top, the button bar at the bottom and the list filling the rest, on a
// sizeable window centred on the screen in the palette's "bg". The window
// lays its buttons out on every size change of the bar, updates them on
// every change of the selection and opens the row double-clicked.
#pragma once

#include <string>
#include <vector>

#include "ui/form.h"

namespace api {
class TVandrilexClient;
}

namespace skin {
class TSkinButton;
class TSkinLabel;
class TSkinList;
class TSkinPanel;
}  // namespace skin

namespace forms {

// Lefts of buttons standing right-aligned in a row: widths are given right to
// left, the first ends margin before right, each next one gap further left.
// The result is in the same order as widths.
std::vector<int> RightAlignedLefts(int right, const std::vector<int>& widths, int margin, int gap);

// Width of a bar button: its caption in the theme's family at the base size in
// bold, plus pad (screen pixels).
int BarButtonWidth(const std::string& caption, int pad);

// A button with its skin part and caption on parent, drawn over backdrop.
skin::TSkinButton* NewBarButton(ui::WinControl* parent, const char* part, const char* caption,
                                ui::TColor backdrop);

class TListWindow : public ui::Form {
public:
    skin::TSkinLabel* StatusLabel() const { return status_; }
    skin::TSkinPanel* ButtonBar() const { return bar_; }
    skin::TSkinList* List() const { return list_; }

protected:
    // The frame with the caption, client size and bar height (design
    // pixels). Align stays off until FinishFrame.
    TListWindow(const std::string& caption, int width, int height, int barHeight);

    // Once the window's own controls exist: cancel (the close button) takes
    // Escape, align goes on, the buttons get their first layout and states.
    void FinishFrame(skin::TSkinButton* cancel);
    // A button of the bar.
    skin::TSkinButton* NewBarButton(const char* part, const char* caption);
    void SetStatus(const std::string& text);
    // The selected row, -1 for none.
    int SelectedRow() const;
    // The palette's "bg" of the theme in use, read each time: a theme switch
    // replaces it.
    ui::TColor Backdrop() const;

    virtual void LayoutButtons() = 0;
    virtual void UpdateButtons() = 0;
    // A row was double-clicked.
    virtual void OpenRow() = 0;

private:
    skin::TSkinLabel* status_ = nullptr;
    skin::TSkinPanel* bar_ = nullptr;
    skin::TSkinList* list_ = nullptr;
};

}  // namespace forms
