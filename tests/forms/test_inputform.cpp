// The needs-input dialog: rows at their bounds, conditional rows and optional
// sections appearing and closing up, the checks of "Попълни", the answers,
// and Execute's ways in and out.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "api/ask.h"
#include "api/client.h"
#include "forms/inputform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "support/devservice.h"
#include "support/shippedtheme.h"
#include "ui/application.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/memo.h"
#include "ui/native.h"
#include "ui/scrollbox.h"
#include "ui/testing.h"
#include "ui/thread.h"

namespace {

using api::TAnswerArray;
using api::TInputField;
using api::TInputForm;
using forms::TInputDialog;

// Keeps the shipped theme loaded for as long as the object lives, with its fonts usable by name in
// this process. Bounds and colours in the tests are checked against this theme, so it has to be in
// place before a dialog is built.
class InputTheme {
public:
    explicit InputTheme(double factor = 1.0) {
        const char* home = std::getenv("HOME");
        // Copied because a later setenv may overwrite the storage getenv returned. From here on
        // the raw pointer serves just to tell an unset HOME from an empty one.
        const std::string oldHome = home ? home : "";
        // HOME is replaced only while the theme is freed and loaded, so that step does not depend
        // on the home directory of whoever runs the tests.
        setenv("HOME", "", 1);
        skin::FreeTheme();
        skin::InitTheme(vxtest::ShippedThemeDir());
        // An unset HOME is unset again rather than left as an empty string, since code that looks
        // at getenv can tell the two apart.
        if (home)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        // Has to follow InitTheme: FreeTheme ran just before it, and this line dereferences the
        // freshly loaded theme.
        skin::Theme->ScaleFactor = factor;
        // Registers the two font files with fontconfig's current configuration as application
        // fonts, so text can use them without their being installed. An empty name is skipped, as
        // it would yield the bare path of the theme directory.
        for (const std::string& f : {skin::Theme->FontRegular, skin::Theme->FontBold}) {
            if (f.empty()) continue;
            const std::string p = skin::Theme->Dir + "/" + f;
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
        }
    }
    ~InputTheme() { skin::FreeTheme(); }
};

// Sets just the four members that nearly all the forms need; required, options, value, help and
// the conditions keep their defaults until the caller changes them on the returned copy.
TInputField Field(const std::string& name, const std::string& label, const std::string& type,
                  const std::string& section = "") {
    TInputField f;
    f.name = name;
    f.label = label;
    f.type = type;
    f.section = section;
    return f;
}

// A power of attorney: plain sections, a list with "Друго", a check box
// condition, a date, and an optional section with a help line.
TInputForm PowerOfAttorney() {
    // A field's position in the list is the index that FieldControl and FieldRow take, which the
    // trailing numbers record. Inserting or moving a field shifts those indices and the design
    // tops written out in the tests below.
    TInputForm form;
    form.present = true;
    form.title = "Пълномощно за представителство";
    form.note = "Попълнете данните, за да изготвя пълномощното.";
    auto& fs = form.fields;
    TInputField f = Field("principal", "Трите имена на упълномощителя", "text", "Упълномощител");
    f.required = true;
    f.placeholder = "напр. Иван Петров Иванов";
    fs.push_back(f);  // 0
    f = Field("principal_id", "ЕГН", "text", "Упълномощител");
    f.required = true;
    f.help = "10 цифри, без интервали";
    fs.push_back(f);  // 1
    f = Field("agent", "Трите имена на пълномощника", "text", "Пълномощник");
    f.required = true;
    fs.push_back(f);  // 2
    f = Field("scope", "Обхват на пълномощното", "select", "Пълномощник");
    f.options = {"Общо пълномощно", "Специално пълномощно", "Друго"};
    // The preset is given as the option's text, not its index; it is the second option, so the
    // list opens with ItemIndex 1.
    f.value = "Специално пълномощно";
    fs.push_back(f);  // 3
    f = Field("scope_other", "Опишете обхвата", "text", "Пълномощник");
    // A condition names the controlling field by its name, not its label, and compares with the
    // option's text. With the preset above it fails, so this row starts hidden.
    f.whenField = "scope";
    f.whenEquals = "Друго";
    fs.push_back(f);  // 4
    f = Field("acts", "Действия, за които се упълномощава", "textarea", "Пълномощник");
    f.value = "Да ме представлява пред Агенцията по вписванията.";
    fs.push_back(f);  // 5
    f = Field("issued", "Дата на издаване", "date", "Пълномощник");
    // The form carries dates as year-month-day; the edit shows this one as 08.08.2026, and the
    // answer is returned in that shown form.
    f.value = "2026-08-08";
    f.required = true;
    fs.push_back(f);  // 6
    f = Field("notary", "С нотариална заверка на подписа", "checkbox", "Пълномощник");
    f.value = "false";
    fs.push_back(f);  // 7
    f = Field("notary_city", "Град на нотариуса", "text", "Пълномощник");
    f.whenField = "notary";
    // For a check box, "true" stands for checked. The condition in
    // HeadingsFollowSectionRunsAndTheirFields uses "да" for the same state.
    f.whenEquals = "true";
    fs.push_back(f);  // 8
    f = Field("sub_agent", "Име на преупълномощеното лице", "text", "Преупълномощаване");
    // Set on both fields of the section. Being required counts here only after the user opts in to
    // the section.
    f.section_optional = true;
    f.required = true;
    // As the first field of an optional section, its help is also shown in the heading, which
    // grows from 30 to 74; the row itself still has the 72 of a row with help.
    f.help = "Само ако пълномощникът може да преупълномощава друг.";
    fs.push_back(f);  // 9
    f = Field("sub_until", "Валидно до", "date", "Преупълномощаване");
    f.section_optional = true;
    fs.push_back(f);  // 10
    return form;
}

// Gives each test a loaded theme, an initialised application and a clean list of forms. Dialogs
// are made with Open and may be left for TearDown to free.
class InputDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but googletest still calls TearDown,
        // which therefore has to cope with an application that did not start.
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
    }
    // Frees whatever is still open, newest first, so a test that stops at a failed ASSERT leaves
    // no dialog to the next one. The loop ends because Free takes the form out of Forms().
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
    }

    // The dialog shown without a modal loop, for driving it step by step.
    TInputDialog* Open(const TInputForm& form) {
        // Callers get a plain pointer and must not delete it: it goes through Free, either in the
        // test itself or in TearDown.
        auto* d = new TInputDialog(form);
        // EXPECT and not ASSERT, because ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_TRUE(ui::testing::ShowAndWait(*d));
        ui::testing::ProcessFor(30);
        return d;
    }

    // Built with the fixture before SetUp and destroyed after TearDown, so the theme outlives the
    // dialogs freed there.
    InputTheme theme_;
};

