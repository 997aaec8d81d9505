/*
 * Maps the outcome of an answer to a fixed summary and a one-line body, with the choice of text
 * kept apart from the call that needs a window.
 */
#include "chat/answernotify.h"

#include "chat/chatform_geometry.h"
#include "ui/notify.h"

namespace chat {

TAnswerNotice AnswerNotice(bool ok, const std::string& answer, const std::string& error) {
    if (ok) {
        std::string line = ui::NotificationLine(answer);
        // A successful answer can still yield no line; the body then says so.
        if (line.empty()) line = "Отговорът е празен.";
        return {"Vandrilex: отговорът е готов", line};
    }
    return {"Vandrilex: отговорът не успя", ui::NotificationLine(FailureText(error))};
}

void NotifyAnswerEnded(ui::Form& window, bool ok, const std::string& answer,
                       const std::string& error) {
    const TAnswerNotice notice = AnswerNotice(ok, answer, error);
    ui::NotifyUnlessActive(window, notice.Summary, notice.Body);
}

}  // namespace chat
