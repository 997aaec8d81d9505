// The photos-to-document window and its run against the stand-in service:
// grid geometry, adding pages (limits, unreadable files), dragging and
// deleting in the grid, the progress steps of a run, cancel between pages,
// a failing page, and screenshots of both windows.
#include <fontconfig/fontconfig.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/client.h"
#include "forms/documentsform.h"
#include "forms/historyform.h"
#include "forms/scanform.h"
#include "forms/scangrid.h"
#include "forms/scanprogress.h"
#include "forms/test_scanform_photos.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "support/devservice.h"
#include "support/shippedtheme.h"
#include "support/tempdir.h"
#include "ui/accessible.h"
#include "ui/application.h"
#include "ui/native.h"
#include "ui/testhooks.h"
#include "ui/testing.h"
#include "ui/thread.h"
#include "ui/timer.h"

namespace {

using forms::TScanForm;
using forms::TScanGrid;
using forms::TScanProgressForm;

using ScanTheme = vxtest::ShippedTheme;

vxtest::DevService& Dev() {
    return vxtest::DevService::Shared();
}

std::string Shot(const std::string& name) {
    return ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/" + name + ".png";
}

// Integer halves are enough, since the point only has to lie inside the rectangle.
ui::Point Centre(const ui::Rect& r) {
    return ui::Point{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// Requests of the log whose path starts with prefix and ends with suffix.
int ScanRequests(const std::string& suffix) {
    // Fetches the log anew on each call. It keeps growing until Reset, so counts cover everything
    // since SetUp, including earlier loop rounds of the same test.
    const nlohmann::json state = Dev().State();
    int n = 0;
    for (const auto& r : state["requests"]) {
        // An entry without a path reads as empty and matches nothing.
        const std::string path = r.value("path", "");
        // rfind with position 0 is a starts-with test. The size check must come before compare:
        // with a path shorter than the suffix the unsigned subtraction would wrap round and
        // compare would throw.
        if (path.rfind("/api/scan/", 0) == 0 && path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++n;
    }
    return n;
}

// Returns the first scan window among the open forms, or null once it has been freed, which the
// documents test uses to see that it is gone.
TScanForm* OpenScanForm() {
    for (ui::Form* f : ui::App().Forms())
        if (auto* s = dynamic_cast<TScanForm*>(f)) return s;
    return nullptr;
}

// Used for its address alone, as the key of the queued script.
int gScanScriptKey;

// One reported step: the numbers and text passed to the callback, and beside them what the window
// showed at that moment.
struct ProgressStep {
    int step, total;
    std::string text, label;
    int fill;
};

// Records every progress step of the next runs; act (optional) runs inside
// each step while the worker waits.
class ProgressRecorder {
public:
    using Act = std::function<void(TScanProgressForm&, const ProgressStep&)>;
    // OnCreated is a static hook, so one recorder at a time can listen. It must be alive before
    // Execute creates the window.
    explicit ProgressRecorder(Act act = nullptr) : act_(std::move(act)) {
        TScanProgressForm::OnCreated = [this](TScanProgressForm& f) {
            created_++;
            // Set on each new window, so one recorder collects the steps of several runs in a row.
            f.OnProgress = [this](TScanProgressForm& form, int step, int total,
                                  const std::string& text) {
                // Label and bar are read during the callback, because the next step overwrites
                // them.
                ProgressStep s{step, total, text, form.StatusLabel()->Caption(), form.FillWidth()};
                // Stored before act runs, so the step that triggers an action, such as a cancel,
                // is itself on record.
                steps.push_back(s);
                if (act_) act_(form, s);
            };
        };
    }
    // The hook holds this pointer, so it has to go before the recorder does; a later window would
    // otherwise call into a dead object.
    ~ProgressRecorder() { TScanProgressForm::OnCreated = nullptr; }
    std::vector<ProgressStep> steps;
    int created() const { return created_; }

private:
    Act act_;
    int created_ = 0;
};

class ScanFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
        // Reset comes before the session is made, so each test starts with an empty log and its
        // own session.
        Dev().Reset();
        client_ = std::make_unique<api::TVandrilexClient>(Dev().Url());
        // The CA file and the session cookie must be in place before Connect, which makes the
        // first request.
        client_->Http().SetCaFile(Dev().CaFile());
        client_->SetSessionCookie(Dev().NewSession());
        std::string message;
        ASSERT_TRUE(client_->Connect(message)) << message;
        dir_ = std::make_unique<vxtest::TempDir>("vx-scan-");
    }
    // Forms built on *client_ are freed here, while the client still exists; the fixture's members
    // are destroyed only after TearDown.
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
    }

    // n small page photos page-1.png ... in the temporary folder.
    std::vector<std::string> Photos(int n, const char* prefix = "page", int w = 60, int h = 80,
                                    const char* format = "png") {
        // Names depend on prefix, number and format alone, so a second call in the same test needs
        // another prefix or it overwrites the first set. Photos(1, "b", 300, 400, "bmp") yields
        // b-1.bmp.
        std::vector<std::string> paths;
        for (int i = 1; i <= n; ++i) {
            // The format name "jpeg" becomes the usual extension jpg; the others serve as their
            // own extension.
            const std::string ext = std::string(format) == "jpeg" ? "jpg" : format;
            const std::string p =
                dir_->File(std::string(prefix) + "-" + std::to_string(i) + "." + ext);
            scantest::WritePagePhoto(p, w, h, i, format);
            paths.push_back(p);
        }
        return paths;
    }

    // Shows the window without a modal loop, so the test goes on directly. The caller frees it, or
    // TearDown does.
    TScanForm* ShowForm() {
        auto* f = new TScanForm(*client_);
        EXPECT_TRUE(ui::testing::ShowAndWait(*f));
        ui::testing::ProcessFor(30);
        return f;
    }

    // Execute with script acting on the window inside its modal loop; a
    // script that leaves it open gets it cancelled.
    bool ExecuteWith(const std::function<void(TScanForm&)>& script) {
        // Captured by reference, which works because Execute returns only after the modal loop in
        // which the script runs.
        bool ran = false;
        ui::QueueAsyncCall(&gScanScriptKey, [script, &ran] {
            TScanForm* f = OpenScanForm();
            // Without a window the script is skipped and the check of ran below fails the test.
            if (!f) return;
            ui::testing::RunUntil([f] {
                GdkWindow* w = ui::NativeWindow(*f);
                return w && gdk_window_is_viewable(w);
            });
            ui::testing::ProcessFor(30);
            script(*f);
            ran = true;
            // Also covers a script that a fatal assertion left early: it returns here and the
            // still open window is cancelled.
            if (f->Modal() && f->ModalResult() == ui::mrNone) f->SetModalResult(ui::mrCancel);
        });
        const bool created = TScanForm::Execute(*client_);
        EXPECT_TRUE(ran);
        return created;
    }

    std::unique_ptr<api::TVandrilexClient> client_;
    std::unique_ptr<vxtest::TempDir> dir_;
};

TEST(ScanGridGeometry, ColumnsCellsAndContentAtBothScales) {
    // The bar counts when columns are chosen, but not in the cell width. For 796: 796 - 7 - 12 =
    // 777 holds 4 times 162, and each cell is (796 - 12) / 4 - 12 = 184. The height is 4/3 of the
    // width plus a scaled 22: 245 + 22 = 267.
    struct Case {
        double scale;
        int client, bar;
        int columns, cell, cellHeight;
    } cases[] = {
        {1.0, 796, 7, 4, 184, 267},  // the window at its design size
        {1.0, 336, 7, 1, 312, 438},  // 336 - 7 - 12 = 317 < 2 * 162
        {1.0, 499, 7, 2, 231, 330},
        {1.0, 50, 7, 1, 60, 102},      // narrow: one column of at least 60
        {1.5, 1194, 10, 4, 276, 401},  // 1194 - 10 - 18 = 1166 div 243 = 4
    };
    for (const Case& c : cases) {
        // Set up before the layout call, because gap, minimum width and height allowance are
        // scaled by the current theme.
        ScanTheme theme(c.scale);
        const forms::TScanGridLayout l = forms::ScanGridLayout(c.client, c.bar);
        EXPECT_EQ(l.Gap, skin::ScalePx(12)) << c.client;
        EXPECT_EQ(l.Columns, c.columns) << c.client;
        EXPECT_EQ(l.CellWidth, c.cell) << c.client;
        EXPECT_EQ(l.CellHeight, c.cellHeight) << c.client;
    }
    // What follows is in unscaled design pixels, so no theme of the loop may remain in effect.
    skin::FreeTheme();
    forms::TScanGridLayout l;
    l.Gap = 12;
    l.Columns = 4;
    l.CellWidth = 184;
    l.CellHeight = 267;
    // One gap on top, then a cell and a gap per started row: 267 + 12 = 279. Four pages fill one
    // row and the fifth opens a second.
    EXPECT_EQ(forms::ScanContentHeight(l, 0), 12);
    EXPECT_EQ(forms::ScanContentHeight(l, 4), 12 + 279);
    EXPECT_EQ(forms::ScanContentHeight(l, 5), 12 + 2 * 279);
    // Page 5 is row 1, column 1; scrolled by 100.
    EXPECT_EQ(forms::ScanCellRect(l, 5, 100), ui::RectXYWH(12 + 196, 12 + 279 - 100, 184, 267));
    // Hits: inside cells only, never in the gaps or past the last page.
    EXPECT_EQ(forms::ScanPageAt(l, 6, 100, 12 + 196 + 5, 12 + 279 - 100 + 5), 5);
    EXPECT_EQ(forms::ScanPageAt(l, 6, 0, 5, 50), -1);                           // left gap
    EXPECT_EQ(forms::ScanPageAt(l, 6, 0, 12 + 184 + 3, 50), -1);                // between columns
    EXPECT_EQ(forms::ScanPageAt(l, 6, 0, 12 + 50, 12 + 267 + 5), -1);           // between rows
    EXPECT_EQ(forms::ScanPageAt(l, 6, 0, 12 + 2 * 196 + 5, 12 + 279 + 5), -1);  // page 6 of 6
    EXPECT_EQ(forms::ScanPageAt(l, 6, 0, 12 + 4 * 196 + 5, 20), -1);  // right of the columns
    const ui::Rect cell = ui::RectXYWH(12, 12, 184, 267);
    // A 20 pixel square, 4 in from the cell's top right corner; the cell ends at 12 + 184 = 196.
    EXPECT_EQ(forms::ScanDeleteBox(cell), ui::MakeRect(196 - 24, 16, 196 - 4, 36));
    // Inset by 6 at the left, top and right and by 20 at the bottom, where the cell ends at 279.
    EXPECT_EQ(forms::ScanThumbArea(cell), ui::MakeRect(18, 18, 190, 259));
}

TEST(ScanGridGeometry, ThumbnailSizesAndFitting) {
    // The longer side becomes 320 and the other follows: 3000 * 320 / 4000 = 240. For 5 x 4000 the
    // short side would be 0.4, hence the floor of 1.
    EXPECT_EQ(forms::ScanThumbSize(4000, 3000, 320), (ui::Size{320, 240}));
    EXPECT_EQ(forms::ScanThumbSize(3000, 4000, 320), (ui::Size{240, 320}));
    EXPECT_EQ(forms::ScanThumbSize(100, 50, 320), (ui::Size{100, 50}));  // never enlarged
    EXPECT_EQ(forms::ScanThumbSize(5, 4000, 320), (ui::Size{1, 320}));   // at least 1
    // Fitted with the aspect kept, centred, enlarged when small.
    const ui::Rect area = ui::MakeRect(18, 18, 190, 259);  // 172 x 241
    // Width is the limit here: 172 * 320 / 240 = 229.3, so 229 high, with the remaining 12 split
    // above and below.
    EXPECT_EQ(forms::FitImageRect(area, 240, 320),
              ui::RectXYWH(18, 18 + (241 - 229) / 2, 172, 229));
    EXPECT_EQ(forms::FitImageRect(area, 320, 240),
              ui::RectXYWH(18, 18 + (241 - 129) / 2, 172, 129));
    // The same 3:4 shape at 30 x 40 is enlarged to the same height, unlike a stored thumbnail.
    EXPECT_EQ(forms::FitImageRect(area, 30, 40).Height(), 229);
}

TEST(ScanFiles, LimitOfFortyPagesAndTwentyFiveMegabytes) {
    std::string message;
    const std::vector<std::string> five = {"/a/1.jpg", "/a/2.jpg", "/a/3.jpg", "/a/4.jpg",
                                           "/a/5.jpg"};
    // With 38 pages present only two places are left, so the first two are taken in their order
    // and the rest dropped with a message.
    EXPECT_EQ(forms::TakeScanFiles(38, five, {1, 2, 3, 4, 5}, message),
              (std::vector<std::string>{"/a/1.jpg", "/a/2.jpg"}));
    EXPECT_EQ(message, "Максимум 40 страници.");
    EXPECT_TRUE(forms::TakeScanFiles(40, five, {}, message).empty());
    EXPECT_EQ(message, "Максимум 40 страници.");
    // Exactly 25 MB goes; one byte more is refused with the bare name; an
    // unreadable size counts as 0.
    EXPECT_EQ(forms::TakeScanFiles(0, {"/p/ok.jpg", "/p/снимка 2.jpg", "/p/x.png"},
                                   {26214400, 26214401, 0}, message),
              (std::vector<std::string>{"/p/ok.jpg", "/p/x.png"}));
    EXPECT_EQ(message, "„снимка 2.jpg\" надхвърля 25 MB — пропусната.");
    // When everything fits, the message is emptied, so the text of an earlier call cannot show up
    // again.
    EXPECT_EQ(forms::TakeScanFiles(3, five, {1, 1, 1, 1, 1}, message).size(), 5u);
    EXPECT_EQ(message, "");
}

TEST(ScanProgressBar, FillShares) {
    EXPECT_EQ(forms::ScanFillWidth(0, 1, 420), 0);
    EXPECT_EQ(forms::ScanFillWidth(1, 1, 420), 420);
    // 420 / 8 = 52.5 per step; halves go to the even number, so one step rounds down and three
    // round up.
    EXPECT_EQ(forms::ScanFillWidth(1, 8, 420), 52);   // 52.5 to the even 52
    EXPECT_EQ(forms::ScanFillWidth(3, 8, 420), 158);  // 157.5 to the even 158
    EXPECT_EQ(forms::ScanFillWidth(9, 8, 420), 420);  // clamped
    // A total of zero or a negative step has no meaningful share and gives -1, which a caller can
    // tell from an empty bar at 0.
    EXPECT_EQ(forms::ScanFillWidth(1, 0, 420), -1);
    EXPECT_EQ(forms::ScanFillWidth(-1, 5, 420), -1);
}

TEST_F(ScanFormTest, LayoutTextsAndEmptyGrid) {
    for (double scale : {1.0, 1.5}) {
        ScanTheme theme(scale);
        auto px = [](int n) { return skin::ScalePx(n); };
        TScanForm* f = ShowForm();
        EXPECT_EQ(f->Caption(), "Създай документ от снимки");
        EXPECT_EQ(f->ClientWidth(), px(820));
        EXPECT_EQ(f->ClientHeight(), px(620));
        EXPECT_EQ(f->GetBorderIcons(), unsigned(ui::biSystemMenu));
        EXPECT_EQ(f->StatusLabel()->Caption(),
                  "Изберете снимки на страниците, подредете ги и натиснете „Създай документ\".");
        // Sums are built from separately scaled parts, since at 1.5 scaling a finished sum could
        // differ by a pixel.
        EXPECT_EQ(f->StatusLabel()->BoundsRect(),
                  ui::RectXYWH(px(12), px(6), px(820) - px(12), px(30)));
        EXPECT_EQ(f->ButtonBar()->BoundsRect(), ui::RectXYWH(0, px(620) - px(58), px(820), px(58)));
        // The grid fills what is left between the status line and the button bar, with a gap on
        // each side.
        EXPECT_EQ(f->Grid()->BoundsRect(),
                  ui::MakeRect(px(12), px(6) + px(30) + px(12), px(820) - px(12),
                               px(620) - px(58) - px(12)));
        const int top = (px(58) - px(38)) / 2;
        const int addW = forms::BarButtonWidth("Добави снимки…", px(28));
        EXPECT_EQ(f->AddButton()->BoundsRect(), ui::RectXYWH(px(12), top, addW, px(38)));
        const int cancelW = forms::BarButtonWidth("Отказ", px(28));
        EXPECT_EQ(f->CancelButton()->BoundsRect(),
                  ui::RectXYWH(px(820) - px(12) - cancelW, top, cancelW, px(38)));
        // The width is measured for the caption with a two-digit count although the button starts
        // without one, so it keeps its place while pages come and go.
        const int createW = forms::BarButtonWidth("Създай документ (00 стр.)", px(28));
        EXPECT_EQ(f->CreateButton()->BoundsRect(),
                  ui::RectXYWH(px(820) - px(12) - cancelW - px(8) - createW, top, createW, px(38)));
        EXPECT_EQ(f->AddButton()->PartName(), "button.primary");
        EXPECT_EQ(f->CreateButton()->PartName(), "button.primary");
        EXPECT_EQ(f->CancelButton()->PartName(), "button");
        EXPECT_EQ(f->CreateButton()->Caption(), "Създай документ");
        // With no pages there is nothing to create.
        EXPECT_FALSE(f->CreateButton()->Enabled());
        EXPECT_EQ(f->Grid()->Layout().Columns, 4);
        const std::string s = scale == 1.0 ? "1.0" : "1.5";
        EXPECT_TRUE(ui::testing::SaveScreenshot(*f, Shot("scan-empty-" + s)));
        // A narrow window falls back to one column.
        f->SetClientSize(px(240), px(620));
        ui::testing::ProcessFor(30);
        // 240 less two gaps leaves the grid 216, and 216 - 7 - 12 = 197 is short of two columns at
        // 162 each.
        EXPECT_EQ(f->Grid()->Layout().Columns, 1);
        EXPECT_GE(f->Grid()->Layout().CellWidth, px(60));
        // Freed before the loop round ends, so the window does not outlive its theme.
        f->Free();
    }
}

TEST_F(ScanFormTest, ThirtyEightPagesTakeTwoOfFiveChosen) {
    ScanTheme theme(1.0);
    // Replaces the dialogs: each file or input dialog takes a queued answer and is recorded in
    // Shown.
    ui::ScopedTestHooks hooks;
    TScanForm* f = ShowForm();
    f->Grid()->AddFiles(Photos(38, "old"));
    ASSERT_EQ(f->Grid()->PageCount(), 38);
    EXPECT_EQ(f->CreateButton()->Caption(), "Създай документ (38 стр.)");
    const std::vector<std::string> chosen = Photos(5, "new");
    // The answer has to be queued before AddClick, which opens the dialog and handles its result
    // within the call.
    hooks->OpenAnswers.push_back(chosen);
    f->AddClick();
    // A single entry means that only the file dialog appeared; the limit is reported in the status
    // line and not in a message box.
    ASSERT_EQ(hooks->Shown.size(), 1u);
    EXPECT_EQ(hooks->Shown[0].Caption, "Изберете снимки на страниците");
    EXPECT_EQ(hooks->Shown[0].Text,
              "Изображения|*.jpg;*.jpeg;*.png;*.webp;*.bmp;*.tif;*.tiff|Всички файлове|*");
    EXPECT_EQ(f->Grid()->PageCount(), 40);
    // New pages go to the end in the order chosen, so places 38 and 39 hold the first two.
    EXPECT_EQ(f->Grid()->Paths()[38], chosen[0]);
    EXPECT_EQ(f->Grid()->Paths()[39], chosen[1]);
    EXPECT_EQ(f->StatusLabel()->Caption(), "Максимум 40 страници.");
    EXPECT_EQ(f->CreateButton()->Caption(), "Създай документ (40 стр.)");
    // A full grid takes nothing more.
    hooks->OpenAnswers.push_back(std::vector<std::string>{chosen[4]});
    f->AddClick();
    EXPECT_EQ(f->Grid()->PageCount(), 40);
    EXPECT_EQ(f->StatusLabel()->Caption(), "Максимум 40 страници.");
    // A cancelled dialog changes nothing.
    hooks->OpenAnswers.push_back(std::nullopt);
    f->AddClick();
    EXPECT_EQ(f->Grid()->PageCount(), 40);
}

TEST_F(ScanFormTest, UnreadableImagesAreDroppedSilently) {
    ScanTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    TScanForm* f = ShowForm();
    const std::vector<std::string> good = Photos(2);
    // Three ways of being unreadable: plain text named as a photo, an empty file, and a file that
    // ends right after the PNG signature.
    const std::string fake = dir_->Write("снимка.jpg", "това не е изображение\n");
    const std::string empty = dir_->Write("празна.png", "");
    const std::string cut = dir_->Write("отрязана.png", "\x89PNG\r\n\x1a\n");
    hooks->OpenAnswers.push_back(std::vector<std::string>{good[0], fake, empty, cut, good[1]});
    f->AddClick();
    // The bad files stood between the good ones, so the order of the survivors is checked too.
    EXPECT_EQ(f->Grid()->Paths(), good);
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "Страници: 2 · влачете, за да пренаредите · × за изтриване");
    EXPECT_EQ(f->CreateButton()->Caption(), "Създай документ (2 стр.)");
    EXPECT_TRUE(f->CreateButton()->Enabled());
    EXPECT_EQ(hooks->Shown.size(), 1u);  // no message box
    // Thumbnails: the longer side at most 320, never enlarged.
    EXPECT_EQ(f->Grid()->Thumbnail(0).Width(), 60);
    EXPECT_EQ(f->Grid()->Thumbnail(0).Height(), 80);
}

