// Scripted answers for dialogs and a recorder for the browser, so tests can
// drive every window to completion without a person at the screen.
//
// While Active is set, every dialog of ui/dialogs.h takes the next answer of
// its kind instead of showing itself (an empty queue answers as Cancel would:
// no files, no name, mrCancel or mrNo, no text), records what it was asked in
// Shown, and OpenUrl records the address in OpenedUrls instead of starting a
// browser.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct DialogRecord {
    std::string Kind;      // "open", "save", "message", "input"
    std::string Caption;   // the dialog's title
    std::string Text;      // the message or prompt; for file dialogs the filter
    std::string Value;     // the file name or default value offered, the default extension
    int Default = 0;       // message boxes: the ModalResult that Enter gives
    std::string Folder{};  // save dialogs: the folder they start in
};

struct TestHooks {
    bool Active = false;
    std::deque<std::optional<std::vector<std::string>>> OpenAnswers;  // nullopt: Cancel
    std::deque<std::optional<std::string>> SaveAnswers;               // nullopt: Cancel
    std::deque<int> MessageAnswers;                                   // a ModalResult
    std::deque<std::optional<std::string>> InputAnswers;              // nullopt: Cancel
    std::vector<DialogRecord> Shown;
    std::vector<std::string> OpenedUrls;
    bool BrowserFails = false;  // OpenUrl fails as when no browser can be started

    void Reset() { *this = TestHooks(); }
};

TestHooks& Hooks();

// Activates the hooks for a scope and resets them at its end.
class ScopedTestHooks {
public:
    ScopedTestHooks() {
        Hooks().Reset();
        Hooks().Active = true;
    }
    ~ScopedTestHooks() { Hooks().Reset(); }
    ScopedTestHooks(const ScopedTestHooks&) = delete;
    ScopedTestHooks& operator=(const ScopedTestHooks&) = delete;
    TestHooks* operator->() { return &Hooks(); }
};

}  // namespace ui
