// Raw response header blocks from the peer: lookup by name and the
// "X-Edit-Report" counter must never crash; a found value is a trimmed piece
// of the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "api/headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view block(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= block.size()) {
        size_t end = block.find('\n', start);
        lines.emplace_back(block.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }

    for (std::string_view name : {"X-Edit-Report", "content-disposition", ""}) {
        std::string fromBlock = api::FindHeaderValue(block, name);
        std::string fromLines = api::FindHeaderValue(lines, name);
        if (fromBlock != fromLines) std::abort();
        if (!fromBlock.empty() && block.find(fromBlock) == std::string_view::npos) std::abort();
    }

    int filled = api::CountFilledPlaces(api::FindHeaderValue(block, "X-Edit-Report"));
    if (filled < 0) std::abort();
    api::CountFilledPlaces(block);
    api::ContentDispositionFileName(api::FindHeaderValue(block, "Content-Disposition"));
    return 0;
}
