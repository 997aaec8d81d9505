// The shared frame of the list windows.
#include "forms/listwindow.h"

#include "forms/formcontrols.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "ui/canvas.h"

namespace forms {

using skin::ScalePx;

// Builds the frame of a list window in two steps. The constructor creates the status line, the
// button bar and the list with align off; the derived window then adds its own controls and calls
// FinishFrame, which connects the events, turns align on and asks for the first layout and button
// states. From then on, bar resizes and list events reach the derived class through LayoutButtons,
// UpdateButtons and OpenRow.
std::vector<int> RightAlignedLefts(int right, const std::vector<int>& widths, int margin, int gap) {
    std::vector<int> lefts;
    // With right 500, margin 12, gap 8 and widths 100 and 80, edge starts at 488 and the lefts are
    // 388 and 300.
    int edge = right - margin;
    for (int w : widths) {
        lefts.push_back(edge - w);
        edge -= w + gap;
    }
    return lefts;
}

int BarButtonWidth(const std::string& caption, int pad) {
    ui::Canvas& c = ui::MeasureCanvas();
    c.Font = skin::SkinFont(skin::CurrentTheme().BaseSize, true, ui::clBlack);
    return c.TextWidth(caption) + pad;
}

skin::TSkinButton* NewBarButton(ui::WinControl* parent, const char* part, const char* caption,
                                ui::TColor backdrop) {
    auto* b = new skin::TSkinButton(parent);
    b->SetPartName(part);
    b->SetCaption(caption);
    b->Backdrop = backdrop;
    return b;
}

TListWindow::TListWindow(const std::string& caption, int width, int height, int barHeight) {
    SetCaption(caption);
    SetPosition(ui::FormPosition::ScreenCenter);
    SetBorderStyle(ui::BorderStyle::Sizeable);
    SetBorderIcons(ui::biSystemMenu);
    SetColor(skin::PaletteColor("bg"));
    SetClientSize(ScalePx(width), ScalePx(height));

    // Align stays off past the end of the constructor; the matching EnableAlign is in FinishFrame,
    // so a derived window has to call it.
    DisableAlign();
    status_ = NewStatusLine(this);

    bar_ = new skin::TSkinPanel(this);
    bar_->SetPartName("");
    bar_->SetBackdrop(Backdrop());
    bar_->SetAlign(ui::Align::Bottom);
    bar_->SetHeight(ScalePx(barHeight));

    list_ = new skin::TSkinList(this);
    list_->SetAlign(ui::Align::Client);
    ui::BorderSpacing around;
    around.Around = ScalePx(12);
    list_->SetBorderSpacing(around);
}

void TListWindow::FinishFrame(skin::TSkinButton* cancel) {
    // Only now: the handlers reach the window's own controls.
    bar_->OnResize = [this](ui::Control*) { LayoutButtons(); };
    list_->OnChange = [this](ui::Control*) { UpdateButtons(); };
    list_->OnOpen = [this](ui::Control*) { OpenRow(); };
    SetCancelControl(cancel);
    EnableAlign();
    LayoutButtons();
    UpdateButtons();
}

skin::TSkinButton* TListWindow::NewBarButton(const char* part, const char* caption) {
    // The forms:: prefix is needed: inside the class this member hides the free function of the
    // same name.
    return forms::NewBarButton(bar_, part, caption, Backdrop());
}

void TListWindow::SetStatus(const std::string& text) {
    status_->SetCaption(text);
}

ui::TColor TListWindow::Backdrop() const {
    return skin::PaletteColor("bg");
}

int TListWindow::SelectedRow() const {
    return list_->ItemIndex();
}

}  // namespace forms
