// Content-Disposition values from the peer: the file name reader must never
// crash, and what it returns can only shrink or keep the input's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view value(reinterpret_cast<const char*>(data), size);
    std::string name = api::ContentDispositionFileName(value);
    if (name.size() > value.size()) std::abort();
    return 0;
}
