// Reads arbitrary bytes as theme.ini, then makes the look-ups and draws every
// part and glyph it defined into a small image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "skin/skinengine.h"
#include "skin/themeini.h"

namespace {
// No such directory: every image the input names fails to load without a file
// being opened, whatever ".." it holds.
constexpr const char* kNoDir = "/nonexistent-vandrilex-fuzz/theme";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unsetenv("HOME");  // the fonts are never installed
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    skin::TSkinTheme theme;
    theme.ScaleFactor = 1.5;
    theme.LoadFromText(kNoDir, text);

    skin::TWorkImage img = skin::NewSolidImage(24, 16, theme.FieldBg);
    const skin::TIniText ini(text);
    int drawn = 0;
    for (const std::string& section : ini.Sections()) {
        if (++drawn > 64) break;
        const std::string name = section.size() > 5 ? section.substr(5) : section;
        theme.Color(name);
        for (int s = 0; s < skin::kStateCount; ++s) {
            const auto state = skin::TSkinState(s);
            theme.PartTextColor(name, state);
            skin::TColor c;
            theme.PartGlyphColor(name, state, c);
            theme.DrawPart(img, skin::Rect(-3, 2, 20, 30), name, state);
        }
    }
    for (const std::string& key : ini.Keys("glyphs"))
        theme.DrawGlyph(img, skin::Rect(2, 2, 14, 14), key, theme.Color("ink"));
    return 0;
}
