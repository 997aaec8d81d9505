/*
 * Checks the rules that decide which form fields count, whether they are filled in properly and
 * what is sent as answers. Fields are built in code and passed with a map of values and a set of
 * opted-in sections, so no window or service is needed. Visibility is the base of the other rules:
 * a field hidden by its condition or by a collapsed section is skipped by the required check, the
 * date check and the collecting of answers. The two finders return an index into the field array,
 * or -1 when nothing is wrong.
 */
#include "forms/formrules.h"

#include <gtest/gtest.h>

namespace forms {
namespace {

using api::TAnswer;

// Label and name start out equal, so a test that cares which of them becomes the answer key must
// change the label itself.
TInputField Field(std::string name, std::string type = "text") {
    TInputField f;
    f.name = std::move(name);
    f.label = f.name;
    f.type = std::move(type);
    return f;
}

// Takes the field by value and returns the changed copy, which lets a condition be wrapped round
// Field in one expression.
TInputField When(TInputField f, std::string field, std::string equals) {
    f.whenField = std::move(field);
    f.whenEquals = std::move(equals);
    return f;
}

TEST(FormRulesTest, Truthy) {
    struct Case {
        const char* text;
        bool truthy;
    } cases[] = {
        {"да", true},  {" Yes ", true}, {"TRUE", true}, {"1", true},     {"On", true},
        {"ДА", false},  // Cyrillic is not case-folded
        {"не", false}, {"0", false},    {"", false},    {"yes!", false}, {"truee", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTruthy(c.text), c.truthy) << c.text;
}

// The condition text is padded on purpose: " other " must match "Other" and "OTHER" after trimming
// and ASCII case folding, yet the whole text has to match, so "others" does not.
TEST(FormRulesTest, ConditionOnDropDownIgnoresAsciiCaseAndSpaces) {
    TInputField other = When(Field("other"), "kind", " other ");
    struct Case {
        const char* kindValue;
        bool visible;
    } cases[] = {{"Other", true}, {"OTHER", true}, {"Наем", false}, {"", false}, {"others", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsFieldVisible(other, {{"kind", c.kindValue}}, {}), c.visible) << c.kindValue;
    // The condition field has no value at all yet.
    EXPECT_FALSE(IsFieldVisible(other, {}, {}));
}

TEST(FormRulesTest, ConditionTrueIsMetByCheckedBox) {
    // A condition of "true" accepts any truthy text, which is how a box stored as "да" reveals the
    // field although the two strings differ.
    TInputField dep = When(Field("details"), "has_car", "true");
    EXPECT_TRUE(IsFieldVisible(dep, {{"has_car", "да"}}, {}));
    EXPECT_FALSE(IsFieldVisible(dep, {{"has_car", "не"}}, {}));
    // A falsy condition value is met only by the same text, never by "не" vs "no".
    TInputField neg = When(Field("why_not"), "has_car", "no");
    EXPECT_FALSE(IsFieldVisible(neg, {{"has_car", "не"}}, {}));
    EXPECT_TRUE(IsFieldVisible(neg, {{"has_car", "No"}}, {}));
}

// An optional section starts collapsed: its fields are hidden, their required
// flag is not enforced and their values are not returned until opted in.
TEST(FormRulesTest, OptionalSectionCountsOnlyOnceOptedIn) {
    TInputField name = Field("name");
    name.required = true;
    TInputField spouse = Field("spouse");
    spouse.label = "Съпруг";
    spouse.section = "Семейство";
    spouse.section_optional = true;
    spouse.required = true;
    TInputFieldArray fields = {name, spouse};
    TFieldValues values = {{"name", "Иван"}, {"spouse", ""}};

    EXPECT_FALSE(IsFieldVisible(spouse, values, {}));
    // The spouse field is required and empty, yet the result is -1 because its section has not
    // been opted into.
    EXPECT_EQ(FindMissingRequired(fields, values, {}), -1);
    values["spouse"] = "Мария";
    // Even a filled-in value stays out while the section is collapsed, so the name is the single
    // answer.
    EXPECT_EQ(CollectAnswers(fields, values, {}).size(), 1u);

    TSectionSet opted = {"Семейство"};
    EXPECT_TRUE(IsFieldVisible(spouse, values, opted));
    auto answers = CollectAnswers(fields, values, opted);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].key, "Съпруг");
    EXPECT_EQ(answers[1].value, "Мария");
    // Blanks count as empty for a required field, so the result is 1, the index of spouse in the
    // array.
    values["spouse"] = "  ";
    EXPECT_EQ(FindMissingRequired(fields, values, opted), 1);
}

TEST(FormRulesTest, RequiredChecksSkipHiddenFieldsAndFindTheFirst) {
    // Index 0 is not required and therefore never the result, even when its value is empty.
    TInputField a = Field("a");
    TInputField b = When(Field("b"), "a", "x");
    b.required = true;
    TInputField c = Field("c");
    c.required = true;
    TInputField box = Field("agree", "checkbox");
    box.required = true;
    TInputFieldArray fields = {a, b, c, box};

    // b hidden (a is not "x"); c empty is the first missing one.
    EXPECT_EQ(FindMissingRequired(fields, {{"a", ""}, {"c", " "}, {"agree", "не"}}, {}), 2);
    // b shown and empty comes first.
    EXPECT_EQ(FindMissingRequired(fields, {{"a", "x"}, {"agree", "не"}}, {}), 1);
    // An unchecked box ("не") satisfies "required".
    EXPECT_EQ(
        FindMissingRequired(fields, {{"a", "x"}, {"b", "1"}, {"c", "2"}, {"agree", "не"}}, {}), -1);
}

TEST(FormRulesTest, CollectAnswersUsesLabelElseNameAndTrims) {
    TInputField a = Field("a");
    a.label = "Адрес";
    TInputField b = Field("b");
    b.label = "";
    TInputField box = Field("box", "checkbox");
    TInputField empty = Field("empty");
    TInputField hidden = When(Field("hidden"), "a", "nowhere");
    TInputFieldArray fields = {a, b, box, empty, hidden};
    TFieldValues values = {
        {"a", "  ул. Шипка 1\n"}, {"b", "x"}, {"box", "не"}, {"empty", " "}, {"hidden", "secret"}};
    // Three of five fields survive: the blank one is dropped after trimming, and the hidden one is
    // dropped although it has a value. The unchecked box stays, because "не" is an answer.
    auto answers = CollectAnswers(fields, values, {});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].key, "Адрес");
    EXPECT_EQ(answers[0].value, "ул. Шипка 1");
    EXPECT_EQ(answers[1].key, "b");
    EXPECT_EQ(answers[2].key, "box");
    EXPECT_EQ(answers[2].value, "не");
}

