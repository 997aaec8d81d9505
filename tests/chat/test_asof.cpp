// The as-of date: parsing, display, the date field's validation and the
// texts built from edition marks and as-of notes.
#include "chat/asof.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The order is decided by the first group: four digits mean year first, anything else day first.
// Dots, dashes, slashes and single spaces all separate, blanks around the text are ignored, and
// the Bulgarian year suffix or a final full stop may follow.
TEST(ParseUserDate, AcceptsTheUsualWritingsOfOneDate) {
    for (const char* text :
         {"2024-02-01", "01.02.2024", "1/2/2024", "1 2 2024", "01.02.2024 г.", "  01.02.2024\t",
          "01-02-2024", "2024-2-1", "2024.02.01", "01.02.2024г", "1.2.2024."}) {
        EXPECT_EQ(chat::ParseUserDate(text), "2024-02-01") << text;
    }
}

// The result is a zero-padded ISO date, or an empty string when no such day exists. Years run from
// 1 to 9999 and are not expanded, so 24 means the year 24. In 02024-02-01 the five-digit group is
// read as day 2024 and refused.
TEST(ParseUserDate, ReadsCalendarDatesExactly) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"29.02.2024", "2024-02-29"},  // leap year
        {"29.02.2000", "2000-02-29"},  // divisible by 400
        {"29.02.2023", ""},
        {"29.02.1900", ""},  // divisible by 100 only
        {"31.02.2024", ""},
        {"31.04.2024", ""},
        {"30.04.2024", "2024-04-30"},
        {"31.12.9999", "9999-12-31"},
        {"1.2.24", "0024-02-01"},  // the year as written
        {"00.01.2024", ""},
        {"01.13.2024", ""},
        {"01.01.0", ""},  // year 0
        {"01.01.10000", ""},
        {"0001.01.01", "0001-01-01"},
        {"02024-02-01", ""},                  // a 5-digit first group is a day
        {"99999999999999999999.1.2024", ""},  // no overflow into a valid day
        {"1.99999999999999999999.2024", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(chat::ParseUserDate(c.text), c.expected) << c.text;
}

// Three groups with exactly one separator between them are required. A comma is no separator, the
// year suffix may stand only at the end, a letter o is no zero, and the full-width digit 1 is not
// accepted as a digit.
TEST(ParseUserDate, RefusesMalformedText) {
    for (const char* text :
         {"", "   ", "г.", "01.02", "2024", "01.02.2024.1", "01..2024", "01.02.", "..2024",
          "1  2 2024",  // two spaces are two separators
          "01,02,2024", "01.02.2024x5", "г.01.02.2024", "01.o2.2024", "１.2.2024",
          "01 . 02 . 2024"}) {
        EXPECT_EQ(chat::ParseUserDate(text), "") << text;
    }
}

// A value of ten characters is cut by position, not parsed: characters 9 and 10, then 6 and 7,
// then 1 to 4, joined by dots. The Cyrillic case shows this, with the fifth and eighth characters
// dropped. Any other length is returned unchanged, and without the year suffix.
TEST(DateDisplay, RearrangesTenCharacterValuesOnly) {
    struct Case {
        const char* date;
        const char* display;
        const char* withYear;
    } cases[] = {
        {"2024-02-01", "01.02.2024", "01.02.2024 г."},
        {"", "", ""},
        {"2024-2-1", "2024-2-1", "2024-2-1"},
        {"2024-02-011", "2024-02-011", "2024-02-011"},
        // Characters, not bytes: a Cyrillic value stays well-formed UTF-8.
        {"абвгдежзий", "ий.еж.абвг", "ий.еж.абвг г."},
        {"абвгд", "абвгд", "абвгд"},  // 10 bytes, 5 characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chat::DateDisplay(c.date), c.display) << c.date;
        EXPECT_EQ(chat::DateDisplayYear(c.date), c.withYear) << c.date;
        // Cutting at byte offsets would split the two-byte Cyrillic letters and give invalid
        // UTF-8. The length of -1 means the text ends at its null byte.
        EXPECT_TRUE(g_utf8_validate(chat::DateDisplay(c.date).c_str(), -1, nullptr)) << c.date;
    }
}

