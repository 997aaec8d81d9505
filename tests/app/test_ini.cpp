// The INI file: reading, typed values, rewriting without losing what it does
// not know, and atomic saving.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/errors.h"
#include "app/ini.h"
#include "support/tempdir.h"

using app::TIniFile;

namespace {

// Binary mode returns the bytes as stored, which matters when line ends are compared.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The mask keeps the permission bits and drops the file type. If stat fails, the zeroed structure
// gives 0, which matches none of the modes expected below.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(IniRead, SectionsKeysAndTrimming) {
    // One input mixes the oddities: a byte order mark, both kinds of line end, blanks around names
    // and values, a line without "=" and a line without a key.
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
    // The line is split at the first "=", so later ones belong to the value, and the blanks around
    // it are trimmed.
    EXPECT_EQ(ini.ReadString("session", "sessionid"), "abc=def");
    // Lookups ignore the case of section and key, while Sections() above returns names as the file
    // spells them.
    EXPECT_EQ(ini.ReadString("SESSION", "UserName"), "Иван Петров");
    EXPECT_EQ(ini.ReadInteger("window", "left", 5), -12);
    EXPECT_EQ(ini.ReadString("window", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("nosection", "left", "d"), "d");
    // The junk line and the one with an empty key are not listed as keys.
    EXPECT_EQ(ini.Keys("window"), (std::vector<std::string>{"left"}));
}

TEST(IniRead, IntegersNeedTheWholeValue) {
    auto ini = TIniFile::Parse("[w]\na=42\nb=4x\nc=\nd=99999999999999999999\ne=+7\n");
    EXPECT_EQ(ini.ReadInteger("w", "a", -1), 42);
    // "4x" is not read as 4: one stray character makes the whole value count as unreadable, and
    // the default is returned.
    EXPECT_EQ(ini.ReadInteger("w", "b", -1), -1);
    EXPECT_EQ(ini.ReadInteger("w", "c", -1), -1);
    // Twenty digits overflow even a 64-bit integer. The default is returned, not a clipped number.
    EXPECT_EQ(ini.ReadInteger("w", "d", -1), -1);
    EXPECT_EQ(ini.ReadInteger("w", "e", -1), 7);
}

TEST(IniRead, BooleansByFirstCharacter) {
    // A first character of "0" means false and any other means true, so "0yes" is false and the
    // word "false" is true. An empty or missing value has no first character and gives the
    // default.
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
    // Before any write, the text must come back byte for byte, comments and blank line included.
    EXPECT_EQ(ini.ToString(), original);

    ini.WriteInteger("window", "width", 800);
    ini.WriteInteger("other", "y", 2);
    ini.WriteString("session", "sessionid", "s1");
    ini.WriteBool("session", "flag", true);
    // "y" lands right after the last key of [other], ahead of the comment and blank line that
    // follow it. The new section goes to the end, set off by a blank line, and true is written as
    // 1.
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
    // Deleting one key leaves its neighbour in the same section alone.
    EXPECT_TRUE(ini.ValueExists("session", "sessionid"));
}

// Text the program does not change is written back as it was read, however
// odd, and the values read from it are the same before and after.
TEST(IniWrite, UnchangedTextKeepsEveryByte) {
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"comment after a header", "[window] ; note\nwidth=10\n"},
        {"junk after a header", "  [session]]x=1 #y\r\nsessionid=s\r\n"},
        {"CR CR line end", "[a]\r\r\nk=v\r\r\n"},
        {"CR LF file", "; c\r\n[a]\r\nk = v \r\n\r\n"},
        {"lone CR inside a line", "[a]\nk=v\rw\n"},
        {"byte order mark", "\xEF\xBB\xBF[a]\nk=v\n"},
        {"no last line break", "[a]\nk=v"},
        {"only a header, no line break", "[a]"},
        {"blank lines only", "\n\n\r\n"},
        {"duplicate sections", "[a]\nk=1\n[A]\nk=2\n"},
    };
    // Besides the bytes, the reparsed text must give the same sections and values, so writing and
    // reading agree even on lines with odd endings or duplicate sections.
    for (const auto& c : cases) {
        const auto ini = TIniFile::Parse(c.text);
        EXPECT_EQ(ini.ToString(), c.text) << c.name;
        const auto back = TIniFile::Parse(ini.ToString());
        EXPECT_EQ(back.Sections(), ini.Sections()) << c.name;
        for (const auto& section : ini.Sections())
            for (const auto& key : ini.Keys(section))
                EXPECT_EQ(back.ReadString(section, key), ini.ReadString(section, key)) << c.name;
    }
}

