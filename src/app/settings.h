// The local settings file "vandrilex.ini": the saved sign-in session and the
// chat window's geometry. Each operation opens the file, does its work and
// closes it again. File-system errors reach the caller as exceptions
// (api::EFOpenError, api::EInOutError, std::filesystem::filesystem_error).
#pragma once

#include <string>

#include "api/client.h"
#include "api/userinfo.h"

namespace app {

// $XDG_CONFIG_HOME/ (when set and not empty) or $HOME/.config/, then
// "vandrilex/". Creates nothing.
std::string ConfigDir();
// ConfigDir() + "vandrilex.ini".
std::string SettingsFilePath();

// The session values live in the desktop's keyring (SessionSecrets()) when
// one is reachable; the file holds them only when none is.
//
// user := empty; false when neither the file nor the keyring holds a saved
// "sessionid". Otherwise the cookie goes into the client's jar and the name
// and e-mail into user (its flags stay false) and the result is true. A
// session found in the file moves to the keyring when it takes it.
bool LoadSavedSession(api::TVandrilexClient& client, api::TUserInfo& user);
// Saves the client's "sessionid" cookie with user's name and e-mail in the
// keyring and drops any copy from the file; without a keyring writes them to
// the file, keeping it private: directory 0700, file 0600, written under
// umask 077 (the previous umask is restored). Other sections stay.
void SaveSession(const api::TVandrilexClient& client, const api::TUserInfo& user);
// Removes the session from the keyring and the "session" section from the
// file when it exists; never creates the file.
void ClearSavedSession();

// Removes the temporary files that a save killed half-way left beside the
// settings file (they may hold the session). Called at start and at sign-out;
// never throws.
void RemoveStaleSettingsTemporaries();

// The look chosen in the menu: "dark", "light" or "system" in the section
// "appearance", key "theme". LoadAppearance gives empty when the file or the key
// is missing (and never throws).
void SaveAppearance(const std::string& word);
std::string LoadAppearance();

void SaveWindowBounds(int left, int top, int width, int height, bool maximized);
// False (all outputs 0/false, width and height as read) when there is no file
// or width or height is not positive.
bool LoadWindowBounds(int& left, int& top, int& width, int& height, bool& maximized);

// The user's options in the "options" section: desktop notifications
// ("notifications") and spell checking ("spellcheck"), both on unless the
// file says otherwise.
bool LoadNotificationsOption();
void SaveNotificationsOption(bool on);
bool LoadSpellCheckOption();
void SaveSpellCheckOption(bool on);

}  // namespace app