TEST(LocalToday, IsAnIsoDate) {
    const std::string today = chat::LocalToday();
    EXPECT_EQ(today.size(), 10u);
    // A date that parses to itself is a real day already in the padded year-first form, which the
    // as-of code can compare and store directly.
    EXPECT_EQ(chat::ParseUserDate(today), today);
}

// Today is passed in, so the cases do not depend on the clock. Today itself is allowed and the day
// after is refused. A refused entry keeps the stored date and puts it back into the field, or
// empties the field when none is stored. The status stays empty when the entry is valid but
// changes nothing.
TEST(ValidateDateEdit, AppliesValidPastDatesAndKeepsTheStoredOneOtherwise) {
    const std::string invalid = "Невалидна дата — въведете я като дд.мм.гггг.";
    const std::string future = "Датата не може да е в бъдещето.";
    const std::string current = "Отговаряме по действащия закон.";
    const std::string asOf = "Отговаряме по закона, обнародван към ";
    // The status and the field are separate results: a refusal has a status although changed is
    // false, and typing the stored date in another form rewrites the field without any status.
    struct Case {
        const char* text;
        const char* stored;
        const char* today;
        bool changed;
        const char* asOfDate;
        std::string status;
        const char* field;
    } cases[] = {
        {"01.02.2024", "", "2024-06-15", true, "2024-02-01", asOf + "01.02.2024 г.", "01.02.2024"},
        {"15.06.2024", "", "2024-06-15", true, "2024-06-15", asOf + "15.06.2024 г.", "15.06.2024"},
        {"16.06.2024", "2024-02-01", "2024-06-15", false, "2024-02-01", future, "01.02.2024"},
        {"01.01.2025", "", "2024-12-31", false, "", future, ""},
        {"31.02.2024", "2024-02-01", "2024-06-15", false, "2024-02-01", invalid, "01.02.2024"},
        {"abc", "", "2024-06-15", false, "", invalid, ""},
        // The stored date typed in another form only normalises the field.
        {"1.2.2024", "2024-02-01", "2024-06-15", false, "2024-02-01", "", "01.02.2024"},
        {"2024-02-01", "2024-02-01", "2024-06-15", false, "2024-02-01", "", "01.02.2024"},
        // Emptying the field returns to today's law, with a status only when
        // a date was set.
        {"", "2024-02-01", "2024-06-15", true, "", current, ""},
        {"   ", "2024-02-01", "2024-06-15", true, "", current, ""},
        {"", "", "2024-06-15", false, "", "", ""},
        {"01.03.2024", "2024-02-01", "2024-06-15", true, "2024-03-01", asOf + "01.03.2024 г.",
         "01.03.2024"},
    };
    for (const Case& c : cases) {
        // Both values go into the trace, because several cases share the same text and differ only
        // in the stored date.
        SCOPED_TRACE(std::string("«") + c.text + "» stored «" + c.stored + "»");
        const chat::TDateEditOutcome out = chat::ValidateDateEdit(c.text, c.stored, c.today);
        EXPECT_EQ(out.changed, c.changed);
        EXPECT_EQ(out.asOfDate, c.asOfDate);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.fieldText, c.field);
    }
}

// The issue is trimmed and wins over the date. If it is blank, the date is shown instead,
// rearranged when it has ten characters and as given when it does not, so 2020 gets no year
// suffix.
TEST(AsOfTexts, EditionAndStaleLabels) {
    EXPECT_EQ(chat::EditionLabel("ДВ бр. 12/2020", "2020-02-11"), "ред. ДВ бр. 12/2020");
    EXPECT_EQ(chat::EditionLabel("  бр. 5 ", ""), "ред. бр. 5");
    EXPECT_EQ(chat::EditionLabel(" \t", "2020-02-11"), "ред. към 11.02.2020 г.");
    EXPECT_EQ(chat::EditionLabel("", "2020"), "ред. към 2020");

    // An empty list gives no label at all. Otherwise the label holds only the number of later
    // amendments and not their names.
    EXPECT_EQ(chat::StaleLabel({}), "");
    EXPECT_EQ(chat::StaleLabel({"ДВ бр. 1/2023"}), "⚠ не включва 1 по-късни изм.");
    EXPECT_EQ(chat::StaleLabel({"a", "b", "c"}), "⚠ не включва 3 по-късни изм.");
}

