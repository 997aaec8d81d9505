// Parts of a file path as the dialogs and the status texts show them.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// The last component of path: everything after its last '/', the whole path
// when it has none, empty when it ends in '/'.
std::string FileNameOf(std::string_view path);

}  // namespace ui
