// The documents window's photos-to-document flow: started at once when asked
// for, a cancelled run leaves the list alone, a created document reloads it.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/client.h"
#include "forms/documentsform.h"
#include "forms/scanform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "support/devservice.h"
#include "support/shippedtheme.h"
#include "support/tempdir.h"
#include "ui/application.h"
#include "ui/testhooks.h"
#include "ui/testing.h"
#include "ui/thread.h"

namespace {

using forms::TDocumentsForm;

// Holds the shipped theme loaded for one test: the constructor replaces whatever theme is loaded
// and the destructor frees it. Declare it before any window is built, because the theme is global
// state that the checks and windows draw on.
class PhotosTheme {
public:
    PhotosTheme() {
        const char* home = std::getenv("HOME");
        // The value is copied before setenv runs, since the pointer from getenv may become invalid
        // once the environment changes.
        const std::string oldHome = home ? home : "";
        // HOME is blank just while the theme loads, so nothing looked up through it can come from
        // the home of whoever runs the tests. The restore below tells unset from empty and puts
        // back the same state.
        setenv("HOME", "", 1);
        skin::FreeTheme();
        skin::InitTheme(vxtest::ShippedThemeDir());
        if (home)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        // Registers the theme's own font files with the current fontconfig configuration, which is
        // what nullptr selects. An empty name is skipped because the path would then be the theme
        // directory itself.
        for (const std::string& f : {skin::Theme->FontRegular, skin::Theme->FontBold}) {
            if (f.empty()) continue;
            const std::string p = skin::Theme->Dir + "/" + f;
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
        }
    }
    ~PhotosTheme() { skin::FreeTheme(); }
};

vxtest::DevService& Dev() {
    return vxtest::DevService::Shared();
}

// A photographed page: a light sheet with a few dark lines.
std::string PagePng(const vxtest::TempDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 160);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.95, 0.94, 0.9);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.25);
    // Bars start at y = 20, 32, 44 and so on up to 140. Their widths vary with y % 30: 70 at y =
    // 20, 88 at y = 32, 76 at y = 44. They collect in one path that the single fill below paints.
    for (int y = 20; y < 150; y += 12) cairo_rectangle(cr, 12, y, 90 - (y % 30), 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return path;
}

// Returns the first scan window in the application's list, or nullptr. The null result matters as
// much as the pointer: Run uses it to tell that the photos window has gone.
forms::TScanForm* OpenScanForm() {
    for (ui::Form* f : ui::App().Forms())
        if (auto* s = dynamic_cast<forms::TScanForm*>(f)) return s;
    return nullptr;
}

TDocumentsForm* OpenDocumentsForm() {
    for (ui::Form* f : ui::App().Forms())
        if (auto* d = dynamic_cast<TDocumentsForm*>(f)) return d;
    return nullptr;
}

// Calls act(scan form) once from a timer as soon as the photos window is up
// and modal; the timer fires in whatever loop is running then.
struct ScanScript {
    std::function<void(forms::TScanForm&)> act;
    bool seen = false;
    guint source = 0;

    // The timer keeps this object's address, so a ScanScript must stay where it was built and
    // outlive the window flow it drives.
    explicit ScanScript(std::function<void(forms::TScanForm&)> a) : act(std::move(a)) {
        source = g_timeout_add(20, &ScanScript::Tick, this);
    }
    // A timer that has not yet done its work is removed here; otherwise its next tick would use a
    // destroyed object.
    ~ScanScript() {
        if (source) g_source_remove(source);
    }
    static gboolean Tick(gpointer data) {
        auto* self = static_cast<ScanScript*>(data);
        forms::TScanForm* f = OpenScanForm();
        if (!f || !f->Modal() || self->seen) return G_SOURCE_CONTINUE;
        // Both fields change before act runs, because act closes the window and may run event
        // loops of its own. Clearing source also stops the destructor from removing an id that
        // GLib drops on G_SOURCE_REMOVE.
        self->seen = true;
        self->source = 0;
        self->act(*f);
        return G_SOURCE_REMOVE;
    }
};

int gScriptKey;

class DocumentsPhotosTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
        Dev().Reset();
        client_ = std::make_unique<api::TVandrilexClient>(Dev().Url());
        client_->Http().SetCaFile(Dev().CaFile());
        client_->SetSessionCookie(Dev().NewSession());
        std::string message;
        ASSERT_TRUE(client_->Connect(message)) << message;
    }
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
    }

    // Runs Execute starting with the photos; once the photos flow is over, check
    // looks at the documents window, which is then closed.
    int Run(const ScanScript& scan, const std::function<void(TDocumentsForm&)>& check,
            bool& checked) {
        // Queued before Execute because Execute blocks in its modal loop, and that loop is what
        // runs this call. If no documents window is found, checked stays false and the test's own
        // expectation fails.
        ui::QueueAsyncCall(&gScriptKey, [&scan, check, &checked] {
            TDocumentsForm* f = OpenDocumentsForm();
            if (!f) return;
            // Both halves are needed: the scan window is also absent before it first opens, so its
            // absence alone would end the wait too early.
            ui::testing::RunUntil([&scan] { return scan.seen && OpenScanForm() == nullptr; },
                                  60000);
            ui::testing::ProcessFor(30);
            check(*f);
            checked = true;
            // Ends the modal loop unless something else already has; without it Execute would not
            // return and the test would hang.
            if (f->Modal() && f->ModalResult() == ui::mrNone) f->SetModalResult(ui::mrCancel);
        });
        std::string token, name;
        return TDocumentsForm::Execute(*client_, token, name, forms::TDocumentsStart::Photos);
    }

    std::unique_ptr<api::TVandrilexClient> client_;
};

// Cancelling must leave the six documents and the ordinary count in the status line, and Execute
// must report 0 because no document was chosen.
TEST_F(DocumentsPhotosTest, CancelledPhotosLeaveTheList) {
    PhotosTheme theme;
    ScanScript scan([](forms::TScanForm& s) { s.CancelClick(); });
    bool checked = false;
    EXPECT_EQ(Run(
                  scan,
                  [&](TDocumentsForm& f) {
                      EXPECT_TRUE(scan.seen);
                      EXPECT_EQ(f.StatusLabel()->Caption(), "Документи: 6");
                      EXPECT_EQ(f.List()->Count(), 6);
                  },
                  checked),
              0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(scan.seen);
}

TEST_F(DocumentsPhotosTest, ACreatedDocumentReloadsTheList) {
    PhotosTheme theme;
    vxtest::TempDir dir;
    ui::ScopedTestHooks hooks;
    hooks->OpenAnswers = {
        std::vector<std::string>{PagePng(dir, "стр1.png"), PagePng(dir, "стр2.png")}};
    hooks->InputAnswers = {std::string("Снимки на договор")};
    // Both clicks happen in one timer tick. AddClick takes the two queued page files and must come
    // first, so there are pages when CreateClick asks for the name.
    ScanScript scan([](forms::TScanForm& s) {
        s.AddClick();
        s.CreateClick();
    });
    bool checked = false;
    Run(
        scan,
        [&](TDocumentsForm& f) {
            EXPECT_TRUE(scan.seen);
            EXPECT_EQ(f.StatusLabel()->Caption(), "Документът е добавен.");
            // Six documents plus the new one make seven, with the new one on top and ".pdf" added
            // to the name that was typed.
            ASSERT_EQ(f.List()->Count(), 7);
            EXPECT_EQ(f.List()->Titles()[0], "Снимки на договор.pdf");
        },
        checked);
    EXPECT_TRUE(checked);
}

}  // namespace
