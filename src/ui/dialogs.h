// Standard dialogs: open and save files, message boxes, an input query.
// Each runs modally over the active form and returns when answered. Texts of
// buttons are Bulgarian. Tests answer them through ui/testhooks.h.
#pragma once

#include <string>
#include <vector>

#include "ui/types.h"

namespace ui {

// Filters are written "Name|*.a;*.b|Name2|*.c": pairs of a shown name and
// patterns separated by ";". Patterns match letters of either case.
struct FileFilter {
    std::string Name;
    std::vector<std::string> Patterns;
};
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

struct OpenDialogOptions {
    std::string Title;
    std::string Filter;
    bool MultiSelect = false;
    std::string InitialDir;
};
// Existing files only. False when cancelled.
bool OpenFileDialog(const OpenDialogOptions& options, std::vector<std::string>& files);

struct SaveDialogOptions {
    std::string Title;
    std::string FileName;    // offered name (a bare name or a path)
    std::string DefaultExt;  // without the dot; added when the chosen name has none
    std::string Filter;
    std::string InitialDir;  // an existing folder to start in
    bool OverwritePrompt = true;
};
// The folder must exist. False when cancelled. A chosen file's folder becomes
// the start of later save dialogs of this run.
bool SaveFileDialog(const SaveDialogOptions& options, std::string& fileName);
// Where a save dialog starts: InitialDir, else the folder of an absolute
// FileName, else the last folder saved to in this run, else the user's
// Downloads folder, else home.
std::string SaveDialogFolder(const SaveDialogOptions& options);
// path with "." + ext added when its file name has no extension (and ext is set).
std::string WithDefaultExt(const std::string& path, const std::string& ext);

enum class MessageKind { Information, Warning, Error, Confirmation };
enum MessageButton : unsigned { mbOk = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };

// Returns the ModalResult of the button pressed (mrCancel, or mrNo when there
// is no Cancel button, if the box is closed otherwise). defaultButton is the
// ModalResult Enter gives; 0 picks Yes, else OK.
int MessageDlg(const std::string& caption, const std::string& text, MessageKind kind,
               unsigned buttons, int defaultButton = 0);
void ShowMessage(const std::string& caption, const std::string& text);
void ShowError(const std::string& caption, const std::string& text);
// A question with Yes and No: true for Yes.
bool Confirm(const std::string& caption, const std::string& text);
// The same for an action that cannot be undone: Enter answers No.
bool ConfirmDestructive(const std::string& caption, const std::string& text);

// One text field under a prompt. value is the default and, on OK, the entry
// (untrimmed). False when cancelled.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

}  // namespace ui