// A photo over the decoding limit is refused from its header, with its name in
// the status line; the pages around it are taken.
TEST_F(ScanFormTest, APictureOverTheSizeLimitIsRefusedByName) {
    ScanTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    TScanForm* f = ShowForm();
    const std::vector<std::string> good = Photos(2);
    const std::string huge = dir_->File("огромна.png");
    // A prepared picture from the source tree is copied under a Cyrillic name, which the message
    // must repeat.
    std::filesystem::copy_file(
        std::string(VX_SOURCE_DIR) + "/tests/skin/data/over_100_megapixels.png", huge);
    // The flag tells a picture that is too large from one that cannot be read, as both return an
    // empty thumbnail.
    bool tooLarge = false;
    EXPECT_TRUE(forms::LoadScanThumbnail(huge, &tooLarge).Empty());
    EXPECT_TRUE(tooLarge);
    // Cleared so that the second call is judged by itself; a leftover true would fail the check
    // below.
    tooLarge = false;
    EXPECT_FALSE(forms::LoadScanThumbnail(good[0], &tooLarge).Empty());
    EXPECT_FALSE(tooLarge);

    hooks->OpenAnswers.push_back(std::vector<std::string>{good[0], huge, good[1]});
    f->AddClick();
    EXPECT_EQ(f->Grid()->Paths(), good);
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "„огромна.png\" надхвърля 100 мегапиксела — пропусната.");
    EXPECT_EQ(f->CreateButton()->Caption(), "Създай документ (2 стр.)");
}