// Gives null when the field's control is of another kind, such as a list or a memo. Tests that are
// about the kind of control check for that first; the others rely on the form they built.
ui::Edit* EditOf(TInputDialog* d, int i) {
    return dynamic_cast<ui::Edit*>(d->FieldControl(i));
}

// Clicks the middle of the button, taken from its current size, so it also hits at a scale factor
// of 1.5.
void ClickButton(skin::TSkinButton* b) {
    ui::testing::Click(*b, b->Width() / 2, b->Height() / 2);
}

// The design tops of the power of attorney: headings 30 (74 for the optional
// one with help), rows 54, 72 with help, 90 for the text area.
TEST_F(InputDialogTest, HeaderRowsAndFooterAtTheirBounds) {
    TInputDialog* d = Open(PowerOfAttorney());
    EXPECT_EQ(d->Caption(), "Нужни са ми данни");
    EXPECT_EQ(d->Color(), skin::Theme->Color("panel"));
    EXPECT_EQ(d->TitleLabel()->Caption(), "Пълномощно за представителство");
    EXPECT_TRUE(d->TitleLabel()->Bold);
    // The text width is the client width less a margin of 14 on each side: 620 - 28 = 592.
    EXPECT_EQ(d->TitleLabel()->BoundsRect(), ui::RectXYWH(14, 14, 592, 22));
    ASSERT_NE(d->NoteLabel(), nullptr);
    EXPECT_EQ(d->NoteLabel()->ColorName(), "muted");
    EXPECT_EQ(d->NoteLabel()->BoundsRect(), ui::RectXYWH(14, 38, 592, 18));
    // Where the rows begin when there is a note: it ends at 38 + 18 = 56, and 4 are left free.
    // Without a note the rows start at 38, as NothingToAnswerKeepsTheDialogOpen checks.
    const int T = 60;
    EXPECT_EQ(d->RowsBox()->BoundsRect(), ui::RectXYWH(0, T, 620, 520));
    EXPECT_EQ(d->ErrorLabel()->BoundsRect(), ui::RectXYWH(14, T + 526, 592, 18));
    EXPECT_EQ(d->ErrorLabel()->ColorName(), "danger");
    EXPECT_EQ(d->ErrorLabel()->Caption(), "");
    EXPECT_EQ(d->FillButton()->Caption(), "Попълни");
    // Right-aligned to the margin: 496 + 110 = 606 = 620 - 14. The skip button ends at 388 + 100 =
    // 488, 8 to the left of it.
    EXPECT_EQ(d->FillButton()->BoundsRect(), ui::RectXYWH(496, T + 548, 110, 30));
    EXPECT_EQ(d->SkipButton()->Caption(), "Пропусни");
    EXPECT_EQ(d->SkipButton()->BoundsRect(), ui::RectXYWH(388, T + 548, 100, 30));
    EXPECT_EQ(d->DefaultControl(), d->FillButton());
    EXPECT_EQ(d->CancelControl(), d->SkipButton());
    EXPECT_EQ(d->ClientWidth(), 620);
    // The buttons end at T + 548 + 30 = T + 578, and the bottom margin of 14 makes T + 592.
    EXPECT_EQ(d->ClientHeight(), T + 592);

    // Field -1 marks a section heading. Each top is the sum of the heights before it, for example
    // 84 + 72 = 156, and rows that start hidden count too: field 4 keeps its 54 at 294. The live
    // positions, with hidden rows closed up, are the subject of the next tests.
    struct Want {
        int field, top, height;
    } const want[] = {
        {-1, 0, 30},  {0, 30, 54},   {1, 84, 72},  {-1, 156, 30}, {2, 186, 54},
        {3, 240, 54}, {4, 294, 54},  {5, 348, 90}, {6, 438, 54},  {7, 492, 54},
        {8, 546, 54}, {-1, 600, 74}, {9, 674, 72}, {10, 746, 54},
    };
    const auto& entries = d->LayoutEntries();
    // Fatal on a mismatch, because the loop indexes both lists with the same i and entries[11] is
    // used further down.
    ASSERT_EQ(entries.size(), std::size(want));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].fieldIndex, want[i].field);
        EXPECT_EQ(entries[i].designTop, want[i].top);
        EXPECT_EQ(entries[i].height, want[i].height);
        EXPECT_EQ(entries[i].panel->Width(), 600);
        EXPECT_EQ(entries[i].panel->Left(), 0);
    }
    // Inputs: the edit, the list, the memo and the check box of each kind.
    ui::Edit* name = EditOf(d, 0);
    ASSERT_NE(name, nullptr);
    // Inside a row 600 wide the margins of 14 leave 572. The edit ends at 20 + 26 = 46, which
    // leaves 8 before the next row at 54.
    EXPECT_EQ(name->BoundsRect(), ui::RectXYWH(14, 20, 572, 26));
    EXPECT_EQ(name->TextHint(), "напр. Иван Петров Иванов");
    EXPECT_EQ(name->Color(), skin::Theme->Color("inset"));
    EXPECT_EQ(name->Font().Color, skin::Theme->Color("ink"));
    auto* scope = dynamic_cast<ui::ComboBox*>(d->FieldControl(3));
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->ItemIndex(), 1);
    auto* acts = dynamic_cast<ui::Memo*>(d->FieldControl(5));
    ASSERT_NE(acts, nullptr);
    // The memo leaves the same gap of 8 as the edit: 20 + 62 = 82 in a row of 90.
    EXPECT_EQ(acts->BoundsRect(), ui::RectXYWH(14, 20, 572, 62));
    EXPECT_EQ(acts->Text(), "Да ме представлява пред Агенцията по вписванията.");
    EXPECT_EQ(EditOf(d, 6)->Text(), "08.08.2026");
    EXPECT_EQ(EditOf(d, 6)->TextHint(), "дд.мм.гггг");
    auto* notary = dynamic_cast<ui::CheckBox*>(d->FieldControl(7));
    ASSERT_NE(notary, nullptr);
    EXPECT_FALSE(notary->Checked());
    EXPECT_EQ(notary->Caption(), "С нотариална заверка на подписа");

    // Labels: " *" after required ones; the help line at the row's foot.
    auto labelsOf = [](ui::WinControl* panel) {
        // Collects the labels in the order of the panel's children, so the caption is at 0 and a
        // help line, if there is one, at 1.
        std::vector<skin::TSkinLabel*> out;
        for (ui::Control* c : panel->Controls())
            if (auto* l = dynamic_cast<skin::TSkinLabel*>(c)) out.push_back(l);
        return out;
    };
    auto l1 = labelsOf(d->FieldRow(1));
    ASSERT_EQ(l1.size(), 2u);
    EXPECT_EQ(l1[0]->Caption(), "ЕГН *");
    EXPECT_EQ(l1[0]->BoundsRect(), ui::RectXYWH(14, 0, 572, 18));
    EXPECT_EQ(l1[1]->Caption(), "10 цифри, без интервали");
    // The help line starts where a row without help would end, at 54, and its 18 make up the 72 of
    // such a row.
    EXPECT_EQ(l1[1]->BoundsRect(), ui::RectXYWH(14, 54, 572, 18));
    EXPECT_EQ(labelsOf(d->FieldRow(3))[0]->Caption(), "Обхват на пълномощното");

    // The optional heading: its name, its box and the first field's help.
    skin::TSkinPanel* optHeading = entries[11].panel;
    // Entry 11 is the heading of the optional section: two plain headings and nine fields, 0 to 8,
    // come before it.
    auto hl = labelsOf(optHeading);
    ASSERT_EQ(hl.size(), 2u);
    EXPECT_EQ(hl[0]->Caption(), "Преупълномощаване");
    EXPECT_TRUE(hl[0]->Bold);
    EXPECT_EQ(hl[0]->BoundsRect(), ui::RectXYWH(14, 8, 572, 18));
    EXPECT_EQ(hl[1]->Caption(), "Само ако пълномощникът може да преупълномощава друг.");
    // Indented by 16 more than the check box above it, with the width reduced to match: 30 + 556 =
    // 586, the same right edge as 14 + 572.
    EXPECT_EQ(hl[1]->BoundsRect(), ui::RectXYWH(30, 52, 556, 18));
    ui::CheckBox* opt = d->SectionCheckBox("Преупълномощаване");
    ASSERT_NE(opt, nullptr);
    EXPECT_EQ(opt->Parent(), optHeading);
    EXPECT_EQ(opt->Caption(), "Ще попълвам този раздел");
    EXPECT_EQ(opt->BoundsRect(), ui::RectXYWH(14, 30, 572, 20));
    EXPECT_EQ(opt->Font().Color, skin::Theme->Color("muted"));
    EXPECT_FALSE(opt->Checked());
    // A section that is not optional has no box to opt in with, so the lookup gives null.
    EXPECT_EQ(d->SectionCheckBox("Пълномощник"), nullptr);
}

