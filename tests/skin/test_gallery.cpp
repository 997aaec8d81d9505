// A window with every basic skin control in every state and an open popup
// menu, saved as a screenshot at scale 1.0 and 2.0 for people to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinmenu.h"
#include "test_skincontrols_fixture.h"
#include "ui/application.h"
#include "ui/font.h"
#include "ui/form.h"
#include "ui/native.h"

using namespace skin;

namespace {

// Opens the states the mouse would give.
template <class C>
struct Posed : C {
    using C::C;
    // The C:: prefix is required: without it the compiler would not look for the name in a base
    // class that depends on the template argument.
    void Hover() { C::MouseEnter(); }
    // Enters before pressing, as a real pointer does. No release follows, so the control stays
    // down until the picture is taken.
    void Press() {
        C::MouseEnter();
        C::MouseDown(ui::MouseButton::Left, ui::ShiftState::Left, 1, 1);
    }
};

// An unset or empty VX_SCREENSHOT_DIR falls back to the build folder. Creating a directory that
// exists is no error; a real failure throws.
std::string ScreenshotDir() {
    const char* env = std::getenv("VX_SCREENSHOT_DIR");
    std::string dir = env && *env ? env : std::string(VX_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs the main loop for at least ms milliseconds instead of until it is idle, so that timers and
// redraws queued a little later still get their turn. The deadline is looked at only between
// drains, so a busy queue can make it last longer.
void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        // Requests to the display server are buffered; without the flush they could wait through
        // the sleep.
        gdk_display_flush(gdk_display_get_default());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The window's pixels, rendered off screen (parts beyond the screen's edge
// included).
GdkPixbuf* Snapshot(ui::Control& c) {
    // The caller owns the returned pixbuf. Null means that the control has no native widget or
    // that its widget has no size.
    GtkWidget* w = ui::NativeWidget(c);
    if (!w) return nullptr;
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    if (a.width <= 0 || a.height <= 0) return nullptr;
    // This format has no alpha channel, so both snapshots come out opaque and one can be copied
    // onto the other; places nothing draws on stay black.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(w, cr);
    cairo_destroy(cr);
    GdkPixbuf* pb = gdk_pixbuf_get_from_surface(surface, 0, 0, a.width, a.height);
    cairo_surface_destroy(surface);
    return pb;
}

// Saves the gallery window with the popup laid over it at dx, dy (the window
// may be larger than the screen, which moves the real popup).
bool SaveGallery(ui::Form& form, ui::Form& popup, int dx, int dy, const std::string& path) {
    GdkPixbuf* shot = Snapshot(form);
    if (!shot) return false;
    if (GdkPixbuf* menu = Snapshot(popup)) {
        // gdk_pixbuf_copy_area does not clip, so the menu is cut to what is left of the window: at
        // dx 700 in a shot 1040 wide, 340 columns at most.
        const int w = std::min(gdk_pixbuf_get_width(menu), gdk_pixbuf_get_width(shot) - dx);
        const int h = std::min(gdk_pixbuf_get_height(menu), gdk_pixbuf_get_height(shot) - dy);
        if (dx >= 0 && dy >= 0 && w > 0 && h > 0)
            gdk_pixbuf_copy_area(menu, 0, 0, w, h, shot, dx, dy);
        g_object_unref(menu);
    }
    GError* err = nullptr;
    const bool ok = gdk_pixbuf_save(shot, path.c_str(), "png", &err, nullptr);
    if (err) g_error_free(err);
    g_object_unref(shot);
    return ok;
}

// Builds the whole window in its constructor, reading the global Theme and its scale as it goes,
// so the theme and factor must be in place first. menu_ is a value member and exists before the
// constructor body calls Build, which fills it. The controls are created with their parent and are
// not deleted here.
class Gallery {
public:
    Gallery() : form_(std::make_unique<ui::Form>()) {
        form_->SetCaption("Vandrilex — контроли");
        form_->SetBorderStyle(ui::BorderStyle::None);
        form_->SetColor(Theme->Color("bg"));
        form_->SetBounds(S(20), S(20), S(1040), S(800));
        Build();
    }

    ui::Form* Form() const { return form_.get(); }
    TSkinPopup& Menu() { return menu_; }

private:
    // Positions in this class are written for scale 1.0 and pass through here once. The helpers
    // below do it themselves, so they must be given unscaled numbers: passing S(16) to Label at
    // factor 2 would give 64 instead of 32.
    static int S(int n) { return ScalePx(n); }

    // The title keeps 16 from both sides, hence w - 32: a card 340 wide gets a title 308 wide.
    TSkinPanel* Card(ui::WinControl* parent, int x, int y, int w, int h, const std::string& title,
                     const std::string& part = "panel") {
        auto* p = new TSkinPanel(parent);
        p->SetPartName(part);
        p->SetBackdrop(Theme->Color("bg"));
        p->SetBounds(S(x), S(y), S(w), S(h));
        if (!title.empty()) Label(p, 16, 10, w - 32, 20, title, "muted", "small", true);
        return p;
    }

    TSkinLabel* Label(ui::WinControl* parent, int x, int y, int w, int h, const std::string& text,
                      const std::string& color = "ink", const std::string& style = "base",
                      bool bold = false, ui::TextAlign align = ui::TextAlign::Left) {
        auto* l = new TSkinLabel(parent);
        l->SetBounds(S(x), S(y), S(w), S(h));
        l->SetCaption(text);
        l->SetColorName(color);
        l->StyleName = style;
        l->Bold = bold;
        l->Alignment = align;
        return l;
    }

    Posed<TSkinButton>* Button(ui::WinControl* parent, int x, int y, int w,
                               const std::string& caption, const std::string& part,
                               const std::string& glyph = "") {
        auto* b = new Posed<TSkinButton>(parent);
        b->SetBounds(S(x), S(y), S(w), S(34));
        b->SetCaption(caption);
        b->SetPartName(part);
        b->SetGlyphName(glyph);
        return b;
    }

    Posed<TSkinIconButton>* Icon(ui::WinControl* parent, int x, int y, const std::string& glyph,
                                 const std::string& part = "iconbutton", int size = 34) {
        auto* b = new Posed<TSkinIconButton>(parent);
        b->SetBounds(S(x), S(y), S(size), S(size));
        b->SetGlyphName(glyph);
        b->SetPartName(part);
        return b;
    }

    // Places the bars and cards on a 1040 x 800 sheet and then fills the menu. The left and right
    // columns both end at 740 (458 + 282 and 334 + 406), 20 above the bottom bar, which takes 760
    // to 800. Child positions count from the parent's corner, not the window's.
    void Build() {
        // Top bar with the window's own icon buttons.
        auto* top = new TSkinPanel(form_.get());
        top->SetPartName("topbar");
        top->SetBounds(0, 0, S(1040), S(56));
        Label(top, 20, 0, 500, 56, "Vandrilex · Галерия на контролите", "ink", "h", true);
        Icon(top, 940, 11, "newchat");
        Icon(top, 984, 11, "menu")->Hover();

        // Buttons in every state.
        TSkinPanel* buttons = Card(form_.get(), 20, 76, 640, 196, "БУТОНИ");
        const char* states[] = {"Нормален", "Посочен", "Натиснат", "Изключен"};
        const char* parts[] = {"button", "button.primary", "button.danger"};
        // Rows start at 40, 90 and 140 and columns lie 116 apart, so the last button ends at 16 +
        // 3 * 116 + 106 = 470, clear of the column at 480. The index s picks both the caption and
        // the pose, so the order of states must match the tests in the inner loop.
        for (int r = 0; r < 3; ++r) {
            const int y = 40 + r * 50;
            for (int s = 0; s < 4; ++s) {
                auto* b = Button(buttons, 16 + s * 116, y, 106, states[s], parts[r]);
                if (s == 1) b->Hover();
                if (s == 2) b->Press();
                if (s == 3) b->SetEnabled(false);
            }
        }
        Button(buttons, 480, 40, 144, "Нов разговор", "button", "newchat");
        Button(buttons, 480, 90, 144, "Изпрати", "button.primary", "send");
        Button(buttons, 480, 140, 144, "Спри", "button.danger", "stop")->Hover();

        // Icon buttons: every glyph, then the states.
        TSkinPanel* icons = Card(form_.get(), 20, 290, 640, 150, "ИКОНИ");
        const char* glyphs[] = {"send", "stop", "attach", "newchat", "menu", "close", "siwa"};
        // Seven slots of 44, each holding an icon 34 wide and a gap of 10; the two tinted icons
        // then take slots 7 and 8.
        for (int i = 0; i < 7; ++i) Icon(icons, 16 + i * 44, 40, glyphs[i]);
        auto* tinted = Icon(icons, 16 + 7 * 44, 40, "send");
        tinted->SetGlyphColorName("accent");
        auto* danger = Icon(icons, 16 + 8 * 44, 40, "close");
        danger->SetGlyphColorName("danger");
        Label(icons, 16, 84, 120, 20, "Състояния:", "muted", "small");
        Icon(icons, 16, 104, "menu");
        Icon(icons, 60, 104, "menu")->Hover();
        Icon(icons, 104, 104, "menu")->Press();
        Icon(icons, 148, 104, "menu")->SetEnabled(false);
        auto* attachPanel = new TSkinPanel(icons);
        attachPanel->SetPartName("");
        attachPanel->SetBackdrop(Theme->Color("panel"));
        attachPanel->SetBounds(S(216), S(98), S(400), S(46));
        auto* input = new TSkinPanel(attachPanel);
        input->SetPartName("input");
        input->SetBackdrop(Theme->Color("panel"));
        input->SetBounds(0, S(4), S(320), S(38));
        Label(input, 14, 0, 300, 38, "Задайте правен въпрос…", "muted");
        auto* attach = Icon(attachPanel, 330, 4, "attach", "iconbutton.attach", 38);
        attach->Backdrop = Theme->Color("panel");
        // Smaller but centred like its neighbour: 4 + 38 / 2 and 8 + 28 / 2 are both 23, half the
        // holder's 46.
        auto* attachHot = Icon(attachPanel, 372, 8, "attach", "iconbutton.attach", 28);
        attachHot->Backdrop = Theme->Color("panel");
        attachHot->Hover();

        // Labels: colours and styles.
        TSkinPanel* labels = Card(form_.get(), 20, 458, 640, 282, "ТЕКСТ");
        // Paired by index with colorTexts: each palette name colours its own sample line.
        const char* colors[] = {"ink", "muted", "accent", "danger", "warn"};
        const char* colorTexts[] = {"Основен текст", "Вторичен текст", "Връзка към закона",
                                    "Грешка при връзката", "Внимание: изменение"};
        for (int i = 0; i < 5; ++i)
            Label(labels, 16, 36 + i * 24, 200, 22, colorTexts[i], colors[i]);
        Label(labels, 230, 36, 390, 22, "Заглавие на раздел", "ink", "h", true);
        Label(labels, 230, 62, 390, 22, "Обикновен текст с удебеление", "ink", "base", true);
        Label(labels, 230, 86, 390, 22, "Малък текст: чл. 45, ал. 1 от ЗЗД", "muted", "small");
        Label(labels, 230, 110, 390, 22, "Центриран текст", "accent", "base", false,
              ui::TextAlign::Center);
        Label(labels, 230, 134, 390, 22, "Подравнен вдясно", "warn", "base", false,
              ui::TextAlign::Right);
        auto* wrap = Label(labels, 16, 164, 604, 70,
                           "Дълъг текст, който се пренася по думи в правоъгълника на "
                           "етикета: отговорът на въпроса се основава на действащата "
                           "редакция на закона към избраната дата.",
                           "ink");
        wrap->WordWrap = true;
        auto* chip = new TSkinPanel(labels);
        chip->SetPartName("chip");
        chip->SetBackdrop(Theme->Color("panel"));
        chip->SetBounds(S(16), S(238), S(200), S(28));
        Label(chip, 12, 0, 150, 28, "договор.pdf", "ink", "small");
        auto* chipClose = Icon(chip, 172, 4, "close", "", 20);
        chipClose->Backdrop = Theme->Color("bot");
        chipClose->SetGlyphColorName("danger");

        // Picture and bulbs.
        TSkinPanel* pics = Card(form_.get(), 680, 76, 340, 240, "КАРТИНА И КРУШКА");
        auto* logo = new TSkinPicture(pics);
        logo->SetBackdrop(Theme->Color("panel"));
        logo->SetImageName("scales2.png");
        logo->SetBounds(S(16), S(40), S(180), S(180));
        auto* bulbBox = new TSkinPanel(pics);
        bulbBox->SetPartName("input");
        bulbBox->SetBackdrop(Theme->Color("panel"));
        bulbBox->SetBounds(S(216), S(52), S(108), S(40));
        auto* bulb = new TSkinBulb(bulbBox);
        bulb->SetBounds(S(16), S(8), S(24), S(24));
        auto* hotBulb = new Posed<TSkinBulb>(bulbBox);
        hotBulb->SetBounds(S(66), S(8), S(24), S(24));
        hotBulb->Hover();
        Label(pics, 206, 96, 128, 20, "обичайна · посочена", "muted", "small", false,
              ui::TextAlign::Center);
        auto* big = new TSkinBulb(pics);
        big->SetBulbColor(Theme->Color("panel"));
        big->SetBounds(S(240), S(136), S(60), S(60));

        // Empty but for its title: Shoot puts the menu at 700, 372, which is 20 in from this
        // card's left edge and 38 below its top.
        Card(form_.get(), 680, 334, 340, 406, "МЕНЮ");

        // The bottom bar.
        auto* bottom = new TSkinPanel(form_.get());
        bottom->SetPartName("bottombar");
        bottom->SetBounds(0, S(760), S(1040), S(40));
        Label(bottom, 20, 0, 600, 40, "Готово. Всички контроли са изчертани от темата.", "muted",
              "small");

        // The menu, built as the chat window builds it.
        menu_.AddHeader("Профил");
        menu_.AddItem("История на разговорите", 1);
        menu_.AddItem("Моите документи", 2);
        menu_.AddItem("Снимки към документ (скоро)", 3, false);
        menu_.AddSeparator();
        menu_.AddHeader("Акаунт");
        menu_.AddItem("Относно", 4);
        menu_.AddItem("Изход", 5);
    }

    std::unique_ptr<ui::Form> form_;
    TSkinPopup menu_;
};

// Theme first, then text resolution, then the gallery, because the controls take their sizes and
// fonts from the first two. The inner block destroys the gallery before the resolution is put back
// and the theme goes.
void Shoot(double factor, const std::string& name) {
    sctest::ShippedTheme theme(factor);
    const double oldDpi = ui::TextResolution();
    // Keeps text in step with the scaled pixels: factor 2.0 gives 192 dots per inch.
    ui::SetTextResolution(96.0 * factor);
    {
        Gallery g;
        g.Form()->Show();
        Pump(150);
        // Used twice: in screen coordinates for the real popup and in window coordinates for the
        // overlay, so the picture shows the menu in its intended place even if the real one was
        // moved.
        const ui::Point menuAt{ScalePx(700), ScalePx(372)};
        const ui::Point at = g.Form()->ClientToScreen(menuAt);
        g.Menu().Popup(at.X, at.Y, nullptr);
        Pump(50);
        // Aims four scaled pixels below the row's top, so that the point falls inside row 2 and
        // not on its edge.
        g.Menu().WindowMouseMove(ScalePx(20), g.Menu().ItemTop(2) + ScalePx(4));
        g.Menu().Window()->Invalidate();
        Pump(250);
        ASSERT_TRUE(g.Menu().Showing());
        const std::string path = ScreenshotDir() + "/" + name;
        EXPECT_TRUE(SaveGallery(*g.Form(), *g.Menu().Window(), menuAt.X, menuAt.Y, path)) << path;
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    ui::SetTextResolution(oldDpi);
}

TEST(SkinGallery, EveryControlInEveryStateAtOneAndTwo) {
    SC_REQUIRE_GUI();
    Shoot(1.0, "skin-gallery-1x.png");
    Shoot(2.0, "skin-gallery-2x.png");
}

}  // namespace
