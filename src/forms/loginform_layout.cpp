/*
 * Turns design pixels into screen rectangles for three windows by arithmetic alone, keeping
 * nothing between calls. The sign-in window has fixed rows, and those below the status line move
 * down for a taller message. The consent window runs a position down its list of points, and the
 * about window is fixed throughout.
 */
#include "forms/loginform_layout.h"

#include <algorithm>
#include <cmath>

namespace forms {

using ui::RectXYWH;

TLoginLayout LoginLayout(const TScaleFn& s, int fieldHeight, int fieldPadX, int statusHeight) {
    TLoginLayout l;
    const int W = s(380);
    // statusHeight is already in screen pixels, so only the designed 40 is scaled. At 1:1 a height
    // of 60 gives grow 20: the disclaimer moves from 462 to 482 and the window grows from 586 to
    // 606.
    const int grow = std::max(0, statusHeight - s(40));
    l.ClientWidth = W;
    l.ClientHeight = s(586) + grow;
    const int fieldH = s(fieldHeight);
    l.Logo = RectXYWH((W - s(58)) / 2, s(12), s(58), s(58));
    l.Title = RectXYWH(0, s(74), W, s(26));
    l.Email = RectXYWH(s(40), s(104), s(300), fieldH);
    l.Password = RectXYWH(s(40), s(150), s(300), fieldH);
    l.SignIn = RectXYWH(s(40), s(198), s(300), s(38));
    l.Divider = RectXYWH(0, s(246), W, s(18));
    l.Apple = RectXYWH(s(40), s(270), s(300), s(38));
    l.Google = RectXYWH(s(40), s(314), s(300), s(38));
    l.SignUp = RectXYWH(0, s(366), W, s(18));
    l.PasswordLink = RectXYWH(0, s(394), W, s(18));
    l.Status = RectXYWH(s(20), s(418), W - s(40), s(40) + grow);
    l.Disclaimer = RectXYWH(s(16), s(462) + grow, W - s(32), s(66));
    // At a width of 380 a third is 120, with columns at 10, 130 and 250.
    const int third = (W - s(20)) / 3;
    for (int i = 0; i < 3; ++i)
        l.Sources[i] = RectXYWH(s(10) + i * third, s(532) + grow, third, s(18));
    l.AllSources = RectXYWH(0, s(558) + grow, W, s(18));
    l.OfflineTitle = RectXYWH(0, s(96), W, s(26));
    l.OfflineText = RectXYWH(s(40), s(134), W - s(80), s(54));
    l.Retry = RectXYWH(s(40), s(206), s(300), s(38));

    const int padX = s(fieldPadX);
    // A field 34 high gets an edit 21 high (21.08 rounded), 6 below its top.
    const int editH = static_cast<int>(std::lround(0.62 * fieldH));
    l.EditInField = RectXYWH(padX, (fieldH - editH) / 2, s(300) - 2 * padX, editH);
    return l;
}

TConsentLayout ConsentLayout(const TScaleFn& s, int pointCount) {
    constexpr int W = 520;
    TConsentLayout l;
    l.ClientWidth = s(W);
    l.Title = RectXYWH(s(24), s(22), s(W - 48), s(28));
    l.Intro = RectXYWH(s(24), s(56), s(W - 48), s(52));
    // y stays in design pixels and is scaled at each use, so rounding does not add up. Three
    // points take it from 118 to 322, which puts the buttons at 356 and the height at 418.
    int y = 118;
    for (int i = 0; i < pointCount; ++i) {
        l.Headings.push_back(RectXYWH(s(24), s(y), s(W - 48), s(18)));
        y += 20;
        l.Texts.push_back(RectXYWH(s(24), s(y), s(W - 48), s(40)));
        y += 48;
    }
    l.AgreementLink = RectXYWH(s(24), s(y), s(220), s(18));
    l.PrivacyLink = RectXYWH(s(254), s(y), s(220), s(18));
    l.Decline = RectXYWH(s(24), s(y + 34), s(220), s(38));
    l.Accept = RectXYWH(s(W - 24 - 220), s(y + 34), s(220), s(38));
    l.ClientHeight = s(y + 34 + 38 + 24);
    return l;
}

TAboutLayout AboutLayout(const TScaleFn& s) {
    TAboutLayout l;
    const int W = s(420);
    l.ClientWidth = W;
    l.ClientHeight = s(436);
    l.Logo = RectXYWH((W - s(96)) / 2, s(28), s(96), s(96));
    l.Name = RectXYWH(0, s(136), W, s(30));
    l.Version = RectXYWH(0, s(170), W, s(20));
    l.Description = RectXYWH(s(28), s(200), W - s(56), s(110));
    l.WebLink = RectXYWH(0, s(316), W, s(20));
    l.Notice = RectXYWH(0, s(344), W, s(18));
    l.Close = RectXYWH((W - s(120)) / 2, s(380), s(120), s(38));
    return l;
}

}  // namespace forms