// Screen readers find each field by its label, not by the placeholder.
TEST_F(InputDialogTest, EachFieldIsNamedByItsLabel) {
    const TInputForm form = PowerOfAttorney();
    TInputDialog* d = Open(form);
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        ui::Control* c = d->FieldControl(static_cast<int>(i));
        ASSERT_NE(c, nullptr);
        // A check box has no separate label, so its caption already names it. For other controls
        // the accessible name is the plain label, without the " *" that the visible caption of a
        // required field carries.
        if (auto* box = dynamic_cast<ui::CheckBox*>(c))
            EXPECT_EQ(box->Caption(), form.fields[i].label);
        else
            EXPECT_EQ(c->AccessibleName(), form.fields[i].label) << i;
    }
}

TEST_F(InputDialogTest, StartsWithConditionalRowsAndOptionalSectionClosedUp) {
    TInputDialog* d = Open(PowerOfAttorney());
    const auto& e = d->LayoutEntries();
    // scope_other (54) and notary_city (54) hidden; the optional section shows
    // only its heading.
    EXPECT_FALSE(d->FieldRow(4)->Visible());
    EXPECT_FALSE(d->FieldRow(8)->Visible());
    EXPECT_FALSE(d->FieldRow(9)->Visible());
    EXPECT_FALSE(d->FieldRow(10)->Visible());
    // Field 5 moves up into the place of the hidden field 4, at 294. Field 7 below moves by the
    // same 54, since field 8 comes after it.
    EXPECT_EQ(d->FieldRow(5)->Top(), 348 - 54);
    EXPECT_EQ(d->FieldRow(7)->Top(), 492 - 54);
    EXPECT_TRUE(e[11].panel->Visible());
    // Both conditional rows lie above this heading, so it moves up by 2 * 54 = 108, to 492.
    EXPECT_EQ(e[11].panel->Top(), 600 - 108);
    // The scrollable height ends with the heading, 492 + 74 = 566; the collapsed rows 9 and 10 add
    // nothing to it.
    EXPECT_EQ(d->RowsBox()->ContentHeight(), 600 - 108 + 74);
}