TEST_F(ScanFormTest, DraggingPageOneOntoThreeReorders) {
    ScanTheme theme(1.0);
    TScanForm* f = ShowForm();
    const std::vector<std::string> pages = Photos(5);
    f->Grid()->AddFiles(pages);
    TScanGrid& g = *f->Grid();
    const std::string status = f->StatusLabel()->Caption();
    const std::string caption = f->CreateButton()->Caption();
    int changes = 0;
    // The form's own handler is kept and called from the wrapper, so counting the changes does not
    // cut the form off from its grid.
    auto formHandler = g.OnChange;
    g.OnChange = [&](ui::Control* c) {
        ++changes;
        formHandler(c);
    };

    // The cell positions depend on place and not on page, so the three points stay right while
    // pages move under them.
    const ui::Point from = Centre(g.CellRect(0));
    const ui::Point over2 = Centre(g.CellRect(1));
    const ui::Point to = Centre(g.CellRect(2));
    ui::testing::MouseMove(g, from.X, from.Y);
    EXPECT_EQ(g.GetCursor(), ui::Cursor::HandPoint);
    // A press alone does not drag yet; the drag begins with the move that follows.
    ui::testing::MouseDown(g, ui::MouseButton::Left, from.X, from.Y);
    EXPECT_EQ(g.PressedIndex(), 0);
    ui::testing::MouseMove(g, over2.X, over2.Y, ui::ShiftState::Left);
    EXPECT_TRUE(g.DraggingPage());
    EXPECT_EQ(g.GetCursor(), ui::Cursor::SizeAll);
    // Pages are reordered during the drag, not on release: DragIndex is the dragged page's current
    // place and goes from 0 through 1 to 2.
    EXPECT_EQ(g.DragIndex(), 1);
    ui::testing::MouseMove(g, to.X, to.Y, ui::ShiftState::Left);
    EXPECT_EQ(g.DragIndex(), 2);
    EXPECT_TRUE(ui::testing::SaveScreenshot(*f, Shot("scan-drag-1.0")));
    ui::testing::MouseUp(g, ui::MouseButton::Left, to.X, to.Y);
    // The dragged page was inserted and not swapped: pages 2 and 3 each moved up by one.
    EXPECT_EQ(g.Paths(),
              (std::vector<std::string>{pages[1], pages[2], pages[0], pages[3], pages[4]}));
    EXPECT_FALSE(g.DraggingPage());
    EXPECT_EQ(g.PressedIndex(), -1);
    EXPECT_EQ(g.GetCursor(), ui::Cursor::Default);
    // Reordering leaves the page count alone, so OnChange stays silent and status and caption need
    // no update.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(f->StatusLabel()->Caption(), status);
    EXPECT_EQ(f->CreateButton()->Caption(), caption);
    // The dragged page's thumbnail moved with it: page 3 now shows the first photo.
    EXPECT_EQ(g.Thumbnail(2).Width(), 60);
    std::vector<std::string> collected;
    g.GetPaths(collected);
    EXPECT_EQ(collected, g.Paths());
}

