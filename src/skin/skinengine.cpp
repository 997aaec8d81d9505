// Theme look-ups, the global theme, finding the theme directory, and the part
// and glyph dispatch.
#include "skin/skinengine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <vector>

#include "skin/themeini.h"

namespace skin {

// Null until InitTheme creates it and again after FreeTheme, which deletes it. CurrentTheme is the
// access that also works while it is null.
TSkinTheme* Theme = nullptr;

namespace {

// Starts at 1, while a picture's remembered generation starts at 0, so a new picture cannot match
// by chance.
unsigned gGeneration = 1;

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 names pass through
// unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as one.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string DirectoryOf(const std::string& path) {
    // "/opt/app" gives "/opt", "/app" gives "/", and a bare "app" gives "." so that the result can
    // always be joined with a further name.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The path of the running executable: /proc/self/exe, else the first word of
// the command line made absolute.
std::string ExecutablePath() {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // readlink does not terminate the text, so the string is built from the returned length.
    if (n > 0) return std::string(buf.data(), std::size_t(n));
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string first;
    // Arguments in this file are separated by null bytes, so reading up to the first one yields
    // the program name alone.
    std::getline(cmdline, first, '\0');
    if (first.empty()) return {};
    if (first.front() == '/') return first;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return first;
    return std::string(cwd) + "/" + first;
}

}  // namespace

bool CaseLess::operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so non-ASCII characters sort after ASCII ones whether or not
        // char is signed.
        const unsigned char ca = Lower(a[i]), cb = Lower(b[i]);
        if (ca != cb) return ca < cb;
    }
    // When one name is a prefix of the other the shorter comes first; names differing only in
    // ASCII case compare as equal, as a map key needs.
    return a.size() < b.size();
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = Lower(c);
    return r;
}

// ---- TSkinPart ----

TSkinImage* TSkinPart::ImageFor(TSkinState s) const {
    // Can still be null when the part has no normal image either; DrawPart checks for that.
    return Images[s] ? Images[s] : Images[TSkinState::Normal];
}

TColor TSkinPart::TextColorFor(TSkinState s) const {
    if (TextColors.Set[s]) return TextColors.Value[s];
    if (TextColors.Set[TSkinState::Normal]) return TextColors.Value[TSkinState::Normal];
    return clNone;
}

TColor TSkinPart::BgColorFor(TSkinState s) const {
    // Unlike the text colour there is no clNone step: with neither state set, the stored normal
    // value is returned as it is.
    return BgColors.Set[s] ? BgColors.Value[s] : BgColors.Value[TSkinState::Normal];
}

TColor TSkinPart::BorderColorFor(TSkinState s) const {
    return BorderColors.Set[s] ? BorderColors.Value[s] : BorderColors.Value[TSkinState::Normal];
}

bool TSkinPart::HasBorderFor(TSkinState s) const {
    // Goes with BorderColorFor, which returns a value even when no border colour was set. DrawPart
    // passes both on, so they must keep the same fallback to Normal.
    return BorderColors.Set[s] || BorderColors.Set[TSkinState::Normal];
}

bool TSkinPart::GlyphColorFor(TSkinState s, TColor& color) const {
    if (GlyphColors.Set[s]) {
        color = GlyphColors.Value[s];
        return true;
    }
    if (GlyphColors.Set[TSkinState::Normal]) {
        color = GlyphColors.Value[TSkinState::Normal];
        return true;
    }
    // The output is written on failure too, so a caller never reads an unset colour.
    color = clNone;
    return false;
}

// ---- TSkinTheme ----

TSkinTheme::TSkinTheme() {
    // In the body: the palette is declared after these fields.
    FieldBg = Color("inset");
    FieldText = Color("ink");
}
TSkinTheme::~TSkinTheme() = default;

int TSkinTheme::Scale(int n) const {
    // At a factor of 1.5, 18 becomes 27.
    return RoundHalfEven(n * ScaleFactor);
}

