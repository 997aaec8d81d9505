// TAttachmentTray: the files attached to the next question and their chips in
// the window's attachment panel. The tray owns the list; the window owns the
// panel, its title and the attach button, and lays the panel out.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace skin {
class TSkinIconButton;
class TSkinLabel;
class TSkinPanel;
}  // namespace skin

namespace chat {

class TAttachmentTray {
public:
    // What the tray tells its window: a status text, and that the panel's
    // height may have changed.
    struct THost {
        std::function<void(const std::string& text)> status;
        std::function<void()> relayout;
    };

    explicit TAttachmentTray(THost host);
    ~TAttachmentTray();
    TAttachmentTray(const TAttachmentTray&) = delete;
    TAttachmentTray& operator=(const TAttachmentTray&) = delete;

    // The window's controls, once they exist (owned by the window).
    void Bind(skin::TSkinPanel* panel, skin::TSkinLabel* title, skin::TSkinIconButton* button);

    const std::vector<std::string>& Files() const { return files_; }
    bool Empty() const { return files_.empty(); }
    // The chips shown, one per file (owned by the panel).
    const std::vector<skin::TSkinPanel*>& Chips() const { return chips_; }

    // The open dialog, then Add.
    void Choose();
    // Adds by the attachment rules and shows their message.
    void Add(const std::vector<std::string>& paths);
    void Clear();
    // A chip's remove button.
    void Remove(const std::string& path);
    // Frees and rebuilds the chips for the panel's width and sets its height.
    void RebuildChips();

private:
    void Refresh();

    THost host_;
    std::vector<std::string> files_;
    std::vector<skin::TSkinPanel*> chips_;
    skin::TSkinPanel* panel_ = nullptr;
    skin::TSkinLabel* title_ = nullptr;
    skin::TSkinIconButton* button_ = nullptr;
};

}  // namespace chat
