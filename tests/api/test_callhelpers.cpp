// Pure helpers of the calls: titles, UTF-8 heads, versions and the readers
// of response header values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/callhelpers.h"
#include "api/headers.h"

namespace api {
namespace {

// Checks the text helpers without a client or service, mostly through tables of input and wanted
// result. A failing row prints its input, so it can be found in the table. Repeat builds the long
// texts and returns an empty string for a count of zero or less.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The count is in characters and not bytes: "a€b" is five bytes, and two characters of it are the
// first four. A count past the end gives the whole text.
TEST(Utf8Head, CountsCharactersByLeadByte) {
    struct Case {
        std::string text;
        size_t n;
        std::string want;
    } cases[] = {
        {"abc", 2, "ab"},
        {"abc", 10, "abc"},
        {"", 3, ""},
        {"жзи", 2, "жз"},              // two-byte letters
        {"a€b", 2, "a€"},              // three-byte sign
        {"😀x", 1, "😀"},                // four-byte character
        {"\xD0", 1, "\xD0"},           // a cut sequence stays within the text
        {"\x80\x80z", 2, "\x80\x80"},  // stray continuation bytes count one each
        {"abc", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8Head(c.text, c.n), c.want) << c.text;
}

// In the first row the hashes, stars and second line go and the name stays. When nothing but
// markup or blanks remains, the title is "документ"; a hash inside the line, as in "a # b", is
// kept.
TEST(TitleFromText, TakesFirstLineWithoutMarkup) {
    struct Case {
        std::string text;
        std::string want;
    } cases[] = {
        {"## **Договор за наем**\nТекст", "Договор за наем"},
        {"\n  \r\n   # Заглавие  \nоще", "Заглавие"},
        {"Обикновен `код` ред", "Обикновен код ред"},
        {"", "документ"},
        {" \n\t\n  ", "документ"},
        {"### ***", "документ"},
        {"#", "документ"},
        {"a # b", "a # b"},
    };
    for (const Case& c : cases) EXPECT_EQ(TitleFromText(c.text), c.want) << c.text;
}

TEST(TitleFromText, CutsLongLineToSixtyLetters) {
    // The letter takes two bytes, so the wanted title is 120 bytes long; a limit of sixty bytes
    // would leave thirty letters.
    EXPECT_EQ(TitleFromText(Repeat("ж", 100)), Repeat("ж", 60));
}

// A missing, empty or non-numeric piece counts as zero, so "1.0" equals "1.0.0" and "1..2" equals
// "1.0.2". Numbers decide, not text: 4 is below 10. The twenty-digit piece overflows and ranks
// below 1.
TEST(CompareVersions, ComparesPiecesAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"1.0", "1.0.0", 0},   {"1.0.4", "1.0.10", -1},
        {"1.2", "1.1.9", 1},   {"1.x", "1.0", 0},
        {"1.0.4", "1.0.4", 0}, {" 1.0.5 ", "1.0.4", 1},
        {"1..2", "1.0.2", 0},  {"", "0", 0},
        {"2", "10", -1},       {"1. 3", "1.3", 0},
        {"1.0.4", "2", -1},    {"99999999999999999999", "1", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and equal versions stay 0 both ways.
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
    }
}

TEST(FindHeaderValue, FirstMatchingNameIgnoringCase) {
    std::vector<std::string> lines = {
        "HTTP/1.1 200 OK",          ": no name",          "Content-Type: text/plain",
        "  x-edit-report :  [1]  ", "X-Edit-Report: [2]", "Empty:",
    };
    // Two lines match; the first wins, and the blanks around its name and value are dropped.
    EXPECT_EQ(FindHeaderValue(lines, "X-Edit-Report"), "[1]");
    EXPECT_EQ(FindHeaderValue(lines, "content-type"), "text/plain");
    EXPECT_EQ(FindHeaderValue(lines, "Empty"), "");
    // A missing header and an empty one both give "", so the caller can't tell them apart.
    EXPECT_EQ(FindHeaderValue(lines, "Missing"), "");
    // An empty name must not match the line that starts with a colon.
    EXPECT_EQ(FindHeaderValue(lines, ""), "");

    std::string block =
        "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=a.txt\r\n"
        "X-A: 1:2\r\n\r\n";
    // The same search also accepts the raw header block, split at its line ends.
    EXPECT_EQ(FindHeaderValue(block, "content-disposition"), "attachment; filename=a.txt");
    // Only the first colon separates name and value, so "1:2" stays whole.
    EXPECT_EQ(FindHeaderValue(block, "X-A"), "1:2");
}

// Percent codes are decoded with hex digits in either case, and broken ones such as "%zz%4" stay
// as written. A semicolon ends an unquoted name but not a quoted one. The result may hold path
// parts, as the "../" row shows.
TEST(ContentDispositionFileName, ReadsTheFileNameParameter) {
    struct Case {
        std::string value;
        std::string want;
    } cases[] = {
        {"attachment; filename=\"%D0%B4.docx\"", "д.docx"},
        {"attachment; filename=report.pdf", "report.pdf"},
        {"attachment; filename=report.pdf; size=10", "report.pdf"},
        {"attachment; FILENAME = x.txt", ""},  // no "filename=" as such
        {"attachment; FileName=x.txt", "x.txt"},
        {"attachment; filename=UTF-8''%D0%B0%20b.txt", "а b.txt"},
        {"attachment; filename=utf-8''a.txt", "utf-8''a.txt"},  // prefix is exact
        {"attachment; filename*=UTF-8''x.txt", ""},             // extended form only
        {"attachment; filename*=UTF-8''x.txt; filename=\"y.txt\"", "y.txt"},
        {"attachment; filename=\"open.txt", "open.txt"},
        {"attachment; filename=\"a;b.txt\"; x=1", "a;b.txt"},
        {"attachment; filename=%zz%4", "%zz%4"},
        {"attachment; filename=%2e%2E%2f", "../"},
        {"attachment", ""},
        {"", ""},
        {"attachment; filename=", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ContentDispositionFileName(c.value), c.want) << c.value;
}

// Counts objects standing directly in the outer array whose member is the boolean true. The string
// "true", the number 1 and an object one array deeper don't count, and malformed JSON gives 0
// instead of an error.
TEST(CountFilledPlaces, CountsObjectsWithFilledTrue) {
    struct Case {
        std::string value;
        int want;
    } cases[] = {
        {R"([{"filled":true},{"filled":false},{"filled":true}])", 2},
        {R"([{"filled":"true"},{"filled":1},{},3,null,[{"filled":true}]])", 0},
        {R"({"filled":true})", 0},
        {"", 0},
        {"not json", 0},
        {"[{\"filled\":true}", 0},
        {"[]", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CountFilledPlaces(c.value), c.want) << c.value;
}

}  // namespace
}  // namespace api