// One amendment takes the singular noun and two or more the plural. The entries are joined by
// commas and closed with a full stop.
TEST(AsOfTexts, LawStaleNoteCountsAndListsAmendments) {
    const std::string head = "⚠ Показаната редакция не включва ";
    const std::string mid = ", обнародвани преди избраната дата: ";
    EXPECT_EQ(chat::LawStaleNote({}), "");
    EXPECT_EQ(chat::LawStaleNote({"ДВ бр. 5/2023"}), head + "1 изменение" + mid + "ДВ бр. 5/2023.");
    EXPECT_EQ(chat::LawStaleNote({"ДВ бр. 5/2023", "ДВ бр. 9/2023"}),
              head + "2 изменения" + mid + "ДВ бр. 5/2023, ДВ бр. 9/2023.");
    EXPECT_EQ(chat::LawStaleNote({"a", "b", "c"}), head + "3 изменения" + mid + "a, b, c.");
    // An entry that ends in an abbreviation brings its own full stop.
    EXPECT_EQ(chat::LawStaleNote({"ДВ бр. 5 от 2023 г."}),
              head + "1 изменение" + mid + "ДВ бр. 5 от 2023 г.");
}

// The reason selects the sentence. An empty law or reference is replaced by a general word, so the
// sentence stays complete. Reasons are compared with case, so Not-In-Force, like an unknown or
// empty reason, gets the general line about the article not being available.
TEST(AsOfTexts, OutOfScopeLinePerReason) {
    struct Case {
        const char* law;
        const char* ref;
        const char* missing;
        const char* reliableFrom;
        // For before-history, a ten-character reliableFrom is rearranged into the display form,
        // other text is used as written, and an empty value becomes a general phrase about an
        // earlier date.
        const char* line;
    } cases[] = {
        {"ЗЗД", "чл. 45", "not-in-force", "",
         "чл. 45 от ЗЗД не съществува в редакцията към тази дата."},
        {"", "", "not-in-force", "", "членът от акта не съществува в редакцията към тази дата."},
        {"ЗЗД", "", "before-history", "2010-03-05",
         "За ЗЗД нямаме достоверна редакция преди 05.03.2010 г."},
        {"ЗЗД", "", "before-history", "2010 г.", "За ЗЗД нямаме достоверна редакция преди 2010 г."},
        {"ЗЗД", "", "before-history", "", "За ЗЗД нямаме достоверна редакция преди по-ранна дата."},
        {"", "", "no-history", "", "За акта няма история на измененията."},
        {"ЗЗД", "чл. 1", "no-history", "", "За ЗЗД няма история на измененията."},
        {"ЗКПО", "", "unknown-law", "", "ЗКПО не е намерен в архива."},
        {"ЗЗД", "чл. 45", "something-new", "", "чл. 45 от ЗЗД не е достъпен към тази дата."},
        {"ЗЗД", "чл. 45", "", "", "чл. 45 от ЗЗД не е достъпен към тази дата."},
        {"", "", "Not-In-Force", "", "членът от акта не е достъпен към тази дата."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chat::OutOfScopeLine(c.law, c.ref, c.missing, c.reliableFrom), c.line)
            << c.missing;
    }
    // The heading is in Markdown bold and the reasons follow on lines of their own, in the order
    // given.
    EXPECT_EQ(chat::OutOfScopeText({"Първи ред.", "Втори ред."}),
              "**Извън обхвата към тази дата:**\nПърви ред.\nВтори ред.");
}

