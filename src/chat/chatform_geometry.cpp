// Layout arithmetic and text builders of the chat window.
#include "chat/chatform_geometry.h"

#include <algorithm>
#include <cmath>

#include "api/ask.h"
#include "api/json.h"
#include "chat/attachrules.h"
#include "skin/skinengine.h"

namespace chat {

using skin::ScalePx;

namespace {

ui::Rect XYWH(int x, int y, int w, int h) {
    return ui::RectXYWH(x, y, w, h);
}

// Counts one line of the memo (no line breaks inside).
int CountWrapped(std::string_view line, int width, const TMeasure& measure) {
    // Splits at spaces only: leading, trailing and repeated ones vanish, while a tab stays part of
    // its word.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) words.emplace_back(line.substr(i, j - i));
        i = j;
    }
    // An empty or all-space line still takes up a row.
    if (words.empty()) return 1;
    int lines = 1;
    std::string current = words[0];
    // Greedy fill. With 1 px per character and width 10, "aaaa bbbb cccc" gives 2: the first two
    // words measure 9 and fit, the third would make 14 and opens a new line. A word that is too
    // wide is never split.
    for (std::size_t k = 1; k < words.size(); ++k) {
        std::string candidate = current + " " + words[k];
        if (measure(candidate) <= width) {
            current = std::move(candidate);
        } else {
            ++lines;
            current = words[k];
        }
    }
    return lines;
}

}  // namespace

// Two square buttons from the left, the user label in what remains. At 100% scale and width 300
// the label starts at 86 and is 206 wide; below width 114 it stays at 20 and runs past the right
// margin.
TTopBarLayout TopBarLayout(int clientWidth, int barHeight) {
    const int b = ScalePx(30);
    const int top = (barHeight - b) / 2;
    TTopBarLayout l;
    l.Menu = XYWH(ScalePx(8), top, b, b);
    l.NewChat = XYWH(ScalePx(8) + b + ScalePx(6), top, b, b);
    const int left = ScalePx(8) + b + ScalePx(6) + b + ScalePx(12);
    int width = clientWidth - ScalePx(8) - left;
    if (width < ScalePx(20)) width = ScalePx(20);
    l.User = XYWH(left, top, width, b);
    return l;
}

// When space is short the notice shrinks, down to zero, and the link keeps its width. At 100%
// scale, width 300 leaves room for 246; with a label of 220 and a link of 60 the label gets 186.
TUpdateBarLayout UpdateBarLayout(int clientWidth, int labelW, int linkW) {
    const int room =
        clientWidth - (ScalePx(18) + ScalePx(8) + ScalePx(12) + ScalePx(8) + ScalePx(8));
    int d = labelW;
    if (room < d + linkW) d = std::max(0, room - linkW);
    const int top = (ScalePx(30) - ScalePx(20)) / 2;
    TUpdateBarLayout l;
    l.Label = XYWH(ScalePx(12), top, d + ScalePx(4), ScalePx(20));
    l.Link = XYWH(ScalePx(12) + d + ScalePx(8), top, linkW + ScalePx(4), ScalePx(20));
    l.Close = XYWH(clientWidth - ScalePx(18) - ScalePx(8), (ScalePx(30) - ScalePx(18)) / 2,
                   ScalePx(18), ScalePx(18));
    return l;
}

// A final line break opens one more line, so "a\n" counts 2.
int MemoLineCount(std::string_view text, int width, const TMeasure& measure) {
    int total = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string_view line =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Text with CRLF breaks leaves a carriage return at the line's end, which would otherwise
        // be measured with the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        total += width < 12 ? 1 : CountWrapped(line, width, measure);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return std::max(total, 1);
}