TEST_F(ScanFormTest, KeyboardMovesRemovesAndReordersPages) {
    ScanTheme theme(1.0);
    TScanForm* f = ShowForm();
    const std::vector<std::string> pages = Photos(6);
    f->Grid()->AddFiles(pages);
    TScanGrid& g = *f->Grid();
    // With a single column Down and Right would lead to the same page, and the table could not
    // tell them apart.
    ASSERT_GE(g.Layout().Columns, 2);
    // Tab from the add button reaches the grid.
    f->AddButton()->SetFocus();
    // The number of stops between button and grid is left open, but limited so that a missing tab
    // stop fails instead of looping.
    bool reached = false;
    for (int i = 0; i < 4 && !reached; ++i) {
        ui::testing::Key(*f, ui::kKeyTab);
        reached = f->ActiveControl() == &g;
    }
    ASSERT_TRUE(reached);
    EXPECT_EQ(g.CurrentIndex(), 0);
    ui::testing::ProcessFor(30);
    EXPECT_TRUE(ui::testing::SaveScreenshot(*f, Shot("scan-keys-focus")));

    // Read from the live layout, so Down is expected to move by one row, however many columns
    // there are.
    const int cols = g.Layout().Columns;
    struct Step {
        int key;
        ui::ShiftState shift;
        int current;
    };
    const Step moves[] = {
        {ui::kKeyRight, ui::ShiftState::None, 1},
        {ui::kKeyLeft, ui::ShiftState::None, 0},
        {ui::kKeyLeft, ui::ShiftState::None, 0},  // stays at the first
        {ui::kKeyEnd, ui::ShiftState::None, 5},
        {ui::kKeyRight, ui::ShiftState::None, 5},  // stays at the last
        {ui::kKeyHome, ui::ShiftState::None, 0},
        {ui::kKeyDown, ui::ShiftState::None, std::min(cols, 5)},
        {ui::kKeyUp, ui::ShiftState::None, 0},
    };
    // The steps depend on each other: each starts from the page where the previous one ended.
    for (const Step& s : moves) {
        ui::testing::Key(*f, s.key, s.shift);
        EXPECT_EQ(g.CurrentIndex(), s.current) << "key " << s.key;
    }
    EXPECT_EQ(g.Paths(), pages);

    // Ctrl+Right carries page 1 along as a drag does; no change of the page count.
    int changes = 0;
    auto formHandler = g.OnChange;
    g.OnChange = [&](ui::Control* c) {
        ++changes;
        formHandler(c);
    };
    ui::testing::Key(*f, ui::kKeyRight, ui::ShiftState::Ctrl);
    ui::testing::Key(*f, ui::kKeyRight, ui::ShiftState::Ctrl);
    // The current page travels with the move, so two presses take the first photo from place 0 to
    // 2 and keep it selected.
    EXPECT_EQ(g.CurrentIndex(), 2);
    EXPECT_EQ(g.Paths(), (std::vector<std::string>{pages[1], pages[2], pages[0], pages[3], pages[4],
                                                   pages[5]}));
    ui::testing::Key(*f, ui::kKeyLeft, ui::ShiftState::Ctrl);
    EXPECT_EQ(g.Paths(), (std::vector<std::string>{pages[1], pages[0], pages[2], pages[3], pages[4],
                                                   pages[5]}));
    EXPECT_EQ(changes, 0);

    // Delete removes the current page as its circle does; the next takes its place.
    ui::testing::Key(*f, ui::kKeyDelete);
    // Removal changes the count and does raise OnChange, unlike the moves above.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(g.Paths(),
              (std::vector<std::string>{pages[1], pages[2], pages[3], pages[4], pages[5]}));
    // The index stays at 1 and now names the page that moved up.
    EXPECT_EQ(g.CurrentIndex(), 1);
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "Страници: 5 · влачете, за да пренаредите · × за изтриване");
    ui::testing::Key(*f, ui::kKeyEnd);
    ui::testing::Key(*f, ui::kKeyDelete);
    // End went to index 4 of five pages. With that page gone the index would point past the end,
    // so it steps back to 3.
    EXPECT_EQ(g.CurrentIndex(), 3);  // after the last, the one before
    EXPECT_EQ(g.PageCount(), 4);

    // Readers see a list of named pages whose action removes the page.
    ui::AccessibleInfo info;
    // Describe and AccessibleAction are called through the base class ui::Control.
    static_cast<const ui::Control&>(g).Describe(info);
    EXPECT_EQ(info.role, ui::AccRole::List);
    EXPECT_TRUE(info.focusable);
    ASSERT_EQ(info.items.size(), 4u);
    EXPECT_EQ(info.items[0].name, "Страница 1");
    EXPECT_EQ(info.items[3].name, "Страница 4");
    EXPECT_TRUE(info.items[3].selected);
    EXPECT_FALSE(info.itemAction.empty());
    // The action takes an item index and removes that page, although page 4 is the current one.
    static_cast<ui::Control&>(g).AccessibleAction(0);
    EXPECT_EQ(g.Paths(), (std::vector<std::string>{pages[2], pages[3], pages[4]}));

    for (int i = 0; i < 3; ++i) ui::testing::Key(*f, ui::kKeyDelete);
    EXPECT_EQ(g.PageCount(), 0);
    // An empty grid has no current page, and -1 says so.
    EXPECT_EQ(g.CurrentIndex(), -1);
    ui::testing::Key(*f, ui::kKeyDelete);  // nothing left: no harm
    EXPECT_FALSE(f->CreateButton()->Enabled());
}