TEST_F(InputDialogTest, ListConditionShowsRowAndClosesItUpAgain) {
    TInputDialog* d = Open(PowerOfAttorney());
    auto* scope = dynamic_cast<ui::ComboBox*>(d->FieldControl(3));
    // Taken while field 4 is hidden, so it is 294. Showing that row must push field 5 to 348, and
    // hiding it must bring back exactly this value.
    const int actsTop = d->FieldRow(5)->Top();
    scope->SetItemIndex(2);  // "Друго"
    ui::testing::ProcessFor(10);
    EXPECT_TRUE(d->FieldRow(4)->Visible());
    EXPECT_EQ(d->FieldRow(4)->Top(), 294);
    EXPECT_EQ(d->FieldRow(5)->Top(), actsTop + 54);
    // Current values are keyed by the field's name, whereas the answers in Result are keyed by its
    // label.
    EXPECT_EQ(d->CurrentValues().at("scope"), "Друго");
    scope->SetItemIndex(0);
    ui::testing::ProcessFor(10);
    EXPECT_FALSE(d->FieldRow(4)->Visible());
    EXPECT_EQ(d->FieldRow(5)->Top(), actsTop);
}

TEST_F(InputDialogTest, ListConditionIgnoresAsciiCase) {
    TInputForm form;
    form.present = true;
    TInputField kind = Field("kind", "Вид", "select");
    kind.options = {"Lease", "Other"};
    TInputField other = Field("other", "Друго основание", "text");
    other.whenField = "kind";
    // The spaces are deliberate: the comparison with the option "Other" has to ignore both the
    // surrounding blanks and the case.
    other.whenEquals = " other ";
    form.fields = {kind, other};
    TInputDialog* d = Open(form);
    EXPECT_FALSE(d->FieldRow(1)->Visible());
    dynamic_cast<ui::ComboBox*>(d->FieldControl(0))->SetItemIndex(1);
    // Checked without running the event loop first, so the rows must be laid out again within
    // SetItemIndex itself.
    EXPECT_TRUE(d->FieldRow(1)->Visible());
    EXPECT_EQ(d->FieldRow(1)->Top(), 54);
}

TEST_F(InputDialogTest, CheckedBoxShowsDependentRow) {
    TInputDialog* d = Open(PowerOfAttorney());
    auto* notary = dynamic_cast<ui::CheckBox*>(d->FieldControl(7));
    gtk_button_clicked(GTK_BUTTON(ui::NativeWidget(*notary)));  // what a click does
    ASSERT_TRUE(notary->Checked());
    EXPECT_TRUE(d->FieldRow(8)->Visible());
    // Field 4 is still hidden above it, so the row shows at 546 - 54 = 492 and the heading below
    // it at 600 - 54 = 546.
    EXPECT_EQ(d->FieldRow(8)->Top(), 546 - 54);
    EXPECT_EQ(d->LayoutEntries()[11].panel->Top(), 600 - 54);
    // A change made in code must lay out the rows just as the click did, and at once, since no
    // events are processed before the checks.
    notary->SetChecked(false);
    EXPECT_FALSE(d->FieldRow(8)->Visible());
    EXPECT_EQ(d->LayoutEntries()[11].panel->Top(), 600 - 108);
}

