// Document library, fill and scan calls against the stand-in service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/client_docs.h"
#include "api/errors.h"
#include "calls_fixture.h"
#include "support/tempdir.h"

namespace api {
namespace {

using DocCallTest = api::testing::ServiceCallTest;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Any failure of stat counts as absent; the failure cases use this to show that no output file was
// left behind.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Returns the first match, or null when there is none. The pointer goes into docs and is good only
// until that array is refilled, so callers check it and use it at once.
const TUserDoc* FindByName(const TUserDocArray& docs, const std::string& name) {
    for (const TUserDoc& d : docs)
        if (d.name == name) return &d;
    return nullptr;
}

// A PNG signature is all the service looks at for a page.
const std::string kPngPage = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');

// The header's name is percent-decoded first and only then cut to its last path part:
// "%2e%2e%2f%2e%2e%2f.bashrc" becomes "../../.bashrc" and then ".bashrc". Cutting first would let
// encoded slashes through. If nothing usable remains, as with ".." or bytes that are not UTF-8,
// the source's name gets the suffix before its last dot, so "a.b.txt" gives "a.b-редактиран.txt".
TEST(FilledFileName, HeaderNameOrSourceWithSuffix) {
    struct Case {
        std::string disposition;
        std::string source;
        std::string want;
    } cases[] = {
        {"attachment; filename=\"%D0%B4.docx\"", "/tmp/x.docx", "д.docx"},
        {"", "/home/u/договор.docx", "договор-редактиран.docx"},
        {"inline", "/home/u/a.b.txt", "a.b-редактиран.txt"},
        {"", "/home/u/README", "README-редактиран"},
        // A name from the peer never becomes a path or carries control bytes.
        {"attachment; filename=\"%2e%2e%2f%2e%2e%2f.bashrc\"", "/t/a.docx", ".bashrc"},
        {"attachment; filename=\"..\"", "/t/a.docx", "a-редактиран.docx"},
        {"attachment; filename=\"a%0Ab.docx\"", "/t/a.docx", "a_b.docx"},
        {"attachment; filename=\"%FF%FE.docx\"", "/t/a.docx", "a-редактиран.docx"},
        {"attachment; filename=\"dir\\\\x.docx\"", "/t/a.docx", "x.docx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilledFileName(c.disposition, c.source), c.want) << c.disposition;
}

TEST_F(DocCallTest, LibraryListRenameDelete) {
    SignIn();
    TUserDocArray docs;
    std::string message;
    ASSERT_TRUE(ListDocuments(C(), docs, message)) << message;
    ASSERT_GE(docs.size(), 5u);
    EXPECT_EQ(docs[0].token, "d-4c1a9e77");
    EXPECT_EQ(docs[0].name, "Договор за наем — ул. Шипка 12.docx");
    EXPECT_EQ(docs[0].status, "done");
    EXPECT_EQ(docs[0].chunks, 14);
    EXPECT_GT(docs[0].size, 0);
    const TUserDoc* failed = FindByName(docs, "Сканиран нотариален акт.pdf");
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->status, "failed");
    EXPECT_EQ(failed->size, 5412880);
    EXPECT_FALSE(failed->error.empty());

    // The rename answers with the whole list, which replaces ours.
    TUserDocArray mine = {TUserDoc{"only", "мой", "", "", 1, 1}};
    ASSERT_TRUE(SetDocumentName(C(), "d-8e2b6d10", "Трудов договор & анекс", mine, message))
        << message;
    EXPECT_EQ(mine.size(), docs.size());
    // The new name was given without an extension; the document keeps its ".pdf".
    EXPECT_NE(FindByName(mine, "Трудов договор & анекс.pdf"), nullptr);
    // The name travels as a form field: a space is %20, and the ampersand must be %26 or it would
    // end the field early.
    EXPECT_EQ(LastRequestTo("/api/documents/d-8e2b6d10/rename")["body"],
              "name=%D0%A2%D1%80%D1%83%D0%B4%D0%BE%D0%B2%20%D0%B4%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE"
              "%D1%80%20%26%20%D0%B0%D0%BD%D0%B5%D0%BA%D1%81");

    EXPECT_FALSE(SetDocumentName(C(), "d-8e2b6d10", "a/b", mine, message));
    EXPECT_EQ(message, "Недопустимо име на документ.");
    EXPECT_EQ(mine.size(), docs.size());  // a refused rename keeps the list

    ASSERT_TRUE(DeleteDocument(C(), "d-8e2b6d10", message)) << message;
    ASSERT_TRUE(ListDocuments(C(), docs, message));
    // mine still holds the list from before the delete, so the fresh listing must be one shorter.
    EXPECT_EQ(docs.size(), mine.size() - 1);
    // Deleting the same token twice is an error, not a silent success.
    EXPECT_FALSE(DeleteDocument(C(), "d-8e2b6d10", message));
    EXPECT_EQ(message, "Сървърът върна 404 " + C().Reason());

    // With no html_errors in force the 403 can be read, and the user is asked to sign in. The old
    // list is cleared too.
    Dev().Scenario("session_expired");
    EXPECT_FALSE(ListDocuments(C(), docs, message));
    EXPECT_EQ(message, "Необходим е вход в профила.");
    EXPECT_TRUE(docs.empty());
}

TEST_F(DocCallTest, UploadSendsEveryFileInOnePost) {
    SignIn();
    vxtest::TempDir dir;
    // The quotes in this file name would break the quoted filename of a multipart header; each one
    // arrives as an underscore. The second file has its extension in capitals and is accepted as
    // well.
    std::vector<std::string> files = {dir.Write("бележки \"важно\".txt", "текст"),
                                      dir.Write("План.MD", "# план")};
    std::string message;
    ASSERT_TRUE(UploadDocuments(C(), files, message)) << message;
    TUserDocArray docs;
    ASSERT_TRUE(ListDocuments(C(), docs, message));
    EXPECT_NE(FindByName(docs, "бележки _важно_.txt"), nullptr);
    EXPECT_NE(FindByName(docs, "План.MD"), nullptr);
    EXPECT_EQ(CountRequestsTo("/api/documents/upload"), 1);

    // An empty selection is refused before any request is made.
    int before = static_cast<int>(Requests().size());
    EXPECT_FALSE(UploadDocuments(C(), {}, message));
    EXPECT_EQ(message, "Няма избрани файлове.");
    EXPECT_EQ(static_cast<int>(Requests().size()), before);

    // A file that cannot be opened throws instead of returning false, so a caller has to be ready
    // for both kinds of failure.
    EXPECT_THROW(UploadDocuments(C(), {dir.File("няма.txt")}, message), EFOpenError);
}

TEST_F(DocCallTest, UploadFailures) {
    SignIn();
    vxtest::TempDir dir;
    std::vector<std::string> files = {dir.Write("a.txt", "a")};
    std::string message;
    Dev().Scenario("upload_413");
    EXPECT_FALSE(UploadDocuments(C(), files, message));
    EXPECT_EQ(message, "Файлът е твърде голям — максимумът е 25 MB.");

    // The 413 scenario is still in force; now its body is unreadable, so the text about the size
    // limit gives way to the bare status.
    Dev().Scenario("html_errors");
    EXPECT_FALSE(UploadDocuments(C(), files, message));
    EXPECT_EQ(message, "Неочакван отговор от сървъра (413 " + C().Reason() + ")");
}

TEST_F(DocCallTest, EditorLinkAndDownload) {
    SignIn();
    std::string url, message;
    ASSERT_TRUE(GetEditorLink(C(), "d-4c1a9e77", url, message)) << message;
    // Only the start of the link is fixed here; whatever follows the token is left open.
    EXPECT_EQ(url.rfind(Dev().Url() + "/editor/d-4c1a9e77", 0), 0u) << url;
    EXPECT_FALSE(GetEditorLink(C(), "d-8e2b6d10", url, message));  // a PDF
    EXPECT_FALSE(message.empty());
    // The link from the successful call above must not remain after a failure.
    EXPECT_EQ(url, "");

    vxtest::TempDir dir;
    const std::string path = dir.Write("наем.docx", "old content that is longer than the file");
    ASSERT_TRUE(DownloadDocument(C(), "d-4c1a9e77", path, message)) << message;
    std::string bytes = ReadAll(path);
    EXPECT_EQ(bytes.substr(0, 2), "PK");  // a zip container, the old bytes are gone
    EXPECT_EQ(bytes.find("old content"), std::string::npos);

    EXPECT_FALSE(DownloadDocument(C(), "d-none", dir.File("x"), message));
    EXPECT_EQ(message, "Документът не е намерен.");
    // The target may only appear once the service has delivered the document.
    EXPECT_FALSE(Exists(dir.File("x")));
    // The document exists but the target's directory does not, so this is a local write error and
    // not a service error.
    EXPECT_FALSE(DownloadDocument(C(), "d-4c1a9e77", dir.File("няма/x.docx"), message));
    EXPECT_EQ(message.rfind("Файлът не може да се запише: ", 0), 0u) << message;

    Dev().Scenario("html_errors");
    EXPECT_FALSE(DownloadDocument(C(), "d-none", dir.File("x"), message));
    EXPECT_EQ(message, "Сървърът върна 404 " + C().Reason());

    // A file that never ends stops at the files' limit and leaves no file.
    Dev().Scenario("endless_body", true, "{\"path\": \"/api/documents/d-4c1a9e77/download\"}");
    // The scenario's path argument aims the endless reply at this one download.
    EXPECT_FALSE(DownloadDocument(C(), "d-4c1a9e77", dir.File("endless.docx"), message));
    EXPECT_EQ(message, "Мрежова грешка: отговорът на сървъра е твърде голям (над 256 MB)");
    EXPECT_FALSE(Exists(dir.File("endless.docx")));
}

TEST_F(DocCallTest, FillSendsTemplateAndAnswers) {
    SignIn();
    vxtest::TempDir dir;
    const std::string source =
        dir.Write("договор.txt", "Наемател: ____\nНаем: ____ лв.\nДата: ____\n");
    const std::string out = dir.File("out.txt");
    TAnswerArray answers = {{"Наемател", "Мария \"Мими\" Стоянова"}, {"Наем", "900"}};
    std::string fileName, message;
    int filled = -1;
    // The timeout is in milliseconds: three minutes before the first fill, five minutes after it.
    ASSERT_EQ(C().Http().TimeoutMs(), 180000);
    ASSERT_TRUE(FillDocument(C(), source, answers, true, out, fileName, filled, message))
        << message;
    EXPECT_EQ(filled, 2);  // three places, two answers
    EXPECT_EQ(fileName, "filled.txt");
    EXPECT_NE(ReadAll(out).find("Мария \"Мими\" Стоянова"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // The mask drops the file-type bits from st_mode and leaves the permissions. Only the owner
    // may read or write the filled document, as it holds personal answers.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The long wait stays for every later call of this client.
    EXPECT_EQ(C().Http().TimeoutMs(), 300000);

    nlohmann::json sent = LastRequestTo("/api/document/edit");
    std::string type = sent["headers"]["content-type"];
    EXPECT_EQ(type.rfind("multipart/form-data; boundary=----VandrilexFill", 0), 0u) << type;
    std::string body = sent["body"];
    // The blank line inside the pattern ties the value to its own part header. The edits part is
    // sent even when there are none, as an empty array.
    size_t edits = body.find("name=\"edits\"\r\n\r\n[]\r\n");
    // The answers keep the caller's order. Sorted keys would put "Наем" before "Наемател", so
    // building this object with a sorting JSON type would break the match. Quotes inside a value
    // are escaped.
    size_t ans = body.find(
        "name=\"answers\"\r\n\r\n{\"Наемател\":\"Мария \\\"Мими\\\" "
        "Стоянова\",\"Наем\":\"900\"}\r\n");
    size_t file = body.find("name=\"file\"; filename=\"договор.txt\"\r\nContent-Type: text/plain");
    EXPECT_NE(edits, std::string::npos) << body;
    EXPECT_NE(ans, std::string::npos) << body;
    EXPECT_NE(file, std::string::npos) << body;
    // The file has to be the last of the three parts.
    EXPECT_TRUE(edits < ans && ans < file);
    // Marking is the default and is not sent; the field appears, with the value 0, only when
    // marking is off.
    EXPECT_EQ(body.find("name=\"mark\""), std::string::npos);

    // Without marking, the switch goes before the file; an existing output
    // file with a wider mode ends up owner-only as well.
    ::chmod(out.c_str(), 0644);
    ASSERT_TRUE(FillDocument(C(), source, answers, false, out, fileName, filled, message));
    // Read back anew, since this second fill is now the last request to that path.
    body = LastRequestTo("/api/document/edit")["body"];
    size_t mark = body.find("name=\"mark\"\r\n\r\n0\r\n");
    EXPECT_NE(mark, std::string::npos);
    EXPECT_LT(mark, body.find("name=\"file\""));
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The reply's file name is Cyrillic and reaches the client percent-encoded, so fileName must come
// out decoded.
TEST_F(DocCallTest, FillNameFromPercentEncodedHeader) {
    SignIn();
    Dev().Scenario("fill_cyrillic_name", true, R"({"name":"д.docx"})");
    vxtest::TempDir dir;
    const std::string source = dir.Write("шаблон.txt", "Име: ____\n");
    std::string fileName, message;
    int filled = 0;
    ASSERT_TRUE(FillDocument(C(), source, {{"Име", "Иван"}}, true, dir.File("o"), fileName, filled,
                             message))
        << message;
    EXPECT_EQ(fileName, "д.docx");
    EXPECT_EQ(filled, 1);
}

// Unlike UploadDocuments, a fill reports a missing source by returning false with a message and
// does not throw. A directory given as the source counts as not found too.
TEST_F(DocCallTest, FillFailures) {
    SignIn();
    vxtest::TempDir dir;
    std::string fileName, message;
    int filled = 0;
    const std::string missing = dir.File("няма.docx");
    EXPECT_FALSE(FillDocument(C(), missing, {}, true, dir.File("o"), fileName, filled, message));
    EXPECT_EQ(message, "Файлът не е намерен: " + missing);
    // The source is checked before the request is made, so nothing reached the service.
    EXPECT_EQ(CountRequestsTo("/api/document/edit"), 0);
    EXPECT_FALSE(FillDocument(C(), dir.Path(), {}, true, dir.File("o"), fileName, filled, message));
    EXPECT_EQ(message, "Файлът не е намерен: " + dir.Path());

    const std::string pdf = dir.Write("a.pdf", "%PDF-1.4");
    // The file type is judged by the service: under html_errors below, the same call comes back as
    // a 415, so the client does send the PDF.
    EXPECT_FALSE(FillDocument(C(), pdf, {}, true, dir.File("o"), fileName, filled, message));
    EXPECT_EQ(message, "Попълването поддържа .docx, .odt, .txt и .md файлове.");
    EXPECT_FALSE(Exists(dir.File("o")));

    Dev().Scenario("html_errors");
    EXPECT_FALSE(FillDocument(C(), pdf, {}, true, dir.File("o"), fileName, filled, message));
    EXPECT_EQ(message, "Сървърът върна 415 " + C().Reason());
}

// The full path of a scan: ScanStart gives the token that every later step uses, pages are added
// one by one, ScanFinalize closes the set, and ScanStoreDocument turns it into a library document
// with a token of its own.
TEST_F(DocCallTest, PhotosBecomeALibraryDocument) {
    SignIn();
    vxtest::TempDir dir;
    std::string token, message;
    ASSERT_TRUE(ScanStart(C(), "Нотариален акт", token, message)) << message;
    EXPECT_EQ(token.rfind("s-", 0), 0u) << token;

    int64_t total = 0;
    ASSERT_TRUE(ScanPage(C(), token, dir.Write("1.png", kPngPage), total, message)) << message;
    // total is the count of pages held so far, not the count sent by this call.
    EXPECT_EQ(total, 1);
    ASSERT_TRUE(ScanPage(C(), token, dir.Write("2.png", kPngPage), total, message)) << message;
    EXPECT_EQ(total, 2);

    int64_t pages = 0;
    ASSERT_TRUE(ScanFinalize(C(), token, pages, message)) << message;
    EXPECT_EQ(pages, 2);

    std::string docToken;
    ASSERT_TRUE(ScanStoreDocument(C(), token, "Акт № 5", docToken, message)) << message;
    EXPECT_FALSE(docToken.empty());
    // The sign № takes three UTF-8 bytes, hence %E2%84%96.
    EXPECT_EQ(LastRequestTo("/api/scan/" + token + "/to-documents")["body"],
              "name=%D0%90%D0%BA%D1%82%20%E2%84%96%205");
    TUserDocArray docs;
    ASSERT_TRUE(ListDocuments(C(), docs, message));
    // Stored under the given name with ".pdf" added. The ASSERT guards the dereference on the next
    // line.
    ASSERT_NE(FindByName(docs, "Акт № 5.pdf"), nullptr);
    EXPECT_EQ(FindByName(docs, "Акт № 5.pdf")->token, docToken);

    // An empty name sends an empty body.
    ASSERT_TRUE(ScanStoreDocument(C(), token, "", docToken, message)) << message;
    nlohmann::json store = LastRequestTo("/api/scan/" + token + "/to-documents");
    EXPECT_EQ(store["body_size"], 0);
    // With no body there must be no content type either.
    EXPECT_EQ(store["headers"].count("content-type"), 0u);
}

TEST_F(DocCallTest, ScanFailures) {
    SignIn();
    vxtest::TempDir dir;
    std::string message;
    // Starting at 7 shows that a failed call sets the counts to 0 and does not just leave them
    // alone.
    int64_t total = 7, pages = 7;
    ASSERT_FALSE(ScanPage(C(), "s-none", dir.Write("1.png", kPngPage), total, message));
    EXPECT_EQ(message, "Сканирането не е намерено.");
    EXPECT_EQ(total, 0);

    std::string token;
    ASSERT_TRUE(ScanStart(C(), "", token, message)) << message;
    EXPECT_FALSE(ScanPage(C(), token, dir.Write("x.txt", "не е снимка"), total, message));
    // The message names the file without its directory.
    EXPECT_EQ(message, "„x.txt“ не е изображение (JPEG или PNG).");
    // The refused text file was not counted as a page, so the scan is still empty and cannot be
    // finalized.
    EXPECT_FALSE(ScanFinalize(C(), token, pages, message));
    EXPECT_EQ(message, "Няма качени страници.");
    EXPECT_EQ(pages, 0);
    std::string docToken = "x";
    // Storing before finalizing is refused, and the old docToken is cleared.
    EXPECT_FALSE(ScanStoreDocument(C(), token, "", docToken, message));
    EXPECT_EQ(message, "Сканирането още не е завършено.");
    EXPECT_EQ(docToken, "");

    Dev().Scenario("html_errors");
    EXPECT_FALSE(ScanFinalize(C(), token, pages, message));
    EXPECT_EQ(message, "Неочакван отговор от сървъра (400 " + C().Reason() + ")");

    // html_errors still applies, so the 403 is reported as unexpected. The token of the open scan
    // is overwritten with an empty one by this failed start.
    Dev().Scenario("session_expired");
    EXPECT_FALSE(ScanStart(C(), "", token, message));
    EXPECT_EQ(message, "Неочакван отговор от сървъра (403 " + C().Reason() + ")");
    EXPECT_EQ(token, "");
}

// The echo reply is a success without the members these calls read. An empty list or a missing
// stored-document token is accepted, but a missing editor address or scan token fails the call,
// because the caller could not go on without it.
TEST_F(DocCallTest, RepliesWithoutTheReadMembersGetTheDefaults) {
    auto echo = EchoClient();
    vxtest::TempDir dir;
    std::string message;
    TUserDocArray docs(2);
    ASSERT_TRUE(ListDocuments(*echo, docs, message)) << message;
    EXPECT_TRUE(docs.empty());

    std::string url = "x";
    EXPECT_FALSE(GetEditorLink(*echo, "d-1", url, message));
    EXPECT_EQ(message, "Сървърът не върна адрес на редактора.");

    std::string token = "x";
    EXPECT_FALSE(ScanStart(*echo, "t", token, message));
    EXPECT_EQ(message, "Сървърът не върна код на сканирането.");
    EXPECT_EQ(token, "");
    std::string docToken = "x";
    ASSERT_TRUE(ScanStoreDocument(*echo, "s-1", "", docToken, message)) << message;
    EXPECT_EQ(docToken, "");

    // A fill reply without the two headers: the name comes from the source.
    const std::string source = dir.Write("договор.docx", "PK");
    std::string fileName;
    // Starting at -1 tells a count set to 0 for the missing header from one that was never
    // written.
    int filled = -1;
    ASSERT_TRUE(FillDocument(*echo, source, {{"Име", "Иван"}}, true, dir.File("out"), fileName,
                             filled, message))
        << message;
    EXPECT_EQ(fileName, "договор-редактиран.docx");
    EXPECT_EQ(filled, 0);
    // The output holds the reply's body as it came, here the echoed request description with its
    // "path" member.
    EXPECT_NE(ReadAll(dir.File("out")).find("\"path\""), std::string::npos);
}

}  // namespace
}  // namespace api