TEST_F(ScanFormTest, DragNearTheBottomEdgeScrolls) {
    ScanTheme theme(1.0);
    TScanForm* f = ShowForm();
    f->Grid()->AddFiles(Photos(12));
    TScanGrid& g = *f->Grid();
    // Twelve pages make three rows: 12 + 3 * 279 = 849 high in a grid of 502, so there is
    // something to scroll.
    ASSERT_GT(g.MaxScroll(), 0);
    const ui::Point from = Centre(g.CellRect(0));
    ui::testing::MouseDown(g, ui::MouseButton::Left, from.X, from.Y);
    // Each move event close to the edge scrolls one step of 24, which is why the test sends a
    // second move to get to 48.
    ui::testing::MouseMove(g, from.X, g.ClientHeight() - 5, ui::ShiftState::Left);
    EXPECT_EQ(g.ScrollTop(), 24);
    ui::testing::MouseMove(g, from.X, g.ClientHeight() - 6, ui::ShiftState::Left);
    EXPECT_EQ(g.ScrollTop(), 48);
    // Near the top edge the same step goes back, from 48 to 24.
    ui::testing::MouseMove(g, from.X, 3, ui::ShiftState::Left);
    EXPECT_EQ(g.ScrollTop(), 24);
    ui::testing::MouseUp(g, ui::MouseButton::Left, from.X, 3);
    // Scrolling with a page in hand must neither lose nor double a page.
    EXPECT_EQ(g.PageCount(), 12);
    // The wheel scrolls a row per notch.
    g.SetScrollTop(0);
    ui::testing::Wheel(g, 100, 100, -1);
    // A row is the cell plus its gap, limited by the end of the content.
    EXPECT_EQ(g.ScrollTop(), std::min(g.Layout().CellHeight + g.Layout().Gap, g.MaxScroll()));
}

