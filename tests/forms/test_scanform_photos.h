// Page photos for the photos-to-document tests and benchmark.
#pragma once

#include <string>

namespace scantest {

// Writes a photo of typed page number page (from 1) lying on a desk, width x
// height pixels, in the gdk-pixbuf format "jpeg", "png" or "bmp". Throws
// std::runtime_error when it cannot be written.
void WritePagePhoto(const std::string& path, int width, int height, int page,
                    const char* format = "jpeg");

}  // namespace scantest
