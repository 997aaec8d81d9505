// Document library, document-fill and scan calls. Each returns the success
// flag and leaves a Bulgarian message in `message` on failure. Network and
// protocol failures never throw; a local file that cannot be read for an
// upload or a fill throws what ReadFileBytes throws (EFOpenError/EInOutError).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "api/inputform.h"
#include "api/json.h"
#include "api/records.h"

namespace api {

// The documents array of a reply ("docs"); one record per element.
TUserDocArray ReadDocs(TJsonRef docs);

// The shared upload: one multipart part per file under fieldName. True only
// for a 2xx JSON object without "error"; the object then goes to reply.
bool PostFiles(TVandrilexClient& c, const std::string& path, const std::vector<std::string>& files,
               const std::string& fieldName, TJsonDoc& reply, std::string& message);

bool ListDocuments(TVandrilexClient& c, TUserDocArray& docs, std::string& message);
bool UploadDocuments(TVandrilexClient& c, const std::vector<std::string>& files,
                     std::string& message);
bool DeleteDocument(TVandrilexClient& c, const std::string& token, std::string& message);
// On success docs is replaced by the service's whole new list.
bool SetDocumentName(TVandrilexClient& c, const std::string& token, const std::string& name,
                     TUserDocArray& docs, std::string& message);
// The web editor's address; not limited to the service host.
bool GetEditorLink(TVandrilexClient& c, const std::string& token, std::string& url,
                   std::string& message);
// Writes the document to path (created or overwritten).
bool DownloadDocument(TVandrilexClient& c, const std::string& token, const std::string& path,
                      std::string& message);

// Sends the template at sourcePath with the answers and writes the filled
// document to outputPath with mode 0600. fileName is a suggested name for a
// save dialog (a bare file name, never a path); filledPlaces counts the places
// the service reports as filled. Leaves the client's wait timeout at 300 s.
bool FillDocument(TVandrilexClient& c, const std::string& sourcePath, const TAnswerArray& answers,
                  bool mark, const std::string& outputPath, std::string& fileName,
                  int& filledPlaces, std::string& message);

// The name a filled document is offered under: the reply's
// "Content-Disposition" file name made safe (last path component, no control
// bytes, valid UTF-8), else the source's name with "-редактиран" before its
// extension.
std::string FilledFileName(std::string_view contentDisposition, const std::string& sourcePath);

// Photos-to-document batch: start, add pages in order, build the PDF, store it.
bool ScanStart(TVandrilexClient& c, const std::string& title, std::string& token,
               std::string& message);
bool ScanPage(TVandrilexClient& c, const std::string& token, const std::string& file,
              int64_t& total, std::string& message);
bool ScanFinalize(TVandrilexClient& c, const std::string& token, int64_t& pdfPages,
                  std::string& message);
// Succeeds also when the service returns no usable document token.
bool ScanStoreDocument(TVandrilexClient& c, const std::string& token, const std::string& name,
                       std::string& docToken, std::string& message);

}  // namespace api