TEST_F(ScanFormTest, DeletePressReleasedElsewhereRemovesNothing) {
    ScanTheme theme(1.0);
    TScanForm* f = ShowForm();
    const std::vector<std::string> pages = Photos(3);
    f->Grid()->AddFiles(pages);
    TScanGrid& g = *f->Grid();
    const ui::Point del = Centre(forms::ScanDeleteBox(g.CellRect(0)));
    const ui::Point away = Centre(g.CellRect(1));
    ui::testing::MouseDown(g, ui::MouseButton::Left, del.X, del.Y);
    // Where the button goes down decides what the gesture is: on the circle it is a delete, on the
    // rest of the page a drag.
    EXPECT_TRUE(g.PressOnDelete());
    ui::testing::MouseMove(g, away.X, away.Y, ui::ShiftState::Left);
    EXPECT_FALSE(g.DraggingPage());  // a delete press never drags
    ui::testing::MouseUp(g, ui::MouseButton::Left, away.X, away.Y);
    // A delete needs the release on the same circle, so moving away before letting go takes the
    // press back.
    EXPECT_EQ(g.Paths(), pages);
    // Released in its own circle after moving out and back: still no drag, removed.
    ui::testing::MouseDown(g, ui::MouseButton::Left, del.X, del.Y);
    ui::testing::MouseMove(g, away.X, away.Y, ui::ShiftState::Left);
    ui::testing::MouseMove(g, del.X, del.Y, ui::ShiftState::Left);
    ui::testing::MouseUp(g, ui::MouseButton::Left, del.X, del.Y);
    EXPECT_EQ(g.Paths(), (std::vector<std::string>{pages[1], pages[2]}));
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "Страници: 2 · влачете, за да пренаредите · × за изтриване");
    // A press on page 2's circle released in page 1's circle removes nothing.
    const ui::Point del2 = Centre(forms::ScanDeleteBox(g.CellRect(1)));
    // The point stays good for both clicks further down, because after each removal the next page
    // slides into the first cell.
    const ui::Point del1 = Centre(forms::ScanDeleteBox(g.CellRect(0)));
    ui::testing::MouseDown(g, ui::MouseButton::Left, del2.X, del2.Y);
    ui::testing::MouseUp(g, ui::MouseButton::Left, del1.X, del1.Y);
    EXPECT_EQ(g.PageCount(), 2);
    // Deleting the rest brings back the instruction and the disabled button.
    for (int i = 0; i < 2; ++i) ui::testing::Click(g, del1.X, del1.Y);
    EXPECT_EQ(g.PageCount(), 0);
    EXPECT_FALSE(f->CreateButton()->Enabled());
    EXPECT_EQ(f->CreateButton()->Caption(), "Създай документ");
    EXPECT_EQ(f->StatusLabel()->Caption(),
              "Изберете снимки на страниците, подредете ги и натиснете „Създай документ\".");
}

TEST_F(ScanFormTest, OnePageRunReportsEveryStep) {
    ScanTheme theme(1.0);
    ProgressRecorder rec;
    // Both outputs start with the opposite of the expected result, so the checks prove that
    // Execute sets them on success.
    std::string error = "x";
    bool cancelled = true;
    // A JPEG, because the service takes only JPEG and PNG.
    const std::vector<std::string> page = Photos(1, "one", 300, 400, "jpeg");
    EXPECT_TRUE(TScanProgressForm::Execute(*client_, page, "Опис", error, cancelled));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(cancelled);
    // The track is the window width less both margins: 460 - 40 = 420 at this scale.
    const int track = skin::ScalePx(460) - skin::ScalePx(40);
    ASSERT_EQ(rec.steps.size(), 4u);
    // The label entries stay empty, because the label is compared with the step's own text. The
    // last two steps repeat 1 of 1, so the bar is already full while the PDF is made and filed.
    const ProgressStep want[] = {
        {0, 1, "Създаване на сканиране…", "", 0},
        {1, 1, "Обработка на страница 1 от 1… (изправяне и OCR)", "", track},
        {1, 1, "Създаване на PDF…", "", track},
        {1, 1, "Добавяне в „Моите документи\"…", "", track},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rec.steps[i].step, want[i].step) << i;
        EXPECT_EQ(rec.steps[i].total, want[i].total) << i;
        EXPECT_EQ(rec.steps[i].text, want[i].text) << i;
        EXPECT_EQ(rec.steps[i].label, want[i].text) << i;
        EXPECT_EQ(rec.steps[i].fill, want[i].fill) << i;
    }
    // One page, one PDF and one filing: no request is sent twice.
    EXPECT_EQ(ScanRequests("/page"), 1);
    EXPECT_EQ(ScanRequests("/finalize"), 1);
    EXPECT_EQ(ScanRequests("/to-documents"), 1);
    bool found = false;
    const nlohmann::json state = Dev().State();
    // The name was given without an extension; the document appears with .pdf added.
    for (const auto& d : state["documents"])
        if (d.value("name", "") == "Опис.pdf") found = true;
    EXPECT_TRUE(found) << state["documents"].dump();
}

