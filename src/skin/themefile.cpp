// Reading theme.ini into the theme, and the built-in look used without one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "skin/skinengine.h"
#include "skin/themeini.h"

namespace skin {

namespace {

// Bounds the walk in Given, so parts that inherit from each other in a circle still come to an
// end.
constexpr int kMaxInheritSteps = 16;
constexpr std::string_view kPartPrefix = "part:";
// This table and the next are indexed by the number of a TSkinState, so their order must follow
// the enum.
const char* const kStateSuffix[kStateCount] = {"", ".hover", ".down", ".disabled"};
const char* const kImageKey[kStateCount] = {"image", "hover", "down", "disabled"};

// A part value: cut at the first ";" and trimmed.
std::string CutComment(std::string_view v) {
    // Without a ";" find returns npos and substr keeps the whole value. A value that starts with
    // ";" comes out empty, which Given takes as not given.
    return std::string(Trim(v.substr(0, v.find(';'))));
}

// An unknown word gives NineSlice, the same mode ReadPart uses when the key is absent.
TSkinMode ModeOf(std::string_view word) {
    const std::string w = LowerCase(Trim(word));
    if (w == "solid") return TSkinMode::Solid;
    if (w == "stretch") return TSkinMode::Stretch;
    if (w == "tile") return TSkinMode::Tile;
    if (w == "tileh") return TSkinMode::TileH;
    if (w == "tilev") return TSkinMode::TileV;
    if (w == "center") return TSkinMode::Center;
    return TSkinMode::NineSlice;
}

// Missing or unreadable entries are 0: "4,6" sets the first two margins and leaves the rest at 0.
// Entries beyond the size of TMargins are ignored.
TMargins ParseMargins(std::string_view v) {
    TMargins m{};
    for (std::size_t i = 0; i < m.size(); ++i) {
        const std::size_t comma = v.find(',');
        int n = 0;
        m[i] = ParseInt(Trim(v.substr(0, comma)), n) ? n : 0;
        if (comma == std::string_view::npos) break;
        v.remove_prefix(comma + 1);
    }
    return m;
}

// Takes digits of either case; "9F" gives 9 * 16 + 15 = 159. On failure out is left unset, so
// callers must test the result before using it.
bool HexPair(char hi, char lo, unsigned& out) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const int h = digit(hi), l = digit(lo);
    if (h < 0 || l < 0) return false;
    out = unsigned(h * 16 + l);
    return true;
}

// The look without a theme file: the dark theme's palette and its vector
// parts, so that every text is readable. Images and fonts are the theme
// directory's, when there is one.
constexpr std::string_view kBuiltInTheme = R"([palette]
bg=0F1419
ink=E6EDF3
muted=8D9AA7
accent=79A9EE
danger=F85149
inset=0B0F14
panel=151B23
border=2D3744
warn=D9A440
bot=22303F
menu=1A222C
menuborder=313D4B
focus=F2C14E
[fonts]
base=11
small=9
h=14
[fields]
fontsize=10
[part:panel]
mode=solid
fill=panel
[part:topbar]
inherit=panel
[part:bottombar]
inherit=panel
[part:input]
bg=inset
border=border
radius=8
[part:chip]
bg=bot
border=32414F
radius=13
[part:button]
bg=1F2833
bg.hover=27323F
bg.down=19212A
bg.disabled=182029
border=303C4A
text=ink
text.disabled=6B7785
radius=8
[part:button.primary]
bg=28579E
bg.hover=2F62AE
bg.down=234C8A
bg.disabled=1D2A3B
border=3063AB
text=FFFFFF
text.disabled=7D8A98
radius=8
[part:button.danger]
inherit=button.primary
bg=9F2D2A
bg.hover=AD3632
bg.down=8A2523
border=AB3733
[part:button_primary]
inherit=button.primary
[part:iconbutton]
bg=panel
bg.hover=222B36
bg.down=1A222C
border=panel
glyph=C2CCD6
glyph.hover=ink
glyph.disabled=56616D
radius=8
[part:iconbutton.attach]
inherit=iconbutton
bg=inset
border=border
[part:menuitem]
bg=22364F
border=22364F
text=ink
text.hover=FFFFFF
radius=6
[part:bubble.user]
bg=28579E
border=2E5EA6
radius=12
[part:bubble.bot]
bg=1B2430
border=2A3542
radius=12
[part:bubble.info]
bg=141A22
border=252F3B
radius=12
[part:bubble.error]
bg=24181B
border=6B2B2B
radius=12
)";

