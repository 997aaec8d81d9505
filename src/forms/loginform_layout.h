// Geometry of the sign-in, consent and about windows: screen rectangles for a
// scale function, free of any control so that it is checked headless.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "ui/types.h"

namespace forms {

// Design pixels (96 dpi) to screen pixels.
using TScaleFn = std::function<int(int)>;

struct TLoginLayout {
    int ClientWidth = 0, ClientHeight = 0;
    ui::Rect Logo, Title, Email, Password, SignIn, Divider, Apple, Google, SignUp, PasswordLink,
        Status, Disclaimer, AllSources, OfflineTitle, OfflineText, Retry;
    std::array<ui::Rect, 3> Sources;
    // The native edit inside an input field, relative to the field.
    ui::Rect EditInField;
};

// fieldHeight and fieldPadX are the theme's field settings in design pixels.
// statusHeight is what the status text needs in screen pixels: beyond the
// designed two lines the status line grows, and the disclaimer, the source
// links and the window's height move down with it, so no message is cut.
TLoginLayout LoginLayout(const TScaleFn& scale, int fieldHeight, int fieldPadX,
                         int statusHeight = 0);

struct TConsentLayout {
    int ClientWidth = 0, ClientHeight = 0;
    ui::Rect Title, Intro;
    std::vector<ui::Rect> Headings, Texts;  // one per point
    ui::Rect AgreementLink, PrivacyLink, Decline, Accept;
};

TConsentLayout ConsentLayout(const TScaleFn& scale, int pointCount);

struct TAboutLayout {
    int ClientWidth = 0, ClientHeight = 0;
    ui::Rect Logo, Name, Version, Description, WebLink, Notice, Close;
};

TAboutLayout AboutLayout(const TScaleFn& scale);

}  // namespace forms