TEST_F(ScanFormTest, ProgressWindowLayoutAndRefusedClose) {
    for (double scale : {1.0, 1.5}) {
        ScanTheme theme(scale);
        auto px = [](int n) { return skin::ScalePx(n); };
        const std::string s = scale == 1.0 ? "1.0" : "1.5";
        bool checked = false;
        bool cancelChecked = false;
        // Declared before the recorder, whose action starts it, and alive until Execute has
        // returned.
        ui::Timer timer;
        ProgressRecorder rec([&](TScanProgressForm& f, const ProgressStep& st) {
            // Only the step of page 2 is examined, where the bar is partly filled: 2 of 3 on 420
            // is 280.
            if (st.step != 2 || st.text.find("страница") == std::string::npos) return;
            checked = true;
            EXPECT_EQ(f.Caption(), "Създаване на документ");
            // No border icons at all, so the window offers no close box of its own.
            EXPECT_EQ(f.GetBorderIcons(), 0u);
            EXPECT_EQ(f.GetBorderStyle(), ui::BorderStyle::Dialog);
            EXPECT_EQ(f.ClientWidth(), px(460));
            EXPECT_EQ(f.ClientHeight(), px(150));
            EXPECT_EQ(f.StatusLabel()->BoundsRect(),
                      ui::RectXYWH(px(20), px(22), px(460) - px(40), px(22)));
            EXPECT_EQ(f.Track()->BoundsRect(),
                      ui::RectXYWH(px(20), px(58), px(460) - px(40), px(14)));
            EXPECT_EQ(f.Fill()->BoundsRect(),
                      ui::RectXYWH(0, 0, forms::ScanFillWidth(2, 3, px(420)), px(14)));
            EXPECT_EQ(f.CancelButton()->BoundsRect(),
                      ui::RectXYWH(px(460) - px(20) - px(110), px(150) - px(18) - px(34), px(110),
                                   px(34)));
            EXPECT_EQ(f.CancelButton()->Caption(), "Отказ");
            EXPECT_TRUE(ui::testing::SaveScreenshot(f, Shot("scan-progress-" + s)));
            // The window manager's close only asks for cancellation: the
            // window stays, the run stops before page 3.
            f.Close();
            // The modal loop asks the window after this step; a moment later
            // (page 2 still uploading) it must still be open.
            timer.SetInterval(1);
            // Switches itself off first, so it fires once. It refers to the form, so it must run
            // while the run is still going; cancelChecked proves that it did.
            timer.OnTimer = [&f, &cancelChecked, s](ui::Timer* t) {
                t->SetEnabled(false);
                cancelChecked = true;
                EXPECT_TRUE(f.Visible());
                EXPECT_TRUE(f.CancelRequested());
                EXPECT_FALSE(f.CancelButton()->Enabled());
                EXPECT_EQ(f.StatusLabel()->Caption(), "Отказване — изчакайте текущата страница…");
                EXPECT_TRUE(ui::testing::SaveScreenshot(f, Shot("scan-progress-cancel-" + s)));
            };
            timer.SetEnabled(true);
        });
        std::string error;
        bool cancelled = false;
        // The scale is part of the file name, so the second round does not overwrite the photos of
        // the first.
        const std::vector<std::string> pages = Photos(3, ("p" + s).c_str(), 300, 400, "jpeg");
        EXPECT_FALSE(TScanProgressForm::Execute(*client_, pages, "", error, cancelled));
        EXPECT_TRUE(checked);
        EXPECT_TRUE(cancelChecked);
        EXPECT_TRUE(cancelled);
        // The log is not reset between the two scales: two page requests after the first round,
        // four after the second.
        EXPECT_EQ(ScanRequests("/page"), 2 * (scale == 1.0 ? 1 : 2));
        // A cancelled run is told by its flag and leaves the error empty.
        EXPECT_EQ(error, "");
        // No further step reached the label after the cancel.
        EXPECT_EQ(rec.steps.back().step, 2);
    }
}

TEST_F(ScanFormTest, CancelDuringPageTwoOfFive) {
    ScanTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    const std::vector<std::string> pages = Photos(5, "c", 300, 400, "jpeg");
    // The click happens while the worker waits in the step of page 2. The request is noted, but
    // the page is still sent, as cancelling takes effect between pages.
    ProgressRecorder rec([](TScanProgressForm& f, const ProgressStep& st) {
        if (st.step == 2 && st.text.find("страница 2 от 5") != std::string::npos)
            ui::testing::Click(*f.CancelButton(), 10, 10);
    });
    std::string status;
    int pagesLeft = 0;
    const bool created = ExecuteWith([&](TScanForm& f) {
        f.Grid()->AddFiles(pages);
        // Queued before CreateClick, which asks for the name and then runs the whole upload before
        // it returns.
        hooks->InputAnswers.push_back(std::string("  Договор за наем  "));
        f.CreateClick();
        // Copied inside the script, because the window is gone once ExecuteWith returns.
        status = f.StatusLabel()->Caption();
        pagesLeft = f.Grid()->PageCount();
        EXPECT_TRUE(f.Visible());
    });
    EXPECT_FALSE(created);
    EXPECT_EQ(status, "Отказано.");
    // The pages stay in the grid after a cancel, so the user can start again.
    EXPECT_EQ(pagesLeft, 5);
    ASSERT_FALSE(hooks->Shown.empty());
    // The name query is the last dialog shown, so the cancel itself raised no message box.
    EXPECT_EQ(hooks->Shown.back().Kind, "input");
    EXPECT_EQ(hooks->Shown.back().Caption, "Създаване на документ");
    EXPECT_EQ(hooks->Shown.back().Text, "Име на документа:");
    EXPECT_EQ(hooks->Shown.back().Value, "");
    // Page 2 finished uploading, page 3 was never sent, nothing was finalized.
    EXPECT_EQ(ScanRequests("/page"), 2);
    EXPECT_EQ(ScanRequests("/finalize"), 0);
    EXPECT_EQ(ScanRequests("/to-documents"), 0);
    // The start, page 1 and page 2; no step was reported after the click.
    ASSERT_EQ(rec.steps.size(), 3u);
    EXPECT_EQ(rec.created(), 1);
}

TEST_F(ScanFormTest, FailingSecondPageShowsTheServiceMessage) {
    ScanTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    // The grid reads BMP; the service takes only JPEG and PNG.
    std::vector<std::string> pages = Photos(1, "a", 300, 400, "jpeg");
    // Each call uses its own prefix, as each of them starts counting at 1.
    pages.push_back(Photos(1, "b", 300, 400, "bmp")[0]);
    pages.push_back(Photos(1, "c", 300, 400, "png")[0]);
    ProgressRecorder rec;
    std::string status;
    const bool created = ExecuteWith([&](TScanForm& f) {
        f.Grid()->AddFiles(pages);
        ASSERT_EQ(f.Grid()->PageCount(), 3);
        // An empty name is a valid answer and the run starts; only a cancelled query stops it.
        hooks->InputAnswers.push_back(std::string(""));
        f.CreateClick();
        status = f.StatusLabel()->Caption();
        EXPECT_EQ(f.Grid()->PageCount(), 3);
    });
    EXPECT_FALSE(created);
    EXPECT_EQ(status, "Грешка: „b-1.bmp“ не е изображение (JPEG или PNG).");
    // The refused page counts as a request too, so two were sent and the third was not.
    EXPECT_EQ(ScanRequests("/page"), 2);
    EXPECT_EQ(ScanRequests("/finalize"), 0);
    // The third page was not tried.
    EXPECT_EQ(rec.steps.back().text, "Обработка на страница 2 от 3… (изправяне и OCR)");
}

