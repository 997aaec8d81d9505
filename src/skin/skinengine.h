// The theme: palette, fonts, field settings, parts and glyphs read from
// theme.ini in the theme directory, with the look-ups every control makes.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skin/skinimage.h"
#include "skin/skintypes.h"

namespace skin {

// ASCII case-insensitive ordering; transparent so string_view keys work.
struct CaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
std::string LowerCase(std::string_view s);  // ASCII only

// A colour per state with its "set" flag; an unset colour holds 0.
struct TStateColors {
    TPerState<TColor> Value{};
    TPerState<bool> Set{};
};

class TSkinPart {
public:
    TSkinMode Mode = TSkinMode::NineSlice;
    TPerState<TSkinImage*> Images{};  // owned by the theme's image cache
    TMargins Margins{};               // nine-slice, in source pixels
    TColor Fill = 0;
    bool HasFill = false;
    TStateColors TextColors, BgColors, BorderColors, GlyphColors;
    int Radius = 0;       // design pixels
    int BorderWidth = 1;  // design pixels

    // The image of s, else the normal one (maybe null).
    TSkinImage* ImageFor(TSkinState s) const;
    // The text colour of s, else the normal one, else clNone.
    TColor TextColorFor(TSkinState s) const;
    // The bg colour of s if set, else the normal one (0 when unset).
    TColor BgColorFor(TSkinState s) const;
    // The border colour of s if set, else the normal one (0, black, when none is set).
    TColor BorderColorFor(TSkinState s) const;
    bool HasBorderFor(TSkinState s) const;
    // The glyph tint of s, else the normal one; false and clNone when neither is set.
    bool GlyphColorFor(TSkinState s, TColor& color) const;
    // Drawn as a rounded rectangle: a normal bg colour and no normal image.
    bool IsVector() const {
        return BgColors.Set[TSkinState::Normal] && !Images[TSkinState::Normal];
    }
};

class TSkinTheme {
public:
    TSkinTheme();
    ~TSkinTheme();
    TSkinTheme(const TSkinTheme&) = delete;
    TSkinTheme& operator=(const TSkinTheme&) = delete;

    std::string Dir;  // without trailing "/"
    std::string FontFamily = "default";
    std::string FontRegular;  // relative to Dir
    std::string FontBold;     // relative to Dir
    int BaseSize = 12;        // points
    int SmallSize = 10;
    int HeadingSize = 13;
    TColor FieldBg = clMagenta;    // default: palette "inset"
    TColor FieldText = clMagenta;  // default: palette "ink"
    int FieldHeight = 38;          // design pixels
    int FieldFontSize = 12;
    int FieldPadX = 10;  // design pixels
    double ScaleFactor = 1.0;
    bool FontsInstalled = false;  // this start copied a font file

    // Reads dir/theme.ini (a missing file reads as empty). Registers the fonts
    // for this process; installing them for the user is a separate step.
    void LoadFromDir(const std::string& dir);
    // The same with the file's text given; images are still read from dir.
    void LoadFromText(const std::string& dir, std::string_view iniText);
    // The built-in look for when theme.ini cannot be read: the dark palette
    // and vector parts, readable text; glyphs and fonts from dir when given.
    void LoadBuiltIn(const std::string& dir);

    // n design pixels in screen pixels: n * ScaleFactor rounded, halves to even.
    int Scale(int n) const;
    // A palette name or six hex digits (red, green, blue); otherwise def.
    TColor ParseColor(std::string_view value, TColor def) const;
    // ParseColor with magenta as the default.
    TColor Color(std::string_view name) const { return ParseColor(name, clMagenta); }
    // The palette's names (lower case, in order).
    std::vector<std::string> PaletteNames() const;
    // Whether the palette defines the name.
    bool HasColor(std::string_view name) const;
    const TSkinPart* Part(std::string_view name) const;
    TSkinImage* Glyph(std::string_view name) const;
    // Dir/relName through the cache; null when it does not load (tried again later).
    TSkinImage* Image(std::string_view relName);

    TColor PartTextColor(std::string_view partName, TSkinState s) const;
    bool PartGlyphColor(std::string_view partName, TSkinState s, TColor& color) const;

    // Draws the named part for a state into r; nothing when there is no such part.
    void DrawPart(TWorkImage& img, const TRect& r, std::string_view name, TSkinState s) const;
    // Draws the named glyph into r: clNone keeps its own colours, any other colour tints it.
    void DrawGlyph(TWorkImage& img, const TRect& r, std::string_view name, TColor color) const;

    // Copies the theme's font files into the user font directory; sets FontsInstalled.
    void InstallFonts();
    // Makes the theme's font files fonts of this process (done while loading).
    void RegisterFonts();

    // The scale factor for a screen resolution: ppi / 96, never below 1.0
    // (an unknown resolution, 0 or less, gives 1.0).
    static double FactorForPpi(double ppi);

private:
    class Reader;
    std::map<std::string, std::unique_ptr<TSkinImage>, CaseLess> images_;
    std::map<std::string, std::unique_ptr<TSkinPart>, CaseLess> parts_;
    std::map<std::string, TSkinImage*, CaseLess> glyphs_;
    std::map<std::string, TColor, CaseLess> palette_;
};

// The one theme; null until InitTheme. Read it through CurrentTheme().
extern TSkinTheme* Theme;

// The loaded theme, or an empty one while none is loaded: every palette name is
// then magenta, there are no parts, glyphs or images, sizes are the defaults.
TSkinTheme& CurrentTheme();
bool ThemeLoaded();
// Counts the themes Theme has held: every load, switch and free moves it on, so
// an image composed from an earlier theme is known by its generation.
unsigned ThemeGeneration();
// Another theme took Theme's place (for the generation count).
void NoteThemeReplaced();
// CurrentTheme().Color(name): a palette name or hex digits, else magenta.
TColor PaletteColor(std::string_view name);

// The theme directory: "theme" beside the executable, else the source tree's
// theme/ when the executable sits in a build directory of it; empty when none.
std::string FindThemeDir();
std::string FindThemeDir(const std::string& exePath);

// Creates Theme when it does not exist and loads dir into it when dir is not empty.
void InitTheme(const std::string& dir);
// Start-up: InitTheme(dir), except that when dir/theme.ini is missing or
// cannot be read, or dir is empty (no theme directory), Theme gets the
// built-in look instead and the result is the Bulgarian message naming the
// file, also written to stderr; empty when the theme file was read.
std::string InitThemeOrBuiltIn(const std::string& dir);

// The whole file in text; false (text empty) when it is missing, not a
// regular file or cannot be read.
bool ReadThemeFile(const std::string& path, std::string& text);
void FreeTheme();

// CurrentTheme().Scale(n): n without a theme.
int ScalePx(int n);

}  // namespace skin