double TSkinTheme::FactorForPpi(double ppi) {
    // Written as a negation so that NaN is refused together with zero and negative values.
    if (!(ppi > 0)) return 1.0;
    // 144 ppi gives 1.5, while 72 ppi is held at 1.0, so controls never shrink below their design
    // size.
    return std::max(ppi / 96.0, 1.0);
}

TColor TSkinTheme::ParseColor(std::string_view value, TColor def) const {
    const std::string v = LowerCase(Trim(value));
    if (v.empty()) return def;
    // Palette names are tried before hex digits, so a palette entry whose name happens to be six
    // hex letters wins over the literal colour.
    auto it = palette_.find(v);
    if (it != palette_.end()) return it->second;
    if (v.size() != 6) return def;
    int d[6];
    for (int i = 0; i < 6; ++i)
        if ((d[i] = HexDigit(v[i])) < 0) return def;
    // "ff8000" becomes 255, 128, 0. A leading # makes seven characters and yields the default.
    return RGBToColor(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]);
}

std::vector<std::string> TSkinTheme::PaletteNames() const {
    std::vector<std::string> names;
    for (const auto& entry : palette_) names.push_back(entry.first);
    return names;
}

bool TSkinTheme::HasColor(std::string_view name) const {
    return palette_.find(name) != palette_.end();
}

// The part remains the theme's property; the caller gets a borrowed pointer, null for an unknown
// name.
const TSkinPart* TSkinTheme::Part(std::string_view name) const {
    auto it = parts_.find(name);
    return it == parts_.end() ? nullptr : it->second.get();
}

TSkinImage* TSkinTheme::Glyph(std::string_view name) const {
    auto it = glyphs_.find(name);
    return it == glyphs_.end() ? nullptr : it->second;
}

// Images are loaded at the first request and kept under their trimmed name. The theme owns them,
// so the pointer must not be deleted or held beyond the theme's life.
TSkinImage* TSkinTheme::Image(std::string_view relName) {
    const std::string name(Trim(relName));
    if (name.empty() || Dir.empty()) return nullptr;
    auto it = images_.find(name);
    if (it != images_.end()) return it->second.get();
    const std::string path = Dir + "/" + name;
    // A missing file is not remembered, so one added later is found at the next request. The test
    // also keeps directories away from the image loader.
    if (!IsFile(path)) return nullptr;
    std::unique_ptr<TSkinImage> img;
    try {
        img = std::make_unique<TSkinImage>(path);
    } catch (const std::exception&) {
        return nullptr;  // not remembered: tried again at the next request
    }
    return images_.emplace(name, std::move(img)).first->second.get();
}

TColor TSkinTheme::PartTextColor(std::string_view partName, TSkinState s) const {
    const TSkinPart* p = Part(partName);
    return p ? p->TextColorFor(s) : clNone;
}

bool TSkinTheme::PartGlyphColor(std::string_view partName, TSkinState s, TColor& color) const {
    const TSkinPart* p = Part(partName);
    if (!p) {
        color = clNone;
        return false;
    }
    return p->GlyphColorFor(s, color);
}

void TSkinTheme::DrawPart(TWorkImage& img, const TRect& r, std::string_view name,
                          TSkinState s) const {
    const TSkinPart* p = Part(name);
    if (!p) return;
    // A part is drawn in one of three ways: as a rounded rectangle, from the image for its state,
    // or as a flat fill. A Solid part without a fill colour takes the image way, and draws nothing
    // if it has no image.
    if (p->IsVector()) {
        DrawRoundRect(img, r, p->Radius, p->BorderWidth, p->BgColorFor(s), p->BorderColorFor(s),
                      p->HasBorderFor(s));
    } else if (p->Mode != TSkinMode::Solid || !p->HasFill) {
        if (const TSkinImage* src = p->ImageFor(s))
            DrawImage(img, r, *src, p->Mode, p->Margins, ScaleFactor);
    } else {
        FillSolid(img, r, p->Fill);
    }
}

