/*
 * Converts dates between typed, stored and displayed forms and builds the Bulgarian texts around
 * them. Dates are compared as "yyyy-mm-dd"; ParseUserDate leads from typed text to that form and
 * DateDisplay leads from it to the screen. ValidateDateEdit joins the two into one outcome for the
 * caller to apply. The label and title builders work on plain strings, and no function keeps state
 * between calls; only LocalToday reads the clock.
 */
#include "chat/asof.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace chat {

namespace {

bool IsBlank(char c) {
    // The cast matters where char is signed: the bytes of Cyrillic letters would be negative there
    // and count as blank. Control characters do count as blank.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The characters of s, a lead byte with its continuation bytes each; a stray
// byte counts as one character of its own.
std::vector<std::string_view> Utf8Chars(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i + 1;
        if (static_cast<unsigned char>(s[i]) >= 0xC0) {
            while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
        }
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool IsCalendarDate(int y, int m, int d) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays. Years from 1 to 9999 keep IsoDate at ten
    // characters, which comparing dates as text depends on.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const int days = kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
    return d <= days;
}

std::string IsoDate(int y, int m, int d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

constexpr std::string_view kCurrentLaw = "Отговаряме по действащия закон.";

// Ends a sentence with a full stop unless its last word (a date in "г.", an
// abbreviation) already brings one.
std::string WithFullStop(std::string text) {
    if (text.empty() || text.back() != '.') text += '.';
    return text;
}

}  // namespace

std::string ParseUserDate(std::string_view text) {
    // Everything after the last digit is dropped, which lets "01.02.2024 г." through; letters
    // before or between the digits still make the text invalid.
    std::string_view s = Trim(text);
    while (!s.empty() && !IsDigit(s.back())) s.remove_suffix(1);
    if (s.empty()) return {};

    // Digit groups; the value saturates so that an absurdly long group stays
    // out of range instead of overflowing.
    constexpr int kSaturated = 100000;
    int value[3] = {0, 0, 0};
    std::size_t length[3] = {0, 0, 0};
    int group = 0;
    for (char c : s) {
        if (c == ' ' || c == '-' || c == '.' || c == '/') {
            // Each separator opens a new group, so "1. 2. 2024" has too many and is rejected. In
            // "1..2024" the middle group stays 0, which the calendar check refuses as a month.
            if (++group > 2) return {};
        } else if (IsDigit(c)) {
            value[group] = std::min(kSaturated, value[group] * 10 + (c - '0'));
            ++length[group];
        } else {
            return {};
        }
    }
    if (group != 2) return {};

    int y, m, d;
    // The number of digits typed decides the order, not the value: "2024-2-1" is read year first
    // and "1.2.24" day first. Leading zeros count, so "0024-02-01" is year first too.
    if (length[0] == 4) {
        y = value[0], m = value[1], d = value[2];
    } else {
        d = value[0], m = value[1], y = value[2];
    }
    if (!IsCalendarDate(y, m, d)) return {};
    return IsoDate(y, m, d);
}

std::string DateDisplay(std::string_view date) {
    const std::vector<std::string_view> c = Utf8Chars(date);
    // Counting characters instead of bytes keeps longer or non-Latin text from being cut inside a
    // letter. Only the length is checked; the characters are then picked by position, 8-9, 5-6 and
    // 0-3, whatever they are.
    if (c.size() != 10) return std::string(date);
    std::string out;
    for (int i : {8, 9}) out += c[i];
    out += '.';
    for (int i : {5, 6}) out += c[i];
    out += '.';
    for (int i : {0, 1, 2, 3}) out += c[i];
    return out;
}

std::string DateDisplayYear(std::string_view date) {
    std::string out = DateDisplay(date);
    if (Utf8Chars(date).size() == 10) out += " г.";
    return out;
}

std::string LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return IsoDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string AsOfBannerText(std::string_view asOfDate) {
    return "Отговаряме по закона, обнародван към " + DateDisplayYear(asOfDate);
}

TDateEditOutcome ValidateDateEdit(std::string_view text, std::string_view asOfDate,
                                  std::string_view today) {
    TDateEditOutcome out;
    out.asOfDate = std::string(asOfDate);
    const std::string parsed = ParseUserDate(text);
    // Text that is not blank but parses to nothing is an error, while a blank field goes on as a
    // request to clear the date.
    if (!Trim(text).empty() && parsed.empty()) {
        out.status = "Невалидна дата — въведете я като дд.мм.гггг.";
    } else if (parsed > today) {
        // Zero-padded dates of equal length sort as text in calendar order, and today itself is
        // accepted. An empty value sorts first, so clearing the date never ends here.
        out.status = "Датата не може да е в бъдещето.";
    } else if (parsed != asOfDate) {
        // Reached by a new date and by a cleared one; an unchanged date passes all the branches
        // and leaves the status empty.
        out.changed = true;
        out.asOfDate = parsed;
        out.status = parsed.empty() ? std::string(kCurrentLaw) : AsOfBannerText(parsed);
    }
    // Taken from the resulting date, so a rejected entry is replaced by the stored date, and an
    // accepted "1/2/2024" shows as "01.02.2024".
    out.fieldText = DateDisplay(out.asOfDate);
    return out;
}

std::string EditionLabel(std::string_view issue, std::string_view atDate) {
    const std::string_view t = Trim(issue);
    if (!t.empty()) return "ред. " + std::string(t);
    return "ред. към " + DateDisplayYear(atDate);
}

std::string StaleLabel(const std::vector<std::string>& staleBy) {
    if (staleBy.empty()) return {};
    return "⚠ не включва " + std::to_string(staleBy.size()) + " по-късни изм.";
}

std::string LawStaleNote(const std::vector<std::string>& staleBy) {
    if (staleBy.empty()) return {};
    const std::size_t n = staleBy.size();
    return "⚠ Показаната редакция не включва " + std::to_string(n) + " " +
           (n == 1 ? "изменение" : "изменения") +
           WithFullStop(", обнародвани преди избраната дата: " + Join(staleBy, ", "));
}

std::string OutOfScopeLine(std::string_view law, std::string_view ref, std::string_view missing,
                           std::string_view reliableFrom) {
    // General nouns stand in for an empty law or reference, so the sentences below stay complete.
    const std::string l = law.empty() ? "акта" : std::string(law);
    const std::string r = ref.empty() ? "членът" : std::string(ref);
    if (missing == "not-in-force") {
        return r + " от " + l + " не съществува в редакцията към тази дата.";
    }
    if (missing == "before-history") {
        const std::string from =
            reliableFrom.empty() ? std::string("по-ранна дата") : DateDisplayYear(reliableFrom);
        return WithFullStop("За " + l + " нямаме достоверна редакция преди " + from);
    }
    if (missing == "no-history") return "За " + l + " няма история на измененията.";
    if (missing == "unknown-law") return l + " не е намерен в архива.";
    // Any other value of missing, an empty one included, gets this general wording.
    return r + " от " + l + " не е достъпен към тази дата.";
}

std::string OutOfScopeText(const std::vector<std::string>& lines) {
    std::string out = "**Извън обхвата към тази дата:**";
    for (const std::string& line : lines) out += "\n" + line;
    return out;
}

std::string LawWindowTitle(std::string_view law, std::string_view ref, std::string_view issue,
                           std::string_view atDate, bool isCurrent) {
    const std::string l(Trim(law));
    const std::string r(Trim(ref));
    // Trim returns a view into the temporary joined string, so the copy into std::string has to be
    // made within this statement.
    std::string title = r.empty() ? l : std::string(Trim(l + " — " + r));
    if (title.empty()) title = "Закон";
    // For a past edition with a blank issue, law "ЗЗД", ref "чл. 5" and date "2024-02-01" give
    // "ЗЗД — чл. 5 (ред. към 01.02.2024 г.)".
    if (!Trim(atDate).empty() && !isCurrent) title += " (" + EditionLabel(issue, atDate) + ")";
    return title;
}

std::string CaseWindowTitle(std::string_view given, std::string_view ref, std::string_view court) {
    std::string title(Trim(given));
    if (title.empty()) {
        title = std::string(Trim(std::string(Trim(ref)) + " — " + std::string(Trim(court))));
    }
    // With ref and court both blank, the joined text trims down to the bare dash, which counts as
    // no title and leads to the default.
    if (title == "—") title.clear();
    return title.empty() ? std::string("Съдебен акт") : title;
}

std::string CaseNotes(std::string_view date, std::string_view caseNumber, std::string_view judge) {
    // The date is used as it comes, without DateDisplay; a blank case number or judge adds neither
    // its label nor a separator.
    std::string parts(Trim(date));
    if (!Trim(caseNumber).empty()) {
        parts = std::string(Trim(parts + " · дело № " + std::string(Trim(caseNumber))));
    }
    if (!Trim(judge).empty()) {
        parts = std::string(Trim(parts + " · съдия " + std::string(Trim(judge))));
    }
    std::string out = parts;
    // The line break is added only after some details, so without them the disclaimer is the first
    // line.
    if (!parts.empty()) out += "\n";
    return out + "Съдебната практика е илюстративна, не е източник на правото.";
}

std::string LawWindowTitle(const api::TLawText& lawText) {
    return LawWindowTitle(lawText.law, lawText.ref, lawText.issue, lawText.at_date,
                          lawText.is_current);
}

std::string CaseWindowTitle(std::string_view given, const api::TCaseText& act) {
    return CaseWindowTitle(given, act.ref, act.court);
}

std::string CaseNotes(const api::TCaseText& act) {
    return CaseNotes(act.date, act.case_, act.judge);
}

}  // namespace chat
