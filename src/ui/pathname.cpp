/*
 * Works on the text alone, without touching the disk: "/a/b.txt" gives "b.txt".
 */
#include "ui/pathname.h"

namespace ui {

std::string FileNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace ui
