// A printed answer: the question as the title, the date, the answer's rich
// text, its sources and its as-of note, laid out with the chat's own text
// layouts at the page body's width and cut into pages between lines.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "chat/richtext.h"
#include "ui/print.h"

namespace ui {
class Form;
}

namespace chat {

class TChatView;
class TChatBubble;

struct TPrintedAnswer {
    std::string Question;  // the title; empty gives kUntitled
    std::string Date;      // printed under the title
    std::string Answer;    // rich text
    TSourceRowArray Sources;
    std::string AsOfNote;  // rich text, may be empty
};

inline constexpr const char* kUntitled = "Отговор на Vandrilex";

// The answer bubble with the question above it (the nearest user bubble) and
// the sources and as-of note bubbles that follow it up to the next message.
TPrintedAnswer CollectAnswer(const TChatView& view, const TChatBubble& answer);

// "21.12.2026 г." in local time.
std::string PrintDate(std::time_t when);

// An unbreakable slice of the document: one line of text, a source row.
struct TPrintBand {
    int Top = 0, Bottom = 0;
};

// The document offsets where pages start: bands in top order, none split;
// a band taller than a page gets a page of its own and is cut by the page's
// edge. Always starts with 0.
std::vector<int> PageStarts(const std::vector<TPrintBand>& bands, int pageHeight);

class TAnswerDocument final : public ui::PrintDocument {
public:
    explicit TAnswerDocument(TPrintedAnswer answer);

    int Paginate(ui::Canvas& canvas, ui::Size body) override;
    void DrawPage(ui::Canvas& canvas, ui::Size body, int index) override;

    int PageCount() const { return static_cast<int>(starts_.size()); }

private:
    void Lay(ui::Canvas& canvas, int width);

    TPrintedAnswer answer_;
    std::vector<std::string> titleLines_;
    TRichLayout text_;
    TRichLayout note_;
    TSourceListLayout sources_;
    int lineH_ = 0, smallH_ = 0;
    int titleTop_ = 0, dateTop_ = 0, ruleY_ = 0, textTop_ = 0, sourcesTop_ = 0, noteTop_ = 0;
    int height_ = 0;
    int footerH_ = 0;
    std::vector<TPrintBand> bands_;
    std::vector<int> starts_;
};

// Prints the answer through the print dialog over owner; the status text
// for the window's status line ("" when cancelled).
std::string PrintAnswer(ui::Form* owner, const TPrintedAnswer& answer);

}  // namespace chat
