// Request encodings: percent-encoding, form and JSON bodies, multipart framing,
// file names, MIME types and file reading.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "api/encoding.h"
#include "api/errors.h"
#include "support/tempdir.h"

using namespace api;

namespace {

// One input and its expected output; the tables for UrlEncode, SafeFileName and MimeTypeFor share
// it.
struct EncodeCase {
    const char* in;
    const char* out;
};

// Encoding works byte by byte with upper-case hex, so a Cyrillic letter gives two escapes and the
// lone byte FF gives %FF. "%" is escaped too, which means that text already encoded would be
// encoded a second time.
TEST(UrlEncode, KeepsUnreservedAndEncodesTheRest) {
    const EncodeCase cases[] = {
        {"abcXYZ019", "abcXYZ019"},
        {"!$'()*,-._~", "!$'()*,-._~"},
        {" ", "%20"},
        {"&", "%26"},
        {"=", "%3D"},
        {"/", "%2F"},
        {"ж", "%D0%B6"},
        {"?#+:;@", "%3F%23%2B%3A%3B%40"},
        {"a b&c=d", "a%20b%26c%3Dd"},
        {"\n\x7f\xff", "%0A%7F%FF"},
        {"%", "%25"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

TEST(UrlEncodedBody, JoinsFieldsInOrderAndEncodesOnlyValues) {
    TRequestBody b = BuildUrlEncodedBody({{"login", "ана@x.bg"}, {"password", "a&b=c d"}});
    // Only the values are escaped: "a&b=c d" becomes a%26b%3Dc%20d, so its "&" and "=" cannot be
    // read as separators. Field names go out as written.
    EXPECT_EQ(b.body, "login=%D0%B0%D0%BD%D0%B0%40x.bg&password=a%26b%3Dc%20d");
    EXPECT_EQ(b.contentType, "application/x-www-form-urlencoded");

    TRequestBody empty = BuildUrlEncodedBody({});
    EXPECT_EQ(empty.body, "");
    // Without fields there is no content type either, so an empty form is the same as having no
    // body.
    EXPECT_EQ(empty.contentType, "");
}

TEST(JsonBody, StringMembersInOrderWithUtf8Intact) {
    TRequestBody b = BuildJsonBody(TFormFields{{"zeta", "Ж\"q\""}, {"alpha", "x"}});
    EXPECT_EQ(b.contentType, "application/json; charset=utf-8");
    // Compared as raw text because order counts: a default nlohmann::json object sorts its keys
    // and would put "alpha" first.
    EXPECT_EQ(b.body, R"({"zeta":"Ж\"q\"","alpha":"x"})");
}

TEST(JsonBody, IllFormedUtf8IsReplacedNotThrown) {
    TRequestBody b;
    // C3 opens a two-byte UTF-8 sequence that never continues. By default nlohmann's dump() throws
    // on such input; here the byte must become U+FFFD, which is EF BF BD.
    ASSERT_NO_THROW(b = BuildJsonBody(TFormFields{{"q", "a\xC3"}}));
    auto parsed = nlohmann::json::parse(b.body);
    EXPECT_EQ(parsed["q"], "a\xEF\xBF\xBD");
}

TEST(Multipart, BoundaryFormat) {
    // At least twelve hex digits are followed by exactly eight more, the random tail. regex_match
    // must cover the whole string, so stray characters fail.
    const std::regex upload("----VandrilexBoundary[0-9A-F]{12,}[0-9A-F]{8}");
    const std::regex fill("----VandrilexFill[0-9A-F]{12,}[0-9A-F]{8}");
    std::string a = MakeBoundary(kBoundaryPrefix);
    EXPECT_TRUE(std::regex_match(a, upload)) << a;
    EXPECT_TRUE(std::regex_match(MakeBoundary(kFillBoundaryPrefix), fill));
    // The random tail makes two boundaries of the same millisecond differ.
    EXPECT_NE(MakeBoundary(), MakeBoundary());
    EXPECT_EQ(MultipartContentType("B"), "multipart/form-data; boundary=B");
}

TEST(Multipart, TextAndFilePartFraming) {
    std::string body;
    AddTextPart(body, "BND", "question", "Какво?");
    // The explicit length 6 keeps the NUL and the "x" after it; built from the bare literal, the
    // string would stop after "%PDF". File content has to pass through as raw bytes.
    AddFilePart(body, "BND", "files", "a.pdf", "application/pdf", std::string("%PDF\0x", 6));
    AddEndLine(body, "BND");
    std::string expected =
        "--BND\r\nContent-Disposition: form-data; name=\"question\"\r\n\r\nКакво?\r\n"
        "--BND\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a.pdf\"\r\n"
        "Content-Type: application/pdf\r\n\r\n" +
        std::string("%PDF\0x", 6) + "\r\n--BND--\r\n";
    // Each Add call appends to the same body, and the closing line comes last. Only the file part
    // carries a Content-Type.
    EXPECT_EQ(body, expected);
}

// A value holding the delimiter could end its part early and start a forged one. The test is for
// "--" plus the boundary anywhere in the value, not just at a line start, so "x--Bx" is refused as
// well.
TEST(Multipart, TextPartRefusesTheBoundaryLine) {
    // Begins with content so that the check after each refusal can tell "unchanged" from
    // "emptied".
    std::string body = "--B\r\nkept";
    const char* bad[] = {"--B", "line\r\n--B--\r\nContent-Disposition: x", "x--Bx"};
    for (const char* value : bad) {
        try {
            AddTextPart(body, "B", "question", value);
            ADD_FAILURE() << "accepted " << value;
        } catch (const EVxError& e) {
            EXPECT_STREQ(e.what(), "Отказан опит за подправяне на заявката.");
        }
        EXPECT_EQ(body, "--B\r\nkept") << "nothing may be appended";
    }
    // "-B" or the boundary without the two dashes is harmless.
    EXPECT_NO_THROW(AddTextPart(body, "B", "q", "-B B"));
    // The unchecked variant takes the very value refused above, so its caller has to answer for
    // the content.
    EXPECT_NO_THROW(AddTextPartUnchecked(body, "B", "q", "--B"));
}

TEST(Multipart, FilesBodyTwoFilesSameFieldOneEndLine) {
    vxtest::TempDir dir;
    std::string a = dir.Write("първи \"док\".PDF", "AAA");
    std::string b = dir.Write("notes.md", "BBB");
    TRequestBody r = BuildFilesBody({a, b}, "files");

    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.contentType, m,
                                 std::regex("multipart/form-data; boundary=(----VandrilexBoundary"
                                            "[0-9A-F]+)")));
    // The boundary is random, so it is read back from the content type and used to build the
    // expected body. That also proves that header and body agree on it.
    std::string bnd = m[1];
    std::string expected =
        "--" + bnd +
        "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"първи _док_.PDF\"\r\n"
        "Content-Type: application/pdf\r\n\r\nAAA\r\n"
        "--" +
        bnd +
        "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"notes.md\"\r\n"
        "Content-Type: text/plain\r\n\r\nBBB\r\n"
        "--" +
        bnd + "--\r\n";
    EXPECT_EQ(r.body, expected);

    TRequestBody none = BuildFilesBody({}, "files");
    // An empty list still yields a boundary and the closing line, unlike the empty URL-encoded
    // form.
    EXPECT_EQ(none.body, "--" + none.contentType.substr(none.contentType.find('=') + 1) + "--\r\n");
}

TEST(Multipart, FilesBodyPassesOnAnUnreadableFile) {
    vxtest::TempDir dir;
    std::string ok = dir.Write("a.txt", "x");
    // The first file is readable, so the error comes midway; it reaches the caller and no partial
    // body is returned.
    EXPECT_THROW(BuildFilesBody({ok, dir.File("missing.txt")}, "files"), EFOpenError);
}

// Both "/" and "\" separate folders, whichever comes last. Every unsafe byte turns into one "_",
// so \x7f\x01 gives two. A path ending in a separator gives an empty name.
TEST(SafeFileName, LastComponentWithUnsafeBytesReplaced) {
    const EncodeCase cases[] = {
        {"/home/u/док.pdf", "док.pdf"},
        {"C:\\Users\\u\\a.txt", "a.txt"},
        {"dir/sub\\name.docx", "name.docx"},
        {"plain", "plain"},
        {"/a/\"quoted\".md", "_quoted_.md"},
        {"tab\there\x7f\x01", "tab_here__"},
        {"/trailing/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
}

// The type depends on the text after the last dot: "archive.tar.gz" is looked up as "gz" and falls
// back to octet-stream. "pdf" has no dot and falls back too, while ".pdf" counts as an extension.
TEST(MimeTypeFor, ByLowerCaseExtension) {
    const EncodeCase cases[] = {
        {"a.pdf", "application/pdf"},
        {"a.PDF", "application/pdf"},
        {"a.png", "image/png"},
        {"a.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.gif", "image/gif"},
        {"a.webp", "image/webp"},
        {"a.MD", "text/plain"},
        {"a.txt", "text/plain"},
        {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"a.doc", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"},
        {"noext", "application/octet-stream"},
        {"pdf", "application/octet-stream"},
        {".pdf", "application/pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(MimeTypeFor(c.in), c.out) << c.in;
}

TEST(ReadFileBytes, ReadsBinaryWhole) {
    vxtest::TempDir dir;
    std::string bytes(200000, '\0');
    // 7 shares no factor with 256, so the pattern runs through all 256 byte values, NUL and line
    // ends included, before repeating. A read that stops at NUL or translates line ends would
    // show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    EXPECT_EQ(ReadFileBytes(dir.Write("big.bin", bytes)), bytes);
    EXPECT_EQ(ReadFileBytes(dir.Write("empty", "")), "");
}

TEST(ReadFileBytes, FailuresRaiseWithTheSystemMessage) {
    vxtest::TempDir dir;
    try {
        ReadFileBytes(dir.File("nope.pdf"));
        // Reached only if nothing was thrown, which must count as a failure.
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(ExceptionClassName(e), "EFOpenError");
        EXPECT_NE(std::string(e.what()).find("nope.pdf"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
    // A directory opens but cannot be read.
    EXPECT_THROW(ReadFileBytes(dir.Path()), EInOutError);
    // Root can read a file whatever its mode bits, so the locked case makes sense only for an
    // ordinary user.
    if (::geteuid() != 0) {
        std::string locked = dir.Write("locked", "x");
        ::chmod(locked.c_str(), 0);
        EXPECT_THROW(ReadFileBytes(locked), EFOpenError);
    }
}

TEST(ExceptionClassName, OwnAndForeign) {
    // EVxError reports itself as "Exception" and not by its C++ name, whereas a foreign exception
    // gives its qualified C++ type name.
    EXPECT_EQ(ExceptionClassName(EVxError("x")), "Exception");
    EXPECT_EQ(ExceptionClassName(EInOutError("x")), "EInOutError");
    EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), "std::runtime_error");
}

}  // namespace
