// The desktop notification of an answer that ended while its window was in
// the background: its first line, or what went wrong.
#pragma once

#include <string>

namespace ui {
class Form;
}

namespace chat {

struct TAnswerNotice {
    std::string Summary;
    std::string Body;
};

// ok: the answer's first line; otherwise the error's.
TAnswerNotice AnswerNotice(bool ok, const std::string& answer, const std::string& error);

// Shows the notice unless window is active (or notifications are off).
void NotifyAnswerEnded(ui::Form& window, bool ok, const std::string& answer,
                       const std::string& error);

}  // namespace chat
