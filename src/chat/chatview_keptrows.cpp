/*
 * Picks the one band of an already painted image worth reusing after a height change.
 * KeptImageRows merges the spans into runs, cuts each run down to rows that can be copied, asking
 * SameFrameRows about the frame, and keeps the best scorer. The code holds no state, and its
 * results are half-open ranges counted in rows of the new height.
 */
#include "chat/chatview_keptrows.h"

#include <algorithm>

namespace chat {
namespace {

// The rows y whose frame at height h looks as row y - shift did at oldH.
TMovedRows SameFrameRows(const TFrameRows& frame, int h, int oldH, int shift) {
    const int e = frame.Edge;
    if (!frame.Alike || h <= std::max(frame.MinHeight, 2 * e) ||
        oldH <= std::max(frame.MinHeight, 2 * e)) {
        if (shift == 0 && h == oldH) return {0, h, shift};
        return {0, 0, shift};
    }
    // The middle band in both, and an edge where it stays at its place.
    const int top = shift == 0 ? 0 : std::max(e, e + shift);
    const int bottom = shift == h - oldH ? h : std::min(h - e, oldH - e + shift);
    return {top, bottom, shift};
}

}  // namespace

TMovedRows KeptImageRows(const std::vector<TMovedRows>& spans, const TFrameRows& frame, int h,
                         int oldH, int validTop, int validBottom, int slack, int needTop,
                         int needBottom) {
    TMovedRows best;
    int bestScore = 0;
    for (std::size_t i = 0; i < spans.size();) {
        TMovedRows run = spans[i];
        std::size_t j = i + 1;
        while (j < spans.size() && spans[j].Shift == run.Shift && spans[j].Top == run.Bottom)
            run.Bottom = spans[j++].Bottom;
        i = j;
        if (run.Empty()) continue;
        if (run.Top > 0) run.Top += slack;
        if (run.Bottom < h) run.Bottom -= slack;
        const TMovedRows same = SameFrameRows(frame, h, oldH, run.Shift);
        // The valid range counts rows of the old image, so adding the shift turns it into new
        // rows.
        run.Top = std::max({run.Top, validTop + run.Shift, same.Top, 0});
        run.Bottom = std::min({run.Bottom, validBottom + run.Shift, same.Bottom, h});
        if (run.Empty()) continue;
        const int score = std::min(run.Bottom, needBottom) - std::max(run.Top, needTop);
        if (score <= 0) continue;
        if (score > bestScore ||
            (score == bestScore && run.Bottom - run.Top > best.Bottom - best.Top)) {
            best = run;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace chat