// Glyphs only with a theme directory: without one there is no folder to read.
constexpr std::string_view kBuiltInGlyphs = R"([glyphs]
send=send.png
stop=stop.png
attach=attach.png
newchat=newchat.png
menu=menu.png
close=close.png
siwa=siwa.png
)";

}  // namespace

// Fills the theme's members straight from the parsed text, one method per group of sections. It
// holds only references, so the theme and the TIniText must both outlive it, and LoadFromText
// fixes the order of the calls.
class TSkinTheme::Reader {
public:
    Reader(TSkinTheme& theme, const TIniText& ini) : t_(theme), ini_(ini) {}

    void Palette() {
        for (const std::string& key : ini_.Keys("palette")) {
            // Kept in a named string because v is only a view into it.
            const std::string value = ini_.ReadString("palette", key, "");
            const std::string_view v = Trim(value);
            unsigned r, g, b;
            // Only values of exactly six hex digits count, in the order red, green, blue: 1F2833
            // gives 31, 40, 51. An entry that does not fit is skipped and the rest of the palette
            // is still read.
            if (v.size() != 6 || !HexPair(v[0], v[1], r) || !HexPair(v[2], v[3], g) ||
                !HexPair(v[4], v[5], b))
                continue;
            t_.palette_.emplace(LowerCase(key), RGBToColor(r, g, b));
        }
    }

    void Fonts() {
        t_.FontFamily = ini_.ReadString("fonts", "family", "default");
        t_.FontRegular = std::string(Trim(ini_.ReadString("fonts", "regular", "")));
        t_.FontBold = std::string(Trim(ini_.ReadString("fonts", "bold", "")));
        t_.BaseSize = ini_.ReadInteger("fonts", "base", 12);
        t_.SmallSize = ini_.ReadInteger("fonts", "small", 10);
        t_.HeadingSize = ini_.ReadInteger("fonts", "h", 13);
    }

    void Fields() {
        t_.FieldBg = t_.ParseColor(ini_.ReadString("fields", "bg", "inset"), t_.Color("inset"));
        t_.FieldText = t_.ParseColor(ini_.ReadString("fields", "text", "ink"), t_.Color("ink"));
        t_.FieldHeight = ini_.ReadInteger("fields", "height", 38);
        // Falls back to BaseSize, so Fonts has to run before this method.
        t_.FieldFontSize = ini_.ReadInteger("fields", "fontsize", t_.BaseSize);
        t_.FieldPadX = ini_.ReadInteger("fields", "padx", 10);
    }

    void Parts() {
        for (const std::string& section : ini_.Sections()) {
            // The prefix is compared with its case, while the name after it is lowered, so
            // [part:Panel] and [part:panel] are the same part.
            if (section.compare(0, kPartPrefix.size(), kPartPrefix) != 0) continue;
            std::string name = LowerCase(std::string_view(section).substr(kPartPrefix.size()));
            // Checked before ReadPart, so a repeated section costs no parsing or image lookups.
            if (t_.parts_.count(name)) continue;  // the first section of a name wins
            t_.parts_.emplace(std::move(name), ReadPart(section));
        }
    }

    void Glyphs() {
        const std::string dir = ini_.ReadString("glyphs", "dir", "glyphs");
        for (const std::string& key : ini_.Keys("glyphs")) {
            // The folder setting sits in the same section as the glyph names and must not be read
            // as a glyph.
            if (LowerCase(key) == "dir") continue;
            const std::string file = ini_.ReadString("glyphs", key, "");
            if (file.empty()) continue;
            // A glyph whose image comes back null gets no entry.
            if (TSkinImage* img = t_.Image(dir + "/" + file))
                t_.glyphs_.emplace(LowerCase(key), img);
        }
    }

private:
    // The value of a part key, from the section itself or along its inherit chain.
    std::optional<std::string> Given(const std::string& section, const std::string& key) const {
        // Looks in the section itself first, then in one parent after another. In the built-in
        // look button.danger has no radius, so the search goes on to button.primary and finds 8.
        // Each key is resolved by itself: iconbutton.attach sets its own bg but still takes
        // bg.hover from iconbutton.
        std::string current = section;
        for (int step = 0;; ++step) {
            std::string v = CutComment(ini_.ReadString(current, key, ""));
            if (!v.empty()) return v;
            // Tested after the lookup, so the section itself and up to 16 ancestors are searched.
            if (step == kMaxInheritSteps) return std::nullopt;
            const std::string parent = CutComment(ini_.ReadString(current, "inherit", ""));
            if (parent.empty()) return std::nullopt;
            current = std::string(kPartPrefix) + parent;
        }
    }