TEST_F(InputDialogTest, OptionalSectionCountsOnlyOnceOptedIn) {
    TInputDialog* d = Open(PowerOfAttorney());
    // The blanks around the name are there to be trimmed; the expected answers below have it
    // without them.
    EditOf(d, 0)->SetText("  Мария Георгиева Петрова ");
    EditOf(d, 1)->SetText("8001011234");
    EditOf(d, 2)->SetText("Петър Иванов Димитров");
    EditOf(d, 9)->SetText("Стоян Колев");  // typed into the hidden row: not returned

    // Collapsed: its required field is not enforced and its values are not returned.
    ClickButton(d->FillButton());
    EXPECT_EQ(d->ModalResult(), ui::mrOk);
    EXPECT_EQ(d->ErrorLabel()->Caption(), "");
    for (const api::TAnswer& a : d->Result()) EXPECT_NE(a.key, "Име на преупълномощеното лице");

    // Opted in: the rows show under the heading, and the required field counts.
    d->SetModalResult(ui::mrNone);
    EditOf(d, 9)->SetText("");
    d->SectionCheckBox("Преупълномощаване")->SetChecked(true);
    EXPECT_TRUE(d->FieldRow(9)->Visible());
    EXPECT_TRUE(d->FieldRow(10)->Visible());
    // The section opens directly under its heading: 492 + 74 = 566, which is the design top 674
    // less the two hidden rows.
    EXPECT_EQ(d->FieldRow(9)->Top(), 674 - 108);
    EXPECT_TRUE(d->OptedInSections().contains("Преупълномощаване"));
    // A control can report keyboard focus only while its window has it, so the window is focused
    // before the press that should move focus to the empty field.
    ui::testing::FocusWindow(*d);
    ClickButton(d->FillButton());
    EXPECT_EQ(d->ModalResult(), ui::mrNone);
    EXPECT_EQ(d->ErrorLabel()->Caption(), "Попълнете задължителните полета (*).");
    // Focus changes arrive through the event loop, so the check polls with a limit instead of
    // looking once.
    EXPECT_TRUE(ui::testing::RunUntil([&] { return EditOf(d, 9)->Focused(); }, 2000));

    EditOf(d, 9)->SetText("Стоян Колев Стоянов");
    ClickButton(d->FillButton());
    EXPECT_EQ(d->ModalResult(), ui::mrOk);
    // Eight of the eleven fields: 4 and 8 are hidden by their conditions, and 10 is an optional
    // date left empty. Keys are labels without the " *", an unchecked box answers "не", and the
    // order is that of the form.
    const TAnswerArray want = {
        {"Трите имена на упълномощителя", "Мария Георгиева Петрова"},
        {"ЕГН", "8001011234"},
        {"Трите имена на пълномощника", "Петър Иванов Димитров"},
        {"Обхват на пълномощното", "Специално пълномощно"},
        {"Действия, за които се упълномощава", "Да ме представлява пред Агенцията по вписванията."},
        {"Дата на издаване", "08.08.2026"},
        {"С нотариална заверка на подписа", "не"},
        {"Име на преупълномощеното лице", "Стоян Колев Стоянов"},
    };
    ASSERT_EQ(d->Result().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(d->Result()[i].key, want[i].key) << i;
        EXPECT_EQ(d->Result()[i].value, want[i].value) << i;
    }
}