// Stacks the rows from top to bottom with y as the running offset; a hidden row adds nothing and
// its rectangle keeps the default. At 100% scale with no optional rows and three lines of 16, the
// date row is at 8, the captcha at 50, the question at 92, and the height is 162.
TBottomBarLayout BottomBarLayout(const TBottomBarInput& in) {
    TBottomBarLayout l;
    const int W = in.Width;
    const int sb = in.HasScrollBar ? ScalePx(7) : 0;
    const int rowH = ScalePx(32);
    const int labelTop = (rowH - ScalePx(20)) / 2;
    int y = ScalePx(8);

    if (in.AsOfShown) {
        l.AsOfBanner = XYWH(0, y, W, ScalePx(26));
        y += ScalePx(26) + ScalePx(4);
    }

    const int dateLabelW = in.DateLabelTextW + ScalePx(4);
    l.DateLabel = XYWH(ScalePx(8), y + labelTop, dateLabelW, ScalePx(20));
    l.DatePanel = XYWH(dateLabelW + ScalePx(8) + ScalePx(8), y, ScalePx(118), rowH);
    y += rowH + ScalePx(10);

    l.Captcha = XYWH(ScalePx(8), y, ScalePx(84), rowH);
    l.CodeLabel =
        XYWH(ScalePx(8) + ScalePx(84) + ScalePx(14), y + labelTop, ScalePx(46), ScalePx(20));
    l.CodePanel = XYWH(ScalePx(8) + ScalePx(84) + ScalePx(14) + ScalePx(46) + ScalePx(6), y,
                       ScalePx(150), rowH);
    y += rowH + ScalePx(10);

    if (in.AttachShown) {
        l.AttachPanel = XYWH(0, y, W, in.AttachHeight);
        y += in.AttachHeight + ScalePx(4);
    }

    const int sendW = in.SendTextW + ScalePx(32) + ScalePx(18) + ScalePx(7);
    // The question box takes the width left between the attach and send buttons. At 100% scale, W
    // 400 and a send text of 50 give sendW 107 and t 221.
    int t = W - ScalePx(8) - sendW - ScalePx(8) - ScalePx(8) - ScalePx(40) - ScalePx(8);
    t = std::max(t, ScalePx(60));
    // The wrap width must match the one MemoFieldRect gives the memo, or the count would differ
    // from the lines really shown.
    int lines = in.LineCount ? in.LineCount(t - 2 * in.PadX - sb) : 1;
    // Longer text no longer grows the box: 14 wrapped lines still give a height for 10.
    lines = std::clamp(lines, 3, 10);
    l.Lines = lines;
    const int A = lines * in.LineHeight + ScalePx(14);
    const int buttonH = ScalePx(36);
    l.QuestionPanel = XYWH(ScalePx(8) + ScalePx(40) + ScalePx(8), y, t, A);
    // Relative to the question panel, unlike the bar's other rectangles, and so is Bulb below.
    l.ScrollBar = XYWH(t - ScalePx(4) - sb, ScalePx(4), sb, A - ScalePx(8));
    // Both buttons are tied to the box's lower edge and move down with it as it grows.
    l.AttachButton = XYWH(ScalePx(8), y + A - buttonH, ScalePx(40), buttonH);
    l.SendButton = XYWH(W - ScalePx(8) - sendW, y + A - buttonH, sendW, buttonH);
    l.Bulb = XYWH(t - in.PadX - sb - ScalePx(24) - ScalePx(2), ScalePx(4) + ScalePx(2), ScalePx(24),
                  ScalePx(24));
    l.Height = y + A + ScalePx(8);
    return l;
}

// Takes 62% of the panel's height and centres it: a panel of 32 gives a field of 20 with its top
// at 6.
ui::Rect SingleLineFieldRect(int panelW, int panelH, int padX) {
    const int h = static_cast<int>(std::lround(panelH * 0.62));
    return XYWH(padX, (panelH - h) / 2, panelW - 2 * padX, h);
}

// Uses the same vertical inset as the scroll bar in BottomBarLayout, so the two stay level.
ui::Rect MemoFieldRect(int panelW, int panelH, int padX, int scrollBarW) {
    return XYWH(padX, ScalePx(4), panelW - 2 * padX - scrollBarW, panelH - ScalePx(8));
}