TEST_F(ScanFormTest, PageFileGoneBeforeItsTurnEndsTheRunWithItsError) {
    ScanTheme theme(1.0);
    std::vector<std::string> pages = Photos(2, "gone", 300, 400, "jpeg");
    // The path is passed on although the file is gone. Execute is called directly, because the
    // grid would drop a file that it cannot read.
    std::filesystem::remove(pages[1]);
    ProgressRecorder rec;
    std::string error;
    bool cancelled = true;
    EXPECT_FALSE(TScanProgressForm::Execute(*client_, pages, "Опис", error, cancelled));
    EXPECT_FALSE(cancelled);
    // The error contains the full path, so the user can tell which photo is missing.
    EXPECT_NE(error.find(pages[1]), std::string::npos) << error;
    // Page 1 was already uploaded; the missing file fails before a request is made for it.
    EXPECT_EQ(ScanRequests("/page"), 1);
    EXPECT_EQ(ScanRequests("/finalize"), 0);
}

TEST_F(ScanFormTest, CreatedDocumentClosesTheWindow) {
    ScanTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    const std::vector<std::string> pages = Photos(2, "ok", 300, 400, "jpeg");
    // Covers both runs below, which lets the last check count the progress windows together.
    ProgressRecorder rec;
    const bool created = ExecuteWith([&](TScanForm& f) {
        f.Grid()->AddFiles(pages);
        // The blanks around the name must be gone in the stored document.
        hooks->InputAnswers.push_back(std::string(" Нотариален акт "));
        f.CreateClick();
    });
    EXPECT_TRUE(created);
    bool found = false;
    const nlohmann::json state = Dev().State();
    for (const auto& d : state["documents"])
        if (d.value("name", "") == "Нотариален акт.pdf") found = true;
    EXPECT_TRUE(found) << state["documents"].dump();
    // A cancelled name query starts nothing.
    const bool again = ExecuteWith([&](TScanForm& f) {
        f.Grid()->AddFiles(pages);
        // A null answer stands for a cancelled query, unlike an empty string.
        hooks->InputAnswers.push_back(std::nullopt);
        f.CreateClick();
        EXPECT_TRUE(f.Visible());
    });
    EXPECT_FALSE(again);
    // Still one progress window, from the first run: the cancelled query opened none.
    EXPECT_EQ(rec.created(), 1);
}

TEST_F(ScanFormTest, DocumentsWindowStartsThePhotosFlowAndReloads) {
    ScanTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    const std::vector<std::string> pages = Photos(2, "docs", 300, 400, "jpeg");
    ProgressRecorder rec;
    // Acts on whichever window is on top: the photos window first, then the
    // documents window once the photos window is gone.
    ui::Timer timer;
    // A queued script would act only once, but this flow needs two actions at different times, so
    // a timer polls from within whichever modal loop is running.
    timer.SetInterval(20);
    bool scanned = false;
    std::string docsStatus;
    timer.OnTimer = [&](ui::Timer* t) {
        if (!scanned) {
            TScanForm* f = OpenScanForm();
            if (!f || !f->Modal()) return;
            // Set before CreateClick, whose upload runs a nested loop in which this timer fires
            // again. Those ticks must find the flag set, or they would add the pages and start a
            // second run.
            scanned = true;
            f->Grid()->AddFiles(pages);
            hooks->InputAnswers.push_back(std::string("Снимки от телефона"));
            f->CreateClick();
            return;
        }
        // The photos window is still open, possibly with its upload running, so the tick waits.
        if (OpenScanForm()) return;
        for (ui::Form* f : ui::App().Forms())
            if (auto* d = dynamic_cast<forms::TDocumentsForm*>(f)) {
                // Stopped before the window is closed, so no later tick looks for it.
                t->SetEnabled(false);
                // Read before CloseClick, as the form does not outlast Execute.
                docsStatus = d->StatusLabel()->Caption();
                d->CloseClick();
            }
    };
    timer.SetEnabled(true);
    std::string token, name;
    // Started straight in the photos flow; closing the documents window without picking a document
    // gives 0.
    EXPECT_EQ(forms::TDocumentsForm::Execute(*client_, token, name, forms::TDocumentsStart::Photos),
              0);
    EXPECT_TRUE(scanned);
    EXPECT_EQ(docsStatus, "Документът е добавен.");
    EXPECT_EQ(rec.created(), 1);
    const nlohmann::json state = Dev().State();
    bool found = false;
    for (const auto& d : state["documents"])
        if (d.value("name", "") == "Снимки от телефона.pdf") found = true;
    EXPECT_TRUE(found);
}

TEST_F(ScanFormTest, ScreenshotsWithTwelvePagePhotos) {
    // Phone photos: mostly portrait, two taken sideways.
    std::vector<std::string> photos;
    for (int i = 1; i <= 12; ++i) {
        // Photos 5 and 10 are wider than high, so the pictures show how the grid fits both shapes.
        const bool sideways = i == 5 || i == 10;
        const std::string p = dir_->File("IMG_20260312_" + std::to_string(1000 + i) + ".jpg");
        scantest::WritePagePhoto(p, sideways ? 1200 : 900, sideways ? 900 : 1200, i, "jpeg");
        photos.push_back(p);
    }
    // The photos are written once and loaded anew at each scale.
    for (double scale : {1.0, 1.5}) {
        ScanTheme theme(scale);
        const std::string s = scale == 1.0 ? "1.0" : "1.5";
        TScanForm* f = ShowForm();
        f->Grid()->AddFiles(photos);
        ui::testing::ProcessFor(30);
        EXPECT_EQ(f->Grid()->PageCount(), 12);
        EXPECT_EQ(f->CreateButton()->Caption(), "Създай документ (12 стр.)");
        EXPECT_TRUE(ui::testing::SaveScreenshot(*f, Shot("scan-pages-" + s)));
        // The second picture shows the last rows, which do not fit in the window together with the
        // first.
        f->Grid()->SetScrollTop(f->Grid()->MaxScroll());
        ui::testing::ProcessFor(30);
        EXPECT_TRUE(ui::testing::SaveScreenshot(*f, Shot("scan-pages-end-" + s)));
        // Goes before its theme, which ends with the loop round.
        f->Free();
    }
}

}  // namespace