TEST_F(InputDialogTest, DatesAreCheckedAfterRequiredFields) {
    TInputForm form;
    form.present = true;
    TInputField who = Field("who", "Име", "text");
    who.required = true;
    form.fields = {who, Field("on", "Дата на договора", "date")};
    // The first case has both faults, and the missing name must win. The bad dates are a day that
    // does not exist, a year too early, 29 February in 1900, which is no leap year, missing
    // leading zeros, and the order the service uses for presets. The accepted ones are a real leap
    // day with blanks to trim and an empty optional date.
    struct Case {
        const char* who;
        const char* date;
        const char* error;  // nullptr: accepted
    } const cases[] = {
        {"", "31.02.2024", "Попълнете задължителните полета (*)."},
        {"Иван", "31.02.2024", "Датата трябва да е във вида дд.мм.гггг (например 08.08.2026)."},
        {"Иван", "01.01.1899", "Датата трябва да е във вида дд.мм.гггг (например 08.08.2026)."},
        {"Иван", "29.02.1900", "Датата трябва да е във вида дд.мм.гггг (например 08.08.2026)."},
        {"Иван", "1.1.2024", "Датата трябва да е във вида дд.мм.гггг (например 08.08.2026)."},
        {"Иван", "2024-02-29", "Датата трябва да е във вида дд.мм.гггг (например 08.08.2026)."},
        {"Иван", " 29.02.2024 ", nullptr},
        {"Иван", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        // Each case gets a new dialog, so no message, focus or modal result carries over from the
        // previous one.
        TInputDialog* d = Open(form);
        ui::testing::FocusWindow(*d);
        EditOf(d, 0)->SetText(c.who);
        EditOf(d, 1)->SetText(c.date);
        ClickButton(d->FillButton());
        if (c.error) {
            EXPECT_EQ(d->ModalResult(), ui::mrNone);
            EXPECT_EQ(d->ErrorLabel()->Caption(), c.error);
            // Focus should go to the field the message is about: the name when it is empty,
            // otherwise the date.
            ui::Edit* wanted = EditOf(d, std::string(c.who).empty() ? 0 : 1);
            EXPECT_TRUE(ui::testing::RunUntil([&] { return wanted->Focused(); }, 2000));
        } else {
            EXPECT_EQ(d->ModalResult(), ui::mrOk);
            ASSERT_FALSE(d->Result().empty());
            // An empty date gives no answer at all, so there is a second entry to look at only
            // when something was typed.
            if (*c.date) {
                ASSERT_EQ(d->Result().size(), 2u);
                EXPECT_EQ(d->Result()[1].key, "Дата на договора");
                EXPECT_EQ(d->Result()[1].value, "29.02.2024");
            }
        }
        // Freed here and not left to TearDown, so the next case does not compete with this window
        // for the focus.
        d->Free();
        ui::testing::ProcessFor(5);
    }
}

TEST_F(InputDialogTest, ErrorStaysUntilAnotherReplacesIt) {
    TInputForm form;
    form.present = true;
    TInputField who = Field("who", "Име", "text");
    who.required = true;
    form.fields = {who, Field("on", "Дата", "date")};
    TInputDialog* d = Open(form);
    ClickButton(d->FillButton());
    EXPECT_EQ(d->ErrorLabel()->Caption(), "Попълнете задължителните полета (*).");
    EditOf(d, 0)->SetText("Иван");  // typing does not clear it
    EXPECT_EQ(d->ErrorLabel()->Caption(), "Попълнете задължителните полета (*).");
    EditOf(d, 1)->SetText("32.01.2024");
    // The name is filled by now, so the check gets as far as the date, and its message takes the
    // place of the first one.
    ClickButton(d->FillButton());
    EXPECT_EQ(d->ErrorLabel()->Caption(),
              "Датата трябва да е във вида дд.мм.гггг (например 08.08.2026).");
}

TEST_F(InputDialogTest, RequiredCheckBoxIsSatisfiedUnchecked) {
    TInputForm form;
    form.present = true;
    TInputField agree = Field("agree", "Съгласен съм с условията", "checkbox");
    // For a check box, unchecked is an answer like any other, "не", so being required never blocks
    // it or asks for a tick.
    agree.required = true;
    form.fields = {agree};
    TInputDialog* d = Open(form);
    ClickButton(d->FillButton());
    EXPECT_EQ(d->ModalResult(), ui::mrOk);
    ASSERT_EQ(d->Result().size(), 1u);
    EXPECT_EQ(d->Result()[0].key, "Съгласен съм с условията");
    EXPECT_EQ(d->Result()[0].value, "не");
}

TEST_F(InputDialogTest, NothingToAnswerKeepsTheDialogOpen) {
    TInputForm form;
    form.present = true;
    TInputField e = Field("email", "", "EMAIL");       // unknown type: a plain edit; no label
    TInputField sel = Field("city", "Град", "radio");  // a choice without options: an edit
    form.fields = {e, sel, Field("notes", "Бележки", "textarea")};
    TInputDialog* d = Open(form);
    ASSERT_NE(EditOf(d, 0), nullptr);
    ASSERT_NE(EditOf(d, 1), nullptr);
    // The form has no title, so the dialog falls back on its own. Without a note there is no note
    // label either, and the rows move up from 60 to 38.
    EXPECT_EQ(d->TitleLabel()->Caption(), "Нужни са ми още данни");
    EXPECT_EQ(d->NoteLabel(), nullptr);
    EXPECT_EQ(d->RowsBox()->Top(), 38);
    EXPECT_EQ(d->ClientHeight(), 38 + 592);
    // Blanks, line breaks and tabs alone count as empty, so this does not become an answer.
    dynamic_cast<ui::Memo*>(d->FieldControl(2))->SetText(" \n\t ");
    ClickButton(d->FillButton());
    // No field is required, so there is nothing to complain about and the message stays empty;
    // with no answers at all the press is simply not accepted.
    EXPECT_EQ(d->ModalResult(), ui::mrNone);
    EXPECT_EQ(d->ErrorLabel()->Caption(), "");
    EditOf(d, 0)->SetText("ivan@example.bg");
    ClickButton(d->FillButton());
    EXPECT_EQ(d->ModalResult(), ui::mrOk);
    ASSERT_EQ(d->Result().size(), 1u);
    EXPECT_EQ(d->Result()[0].key, "email");  // the name stands in for an empty label
}

TEST_F(InputDialogTest, HeadingsFollowSectionRunsAndTheirFields) {
    TInputForm form;
    form.present = true;
    TInputField hasCar = Field("has_car", "Имате ли автомобил?", "checkbox");
    TInputField plate = Field("plate", "Регистрационен номер", "text", "Автомобил");
    plate.whenField = "has_car";
    plate.whenEquals = "да";
    TInputField brand = Field("brand", "Марка", "text", "Автомобил");
    brand.whenField = "has_car";
    brand.whenEquals = "да";
    // The order matters: the second "Данни" does not follow the first directly, so it gets a
    // heading of its own, and the check box has no section and thus none.
    form.fields = {Field("a", "Адрес", "text", "Данни"),
                   Field("b", "Телефон", "text", "Контакт"),
                   Field("c", "Пощенски код", "text", "Данни"),
                   hasCar,
                   plate,
                   brand};
    TInputDialog* d = Open(form);
    const auto& e = d->LayoutEntries();
    // Данни, Контакт, Данни again: three headings; Автомобил a fourth.
    std::vector<std::string> headings;
    // Headings are the entries with a negative field index, so this picks out their section names
    // in display order.
    for (const auto& x : e)
        if (x.fieldIndex < 0) headings.push_back(x.section);
    EXPECT_EQ(headings, (std::vector<std::string>{"Данни", "Контакт", "Данни", "Автомобил"}));
    // Every field of Автомобил hidden: so is its heading.
    EXPECT_FALSE(e[7].panel->Visible());
    // The three visible headings and four visible fields make 90 + 216 = 306. The hidden heading,
    // entry 7, takes no space, just like its two fields.
    EXPECT_EQ(d->RowsBox()->ContentHeight(), 3 * 30 + 4 * 54);
    dynamic_cast<ui::CheckBox*>(d->FieldControl(3))->SetChecked(true);
    EXPECT_TRUE(e[7].panel->Visible());
    EXPECT_EQ(e[7].panel->Top(), 3 * 30 + 4 * 54);
    // The fourth heading and both of its fields are added: 306 + 30 + 2 * 54 = 444.
    EXPECT_EQ(d->RowsBox()->ContentHeight(), 4 * 30 + 6 * 54);
}

TEST_F(InputDialogTest, ScreenshotsOfAPowerOfAttorney) {
    for (double factor : {1.0, 1.5}) {
        // Set before the dialog is opened, so that it is built at this scale.
        skin::Theme->ScaleFactor = factor;
        const std::string scale = factor == 1.0 ? "1.0" : "1.5";
        const std::string dir = ui::testing::ScreenshotDir(VX_BINARY_DIR);
        TInputDialog* d = Open(PowerOfAttorney());
        EditOf(d, 0)->SetText("Мария Георгиева Петрова");
        ui::testing::ProcessFor(40);
        EXPECT_TRUE(ui::testing::SaveScreenshot(*d, dir + "/inputform-poa-" + scale + ".png"));

        // Selecting "Друго" brings up field 4, which is filled next, so the second picture has
        // both a conditional row and the opened optional section.
        dynamic_cast<ui::ComboBox*>(d->FieldControl(3))->SetItemIndex(2);
        EditOf(d, 4)->SetText("Продажба на апартамент в гр. Пловдив");
        d->SectionCheckBox("Преупълномощаване")->SetChecked(true);
        ClickButton(d->FillButton());  // ЕГН is missing
        ui::testing::ProcessFor(60);
        // Far more than the content is tall, at most 800 in design units or 1200 when scaled, so
        // the picture shows the end of the form.
        d->RowsBox()->SetScrollTop(10000);
        ui::testing::ProcessFor(60);
        EXPECT_TRUE(
            ui::testing::SaveScreenshot(*d, dir + "/inputform-poa-optin-" + scale + ".png"));
        d->Free();
        ui::testing::ProcessFor(5);
    }
    skin::Theme->ScaleFactor = 1.0;
}

// --- Execute, with the dialog driven from inside its modal loop ---

TInputDialog* OpenDialog() {
    // Execute creates its dialog itself and hands out no pointer, so the scripts find it among the
    // application's forms. Null also serves as the sign that it is gone after Execute.
    for (ui::Form* f : ui::App().Forms())
        if (auto* d = dynamic_cast<TInputDialog*>(f)) return d;
    return nullptr;
}

// Only its address is used, as the key of the queued call; the value is never read.
int gScriptKey;

// Execute does not return while its dialog is open, so the script is queued beforehand and run
// from inside the modal loop. The result and the answers are those of Execute.
bool ExecuteWith(const TInputForm& form, TAnswerArray& answers,
                 const std::function<void(TInputDialog&)>& script) {
    ui::QueueAsyncCall(&gScriptKey, [script] {
        TInputDialog* d = OpenDialog();
        if (!d) return;
        // The call may run before the window is on screen, or even before it has a native window,
        // hence the null check. Clicks and keys are sent only after it is viewable.
        ui::testing::RunUntil([d] {
            GdkWindow* w = ui::NativeWindow(*d);
            return w && gdk_window_is_viewable(w);
        });
        ui::testing::ProcessFor(30);
        script(*d);
        ui::testing::ProcessFor(20);
        // The dialog still exists here, because this call runs inside Execute's loop. If the
        // script has not closed it, nothing else would, and Execute would never return; so the
        // test is marked as failed and the dialog cancelled.
        if (d->Modal() && d->ModalResult() == ui::mrNone) {
            ADD_FAILURE() << "the script left the dialog open";
            d->SetModalResult(ui::mrCancel);
        }
    });
    return TInputDialog::Execute(form, answers);
}

void WindowManagerClose(ui::Form& f) {
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    // gdk_event_free releases the event's window, so the event needs a reference of its own;
    // without it the form's window would lose one it still relies on.
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(ui::NativeWidget(f))));
    ev->any.send_event = TRUE;
    // Delivers the event at once through GTK's normal dispatch, so the form sees the same delete
    // request a window manager would cause.
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