// Writing a value changes that value's line only; saving again changes nothing.
TEST(IniWrite, WritingAValueKeepsTheOtherLines) {
    // In each row [window] already exists, while [session] is missing from all but the last, so
    // both replacing a value and appending a section are covered. New lines follow the line ends
    // of the file.
    const struct Case {
        const char* name;
        std::string text;
        std::string want;  // after writing window/width=800 and session/sessionid=s1
    } cases[] = {
        {"comment after the header", "[window] ; note\nwidth=10\nleft = 3 \n",
         "[window] ; note\nwidth=800\nleft = 3 \n\n[session]\nsessionid=s1\n"},
        {"CR LF file: new lines use CR LF too", "[window]\r\nwidth=10\r\n",
         "[window]\r\nwidth=800\r\n\r\n[session]\r\nsessionid=s1\r\n"},
        {"CR CR lines around the written one", "[window]\r\r\nheight=5\r\r\nwidth=10\r\n",
         "[window]\r\r\nheight=5\r\r\nwidth=800\r\n\r\n[session]\r\nsessionid=s1\r\n"},
        {"last line without a line break", "[window]\nwidth=10",
         "[window]\nwidth=800\n\n[session]\nsessionid=s1\n"},
        {"the same value keeps its spelling", "[window]\nWidth = 800 \n[session]\n sessionid=s1\n",
         "[window]\nWidth = 800 \n[session]\n sessionid=s1\n"},
    };
    for (const auto& c : cases) {
        auto ini = TIniFile::Parse(c.text);
        // In the last row the stored value is already 800, so the line keeps its spelling "Width =
        // 800 " with its blanks and is not rewritten.
        ini.WriteInteger("window", "width", 800);
        ini.WriteString("session", "sessionid", "s1");
        const std::string once = ini.ToString();
        EXPECT_EQ(once, c.want) << c.name;
        auto again = TIniFile::Parse(once);
        EXPECT_EQ(again.ReadInteger("window", "width"), 800) << c.name;
        EXPECT_EQ(again.ReadString("session", "sessionid"), "s1") << c.name;
        again.WriteInteger("window", "width", 800);
        again.WriteString("session", "sessionid", "s1");
        // Writing the same values to the saved text must change nothing. Otherwise each save would
        // add blank lines or sections and the file would grow.
        EXPECT_EQ(again.ToString(), once) << c.name;
    }
}

TEST(IniWrite, ValueCannotAddLines) {
    TIniFile ini;
    // If the line breaks were written as they are, reading back would give a second header and a
    // "sessionid" key. The checks allow one section with one key.
    ini.WriteString("session", "username", "evil\n[session]\r\nsessionid=stolen");
    auto back = TIniFile::Parse(ini.ToString());
    EXPECT_EQ(back.Sections(), (std::vector<std::string>{"session"}));
    EXPECT_EQ(back.Keys("session"), (std::vector<std::string>{"username"}));
}

TEST(IniFile, LoadMissingFileCreatesNothing) {
    vxtest::TempDir dir;
    TIniFile ini;
    EXPECT_FALSE(ini.Load(dir.File("none.ini")));
    // Loading must not create the file as a side effect; the false result alone tells the caller
    // it was missing.
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.ini")));
}

TEST(IniFile, SaveReplacesWholeAndKeepsMode) {
    vxtest::TempDir dir;
    std::string path = dir.Write("s.ini", "[a]\nk=old\n");
    ::chmod(path.c_str(), 0640);
    TIniFile ini;
    ASSERT_TRUE(ini.Load(path));
    ini.WriteString("a", "k", "new");
    // Without a mode argument the new file takes over the mode of the one it replaces, here 0640.
    // The second save passes 0600, and that wins over the existing mode.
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
    // Only s.ini may remain after two saves.
    EXPECT_EQ(files, 1);
}

TEST(IniFile, FailedRenameLeavesNoTemporaryFile) {
    vxtest::TempDir dir;
    std::string path = dir.File("taken");
    std::filesystem::create_directory(path);
    // The target is a directory with something in it, which a file cannot be renamed onto. The
    // save therefore gets as far as its temporary file and fails at the last step.
    dir.Write("taken/inner", "x");
    EXPECT_THROW(TIniFile::Parse("[a]\nk=v\n").Save(path), api::EInOutError);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++entries;
    }
    // The one entry is the directory "taken" itself; its inner file is not counted, because the
    // iterator does not descend.
    EXPECT_EQ(entries, 1);
    // A missing parent directory fails earlier, at opening, and so raises a different exception
    // from the failed rename.
    EXPECT_THROW(TIniFile().Save(dir.File("no/such/dir.ini")), api::EFOpenError);
}