// room is written even when the result is false. At 100% scale a footer of 100 just passes with
// 80.
bool FooterRoom(int footerWidth, int& room) {
    room = footerWidth - 2 * ScalePx(10);
    return room >= ScalePx(80);
}

// At 100% scale a text height of 30 is raised to 48 and the footer becomes 72; a height of 200 is
// cut to 120, the footer to 144.
void FooterHeights(int wrappedTextHeight, int& disclaimerH, int& footerH) {
    disclaimerH = std::clamp(wrappedTextHeight + ScalePx(4), ScalePx(48), ScalePx(120));
    footerH = disclaimerH + ScalePx(24);
}

// Settles the size first, since the position checks depend on it.
ui::Rect ClampWindowBounds(int left, int top, int width, int height, const ui::Rect& workArea,
                           int minW, int minH) {
    const int L = workArea.Left, T = workArea.Top, R = workArea.Right, B = workArea.Bottom;
    width = std::max(width, minW);
    height = std::max(height, minH);
    // The work area is applied after the minimum and wins over it. An empty area sets no upper
    // limit.
    if (R - L > 0) width = std::min(width, R - L);
    if (B - T > 0) height = std::min(height, B - T);
    const int keepX = ScalePx(80), keepY = ScalePx(40);
    // Too little showing on the right puts the window flush with that edge: at 100% scale, in an
    // area 1920 wide, a window of 800 at left 1900 moves to 1120. The next line does the same on
    // the left.
    if (left > R - keepX) left = R - width;
    if (left < L + keepX - width) left = L;
    if (top > B - keepY) top = B - height;
    // Comes last so that the window's top edge never ends up above the work area.
    if (top < T) top = T;
    return XYWH(left, top, width, height);
}

std::string WindowCaption(std::string_view title, std::string_view host) {
    const std::string t = api::TrimSpace(title);
    if (!t.empty()) return t + " — Vandrilex";
    return std::string("Vandrilex — правен асистент") + " (" + std::string(host) + ")";
}

std::string UserBubbleText(std::string_view question, const std::vector<std::string>& files) {
    std::string text(question);
    if (files.empty()) return text;
    // With attachments alone the list starts on the first line, with no blank line above it.
    if (!text.empty()) text += "\n";
    text += "[Прикачени: ";
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) text += ", ";
        text += AttachmentFileName(files[i]);
    }
    text += "]";
    return text;
}

std::string StreamingText(std::string_view toolLog, std::string_view liveText) {
    std::string text;
    // The blank line is added only below a tool log, so without one the answer starts at the top.
    if (!toolLog.empty()) {
        text += toolLog;
        text += "\n\n";
    }
    text += liveText;
    text += " ▌";
    return text;
}

std::string StoppedText(std::string_view answer, std::string_view liveText) {
    // A stop breaks the stream off; the marker of a broken answer says nothing more here.
    const std::string cut = "\n" + std::string(api::kAnswerCutMarker);
    // The marker is removed only at the very end and together with its line break; the same words
    // inside the answer stay.
    if (answer.size() >= cut.size() && answer.substr(answer.size() - cut.size()) == cut)
        answer.remove_suffix(cut.size());
    // The final answer takes precedence; the streamed text steps in when the answer is blank, also
    // when only the marker had been in it.
    const std::string text(api::TrimSpace(answer).empty() ? liveText : answer);
    if (api::TrimSpace(text).empty()) return "(спряно)";
    return text + "\n" + "(спряно)";
}

// Line breaks stand only between entries, so no answers give an empty text and one answer a single
// line.
std::string AnswersText(const api::TAnswerArray& answers) {
    std::string text;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (i > 0) text += "\n";
        text += answers[i].key + ": " + answers[i].value;
    }
    return text;
}

std::string FailureText(std::string_view error) {
    if (api::TrimSpace(error).empty())
        return "Грешка: отговорът прекъсна без съобщение от сървъра. Опитайте отново.";
    return "Грешка: " + std::string(error);
}

}  // namespace chat
