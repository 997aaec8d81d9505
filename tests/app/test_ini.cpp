// The INI file: reading, typed values, rewriting without losing what it does
// not know, and atomic saving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/errors.h"
#include "app/ini.h"
#include "support/tempdir.h"

using app::TIniFile;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(IniRead, SectionsKeysAndTrimming) {
    auto ini = TIniFile::Parse(
        "\xEF\xBB\xBF; comment\r\n"
        "[session]\r\n"
        "sessionid = abc=def \r\n"
        "username=Иван Петров\r\n"
        "  [ Window ]  \n"
        "left=-12\n"
        "junk line\n"
        "=no key\n");
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"session", "Window"}));
    EXPECT_EQ(ini.ReadString("session", "sessionid"), "abc=def");
    EXPECT_EQ(ini.ReadString("SESSION", "UserName"), "Иван Петров");
    EXPECT_EQ(ini.ReadInteger("window", "left", 5), -12);
    EXPECT_EQ(ini.ReadString("window", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("nosection", "left", "d"), "d");
    EXPECT_EQ(ini.Keys("window"), (std::vector<std::string>{"left"}));
}

TEST(IniRead, IntegersNeedTheWholeValue) {
    auto ini = TIniFile::Parse("[w]\na=42\nb=4x\nc=\nd=99999999999999999999\ne=+7\n");
    EXPECT_EQ(ini.ReadInteger("w", "a", -1), 42);
    EXPECT_EQ(ini.ReadInteger("w", "b", -1), -1);
    EXPECT_EQ(ini.ReadInteger("w", "c", -1), -1);
    EXPECT_EQ(ini.ReadInteger("w", "d", -1), -1);
    EXPECT_EQ(ini.ReadInteger("w", "e", -1), 7);
}

TEST(IniRead, BooleansByFirstCharacter) {
    auto ini = TIniFile::Parse("[w]\nzero=0\none=1\nzerox=0yes\nword=false\ntrue=true\nempty=\n");
    struct Case {
        const char* key;
        bool def;
        bool want;
    } cases[] = {
        {"zero", true, false},   {"one", false, true},    {"zerox", true, false},
        {"word", false, true},   {"true", false, true},   {"empty", true, true},
        {"empty", false, false}, {"missing", true, true}, {"missing", false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ini.ReadBool("w", c.key, c.def), c.want) << c.key;
}

TEST(IniWrite, KeepsUnknownLinesAndOrder) {
    const std::string original =
        "# made by hand\n"
        "[other]\n"
        "x=1\n"
        "; note inside\n"
        "\n"
        "[window]\n"
        "width=10\n";
    auto ini = TIniFile::Parse(original);
    EXPECT_EQ(ini.ToString(), original);

    ini.WriteInteger("window", "width", 800);
    ini.WriteInteger("other", "y", 2);
    ini.WriteString("session", "sessionid", "s1");
    ini.WriteBool("session", "flag", true);
    EXPECT_EQ(ini.ToString(),
              "# made by hand\n"
              "[other]\n"
              "x=1\n"
              "y=2\n"
              "; note inside\n"
              "\n"
              "[window]\n"
              "width=800\n"
              "\n"
              "[session]\n"
              "sessionid=s1\n"
              "flag=1\n");

    ini.EraseSection("other");
    ini.DeleteKey("session", "flag");
    EXPECT_FALSE(ini.SectionExists("other"));
    EXPECT_FALSE(ini.ValueExists("session", "flag"));
    EXPECT_TRUE(ini.ValueExists("session", "sessionid"));
}

TEST(IniWrite, ValueCannotAddLines) {
    TIniFile ini;
    ini.WriteString("session", "username", "evil\n[session]\r\nsessionid=stolen");
    auto back = TIniFile::Parse(ini.ToString());
    EXPECT_EQ(back.Sections(), (std::vector<std::string>{"session"}));
    EXPECT_EQ(back.Keys("session"), (std::vector<std::string>{"username"}));
}

TEST(IniFile, LoadMissingFileCreatesNothing) {
    vxtest::TempDir dir;
    TIniFile ini;
    EXPECT_FALSE(ini.Load(dir.File("none.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.ini")));
}

TEST(IniFile, SaveReplacesWholeAndKeepsMode) {
    vxtest::TempDir dir;
    std::string path = dir.Write("s.ini", "[a]\nk=old\n");
    ::chmod(path.c_str(), 0640);
    TIniFile ini;
    ASSERT_TRUE(ini.Load(path));
    ini.WriteString("a", "k", "new");
    ini.Save(path);
    EXPECT_EQ(Slurp(path), "[a]\nk=new\n");
    EXPECT_EQ(ModeOf(path), 0640u);

    ini.Save(path, 0600);
    EXPECT_EQ(ModeOf(path), 0600u);
    // No temporary file stays behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(IniFile, FailedRenameLeavesNoTemporaryFile) {
    vxtest::TempDir dir;
    std::string path = dir.File("taken");
    std::filesystem::create_directory(path);
    dir.Write("taken/inner", "x");
    EXPECT_THROW(TIniFile::Parse("[a]\nk=v\n").Save(path), api::EInOutError);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_THROW(TIniFile().Save(dir.File("no/such/dir.ini")), api::EFOpenError);
}

TEST(IniFile, FailedSaveLeavesOldFileWhole) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    vxtest::TempDir dir;
    std::string sub = dir.File("ro");
    std::filesystem::create_directory(sub);
    std::string path = sub + "/s.ini";
    { std::ofstream(path) << "[a]\nk=old\n"; }
    ::chmod(sub.c_str(), 0500);
    TIniFile ini = TIniFile::Parse("[a]\nk=new\n");
    EXPECT_THROW(ini.Save(path), api::EFOpenError);
    EXPECT_EQ(Slurp(path), "[a]\nk=old\n");
}

}  // namespace