TEST(IniFile, FailedSaveLeavesOldFileWhole) {
    // Root is not bound by directory permissions, so the save would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    vxtest::TempDir dir;
    std::string sub = dir.File("ro");
    std::filesystem::create_directory(sub);
    std::string path = sub + "/s.ini";
    { std::ofstream(path) << "[a]\nk=old\n"; }
    ::chmod(sub.c_str(), 0500);
    TIniFile ini = TIniFile::Parse("[a]\nk=new\n");
    // With mode 0500 the directory accepts no new entries, so the temporary file cannot be
    // created. The old file has not been touched by then and can still be read.
    EXPECT_THROW(ini.Save(path), api::EFOpenError);
    EXPECT_EQ(Slurp(path), "[a]\nk=old\n");
}

// The pid of a process that has ended and been reaped.
pid_t DeadPid() {
    // The child exits at once through _exit, skipping the test program's exit handlers. It must be
    // waited for, because an unreaped child still holds its pid and would look alive.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Sorted because the iterator's order is unspecified; the result can then be compared with an
// expected list.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(IniFile, StaleTemporariesOfDeadSavesAreRemovedAndNothingElse) {
    vxtest::TempDir dir;
    const std::string path = dir.Write("s.ini", "[a]\nk=v\n");
    const std::string dead = std::to_string(DeadPid());
    const std::string self = std::to_string(::getpid());
    const std::string live = std::to_string(::getppid());  // alive, and not this process
    // Names follow the pattern "s.ini.tmp-<pid>-<number>". A file goes when its pid belongs to no
    // running process, or to this one, which has no save in progress.
    const std::vector<std::string> stale = {
        "s.ini.tmp-" + dead + "-0", "s.ini.tmp-" + dead + "-17",
        "s.ini.tmp-" + self + "-3",  // no save of this process runs now
    };
    // These names differ from the pattern in one detail each, or carry the pid of a running
    // process. Another file's temporaries and pid 0 are left alone as well.
    std::vector<std::string> kept = {
        "s.ini",
        "s.ini.tmp-" + live + "-0",  // a save running in another process
        "s.ini.tmp-" + dead,         // not a name Save makes
        "s.ini.tmp-" + dead + "-",
        "s.ini.tmp--" + dead,
        "s.ini.tmp-" + dead + "-1.bak",
        "s.ini.tmp-x" + dead + "-1",
        "other.ini.tmp-" + dead + "-0",
        "s.ini.tmp-0-0",
        "s.ini.tmp-" + dead + "-0-dir",
    };
    for (const auto& name : stale) dir.Write(name, "[session]\nsessionid=secret\n");
    for (const auto& name : kept)
        if (name != "s.ini") dir.Write(name, "foreign");
    // Named like a stale temporary but not a regular file: neither the link
    // nor the file it points to is touched, nor a directory.
    const std::string target = dir.Write("target", "foreign");
    const std::string link = "s.ini.tmp-" + dead + "-5";
    ASSERT_EQ(::symlink(target.c_str(), dir.File(link).c_str()), 0);
    const std::string subdir = "s.ini.tmp-" + dead + "-6";
    std::filesystem::create_directory(dir.File(subdir));
    // The link, its target and the directory join the expected list, which is then sorted to match
    // the order Names returns.
    kept.insert(kept.end(), {"target", link, subdir});
    std::sort(kept.begin(), kept.end());

    // Three are removed: two of the dead process and one of this process. The link and the
    // directory have matching names but are not counted.
    EXPECT_EQ(TIniFile::RemoveStaleTemporaries(path), 3);
    EXPECT_EQ(Names(dir.Path()), kept);
    EXPECT_EQ(Slurp(target), "foreign");
    // A second run finds nothing more to remove, and a directory that does not exist gives 0
    // instead of an exception.
    EXPECT_EQ(TIniFile::RemoveStaleTemporaries(path), 0);
    EXPECT_EQ(TIniFile::RemoveStaleTemporaries(dir.File("no/such/dir.ini")), 0);
}

}  // namespace