// Law and reference are trimmed and joined by a dash. A blank reference takes the dash away, but a
// blank law leaves it in front, and with both blank a general title is used.
TEST(AsOfTexts, LawWindowTitle) {
    struct Case {
        const char* law;
        const char* ref;
        const char* issue;
        const char* atDate;
        // The edition is added only when the text is not current and a date is set. An issue
        // without a date therefore adds nothing, and with both given the issue is shown and the
        // date is not.
        bool isCurrent;
        const char* title;
    } cases[] = {
        {"ЗЗД", "чл. 45", "", "", true, "ЗЗД — чл. 45"},
        {" ЗЗД ", " чл. 45 ", "", "", true, "ЗЗД — чл. 45"},
        {"ЗЗД", "  ", "", "", true, "ЗЗД"},
        {"", "", "", "", true, "Закон"},
        {"", "чл. 45", "", "", true, "— чл. 45"},
        {"ЗЗД", "чл. 45", "ДВ бр. 2/2019", "2019-01-08", false,
         "ЗЗД — чл. 45 (ред. ДВ бр. 2/2019)"},
        {"ЗЗД", "чл. 45", "", "2019-01-08", false, "ЗЗД — чл. 45 (ред. към 08.01.2019 г.)"},
        {"ЗЗД", "чл. 45", "ДВ бр. 2/2019", "2019-01-08", true, "ЗЗД — чл. 45"},
        {"ЗЗД", "чл. 45", "ДВ бр. 2/2019", "", false, "ЗЗД — чл. 45"},
        {"", "", "", "2019-01-08", false, "Закон (ред. към 08.01.2019 г.)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chat::LawWindowTitle(c.law, c.ref, c.issue, c.atDate, c.isCurrent), c.title);
    }
    // The overload for a record takes the same values from its fields. Until is_current is
    // cleared, the date and issue already set have no effect on the title.
    api::TLawText record;
    record.law = "ЗЗД";
    record.ref = "чл. 45";
    record.at_date = "2019-01-08";
    record.issue = "ДВ бр. 2/2019";
    EXPECT_EQ(chat::LawWindowTitle(record), "ЗЗД — чл. 45");  // current by default
    record.is_current = false;
    EXPECT_EQ(chat::LawWindowTitle(record), "ЗЗД — чл. 45 (ред. ДВ бр. 2/2019)");
}

// A given title is trimmed and used as it is. Otherwise reference and court are joined by a dash
// and the result trimmed, so a missing part leaves its dash at one end. When nothing but the dash
// would remain, the general title is used.
TEST(AsOfTexts, CaseWindowTitleAndNotes) {
    struct TitleCase {
        const char* given;
        const char* ref;
        const char* court;
        const char* title;
    } titles[] = {
        {" Решение 5 — ВКС ", "x", "y", "Решение 5 — ВКС"},
        {"", "Решение № 5", "ВКС", "Решение № 5 — ВКС"},
        {"  ", " Решение № 5 ", " ВКС ", "Решение № 5 — ВКС"},
        {"", "", "ВКС", "— ВКС"},
        {"", "Решение № 5", "", "Решение № 5 —"},
        {"", "", "", "Съдебен акт"},
        {"—", "a", "b", "Съдебен акт"},  // a bare dash counts as no title
    };
    for (const TitleCase& c : titles) {
        EXPECT_EQ(chat::CaseWindowTitle(c.given, c.ref, c.court), c.title) << c.given;
    }

    // The disclaimer closes the notes in every case and is the whole text when the other fields
    // are blank.
    const std::string disclaimer = "Съдебната практика е илюстративна, не е източник на правото.";
    // The parts are trimmed, and blank ones are left out together with their labels. The dot
    // before a case number or judge belongs to that part, so it stays in front even when no date
    // comes before it. The date is shown as given and not rearranged.
    struct NotesCase {
        const char* date;
        const char* caseNumber;
        const char* judge;
        std::string notes;
    } notes[] = {
        {"2023-05-10", "123/2022", "Иванова",
         "2023-05-10 · дело № 123/2022 · съдия Иванова\n" + disclaimer},
        {" 10.05.2023 ", "", "", "10.05.2023\n" + disclaimer},
        {"", "123/2022", "", "· дело № 123/2022\n" + disclaimer},
        {"", "", " Иванова ", "· съдия Иванова\n" + disclaimer},
        {" ", " ", " ", disclaimer},
    };
    for (const NotesCase& c : notes) {
        EXPECT_EQ(chat::CaseNotes(c.date, c.caseNumber, c.judge), c.notes) << c.date;
    }

    // The judge is left unset, so the notes built from the record end their first line after the
    // case number.
    api::TCaseText act;
    act.ref = "Решение № 5";
    act.court = "ВКС";
    act.date = "2023-05-10";
    act.case_ = "123/2022";
    EXPECT_EQ(chat::CaseWindowTitle("", act), "Решение № 5 — ВКС");
    EXPECT_EQ(chat::CaseNotes(act), "2023-05-10 · дело № 123/2022\n" + disclaimer);
}

}  // namespace