void TSkinTheme::DrawGlyph(TWorkImage& img, const TRect& r, std::string_view name,
                           TColor color) const {
    const TSkinImage* g = Glyph(name);
    if (!g) return;
    // clNone keeps the glyph's own pixels; another colour repaints it in that colour.
    if (color == clNone)
        ResampleBox(img, r, *g);
    else
        TintGlyph(img, r, *g, color);
}

// ---- globals ----

std::string FindThemeDir(const std::string& exePath) {
    if (exePath.empty()) return {};
    const std::string exeDir = DirectoryOf(exePath);
    // A theme beside the executable wins over the one in the source tree.
    if (IsDirectory(exeDir + "/theme")) return exeDir + "/theme";
    // Built from source the executable sits in a build directory directly under
    // the source tree (build/, build-asan/, ...); the tree, recognised by its
    // CMakeLists.txt, holds the theme.
    char resolved[PATH_MAX];
    // Resolves the ".." so that the project path is absolute: for /src/build/app it is /src, and
    // /src/theme is tried. It fails when the directory does not exist.
    if (!realpath((exeDir + "/..").c_str(), resolved)) return {};
    const std::string project(resolved);
    if (IsFile(project + "/CMakeLists.txt") && IsDirectory(project + "/theme"))
        return (project == "/" ? "" : project) + "/theme";
    return {};
}

std::string FindThemeDir() {
    return FindThemeDir(ExecutablePath());
}

void InitTheme(const std::string& dir) {
    // An existing theme object is reused, not replaced, so pointers to the theme itself stay good
    // across a reload.
    if (!Theme) Theme = new TSkinTheme();
    // Raised even when dir is empty and nothing is loaded here, because InitThemeOrBuiltIn fills
    // the theme right after such a call.
    NoteThemeReplaced();
    if (!dir.empty()) Theme->LoadFromDir(dir);
}

// Returns an empty string when the theme file was read, else the message for the user, which also
// goes to stderr. Either way a theme exists afterwards, so ThemeLoaded is true.
std::string InitThemeOrBuiltIn(const std::string& dir) {
    std::string d = dir;
    // Drops one trailing slash, so that "/a/theme/" does not lead to a doubled slash in the file
    // name.
    if (!d.empty() && d.back() == '/') d.pop_back();
    const std::string file =
        (d.empty() ? DirectoryOf(ExecutablePath()) + "/theme" : d) + "/theme.ini";
    std::string text;
    // The file is read before the theme is touched, and its text is then handed over, so it need
    // not be opened twice. With an empty directory no read is tried, and the file name serves only
    // the message.
    if (!d.empty() && ReadThemeFile(file, text)) {
        InitTheme({});
        Theme->LoadFromText(d, text);
        return {};
    }
    InitTheme({});
    Theme->LoadBuiltIn(d);
    const std::string message = "Файлът на темата \"" + file +
                                "\" липсва или не може да се прочете. Програмата работи с "
                                "вградените цветове.";
    std::fprintf(stderr, "vandrilex: %s\n", message.c_str());
    return message;
}

void FreeTheme() {
    delete Theme;
    // Must be cleared with the delete, or CurrentTheme would return a destroyed object. Parts,
    // glyphs and images borrowed from the theme are no longer usable either.
    Theme = nullptr;
    NoteThemeReplaced();
}

unsigned ThemeGeneration() {
    return gGeneration;
}

void NoteThemeReplaced() {
    // Caches compare their remembered number with this one, so raising it makes them rebuild at
    // their next paint without having to be listed anywhere. It does not itself ask for a repaint.
    ++gGeneration;
}

TSkinTheme& CurrentTheme() {
    if (Theme) return *Theme;
    // Never loaded; nothing writes to it but the image cache, which stays empty
    // because an empty Dir names no files.
    static TSkinTheme empty;
    return empty;
}

TColor PaletteColor(std::string_view name) {
    return CurrentTheme().Color(name);
}

bool ThemeLoaded() {
    // The Paint methods of the controls test this first and draw nothing until InitTheme has run.
    return Theme != nullptr;
}

int ScalePx(int n) {
    return CurrentTheme().Scale(n);
}

}  // namespace skin
