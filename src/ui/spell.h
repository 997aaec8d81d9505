// Bulgarian spell checking of a memo (gspell over the hunspell dictionary):
// misspelt words are underlined as one types, and the memo's context menu
// offers suggestions and "add to the dictionary". Without the Bulgarian
// dictionary the memo simply stays unchecked.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

namespace ui {

class Memo;

// Whether a Bulgarian dictionary is installed.
bool SpellDictionaryAvailable();

// Turns checking of the memo on or off; false when it could not be turned on
// (no dictionary). Safe to call repeatedly.
bool SetSpellCheck(Memo& memo, bool on);
bool SpellCheckOn(const Memo& memo);

// The words of the memo's text underlined as misspelt right now, in order.
std::vector<std::string> MisspeltWords(const Memo& memo);

}  // namespace ui
