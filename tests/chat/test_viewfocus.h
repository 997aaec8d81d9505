// How tests print a chat view's focused part: the bubble's kind and text
// start, and the link.
#pragma once

#include <ostream>
#include <string>

#include "chat/chatview.h"

namespace chat {

inline void PrintTo(const TViewFocus& f, std::ostream* os) {
    if (!f.Bubble) {
        *os << "{the view}";
        return;
    }
    *os << "{bubble " << static_cast<int>(f.Bubble->Kind()) << " \""
        << f.Bubble->Text().substr(0, 24) << "\", link " << f.Link << "}";
}

}  // namespace chat
