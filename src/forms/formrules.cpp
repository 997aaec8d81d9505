/*
 * Decides which input fields count, checks them and turns their values into answers. Everything
 * rests on IsFieldVisible: a hidden field is never reported as missing or invalid and never
 * becomes an answer. The two Find functions return the index of the first offending field, or -1.
 * CollectAnswers checks nothing itself, so run them before it.
 */
#include "forms/formrules.h"

#include "api/json.h"

namespace forms {

namespace {

using api::TrimSpaceView;

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A to Z are folded: "YES" equals "yes", but "Да" differs from "да".
bool EqualsNoAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// An absent name and a blank value both come back empty. The view points into values, so the map
// must stay unchanged while it is used.
std::string_view CurrentValue(const TFieldValues& values, std::string_view name) {
    auto it = values.find(name);
    return it == values.end() ? std::string_view() : TrimSpaceView(it->second);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Both characters must already be known to be digits.
int TwoDigits(std::string_view s, size_t at) {
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

}  // namespace

bool IsTruthy(std::string_view text) {
    std::string_view t = TrimSpaceView(text);
    for (std::string_view word : {"да", "yes", "true", "1", "on"})
        if (EqualsNoAsciiCase(t, word)) return true;
    return false;
}

bool IsFieldType(const TInputField& field, std::string_view type) {
    return EqualsNoAsciiCase(field.type, type);
}

bool IsFieldVisible(const TInputField& field, const TFieldValues& values,
                    const TSectionSet& optedIn) {
    if (field.section_optional && !optedIn.contains(field.section)) return false;
    if (field.whenField.empty()) return true;
    std::string_view current = CurrentValue(values, field.whenField);
    std::string_view wanted = TrimSpaceView(field.whenEquals);
    if (EqualsNoAsciiCase(current, wanted)) return true;
    // Any two truthy words match, so a condition of "да" is met by "1"; other values need the same
    // text.
    return IsTruthy(wanted) && IsTruthy(current);
}

int FindMissingRequired(const TInputFieldArray& fields, const TFieldValues& values,
                        const TSectionSet& optedIn) {
    for (size_t i = 0; i < fields.size(); ++i) {
        const TInputField& f = fields[i];
        if (f.required && IsFieldVisible(f, values, optedIn) &&
            CurrentValue(values, f.name).empty())
            return static_cast<int>(i);
    }
    return -1;
}

int FindInvalidDate(const TInputFieldArray& fields, const TFieldValues& values,
                    const TSectionSet& optedIn) {
    for (size_t i = 0; i < fields.size(); ++i) {
        const TInputField& f = fields[i];
        if (!IsFieldType(f, "date") || !IsFieldVisible(f, values, optedIn)) continue;
        std::string_view v = CurrentValue(values, f.name);
        // A blank date is not invalid; FindMissingRequired deals with it when the field is
        // required.
        if (!v.empty() && !IsValidDisplayDate(v)) return static_cast<int>(i);
    }
    return -1;
}

TAnswerArray CollectAnswers(const TInputFieldArray& fields, const TFieldValues& values,
                            const TSectionSet& optedIn) {
    TAnswerArray out;
    for (const TInputField& f : fields) {
        if (!IsFieldVisible(f, values, optedIn)) continue;
        std::string_view v = CurrentValue(values, f.name);
        if (v.empty()) continue;
        out.push_back({f.label.empty() ? f.name : f.label, std::string(v)});
    }
    return out;
}

// Checks only the shape: "2024-03-05" becomes "05.03.2024", and any other text returns unchanged,
// outer spaces included.
std::string IsoToDisplayDate(std::string_view text) {
    std::string_view t = TrimSpaceView(text);
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::string(text);
    for (size_t i = 0; i < 10; ++i)
        if (i != 4 && i != 7 && !IsDigit(t[i])) return std::string(text);
    std::string out;
    out.reserve(10);
    out.append(t.substr(8, 2))
        .append(".")
        .append(t.substr(5, 2))
        .append(".")
        .append(t.substr(0, 4));
    return out;
}

bool IsValidDisplayDate(std::string_view text) {
    std::string_view t = TrimSpaceView(text);
    if (t.size() != 10 || t[2] != '.' || t[5] != '.') return false;
    for (size_t i = 0; i < 10; ++i)
        if (i != 2 && i != 5 && !IsDigit(t[i])) return false;
    const int day = TwoDigits(t, 0);
    const int month = TwoDigits(t, 3);
    const int year = TwoDigits(t, 6) * 100 + TwoDigits(t, 8);
    // The month is checked before it indexes kDays below.
    if (month < 1 || month > 12 || year < 1900 || year > 2200) return false;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int last = kDays[month - 1];
    // 2000 is a leap year through the 400 rule and 1900 is not, so "29.02.1900" is refused.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && leap) last = 29;
    return day >= 1 && day <= last;
}

}  // namespace forms
