// Geometry of the sign-in, consent and about windows at scale 1.0 and 1.5.
#include <gtest/gtest.h>

#include <cmath>

#include "forms/loginform_layout.h"

namespace {

using ui::Rect;
using ui::RectXYWH;

// The layout functions take a scaling function and return plain rectangles, so these tests need no
// window, display or theme. Scale1 passes design pixels through and pins the design itself.
// Scale15 then shows that values are scaled separately before they are added or centred, which
// gives other pixels than scaling a finished rectangle.
int Scale1(int n) {
    return n;
}
// Halves to even, as the theme scales.
int Scale15(int n) {
    // nearbyint in its default mode sends a half to the even neighbour: 27 becomes 40.5 and then
    // 40, while 161 becomes 241.5 and then 242.
    return static_cast<int>(std::nearbyint(n * 1.5));
}

TEST(LoginLayoutTest, DesignBoundsAtScaleOne) {
    // The 38 and 10 are unscaled field height and inner margin; the 1.5 test passes the same two
    // and expects 57 and 15.
    const forms::TLoginLayout l = forms::LoginLayout(Scale1, 38, 10);
    EXPECT_EQ(l.ClientWidth, 380);
    EXPECT_EQ(l.ClientHeight, 586);
    struct Case {
        const char* name;
        Rect got, want;
    } cases[] = {
        {"logo", l.Logo, RectXYWH(161, 12, 58, 58)},
        {"title", l.Title, RectXYWH(0, 74, 380, 26)},
        {"email", l.Email, RectXYWH(40, 104, 300, 38)},
        {"password", l.Password, RectXYWH(40, 150, 300, 38)},
        {"sign-in", l.SignIn, RectXYWH(40, 198, 300, 38)},
        {"divider", l.Divider, RectXYWH(0, 246, 380, 18)},
        {"apple", l.Apple, RectXYWH(40, 270, 300, 38)},
        {"google", l.Google, RectXYWH(40, 314, 300, 38)},
        {"sign-up", l.SignUp, RectXYWH(0, 366, 380, 18)},
        {"password link", l.PasswordLink, RectXYWH(0, 394, 380, 18)},
        {"status", l.Status, RectXYWH(20, 418, 340, 40)},
        {"disclaimer", l.Disclaimer, RectXYWH(16, 462, 348, 66)},
        {"source 0", l.Sources[0], RectXYWH(10, 532, 120, 18)},
        {"source 1", l.Sources[1], RectXYWH(130, 532, 120, 18)},
        {"source 2", l.Sources[2], RectXYWH(250, 532, 120, 18)},
        {"all sources", l.AllSources, RectXYWH(0, 558, 380, 18)},
        {"offline title", l.OfflineTitle, RectXYWH(0, 96, 380, 26)},
        {"offline text", l.OfflineText, RectXYWH(40, 134, 300, 54)},
        {"retry", l.Retry, RectXYWH(40, 206, 300, 38)},
        // round(0.62 * 38) = 24, centred in 38: top 7; width 300 - 2 * 10.
        {"edit", l.EditInField, RectXYWH(10, 7, 280, 24)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(LoginLayoutTest, ScaledValuesAreScaledOneByOne) {
    const forms::TLoginLayout l = forms::LoginLayout(Scale15, 38, 10);
    EXPECT_EQ(l.ClientWidth, 570);
    EXPECT_EQ(l.ClientHeight, 879);
    // Centring happens after scaling: (570 - 87) / 2 is 241, whereas scaling the design position
    // 161 would give 242.
    EXPECT_EQ(l.Logo, RectXYWH((570 - 87) / 2, 18, 87, 87));
    EXPECT_EQ(l.Email, RectXYWH(60, 156, 450, 57));
    // (570 - 30) / 3 = 180 per source link.
    EXPECT_EQ(l.Sources[2], RectXYWH(15 + 2 * 180, 798, 180, 27));
    // round(0.62 * 57) = 35; (57 - 35) / 2 = 11; 450 - 2 * 15.
    EXPECT_EQ(l.EditInField, RectXYWH(15, 11, 420, 35));
}

TEST(ConsentLayoutTest, RunningTopFollowsThePoints) {
    // With no points the links start at 118, where the first heading would otherwise stand.
    const forms::TConsentLayout none = forms::ConsentLayout(Scale1, 0);
    EXPECT_EQ(none.ClientWidth, 520);
    EXPECT_EQ(none.AgreementLink, RectXYWH(24, 118, 220, 18));
    EXPECT_EQ(none.PrivacyLink, RectXYWH(254, 118, 220, 18));
    EXPECT_EQ(none.Decline, RectXYWH(24, 152, 220, 38));
    EXPECT_EQ(none.Accept, RectXYWH(276, 152, 220, 38));
    EXPECT_EQ(none.ClientHeight, 118 + 34 + 38 + 24);

    // Each point takes 68: heading 18, gap 2, text 40, gap 8. Two points therefore move the links
    // from 118 to 118 + 2 * 68 = 254.
    const forms::TConsentLayout two = forms::ConsentLayout(Scale1, 2);
    // Fatal on a wrong size, because the lines below index both points.
    ASSERT_EQ(two.Headings.size(), 2u);
    EXPECT_EQ(two.Title, RectXYWH(24, 22, 472, 28));
    EXPECT_EQ(two.Intro, RectXYWH(24, 56, 472, 52));
    EXPECT_EQ(two.Headings[0], RectXYWH(24, 118, 472, 18));
    EXPECT_EQ(two.Texts[0], RectXYWH(24, 138, 472, 40));
    EXPECT_EQ(two.Headings[1], RectXYWH(24, 186, 472, 18));
    EXPECT_EQ(two.Texts[1], RectXYWH(24, 206, 472, 40));
    EXPECT_EQ(two.AgreementLink.Top, 254);
    EXPECT_EQ(two.Decline.Top, 288);
    // The 96 is the same tail as without points: 34 + 38 + 24.
    EXPECT_EQ(two.ClientHeight, 254 + 96);

    const forms::TConsentLayout scaled = forms::ConsentLayout(Scale15, 2);
    EXPECT_EQ(scaled.AgreementLink.Top, 381);
    EXPECT_EQ(scaled.Accept, RectXYWH(414, 432, 330, 57));
}

TEST(AboutLayoutTest, DesignBounds) {
    const forms::TAboutLayout l = forms::AboutLayout(Scale1);
    EXPECT_EQ(l.ClientWidth, 420);
    EXPECT_EQ(l.ClientHeight, 436);
    // Centred in the width: (420 - 96) / 2 = 162. The close button follows the same rule with (420
    // - 120) / 2 = 150.
    EXPECT_EQ(l.Logo, RectXYWH(162, 28, 96, 96));
    EXPECT_EQ(l.Name, RectXYWH(0, 136, 420, 30));
    EXPECT_EQ(l.Version, RectXYWH(0, 170, 420, 20));
    EXPECT_EQ(l.Description, RectXYWH(28, 200, 364, 110));
    EXPECT_EQ(l.WebLink, RectXYWH(0, 316, 420, 20));
    EXPECT_EQ(l.Notice, RectXYWH(0, 344, 420, 18));
    EXPECT_EQ(l.Close, RectXYWH(150, 380, 120, 38));
}

}  // namespace
