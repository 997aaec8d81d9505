// Typed dates. ParseUserDate gives a calendar date as "yyyy-mm-dd" or
// nothing; what it gives parses back to itself, also in its display form.
// The date field's validation keeps the stored date unless the text is a
// valid date that is not in the future, and its field text always shows the
// date it keeps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "chat/asof.h"

namespace {

bool IsIsoDate(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)),
              d = std::stoi(s.substr(8, 2));
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= kDays[m - 1] &&
           (m != 2 || leap || d <= 28);
}

void CheckEdit(std::string_view text, const std::string& stored, const std::string& today) {
    const chat::TDateEditOutcome out = chat::ValidateDateEdit(text, stored, today);
    if (out.fieldText != chat::DateDisplay(out.asOfDate)) std::abort();
    if (!out.changed) {
        if (out.asOfDate != stored) std::abort();
        return;
    }
    if (out.asOfDate == stored || out.status.empty()) std::abort();
    if (!out.asOfDate.empty() && (!IsIsoDate(out.asOfDate) || out.asOfDate > today)) std::abort();
    if (out.asOfDate != chat::ParseUserDate(text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string iso = chat::ParseUserDate(text);
    if (!iso.empty()) {
        if (!IsIsoDate(iso)) std::abort();
        if (chat::ParseUserDate(iso) != iso) std::abort();
        if (chat::ParseUserDate(chat::DateDisplay(iso)) != iso) std::abort();
        if (chat::ParseUserDate(chat::DateDisplayYear(iso)) != iso) std::abort();
    }
    chat::DateDisplay(text);
    chat::DateDisplayYear(text);

    CheckEdit(text, "", "2026-12-21");
    CheckEdit(text, "2016-01-01", "2026-12-21");
    if (!iso.empty()) CheckEdit(text, iso, iso);  // the date itself is today
    return 0;
}