    // Set records which states were given along the chain, so a state without a value can be told
    // apart from one whose colour is clNone.
    void ReadColors(const std::string& section, const std::string& base, TStateColors& out) const {
        for (int s = 0; s < kStateCount; ++s) {
            if (auto v = Given(section, base + kStateSuffix[s])) {
                out.Value[s] = t_.ParseColor(*v, clNone);
                out.Set[s] = true;
            }
        }
    }

    // Every key goes through Given, so a part can inherit some values and override others.
    std::unique_ptr<TSkinPart> ReadPart(const std::string& section) const {
        auto p = std::make_unique<TSkinPart>();
        auto v = Given(section, "mode");
        p->Mode = v ? ModeOf(*v) : TSkinMode::NineSlice;
        for (int s = 0; s < kStateCount; ++s)
            if ((v = Given(section, kImageKey[s]))) p->Images[s] = t_.Image(*v);
        p->Margins = ParseMargins(Given(section, "margins").value_or("0,0,0,0"));
        if ((v = Given(section, "fill"))) {
            p->Fill = t_.ParseColor(*v, clNone);
            p->HasFill = true;
        }
        ReadColors(section, "text", p->TextColors);
        ReadColors(section, "bg", p->BgColors);
        ReadColors(section, "border", p->BorderColors);
        int n = 0;
        // An unreadable number counts like a missing one: the radius becomes 0 and the border
        // width 1. The variable n is used only after ParseInt has succeeded, so no value carries
        // over from one key to the next.
        p->Radius = (v = Given(section, "radius")) && ParseInt(*v, n) ? n : 0;
        p->BorderWidth = (v = Given(section, "borderwidth")) && ParseInt(*v, n) ? n : 1;
        ReadColors(section, "glyph", p->GlyphColors);
        return p;
    }

    TSkinTheme& t_;
    const TIniText& ini_;
};

void TSkinTheme::LoadFromText(const std::string& dir, std::string_view iniText) {
    std::string d = dir;
    if (!d.empty() && d.back() == '/') d.pop_back();
    // Loading again from the same directory keeps the images. The comparison comes after one
    // trailing slash is dropped, so "dark/" and "dark" count as the same.
    if (d != Dir) images_.clear();
    Dir = std::move(d);
    // Cleared on every load, so nothing from the previous theme survives, including the image
    // pointers that parts and glyphs hold.
    parts_.clear();
    glyphs_.clear();
    palette_.clear();

    const TIniText ini(iniText);
    Reader r(*this, ini);
    r.Palette();
    r.Fonts();
    r.Fields();  // looks up "inset" and "ink": after the palette
    RegisterFonts();
    r.Parts();
    r.Glyphs();
}

// Reads the whole file into text and returns true only when the end was reached. On failure text
// is empty, so no half-read theme gets out.
bool ReadThemeFile(const std::string& path, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // A directory can also be opened read-only, so the file type is checked before reading.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[16384];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero means the end of the file and success; a negative count is a real error.
            ok = n == 0;
            break;
        }
        text.append(buf, std::size_t(n));
    }
    ::close(fd);
    if (!ok) text.clear();
    return ok;
}

// The result of the read is not needed: a missing file leaves text empty, and loading that resets
// the theme to the defaults given in Reader.
void TSkinTheme::LoadFromDir(const std::string& dir) {
    std::string d = dir;
    if (!d.empty() && d.back() == '/') d.pop_back();
    std::string text;
    ReadThemeFile(d + "/theme.ini", text);
    LoadFromText(d, text);
}

void TSkinTheme::LoadBuiltIn(const std::string& dir) {
    std::string text(kBuiltInTheme);
    // The built-in theme text ends with a line break, which the appended [glyphs] header needs in
    // order to start on its own line.
    if (!dir.empty()) text += kBuiltInGlyphs;
    LoadFromText(dir, text);
}

}  // namespace skin
