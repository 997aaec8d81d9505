// Content-Disposition values from the peer: the file name reader must never
// crash, and the name offered for a filled document must stay a bare, valid
// UTF-8 file name whatever the header holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/client_docs.h"
#include "api/headers.h"
#include "api/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view value(reinterpret_cast<const char*>(data), size);
    std::string name = api::ContentDispositionFileName(value);
    if (name.size() > value.size()) std::abort();

    std::string offered = api::FilledFileName(value, "/tmp/шаблон.docx");
    if (offered.empty() || offered == "." || offered == "..") std::abort();
    if (!api::IsValidUtf8(offered)) std::abort();
    for (unsigned char ch : offered)
        if (ch < 32 || ch == 127 || ch == '/' || ch == '\\' || ch == '"') std::abort();
    return 0;
}
