// TChatForm: files attached to the next question and their chips.
#include <algorithm>
#include <string>
#include <vector>

#include "chat/attachrules.h"
#include "chat/chatform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/canvas.h"
#include "ui/dialogs.h"
#include "ui/thread.h"

namespace chat {

using skin::ScalePx;

void TChatForm::AttachClick() {
    ui::OpenDialogOptions o;
    o.Title = "Прикачване на файлове";
    o.Filter =
        "Документи и изображения|*.pdf;*.png;*.jpg;*.jpeg;*.gif;*.webp;*.txt;*.md;*.docx|"
        "Всички файлове|*";
    o.MultiSelect = true;
    std::vector<std::string> files;
    if (ui::OpenFileDialog(o, files)) AddAttachments(files);
}

// A drop is ignored without a message when signed out or while a job runs.
void TChatForm::FormDropFiles(const std::vector<std::string>& files) {
    if (!client || jobs.Busy()) return;
    AddAttachments(files);
}

// The rules live in AddAttachmentPaths, which returns the whole new list. The chips are rebuilt
// only if something was added, but its message is shown either way.
void TChatForm::AddAttachments(const std::vector<std::string>& paths) {
    TAddAttachmentsResult r = AddAttachmentPaths(attachments, paths);
    attachments = std::move(r.attachments);
    if (r.added > 0) RefreshAttachments();
    SetStatus(r.message);
}

void TChatForm::RefreshAttachments() {
    if (AttachButton) AttachButton->SetHint(AttachHint(attachments.size()));
    // Comes before the layout because it sets the height of AttachPanel.
    RebuildChips();
    LayoutBottomBar();
}

void TChatForm::ClearAttachments() {
    attachments.clear();
    RefreshAttachments();
}

// Frees all the old chips and makes new ones from attachments, wrapping them into rows. The panel
// then gets the height of the rows; with no attachments it keeps its former height.
void TChatForm::RebuildChips() {
    for (skin::TSkinPanel* chip : chips) delete chip;
    chips.clear();
    if (!AttachPanel || !AttachTitle) return;
    AttachTitle->SetBounds(ScalePx(8), ScalePx(2), ScalePx(400), ScalePx(18));
    if (attachments.empty()) return;

    ui::Canvas& mc = ui::MeasureCanvas();
    mc.Font = skin::SkinFont(skin::Theme ? skin::Theme->BaseSize : 12, false, ui::clBlack);
    auto measure = [&mc](const std::string& t) { return mc.TextWidth(t); };

    const int availW = std::max(ScalePx(80), AttachPanel->Width() - 2 * ScalePx(8));
    // Room for the longest name. Unscaled, a 400 wide panel gives 384 available and 338 for the
    // name; with 44 of padding and button the chip is 382 and still fits a row.
    const int maxName = availW - ScalePx(10) - ScalePx(10) - ScalePx(18) - ScalePx(8);
    const int chipH = ScalePx(26);
    int x = ScalePx(8);
    int y = ScalePx(22);
    for (const std::string& path : attachments) {
        const std::string name = ShortenChipName(AttachmentFileName(path), maxName, measure);
        const int textW = measure(name);
        const int chipW = textW + ScalePx(10) + ScalePx(6) + ScalePx(18) + ScalePx(10);
        // The first test keeps a chip at the row start from wrapping again. With 200 wide chips in
        // that panel the second would run from 214 to 414, past 392, so it moves down from y 22 to
        // 54.
        if (x > ScalePx(8) && x + chipW > availW + ScalePx(8)) {
            x = ScalePx(8);
            y += chipH + ScalePx(6);
        }
        auto* chip = new skin::TSkinPanel(AttachPanel);
        chip->SetPartName("chip");
        chip->SetBackdrop(skin::Theme ? skin::Theme->Color("panel") : skin::clMagenta);
        chip->SetBounds(x, y, chipW, chipH);
        auto* label = new skin::TSkinLabel(chip);
        label->SetColorName("ink");
        label->SetBounds(ScalePx(10), 0, textW + ScalePx(2), chipH);
        label->SetCaption(name);
        label->SetHint(path);
        auto* remove = new skin::TSkinIconButton(chip);
        remove->SetPartName("");
        remove->SetGlyphName("close");
        remove->SetGlyphColorName("danger");
        remove->Backdrop = skin::Theme ? skin::Theme->Color("bot") : skin::clMagenta;
        remove->SetBounds(chipW - ScalePx(18) - ScalePx(6), (chipH - ScalePx(18)) / 2, ScalePx(18),
                          ScalePx(18));
        remove->SetHint(path);
        // The path is captured by value, because the loop reference does not outlive this method
        // and the list changes on removal.
        remove->OnClick = [this, path](ui::Control*) { ChipRemoveClick(path); };
        chips.push_back(chip);
        x += chipW + ScalePx(6);
    }
    // One row gives 22 + 26 + 10 = 58 unscaled, two rows give 90.
    AttachPanel->SetHeight(y + chipH + ScalePx(10));
}

// The list changes at once, while the chips stay on screen until the queued refresh runs.
void TChatForm::ChipRemoveClick(const std::string& path) {
    RemoveAttachment(attachments, path);
    // The clicked button belongs to a chip that the refresh frees.
    ui::QueueAsyncCall(this, [this] { RefreshAttachments(); });
    if (attachments.empty()) SetStatus("Прикачените файлове са премахнати.");
}

}  // namespace chat
