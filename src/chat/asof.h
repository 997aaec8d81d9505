// The as-of date: parsing what the user types, its display forms, the date
// field's validation, and the texts built from the service's edition marks
// and as-of notes. All pure; the chat window applies the outcomes.
//
// The builders take the fields of the service's records as plain values;
// overloads for the law-text and court-act records pass their fields on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/records.h"

namespace chat {

// "yyyy-mm-dd" for a typed date («2024-02-01», «01.02.2024», «1/2/2024»,
// «1 2 2024», «01.02.2024 г.»), or empty when it is not a calendar date.
// The year is taken as written («1.2.24» is the year 24).
std::string ParseUserDate(std::string_view text);

// «2024-02-01» → «01.02.2024»; any value not of exactly 10 characters is
// returned unchanged.
std::string DateDisplay(std::string_view date);
// DateDisplay plus " г." for 10-character values: «01.02.2024 г.».
std::string DateDisplayYear(std::string_view date);

// Today's local date as "yyyy-mm-dd".
std::string LocalToday();

// What the date field's editing-done (or Enter) leads to.
struct TDateEditOutcome {
    bool changed = false;   // the window calls asOf_.Set(asOfDate)
    std::string asOfDate;   // the as-of date after the edit
    std::string status;     // the new status line; empty: leave the status alone
    std::string fieldText;  // what the date field shows: DateDisplay(asOfDate)
};

// Validates the field's text against the stored date; today is "yyyy-mm-dd"
// (LocalToday() in the window). Invalid and future dates keep the stored one.
TDateEditOutcome ValidateDateEdit(std::string_view text, std::string_view asOfDate,
                                  std::string_view today);

// The banner and status text for a set date.
std::string AsOfBannerText(std::string_view asOfDate);

// "ред. " + issue, or "ред. към " + the date when the issue is blank.
std::string EditionLabel(std::string_view issue, std::string_view atDate);

// "⚠ не включва N по-късни изм."; empty for an empty list.
std::string StaleLabel(const std::vector<std::string>& staleBy);

// The law window's warning for a past edition; empty for an empty list.
std::string LawStaleNote(const std::vector<std::string>& staleBy);

// One line of the out-of-scope bubble for an as-of note.
std::string OutOfScopeLine(std::string_view law, std::string_view ref, std::string_view missing,
                           std::string_view reliableFrom);
// The bold header followed by the lines, each after "\n".
std::string OutOfScopeText(const std::vector<std::string>& lines);

// Title of the law window for a law text.
std::string LawWindowTitle(std::string_view law, std::string_view ref, std::string_view issue,
                           std::string_view atDate, bool isCurrent);

std::string LawWindowTitle(const api::TLawText& lawText);

// Title of the law window for a court act: the given title, else
// "ref — court", else "Съдебен акт".
std::string CaseWindowTitle(std::string_view given, std::string_view ref, std::string_view court);
std::string CaseWindowTitle(std::string_view given, const api::TCaseText& act);

// The court act's date, case and judge, then the disclaimer line.
std::string CaseNotes(std::string_view date, std::string_view caseNumber, std::string_view judge);
std::string CaseNotes(const api::TCaseText& act);

}  // namespace chat
