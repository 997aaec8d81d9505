// The chat window's layout arithmetic and text builders, free of any window:
// where each control of the bars goes for a given width, the question box's
// wrapped line count, the saved geometry clamped to the work area, and the
// texts the controller puts into bubbles. Sizes are screen pixels: the
// functions pass every design size through skin::ScalePx themselves.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/inputform.h"
#include "ui/types.h"

namespace chat {

struct TTopBarLayout {
    ui::Rect Menu, NewChat, User;
};
// barHeight is the bar's client height (44 design px).
TTopBarLayout TopBarLayout(int clientWidth, int barHeight);

struct TUpdateBarLayout {
    ui::Rect Label, Link, Close;
};
// labelW and linkW are the text widths of the notice and of "Изтегли" (bold).
TUpdateBarLayout UpdateBarLayout(int clientWidth, int labelW, int linkW);

// Measures one line of text in pixels.
using TMeasure = std::function<int(const std::string& text)>;

// Lines the memo text needs at width: every line of the text counted
// separately (an empty text counts 1), filled greedily word by word at runs
// of spaces; a word wider than width still counts 1; below 12 px every line
// counts 1.
int MemoLineCount(std::string_view text, int width, const TMeasure& measure);

struct TBottomBarInput {
    int Width = 0;  // BottomBar's client width
    bool AsOfShown = false;
    int DateLabelTextW = 0;  // "Към дата"
    bool AttachShown = false;
    int AttachHeight = 0;  // AttachPanel's current height
    int SendTextW = 0;     // "Изпрати" in bold
    int LineHeight = 16;   // "Ащj" at the field font size
    int PadX = 0;          // the field padding, scaled
    bool HasScrollBar = true;
    // The wrapped line count of the memo at a wrap width.
    std::function<int(int wrapWidth)> LineCount;
};

struct TBottomBarLayout {
    ui::Rect AsOfBanner, DateLabel, DatePanel, Captcha, CodeLabel, CodePanel, AttachPanel;
    ui::Rect QuestionPanel, AttachButton, SendButton;
    ui::Rect ScrollBar, Bulb;  // inside QuestionPanel
    int Lines = 3;             // lines the question box shows (3..10)
    int Height = 0;            // BottomBar's height
};
TBottomBarLayout BottomBarLayout(const TBottomBarInput& in);

// A single-line edit inside its panel, and the memo inside QuestionPanel.
ui::Rect SingleLineFieldRect(int panelW, int panelH, int padX);
ui::Rect MemoFieldRect(int panelW, int panelH, int padX, int scrollBarW);

// The disclaimer's height for its wrapped text height, and the footer's
// (disclaimer + the status row). False when the room (footer width minus the
// label's side spacing) is below 80 px: nothing changes then.
bool FooterRoom(int footerWidth, int& room);
void FooterHeights(int wrappedTextHeight, int& disclaimerH, int& footerH);

// Saved bounds made usable: at least minW × minH, no larger than the work
// area, and pulled back onto it when (nearly) off-screen.
ui::Rect ClampWindowBounds(int left, int top, int width, int height, const ui::Rect& workArea,
                           int minW, int minH);

// The window caption for a conversation title (blank: the default caption
// with the service host in parentheses).
std::string WindowCaption(std::string_view title, std::string_view host);

// The question bubble: q, then "[Прикачени: a, b]" on a line of its own.
std::string UserBubbleText(std::string_view question, const std::vector<std::string>& files);
// The live answer: the progress labels, a blank line, the text and the cursor.
std::string StreamingText(std::string_view toolLog, std::string_view liveText);
// The final text of a stopped answer: what arrived + "\n(спряно)", or "(спряно)".
std::string StoppedText(std::string_view answer, std::string_view liveText);
// The answers of a needs-input form as the next question: "key: value" lines.
std::string AnswersText(const api::TAnswerArray& answers);
// "Грешка: " + error, or the text for an answer that broke off silently.
std::string FailureText(std::string_view error);

}  // namespace chat
