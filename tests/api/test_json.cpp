/*
 * Exercises the JSON reading layer from raw text to typed values. ParseJsonObject yields a
 * TJsonDoc that tests false when the text is not an object, so each test asserts the document
 * before reading through it. TJsonRef views then read members by expected type and fall back to a
 * default, and ReadRecordArray and StringListFromJson build lists on top of such views. Ill-formed
 * UTF-8 inside strings is replaced with U+FFFD instead of failing the parse, and the last test
 * checks that same replacement rule directly on MakeValidUtf8 and IsValidUtf8.
 */
#include "api/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace api {
namespace {

// Valid JSON with another root (array, null, string, number) is refused just like an HTML error
// page or a cut-off object, so one truth test on the result covers them all. Whitespace around the
// object is fine, other trailing text is not.
TEST(JsonParseTest, OnlyAnObjectIsAccepted) {
    const char* rejected[] = {
        "[1,2]",
        "null",
        "",
        "   ",
        "\"text\"",
        "42",
        "<html><body><h1>502 Bad Gateway</h1></body></html>",
        "{\"a\":1",
        "{\"a\":1} trailing",
        "{'a':1}",
        "{\"a\":1,}",
    };
    for (const char* text : rejected) EXPECT_FALSE(ParseJsonObject(text)) << text;
    EXPECT_TRUE(ParseJsonObject("{}"));
    EXPECT_TRUE(ParseJsonObject(" \r\n{\"a\":[]}\n"));
}

TEST(JsonParseTest, UnicodeEscapes) {
    struct Case {
        const char* json;  // the value of member "s"
        std::string expected;
    } cases[] = {
        {R"("\u0416\u043e")", "Жо"},
        {R"("\u0416\u043E")", "Жо"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("a\"b")", "a\"b"},
        {R"("a\u0022b")", "a\"b"},
        // Lone surrogates read as U+FFFD, the rest of the string is kept.
        {R"("x\uD800y")", "x\xEF\xBF\xBDy"},
        {R"("x\uDC00y")", "x\xEF\xBF\xBDy"},
        {R"("\uD800")", "\xEF\xBF\xBD"},
        {R"("\uD800\uD800\uDC00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {R"("\uDE00\uD83D")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"("\uD800\u0041")",
         "\xEF\xBF\xBD"
         "A"},
        // An escaped backslash before "uD800" is text, not an escape.
        {R"("\\uD800")", "\\uD800"},
        {R"("\\\uD800")", "\\\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        // The member after the string shows that handling the escapes did not shift the place
        // where the string ends.
        std::string text = std::string("{\"s\":") + c.json + ",\"after\":true}";
        TJsonDoc doc = ParseJsonObject(text);
        ASSERT_TRUE(doc) << text;
        EXPECT_EQ(doc->Str("s"), c.expected) << text;
        EXPECT_TRUE(doc->Bool("after")) << text;
    }
}

std::string Fffd(int count) {
    std::string s;
    for (int k = 0; k < count; ++k) s += "\xEF\xBF\xBD";
    return s;
}

// One mark stands for each maximal subpart. E2 82 is a good start that was cut, so it gives one
// mark; after ED only 80 to 9F may follow, so ED A0 80 gives three.
TEST(JsonParseTest, IllFormedUtf8IsReplacedNotRejected) {
    struct Case {
        std::string raw;  // bytes inside the string value
        // Some literals are split after a \x escape because the escape would take the next letter
        // as another hex digit: "\xFFb" would read as the single number FFB.
        std::string expected;
    } cases[] = {
        {"ok \xD0\x96", "ok \xD0\x96"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a\xD0", "a\xEF\xBF\xBD"},                                // cut before the quote
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\xE2\x82", "\xEF\xBF\xBD"},                              // one maximal subpart
        {"\xF4\x90\x80\x80", Fffd(4)},                             // above U+10FFFF
    };
    for (const Case& c : cases) {
        TJsonDoc doc = ParseJsonObject("{\"s\":\"" + c.raw + "\",\"n\":7}");
        ASSERT_TRUE(doc);
        std::string s = doc->Str("s");
        EXPECT_EQ(s, c.expected);
        EXPECT_TRUE(IsValidUtf8(s));
        EXPECT_EQ(doc->Int("n"), 7);
    }
}

TEST(JsonParseTest, BadBytesInKeysAndOutsideStrings) {
    TJsonDoc doc = ParseJsonObject("{\"k\xFF\":\"v\"}");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Str("k\xEF\xBF\xBD"), "v");
    // Replacement applies within strings only; between tokens a bad byte is a syntax error.
    EXPECT_FALSE(ParseJsonObject("{\"a\":1\xFF}"));
}

// One object holds every JSON type; each reader is tried on each member.
TEST(JsonMemberTest, MemberCountsOnlyWithTheExpectedType) {
    TJsonDoc doc = ParseJsonObject(
        R"({"str":"текст","num":5,"neg":-3.9,"flt":2.5,"t":true,"f":false,"nul":null,)"
        R"("arr":[1],"obj":{"x":1},"numstr":"5","truestr":"true","one":1})");
    ASSERT_TRUE(doc);
    const TJsonRef& o = *doc.operator->();

    EXPECT_EQ(o.Str("str"), "текст");
    for (const char* m : {"num", "t", "nul", "arr", "obj", "missing", "STR"})
        EXPECT_EQ(o.Str(m, "def"), "def") << m;

    EXPECT_TRUE(o.Bool("t"));
    // The default is true here, so a result of false must come from the member itself.
    EXPECT_FALSE(o.Bool("f", true));
    for (const char* m : {"truestr", "one", "nul", "missing"}) {
        // Tried with both defaults, since with one alone a wrongly converted value could equal the
        // fallback.
        EXPECT_FALSE(o.Bool(m)) << m;
        EXPECT_TRUE(o.Bool(m, true)) << m;
    }

    EXPECT_EQ(o.Int("num"), 5);
    EXPECT_EQ(o.Int("neg"), -3);  // cut toward zero
    EXPECT_EQ(o.Int("flt"), 2);
    for (const char* m : {"numstr", "t", "nul", "arr", "missing"}) EXPECT_EQ(o.Int(m), 0) << m;
    EXPECT_EQ(o.Int("numstr", 9), 9);

    EXPECT_DOUBLE_EQ(o.Float("flt"), 2.5);
    EXPECT_DOUBLE_EQ(o.Float("num"), 5.0);
    EXPECT_DOUBLE_EQ(o.Float("numstr"), 0.0);

    EXPECT_TRUE(o.Obj("obj").IsObject());
    EXPECT_EQ(o.Obj("obj").Int("x"), 1);
    EXPECT_FALSE(o.Obj("arr").Exists());
    EXPECT_TRUE(o.Arr("arr").IsArray());
    EXPECT_FALSE(o.Arr("obj").Exists());
    // Member takes a value of whatever type, so a null member exists and is null, while Obj and
    // Arr give a missing view on a type mismatch.
    EXPECT_TRUE(o.Member("nul").IsNull());
    EXPECT_FALSE(o.Member("missing").Exists());

    // Readers on missing views and non-objects give defaults, never throw.
    TJsonRef none;
    EXPECT_EQ(none.Str("a", "d"), "d");
    EXPECT_EQ(o.Member("str").Int("a", 4), 4);
    EXPECT_EQ(o.Arr("arr")[5].Str("x"), "");
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.Dump(), "");
}

// 18446744073709551615 is 2^64-1 and reads as the int64 maximum, not as -1, which wrapping would
// give. The last value is exactly the minimum and passes unchanged.
TEST(JsonMemberTest, IntegersAreClampedTo64Bits) {
    TJsonDoc doc = ParseJsonObject(
        R"({"big":18446744073709551615,"huge":1e300,"tiny":-1e300,"min":-9223372036854775808})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Int("big"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(doc->Int("huge"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(doc->Int("tiny"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(doc->Int("min"), std::numeric_limits<int64_t>::min());
}

TEST(JsonMemberTest, RecordArrayKeepsEmptyRecordsForNonObjects) {
    struct TItem {
        std::string name = "?";
        int64_t n = 0;
    };
    TJsonDoc doc =
        ParseJsonObject(R"({"items":[{"name":"a","n":1},5,null,{"n":"x"},[],{"name":"b"}]})");
    ASSERT_TRUE(doc);
    auto items = ReadRecordArray<TItem>(doc->Arr("items"), [](TJsonRef e, TItem& it) {
        // The current field value serves as the default, so a missing or mistyped member leaves
        // the initializer of TItem in place.
        it.name = e.Str("name", it.name);
        it.n = e.Int("n", it.n);
    });
    // Six elements in, six records out: the index of a record stays that of its JSON element, even
    // where 5, null or [] stood.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].name, "a");
    EXPECT_EQ(items[0].n, 1);
    for (int i : {1, 2, 4}) EXPECT_EQ(items[i].name, "?") << i;
    EXPECT_EQ(items[3].name, "?");
    EXPECT_EQ(items[3].n, 0);
    EXPECT_EQ(items[5].name, "b");
    EXPECT_TRUE(ReadRecordArray<TItem>(doc->Arr("missing"), [](TJsonRef, TItem&) {}).empty());
}

TEST(JsonMemberTest, StringListKeepsTrimmedNonEmptyStrings) {
    TJsonDoc doc = ParseJsonObject(
        R"({"l":["  ДВ бр. 5 ", 7, "", "   ", null, "\tx\n", {"a":"b"}, ["c"]],"s":"a"})");
    ASSERT_TRUE(doc);
    // Only the ends are trimmed, so the inner spaces of the first entry stay. "   " becomes empty
    // and is dropped, as are the number, null, object and array.
    EXPECT_EQ(StringListFromJson(doc->Member("l")), (std::vector<std::string>{"ДВ бр. 5", "x"}));
    EXPECT_TRUE(StringListFromJson(doc->Member("s")).empty());
    EXPECT_TRUE(StringListFromJson(doc->Member("missing")).empty());
}

TEST(JsonMemberTest, IterationAndDump) {
    TJsonDoc doc = ParseJsonObject(R"({"a":[ "x", {"k" : "в"} ]})");
    ASSERT_TRUE(doc);
    std::vector<std::string> dumps;
    for (TJsonRef e : doc->Arr("a")) dumps.push_back(e.Dump());
    // Dump writes no spaces between tokens and leaves Cyrillic unescaped, whatever the layout of
    // the input.
    EXPECT_EQ(dumps, (std::vector<std::string>{"\"x\"", "{\"k\":\"в\"}"}));

    // Moving the document keeps views valid.
    TJsonRef a = doc->Arr("a");
    TJsonDoc moved = std::move(doc);
    EXPECT_EQ(a.Size(), 2u);
    EXPECT_EQ(moved->Arr("a")[0].AsString(), "x");
}

// In D0 D0 96 the first byte is replaced alone, because the second one starts a valid letter that
// must not be swallowed. E0 needs A0 to BF next, so E0 80 80 gives three marks.
TEST(Utf8Test, MakeValidUtf8) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abc жз \xE2\x80\xA6 \xF0\x9F\x98\x80", "abc жз \xE2\x80\xA6 \xF0\x9F\x98\x80"},
        {"\x80", "\xEF\xBF\xBD"},
        {"\xD0\xD0\x96", "\xEF\xBF\xBD\xD0\x96"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
        {"\xF0\x9F\x98"
         "a",
         "\xEF\xBF\xBD"
         "a"},
        {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeValidUtf8(c.in), c.out);
        // Text is valid exactly when the repair leaves it unchanged, so the table needs no
        // separate column for validity.
        EXPECT_EQ(IsValidUtf8(c.in), c.in == c.out);
        EXPECT_TRUE(IsValidUtf8(MakeValidUtf8(c.in)));
    }
}

}  // namespace
}  // namespace api
