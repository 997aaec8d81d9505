/*
 * Manages the user's documents: listing, uploading, renaming, deleting, downloading, filling in a
 * form and turning scanned pages into a document. Uploads and scan pages share PostFiles, which
 * sends a multipart body and returns the parsed reply, while downloads and filled documents go
 * straight to a local file. ScanStart yields the token that ScanPage, ScanFinalize and
 * ScanStoreDocument put in their paths, so it has to come first. Calls work on the one request and
 * response held by the client, so they must not overlap on it.
 */
#include "api/client_docs.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "api/callutil.h"
#include "api/encoding.h"
#include "api/headers.h"

namespace api {

using detail::ReadJsonReply;

namespace {

// Five minutes.
constexpr long kFillTimeoutMs = 300000;

std::string DocPath(const std::string& token) {
    return "/api/documents/" + UrlEncode(token);
}
std::string ScanPath(const std::string& token) {
    return "/api/scan/" + UrlEncode(token);
}

// stat follows symbolic links, and anything but a directory passes. Permission to read the file is
// not tested.
bool IsExistingFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The fill request body: edits, answers, the optional mark switch and the file.
std::string BuildFillBody(const std::string& boundary, const std::string& sourcePath,
                          const TAnswerArray& answers, bool mark) {
    // Created as an object on purpose of type: with no answers it is written as "{}", while a
    // default value would be written as "null".
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    // A repeated key keeps its first position but takes the last value.
    for (const TAnswer& a : answers) values[a.key] = a.value;
    std::string body;
    AddTextPartUnchecked(body, boundary, "edits", "[]");
    AddTextPartUnchecked(body, boundary, "answers",
                         values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // The part is sent only to switch marking off; when mark is true the request does not mention
    // it.
    if (!mark) AddTextPartUnchecked(body, boundary, "mark", "0");
    AddFilePartFromPath(body, boundary, "file", sourcePath);
    // Closes the multipart body, so new parts have to be added above this line.
    AddEndLine(body, boundary);
    return body;
}

}  // namespace

// Takes the array itself, not the reply object; ListDocuments and SetDocumentName both pass the
// "docs" member.
TUserDocArray ReadDocs(TJsonRef docs) {
    return ReadRecordArray<TUserDoc>(docs, [](TJsonRef e, TUserDoc& d) {
        d.token = SanitizeToken(e.Str("token"));
        d.name = e.Str("name");
        d.status = e.Str("status");
        d.error = e.Str("error");
        d.size = e.Int("size");
        d.chunks = e.Int("chunks");
    });
}

// reply is assigned only on full success; after a failure it still holds what the caller passed
// in. The files are packed into the body before the client's request is reset.
bool PostFiles(TVandrilexClient& c, const std::string& path, const std::vector<std::string>& files,
               const std::string& fieldName, TJsonDoc& reply, std::string& message) {
    message.clear();
    TRequestBody body = BuildFilesBody(files, fieldName);
    c.ResetRequest();
    c.AddCsrfHeaders();
    c.SetBody(body);
    if (!c.Post(path)) return c.FailNetwork(message);
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    // A reply can pass the JSON check and still carry an error status, so the status is tested
    // separately.
    if (!detail::Is2xx(c)) {
        message = c.StatusMessage();
        return false;
    }
    reply = std::move(doc);
    return true;
}

bool ListDocuments(TVandrilexClient& c, TUserDocArray& docs, std::string& message) {
    docs.clear();
    message.clear();
    c.ResetRequest();
    c.Get("/api/documents");
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    docs = ReadDocs(doc->Arr("docs"));
    return true;
}

bool UploadDocuments(TVandrilexClient& c, const std::vector<std::string>& files,
                     std::string& message) {
    message.clear();
    // Stops before any request is made, since there would be no file part to send.
    if (files.empty()) {
        message = "Няма избрани файлове.";
        return false;
    }
    TJsonDoc reply;
    // The parsed reply is dropped here; the new entries are obtained with ListDocuments.
    return PostFiles(c, "/api/documents/upload", files, "files", reply, message);
}

bool DeleteDocument(TVandrilexClient& c, const std::string& token, std::string& message) {
    message.clear();
    c.ResetRequest();
    c.AddCsrfHeaders();
    c.Post(DocPath(token) + "/delete");
    return c.Check2xx(message);
}

bool SetDocumentName(TVandrilexClient& c, const std::string& token, const std::string& name,
                     TUserDocArray& docs, std::string& message) {
    message.clear();
    c.ResetRequest();
    c.AddCsrfHeaders();
    c.SetBody(BuildUrlEncodedBody({{"name", name}}));
    c.Post(DocPath(token) + "/rename");
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    // The reply carries the whole list again, so no separate ListDocuments call is needed. On
    // failure docs keeps its old entries, unlike in ListDocuments.
    docs = ReadDocs(doc->Arr("docs"));
    return true;
}

bool GetEditorLink(TVandrilexClient& c, const std::string& token, std::string& url,
                   std::string& message) {
    url.clear();
    message.clear();
    c.ResetRequest();
    c.Get(DocPath(token) + "/editor-link");
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    url = doc->Str("url");
    if (url.empty()) {
        message = "Сървърът не върна адрес на редактора.";
        return false;
    }
    return true;
}

bool DownloadDocument(TVandrilexClient& c, const std::string& token, const std::string& path,
                      std::string& message) {
    message.clear();
    c.ResetRequest();
    c.Http().SetRequestMaxBodyBytes(kFileReplyMaxBytes);
    c.Get(DocPath(token) + "/download");
    // Get is not tested above; the helper judges the reply and writes the file.
    return detail::SaveReplyToFile(c, path, 0666, message);
}

std::string FilledFileName(std::string_view contentDisposition, const std::string& sourcePath) {
    std::string name = ContentDispositionFileName(contentDisposition);
    if (!name.empty()) {
        name = SafeFileName(name);
        // A name from the reply header is dropped when it is a directory reference or not valid
        // UTF-8, and the name made from sourcePath is used instead.
        if (name == "." || name == ".." || !IsValidUtf8(name)) name.clear();
    }
    if (!name.empty()) return name;

    std::string source = SafeFileName(sourcePath);
    size_t dot = source.rfind('.');
    if (dot == std::string::npos) return source + "-редактиран";
    // The suffix goes before the last dot: "a.docx" becomes "a-редактиран.docx" and "a.tar.gz"
    // becomes "a.tar-редактиран.gz".
    return source.substr(0, dot) + "-редактиран" + source.substr(dot);
}

// Sends the source file with the answers and stores the returned document at outputPath. fileName
// is only a proposed name taken from the reply or the source; nothing is written under it here. On
// failure fileName is empty and filledPlaces is 0.
bool FillDocument(TVandrilexClient& c, const std::string& sourcePath, const TAnswerArray& answers,
                  bool mark, const std::string& outputPath, std::string& fileName,
                  int& filledPlaces, std::string& message) {
    fileName.clear();
    filledPlaces = 0;
    message.clear();
    // Checked first because BuildFillBody returns only the body and has no way to report a missing
    // file.
    if (!IsExistingFile(sourcePath)) {
        message = "Файлът не е намерен: " + sourcePath;
        return false;
    }
    std::string boundary = MakeBoundary(kFillBoundaryPrefix);
    std::string body = BuildFillBody(boundary, sourcePath, answers, mark);

    c.ResetRequest();
    c.AddCsrfHeaders();
    // Filling takes long on the service; the longer wait stays for this client.
    c.Http().SetTimeoutMs(kFillTimeoutMs);
    // The header must name the same boundary that separates the parts, or the service cannot split
    // the body.
    c.SetBody(std::move(body), MultipartContentType(boundary));
    c.Http().SetRequestMaxBodyBytes(kFileReplyMaxBytes);
    c.Post("/api/document/edit");
    // Mode 0600 keeps the filled document to its owner, while plain downloads pass 0666.
    if (!detail::SaveReplyToFile(c, outputPath, 0600, message)) return false;
    // The file may have existed before with a wider mode.
    ::chmod(outputPath.c_str(), 0600);

    // A reference into the client's current response, valid here because no other request is sent
    // before both headers are read.
    const std::vector<std::string>& headers = c.Response().headerLines;
    fileName = FilledFileName(FindHeaderValue(headers, "Content-Disposition"), sourcePath);
    filledPlaces = CountFilledPlaces(FindHeaderValue(headers, "X-Edit-Report"));
    return true;
}

bool ScanStart(TVandrilexClient& c, const std::string& title, std::string& token,
               std::string& message) {
    token.clear();
    message.clear();
    c.ResetRequest();
    c.AddCsrfHeaders();
    c.SetBody(BuildUrlEncodedBody({{"title", title}}));
    c.Post("/api/scan/start");
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    // "token" sits inside the "batch" object, not at the top level of the reply.
    token = SanitizeToken(doc->Obj("batch").Str("token"));
    // Without a token the later scan calls would have no batch to address, so this counts as a
    // failure.
    if (token.empty()) {
        message = "Сървърът не върна код на сканирането.";
        return false;
    }
    return true;
}

bool ScanPage(TVandrilexClient& c, const std::string& token, const std::string& file,
              int64_t& total, std::string& message) {
    total = 0;
    TJsonDoc reply;
    // PostFiles takes a list, so the page goes as a list of one; it also clears message.
    if (!PostFiles(c, ScanPath(token) + "/page", {file}, "files", reply, message)) return false;
    total = reply->Int("total");
    return true;
}

bool ScanFinalize(TVandrilexClient& c, const std::string& token, int64_t& pdfPages,
                  std::string& message) {
    pdfPages = 0;
    message.clear();
    c.ResetRequest();
    c.AddCsrfHeaders();
    c.Post(ScanPath(token) + "/finalize");
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    // Read only from an accepted reply; after a failure pdfPages stays 0.
    pdfPages = doc->Int("pdf_pages");
    return true;
}

bool ScanStoreDocument(TVandrilexClient& c, const std::string& token, const std::string& name,
                       std::string& docToken, std::string& message) {
    docToken.clear();
    message.clear();
    c.ResetRequest();
    c.AddCsrfHeaders();
    // An empty name is left out altogether, and the request then goes without a body.
    if (!name.empty()) c.SetBody(BuildUrlEncodedBody({{"name", name}}));
    c.Post(ScanPath(token) + "/to-documents");
    TJsonDoc doc;
    if (!ReadJsonReply(c, doc, message)) return false;
    // The result is a document token, for use with the document calls; token still names the scan.
    docToken = SanitizeToken(doc->Str("doc_token"));
    return true;
}

}  // namespace api
