// Every secondary window from the keyboard: its title, Enter doing its
// default action and Escape its cancel, with real key events on a shown
// window (the sign-in window has its own in test_loginform_keys.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "api/client.h"
#include "api/inputform.h"
#include "api/records.h"
#include "forms/aboutform.h"
#include "forms/consentform.h"
#include "forms/documentsform.h"
#include "forms/historyform.h"
#include "forms/inputform.h"
#include "forms/lawform.h"
#include "forms/reportform.h"
#include "forms/scanform.h"
#include "forms/scanprogress.h"
#include "skin/skincontrols.h"
#include "skin/skinscroll.h"
#include "support/devservice.h"
#include "support/shippedtheme.h"
#include "ui/application.h"
#include "ui/testhooks.h"
#include "ui/testing.h"

namespace {

namespace t = ui::testing;

// Runs a table of windows through Enter and Escape: for each row and key the test opens a fresh
// window, checks its caption, sends the key and polls the row's check until it holds or a time
// limit passes. SetUp resets the shared service and connects one client, so all rows use the same
// session and see what earlier rows did on the service. The test frees every form before the next
// key, so a lookup by type finds the window of the current pass.
vxtest::DevService& Dev() {
    return vxtest::DevService::Shared();
}

// Looks a window up by type in the application's list instead of through a saved pointer, so it
// can be asked after a key may have freed the window. A hidden form does not count as open.
template <class T>
T* Open() {
    for (ui::Form* f : ui::App().Forms())
        if (auto* w = dynamic_cast<T*>(f); w && w->Visible()) return w;
    return nullptr;
}

class WindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
        Dev().Reset();
        client_ = std::make_unique<api::TVandrilexClient>(Dev().Url());
        // The CA file and the session cookie are in place before Connect, which is the first call
        // to need them.
        client_->Http().SetCaFile(Dev().CaFile());
        client_->SetSessionCookie(Dev().NewSession());
        std::string message;
        ASSERT_TRUE(client_->Connect(message)) << message;
        theme_ = std::make_unique<vxtest::ShippedTheme>(1.0);
    }
    // The forms were given *client_, so they go while it still exists. The theme goes last, once
    // the events left by the freed forms have run. TearDown also runs after a skipped SetUp, when
    // theme_ is still null.
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        t::ProcessFor(5);
        theme_.reset();
    }

    std::unique_ptr<api::TVandrilexClient> client_;
    std::unique_ptr<vxtest::ShippedTheme> theme_;
};

// One window of the table. Checks that read the modal result or a button dereference the pointer
// from open, so their window must outlive the key; the About and law rows ignore the pointer and
// ask Open instead.
struct Row {
    const char* caption;
    // Makes the window, shown; returns it.
    std::function<ui::Form*(api::TVandrilexClient&)> open;
    // What Enter and Escape did (the window may be gone: only look it up).
    std::function<bool(ui::Form*)> afterEnter;
    std::function<bool(ui::Form*)> afterEscape;
};

// Failing to show is recorded without stopping, so the caller still gets the form and the caption
// check still runs.
ui::Form* Shown(ui::Form* f) {
    EXPECT_TRUE(t::ShowAndWait(*f));
    t::ProcessFor(30);
    return f;
}

// The windows are not run modally here, so what a key decided is read from the form's ModalResult.
bool Result(ui::Form* f, int result) {
    return f->ModalResult() == result;
}

api::TInputForm OneFieldForm() {
    api::TInputForm form;
    form.title = "Данни за договора";
    api::TInputField name;
    name.name = "name";
    name.label = "Име";
    name.value = "Иван Петров";
    form.fields.push_back(name);
    form.present = true;
    return form;
}