// A valid date has exactly two digits, two digits and four digits parted by dots, names a real
// calendar day and has a year from 1900 to 2200. Surrounding spaces are allowed. 1900 is no leap
// year, so its 29 February fails while that of 2000 passes.
TEST(FormRulesTest, DisplayDates) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"29.02.2024", true},  {" 08.08.2026 ", true}, {"31.12.2200", true},  {"01.01.1900", true},
        {"29.02.2000", true},  // divisible by 400
        {"31.02.2024", false}, {"01.01.1899", false},  {"29.02.1900", false}, {"29.02.2023", false},
        {"1.1.2024", false},   {"31.04.2024", false},  {"00.01.2024", false}, {"01.13.2024", false},
        {"01.00.2024", false}, {"01.01.2201", false},  {"01-01-2024", false}, {"01.01.20a4", false},
        {"", false},           {"2024-01-01", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidDisplayDate(c.text), c.valid) << c.text;
}

TEST(FormRulesTest, InvalidDateOnlyForVisibleNonEmptyDateFields) {
    TInputField text = Field("t");
    TInputField d1 = Field("d1", "Date");  // type compared without ASCII case
    TInputField d2 = Field("d2", "date");
    TInputField hidden = When(Field("d3", "date"), "t", "show");
    TInputFieldArray fields = {text, d1, d2, hidden};
    // Each field passes for its own reason: t is plain text, d1 is empty, d2 is a real leap day,
    // and d3 is hidden because t is not "show".
    EXPECT_EQ(
        FindInvalidDate(fields,
                        {{"t", "31.02.2024"}, {"d1", ""}, {"d2", "29.02.2024"}, {"d3", "bad"}}, {}),
        -1);
    // Both dates are bad and the first one in field order is reported, hence 1. In the next check
    // t reveals d3, so its bad text is found at index 3.
    EXPECT_EQ(FindInvalidDate(fields, {{"d1", "1.1.2024"}, {"d2", "bad"}}, {}), 1);
    EXPECT_EQ(FindInvalidDate(fields, {{"t", "show"}, {"d3", "bad"}}, {}), 3);
}

// A trimmed text shaped like 2024-02-29 has its parts reversed into 29.02.2024. Text of another
// shape, such as a one-digit month or a letter among the digits, comes back unchanged.
TEST(FormRulesTest, IsoToDisplayDate) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2026-08-08", "08.08.2026"}, {" 2024-02-29 ", "29.02.2024"}, {"2024-2-29", "2024-2-29"},
        {"08.08.2026", "08.08.2026"}, {"2024-02-2x", "2024-02-2x"},   {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(IsoToDisplayDate(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace forms
