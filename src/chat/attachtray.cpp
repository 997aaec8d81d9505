/*
 * Holds the attached file paths and shows one chip for each of them, wrapped into rows. Changes
 * are made to files_ first, then Refresh updates the button's hint, rebuilds the chips and asks
 * for a relayout, in that order, because rebuilding sets the panel height. Chips are thrown away
 * and made anew each time, never edited.
 */
#include "chat/attachtray.h"

#include <algorithm>
#include <utility>

#include "chat/attachrules.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/canvas.h"
#include "ui/dialogs.h"
#include "ui/thread.h"

namespace chat {

using skin::ScalePx;

TAttachmentTray::TAttachmentTray(THost host) : host_(std::move(host)) {}

TAttachmentTray::~TAttachmentTray() {
    // Remove queues a call that captures this; a pending one must not run after the tray is gone.
    ui::RemoveAsyncCalls(this);
}

void TAttachmentTray::Bind(skin::TSkinPanel* panel, skin::TSkinLabel* title,
                           skin::TSkinIconButton* button) {
    panel_ = panel;
    title_ = title;
    button_ = button;
}

void TAttachmentTray::Choose() {
    ui::OpenDialogOptions o;
    o.Title = "Прикачване на файлове";
    o.Filter =
        "Документи и изображения|*.pdf;*.png;*.jpg;*.jpeg;*.gif;*.webp;*.txt;*.md;*.docx|"
        "Всички файлове|*";
    o.MultiSelect = true;
    std::vector<std::string> files;
    // The dialog's second filter lets any kind through, so the rules in Add do the checking.
    if (ui::OpenFileDialog(o, files)) Add(files);
}

void TAttachmentTray::Add(const std::vector<std::string>& paths) {
    TAddAttachmentsResult r = AddAttachmentPaths(files_, paths);
    files_ = std::move(r.attachments);
    if (r.added > 0) Refresh();
    host_.status(r.message);
}

void TAttachmentTray::Clear() {
    files_.clear();
    Refresh();
}

void TAttachmentTray::Remove(const std::string& path) {
    RemoveAttachment(files_, path);
    // The clicked button belongs to a chip that the refresh frees.
    ui::QueueAsyncCall(this, [this] { Refresh(); });
    if (files_.empty()) host_.status("Прикачените файлове са премахнати.");
}

void TAttachmentTray::Refresh() {
    if (button_) button_->SetHint(AttachHint(files_.size()));
    RebuildChips();
    host_.relayout();
}

void TAttachmentTray::RebuildChips() {
    for (skin::TSkinPanel* chip : chips_) delete chip;
    chips_.clear();
    if (!panel_ || !title_) return;
    title_->SetBounds(ScalePx(8), ScalePx(2), ScalePx(400), ScalePx(18));
    if (files_.empty()) return;

    ui::Canvas& mc = ui::MeasureCanvas();
    mc.Font = skin::SkinFont(skin::CurrentTheme().BaseSize, false, ui::clBlack);
    auto measure = [&mc](const std::string& t) { return mc.TextWidth(t); };

    const int availW = std::max(ScalePx(80), panel_->Width() - 2 * ScalePx(8));
    // Room for the name: with unscaled sizes a 300 wide panel gives availW 284 and maxName 238;
    // the chip then adds 44 and is 282 wide, which still fits a row.
    const int maxName = availW - ScalePx(10) - ScalePx(10) - ScalePx(18) - ScalePx(8);
    const int chipH = ScalePx(26);
    int x = ScalePx(8);
    int y = ScalePx(22);
    for (const std::string& path : files_) {
        const std::string name = ShortenChipName(AttachmentFileName(path), maxName, measure);
        const int textW = measure(name);
        const int chipW = textW + ScalePx(10) + ScalePx(6) + ScalePx(18) + ScalePx(10);
        // The first chip of a row never wraps, so a chip too wide for the row leaves no empty row
        // above it.
        if (x > ScalePx(8) && x + chipW > availW + ScalePx(8)) {
            x = ScalePx(8);
            y += chipH + ScalePx(6);
        }
        auto* chip = new skin::TSkinPanel(panel_);
        chip->SetPartName("chip");
        chip->SetBackdrop(skin::PaletteColor("panel"));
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
        remove->Backdrop = skin::PaletteColor("bot");
        remove->SetBounds(chipW - ScalePx(18) - ScalePx(6), (chipH - ScalePx(18)) / 2, ScalePx(18),
                          ScalePx(18));
        remove->SetHint(path);
        // path is captured by value: the handler outlives this loop, and the string in files_ is
        // erased by Remove itself.
        remove->OnClick = [this, path](ui::Control*) { Remove(path); };
        chips_.push_back(chip);
        x += chipW + ScalePx(6);
    }
    // y is the top of the last row: one row gives 22 + 26 + 10 = 58 before scaling.
    panel_->SetHeight(y + chipH + ScalePx(10));
}

}  // namespace chat