// The table is built before any test runs, so the client comes in as a parameter and no window
// exists until a row's open is called.
const Row kRows[] = {
    {"Докладвай проблем", [](api::TVandrilexClient&) { return Shown(new forms::TReportForm()); },
     [](ui::Form* f) { return Result(f, ui::mrOk); },
     [](ui::Form* f) { return Result(f, ui::mrCancel); }},
    {"Нужни са ми данни",
     [](api::TVandrilexClient&) { return Shown(new forms::TInputDialog(OneFieldForm())); },
     [](ui::Form* f) { return Result(f, ui::mrOk); },
     [](ui::Form* f) { return Result(f, ui::mrCancel); }},
    {"Съгласие за обработка",
     [](api::TVandrilexClient& c) {
         api::TAiConsent consent;
         consent.title = "Съгласие за обработка";
         consent.intro = "Отговорите се изготвят с изкуствен интелект.";
         return Shown(new forms::TConsentForm(c, consent));
     },
     [](ui::Form* f) { return Result(f, ui::mrOk); },  // accepted on the service
     [](ui::Form* f) { return Result(f, ui::mrCancel); }},
    {"История на разговорите",
     [](api::TVandrilexClient& c) {
         auto* f = new forms::THistoryForm(c, "c-3b9e7c12");
         f->LoadList();
         Shown(f);
         f->List()->SetFocus();  // the search field's Enter searches
         return static_cast<ui::Form*>(f);
     },
     [](ui::Form* f) {  // "Отвори", the default: the preselected one opened
         auto* h = static_cast<forms::THistoryForm*>(f);
         // mrOk alone would not tell which button gave it; the second half ties Enter to the open
         // button.
         return Result(f, ui::mrOk) && f->DefaultControl() == h->OpenButton();
     },
     [](ui::Form* f) { return Result(f, ui::mrCancel); }},
    {"Моите документи",
     [](api::TVandrilexClient& c) {
         auto* f = new forms::TDocumentsForm(c, forms::TDocumentsStart::List);
         f->LoadList();
         Shown(f);
         // Enter needs a document to download, so the first one is selected by hand.
         f->List()->SetItemIndex(0);
         return static_cast<ui::Form*>(f);
     },
     [](ui::Form* f) {  // "Свали", the default: the save dialog, cancelled by the hooks
         auto* d = static_cast<forms::TDocumentsForm*>(f);
         // Downloading leaves the window open, hence mrNone. The evidence is the last dialog the
         // hooks recorded; emptiness is tested first because back() needs an element.
         return Result(f, ui::mrNone) && f->DefaultControl() == d->DownloadButton() &&
                !ui::Hooks().Shown.empty() && ui::Hooks().Shown.back().Kind == "save";
     },
     [](ui::Form* f) { return Result(f, ui::mrCancel); }},
    {"Създай документ от снимки",
     [](api::TVandrilexClient& c) { return Shown(new forms::TScanForm(c)); },
     // "Създай" waits for photos: Enter on its disabled default does nothing.
     [](ui::Form* f) {
         auto* s = static_cast<forms::TScanForm*>(f);
         return Result(f, ui::mrNone) && f->DefaultControl() == s->CreateButton();
     },
     [](ui::Form* f) { return Result(f, ui::mrCancel); }},
    {"Създаване на документ",
     [](api::TVandrilexClient& c) {
         return Shown(new forms::TScanProgressForm(c, {"/nonexistent.png"}, "Снимки"));
     },
     // Its one button cancels the run: Enter does not press it.
     [](ui::Form* f) {
         auto* p = static_cast<forms::TScanProgressForm*>(f);
         // A cancelled run shows as a disabled button, so a button still enabled means Enter
         // cancelled nothing.
         return p->CancelButton()->Enabled() && f->DefaultControl() == nullptr;
     },
     [](ui::Form* f) {
         return !static_cast<forms::TScanProgressForm*>(f)->CancelButton()->Enabled();
     }},
    {"За програмата",
     [](api::TVandrilexClient&) {
         // The window is made by ShowAbout, so its pointer has to be fetched afterwards.
         forms::ShowAbout();
         return Shown(forms::AboutForm());
     },
     [](ui::Form*) { return Open<forms::TAboutForm>() == nullptr; },
     [](ui::Form*) { return Open<forms::TAboutForm>() == nullptr; }},
    {"Закон за задълженията и договорите — чл. 45",
     [](api::TVandrilexClient&) {
         forms::ShowText("Закон за задълженията и договорите — чл. 45",
                         "Всеки е длъжен да поправи вредите, които виновно е причинил другиму.",
                         "");
         return Shown(Open<forms::TLawForm>());
     },
     // A reading window: nothing to confirm; Escape closes it.
     [](ui::Form*) { return Open<forms::TLawForm>() != nullptr; },
     [](ui::Form*) { return Open<forms::TLawForm>() == nullptr; }},
};

TEST_F(WindowKeys, EnterDoesTheDefaultActionAndEscapeCancelsInEveryWindow) {
    for (const Row& row : kRows) {
        // Enter comes first, so Escape is tried on a service that Enter may already have changed:
        // the consent, for example, has been accepted by then.
        for (const int key : {ui::kKeyReturn, ui::kKeyEscape}) {
            SCOPED_TRACE(std::string(row.caption) +
                         (key == ui::kKeyEscape ? ": Escape" : ": Enter"));
            // Lives for one key only, so the dialogs a check finds in Hooks().Shown belong to this
            // pass.
            ui::ScopedTestHooks hooks;
            ui::Form* f = row.open(*client_);
            // A null window ends the whole test, not just this row.
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->Caption(), row.caption);
            t::FocusWindow(*f);
            t::Key(*f, key);
            // Some checks already hold before the key, such as mrNone in the scan row, and the
            // polling below would pass at once. This pause gives a wrong reaction time to show.
            t::ProcessFor(50);
            const auto& check = key == ui::kKeyEscape ? row.afterEscape : row.afterEnter;
            EXPECT_TRUE(t::RunUntil([&] { return check(f); }, 3000));
            while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
            t::ProcessFor(5);
        }
    }
}

}  // namespace