TEST_F(InputDialogTest, ExecuteReturnsTheAnswersOfFill) {
    TInputForm form;
    form.present = true;
    form.fields = {Field("court", "Съд", "text"), Field("case", "Номер на делото", "text")};
    // Both ways must give the same answers: a click on the button, and Enter, which reaches it
    // because it is the dialog's default control.
    struct Case {
        const char* name;
        std::function<void(TInputDialog&)> finish;
    } const cases[] = {
        {"button", [](TInputDialog& d) { ClickButton(d.FillButton()); }},
        {"enter", [](TInputDialog& d) { ui::testing::Key(d, ui::kKeyReturn); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old entry shows that Execute replaces the contents: were it to append, there would
        // be three answers instead of two.
        TAnswerArray answers = {{"stale", "stale"}};
        // Capturing by reference is fine here: the script runs within ExecuteWith, while c and the
        // other locals are still alive.
        const bool ok = ExecuteWith(form, answers, [&](TInputDialog& d) {
            EXPECT_TRUE(d.Modal());
            EditOf(&d, 0)->SetText("Районен съд – София");
            EditOf(&d, 1)->SetText(" 1234/2026 ");
            c.finish(d);
        });
        EXPECT_TRUE(ok);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(answers[0].key, "Съд");
        EXPECT_EQ(answers[0].value, "Районен съд – София");
        EXPECT_EQ(answers[1].key, "Номер на делото");
        EXPECT_EQ(answers[1].value, "1234/2026");
        EXPECT_EQ(OpenDialog(), nullptr);
    }
}

TEST_F(InputDialogTest, ExecuteSkippedOrClosedReturnsNothing) {
    TInputForm form;
    form.present = true;
    form.fields = {Field("court", "Съд", "text")};
    // Three ways to leave without answering: the skip button, Escape, which the dialog's cancel
    // control takes, and a close request from the window manager.
    struct Case {
        const char* name;
        std::function<void(TInputDialog&)> leave;
    } const cases[] = {
        {"skip button", [](TInputDialog& d) { ClickButton(d.SkipButton()); }},
        {"escape", [](TInputDialog& d) { ui::testing::Key(d, ui::kKeyEscape); }},
        {"window manager close", [](TInputDialog& d) { WindowManagerClose(d); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAnswerArray answers = {{"stale", "stale"}};
        const bool ok = ExecuteWith(form, answers, [&](TInputDialog& d) {
            // Something is typed first, so the test shows that text already entered is dropped and
            // not returned.
            EditOf(&d, 0)->SetText("Окръжен съд – Варна");
            c.leave(d);
        });
        EXPECT_FALSE(ok);
        // The list is emptied even though the result is false, so a caller cannot mistake the old
        // entry for an answer.
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(OpenDialog(), nullptr);
    }
}

TEST_F(InputDialogTest, ExecuteShowsNothingForAnEmptyForm) {
    // One form has fields but is not marked present, the other is marked present but has no
    // fields. Either is enough for Execute to return at once.
    TInputForm absent = PowerOfAttorney();
    absent.present = false;
    TInputForm empty;
    empty.present = true;
    for (const TInputForm* form : {&absent, &empty}) {
        TAnswerArray answers = {{"stale", "stale"}};
        const std::size_t forms = ui::App().Forms().size();
        // Called directly, without a script: no modal loop should start here. The count of forms
        // is compared to show that no dialog was left behind.
        EXPECT_FALSE(TInputDialog::Execute(*form, answers));
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(ui::App().Forms().size(), forms);
    }
}

// --- the form the stand-in service sends ---

class ServiceFormTest : public InputDialogTest {
protected:
    TInputForm AskForForm(const std::string& question) {
        vxtest::DevService& svc = vxtest::DevService::Shared();
        // The service is shared between tests, so it is reset first to drop earlier scenarios, and
        // again at the end so these two do not reach later tests.
        svc.Reset();
        svc.Scenario("captcha_any");
        svc.Scenario("ask_needs_input");
        api::TVandrilexClient client(svc.Url());
        // The certificate file and the session cookie are set before Connect, which is the first
        // call here that needs them.
        client.Http().SetCaFile(svc.CaFile());
        client.SetSessionCookie(svc.NewSession());
        std::string message;
        EXPECT_TRUE(client.Connect(message)) << message;
        api::TAskResult r;
        api::AskStream(client, r, api::BuildAskBody(question, "1", "", {}, {}, "", ""), nullptr,
                       nullptr);
        EXPECT_TRUE(r.ok) << r.error;
        svc.Reset();
        return r.form;
    }

    // Looks fields up by name, so the test does not depend on the order in which the service sends
    // them. A missing name is recorded as a failure, and 0 is returned so the caller can go on
    // with an index.
    static int IndexOf(const TInputDialog& d, const std::string& name) {
        for (std::size_t i = 0; i < d.Fields().size(); ++i)
            if (d.Fields()[i].name == name) return static_cast<int>(i);
        ADD_FAILURE() << "no field " << name;
        return 0;
    }
};

TEST_F(ServiceFormTest, PowerOfAttorneyFromTheService) {
    // Asked once and used for both scale factors; each dialog is built from the same unchanged
    // form.
    const TInputForm form = AskForForm("Изгответе пълномощно за продажба на автомобил");
    ASSERT_TRUE(form.present);
    for (double factor : {1.0, 1.5}) {
        skin::Theme->ScaleFactor = factor;
        TInputDialog* d = Open(form);
        EXPECT_EQ(d->TitleLabel()->Caption(), "Данни за пълномощното");
        const int vehicle = IndexOf(*d, "vehicle"), other = IndexOf(*d, "other_scope");
        const int city = IndexOf(*d, "notary_city");
        EXPECT_TRUE(d->FieldRow(vehicle)->Visible());
        EXPECT_FALSE(d->FieldRow(other)->Visible());
        EXPECT_FALSE(d->FieldRow(city)->Visible());
        ASSERT_NE(d->SectionCheckBox("Нотариална заверка"), nullptr);

        EditOf(d, IndexOf(*d, "principal_name"))->SetText("Петър Николов Петров");
        EditOf(d, IndexOf(*d, "agent_name"))->SetText("Георги Стоянов Иванов");
        EditOf(d, vehicle)->SetText("Шкода Октавия");
        EditOf(d, IndexOf(*d, "plate"))->SetText("СВ 1234 АВ");
        ui::testing::ProcessFor(40);
        const std::string scale = factor == 1.0 ? "1.0" : "1.5";
        const std::string dir = ui::testing::ScreenshotDir(VX_BINARY_DIR);
        EXPECT_TRUE(
            ui::testing::SaveScreenshot(*d, dir + "/inputform-service-poa-" + scale + ".png"));

        // Opting in makes the city row count; the text set next would otherwise be left out of the
        // answers, like that of any hidden row.
        d->SectionCheckBox("Нотариална заверка")->SetChecked(true);
        EditOf(d, city)->SetText("Пловдив");
        ClickButton(d->FillButton());
        EXPECT_EQ(d->ModalResult(), ui::mrOk) << d->ErrorLabel()->Caption();
        // Both start false, so an answer that is absent fails just like a wrong one. The test
        // never touches the box about the price, so its "да" has to come from the form's own
        // preset.
        bool sawCity = false, sawPrice = false;
        for (const api::TAnswer& a : d->Result()) {
            if (a.key == "Град на нотариуса") sawCity = a.value == "Пловдив";
            if (a.key == "Пълномощникът може да получи продажната цена") sawPrice = a.value == "да";
        }
        EXPECT_TRUE(sawCity);
        EXPECT_TRUE(sawPrice);

        // Another purpose: the vehicle rows close up, the required description shows.
        d->SetModalResult(ui::mrNone);
        auto* scope = dynamic_cast<ui::ComboBox*>(d->FieldControl(IndexOf(*d, "scope")));
        ASSERT_NE(scope, nullptr);
        scope->SetItemIndex(2);
        EXPECT_FALSE(d->FieldRow(vehicle)->Visible());
        EXPECT_TRUE(d->FieldRow(other)->Visible());
        // The names are still filled in; what is missing now is the description that has just
        // appeared, which is required only while its row is shown.
        ClickButton(d->FillButton());
        EXPECT_EQ(d->ModalResult(), ui::mrNone);
        EXPECT_EQ(d->ErrorLabel()->Caption(), "Попълнете задължителните полета (*).");
        d->Free();
        ui::testing::ProcessFor(5);
    }
    skin::Theme->ScaleFactor = 1.0;
}

}  // namespace
