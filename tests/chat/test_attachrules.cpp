// The attachment rules: kinds, duplicates, limits, the status message and
// the shortened chip names.
#include "chat/attachrules.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The 64-bit type keeps products such as 20 * kMB in the type of the size map. 20 * kMB is
// 20971520, the literal used for the exact-limit file below.
constexpr std::int64_t kMB = 1024 * 1024;

// A file system of files with sizes and of folders; any other path names
// nothing. "unsized" files exist but their size cannot be read.
struct FakeFiles {
    std::map<std::string, std::int64_t> sizes;
    std::vector<std::string> dirs;
    std::vector<std::string> unsized;
    // The returned function holds a pointer to this object, not a copy of its tables. The
    // FakeFiles must therefore outlive the prober, and entries added after the call are still
    // seen.
    chat::TFileProber Prober() const {
        return [this](const std::string& path) {
            chat::TFileProbe p;
            // Paths are matched byte for byte, without letter-case folding. A test that drops the
            // same file in another case must register both spellings, as /docs/Report.PDF and
            // /DOCS/report.pdf are below.
            for (const std::string& d : dirs) p.isDir = p.isDir || d == path;
            // Sets existence alone and leaves the size at the probe's initial value, which is how
            // a file with an unreadable size is imitated.
            for (const std::string& u : unsized) p.exists = p.exists || u == path;
            const auto it = sizes.find(path);
            if (it != sizes.end()) p.size = it->second;
            // Must come after the folder and size lookups, since either of them also proves that
            // the path exists.
            p.exists = p.exists || p.isDir || it != sizes.end();
            return p;
        };
    }
};

// Numbering starts at 0, so Pdfs(3) gives /docs/f0.pdf, /docs/f1.pdf and /docs/f2.pdf. Another
// prefix gives a list that shares no path with the default one.
std::vector<std::string> Pdfs(int count, const char* prefix = "/docs/f") {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i) + ".pdf");
    return out;
}

// The list is taken by value, so the caller's list stays as it was and an expected result can be
// built inside an initializer.
std::vector<std::string> Plus(std::vector<std::string> list, const std::string& path) {
    list.push_back(path);
    return list;
}

// The near misses matter as much as the accepted kinds: x.pd and x.df would pass a loose substring
// comparison with pdf, and x.pdf.zip shows that the last dot decides.
TEST(AttachmentKind, ExtensionOfTheFileNameInAnyCase) {
    struct Case {
        const char* path;
        bool accepted;
    } cases[] = {
        {"/a/Report.PDF", true},
        {"/a/x.pdf", true},
        {"/a/x.png", true},
        {"/a/x.JPG", true},
        {"/a/x.jpeg", true},
        {"/a/x.gif", true},
        {"/a/x.webp", true},
        {"/a/x.txt", true},
        {"/a/x.md", true},
        {"/a/x.Docx", true},
        {"/a/договор.pdf", true},
        {"/a/archive.zip", false},
        {"/a/x.doc", false},
        {"/a/README", false},
        {"/a/x.", false},
        {"/a/x.pd", false},
        {"/a/x.df", false},
        {"/a/x.pdf.zip", false},
        {"/a/x.p", false},
        {"/a/dir.pdf/README", false},  // a folder's dot is not an extension
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(chat::IsAttachmentKind(c.path), c.accepted) << c.path;
}

TEST(AttachmentList, DuplicatesIgnoreLetterCaseIncludingCyrillic) {
    EXPECT_TRUE(chat::SameAttachment("/home/u/Report.PDF", "/home/u/report.pdf"));
    EXPECT_TRUE(chat::SameAttachment("/home/u/ДОГОВОР.pdf", "/home/u/договор.PDF"));
    // Ё lies outside the contiguous А to Я range in Unicode and its distance to the small letter
    // differs, so a folding rule written for that range alone would miss it.
    EXPECT_TRUE(chat::SameAttachment("/home/u/Ёлка.txt", "/home/u/ёлка.txt"));
    EXPECT_FALSE(chat::SameAttachment("/home/u/договор.pdf", "/home/u/договори.pdf"));
    // The whole path is compared, so equal file names in different folders are two attachments.
    EXPECT_FALSE(chat::SameAttachment("/home/u/a.pdf", "/home/v/a.pdf"));
    // Not UTF-8: compared after ASCII folding only, never garbled into a match.
    const std::string ff = "/x/\xff", fe = "/x/\xfe";
    // The byte 0xFF cannot occur in UTF-8. The name is appended at run time because a hex escape
    // takes in every hex digit after it, so an A written directly behind \xff would become part of
    // the escape.
    EXPECT_TRUE(chat::SameAttachment(ff + "A.pdf", ff + "a.pdf"));
    EXPECT_FALSE(chat::SameAttachment(ff + "a.pdf", fe + "a.pdf"));

    std::vector<std::string> list = {"/a/One.pdf", "/a/Две.pdf"};
    // The result is a zero-based index, so the second entry gives 1, and -1 means no match.
    EXPECT_EQ(chat::FindAttachment(list, "/a/две.PDF"), 1);
    EXPECT_EQ(chat::FindAttachment(list, "/a/three.pdf"), -1);
    // Removal uses the same case-insensitive match as the search and edits the list in place. The
    // second attempt below returns false because the entry has already gone.
    EXPECT_TRUE(chat::RemoveAttachment(list, "/a/ONE.pdf"));
    EXPECT_EQ(list, std::vector<std::string>{"/a/Две.pdf"});
    EXPECT_FALSE(chat::RemoveAttachment(list, "/a/One.pdf"));
}

TEST(AddAttachments, RulesAndMessages) {
    // This local hides the namespace alias fs, so std::filesystem cannot be reached by that name
    // inside this test.
    FakeFiles fs;
    // The name folder.pdf passes the extension rule, so the probe's folder flag is what has to
    // reject it.
    fs.dirs = {"/docs/folder", "/docs/folder.pdf"};
    // held.pdf is over the 20 MB limit for one file, but it appears just as an already attached
    // file. With its 30 MB, big1.pdf would make 50 MB and is refused, while the 100 bytes of
    // small.txt still fit under 48 MB.
    fs.sizes = {{"/docs/exact.pdf", 20971520}, {"/docs/over.pdf", 20971521},
                {"/docs/big1.pdf", 20 * kMB},  {"/docs/big2.pdf", 20 * kMB},
                {"/docs/big3.pdf", 20 * kMB},  {"/docs/small.txt", 100},
                {"/docs/held.pdf", 30 * kMB},  {"/docs/Report.PDF", 10},
                {"/DOCS/report.pdf", 10},      {"/docs/SMALL.TXT", 100}};
    fs.unsized = {"/docs/fifo.pdf"};
    // Ten bytes each keeps these files far from both size limits, so the count of 12 is what
    // decides in the cases that use them.
    for (const std::string& p : Pdfs(15)) fs.sizes[p] = 10;
    for (const std::string& p : Pdfs(11, "/docs/g")) fs.sizes[p] = 10;

    // In the last full case 11 files are held: the zip and the oversized file take no place,
    // big1.pdf becomes the twelfth and big2.pdf is one too many. The total would be about 40 MB,
    // so the count alone refuses it.
    struct Case {
        const char* name;
        std::vector<std::string> current;
        std::vector<std::string> paths;
        std::vector<std::string> after;
        std::string message;
    } cases[] = {
        {"a folder is unsupported, leading space trimmed",
         {},
         {"/docs/folder"},
         {},
         "1 пропуснати (неподдържан вид)."},
        {"a folder named like a document is still a folder",
         {},
         {"/docs/folder.pdf"},
         {},
         "1 пропуснати (неподдържан вид)."},
        {"unsupported kinds",
         {},
         {"/docs/archive.zip", "/docs/Report.PDF"},
         {"/docs/Report.PDF"},
         "Добавени 1 файл(а). 1 пропуснати (неподдържан вид)."},
        {"the same file again",
         {"/docs/Report.PDF"},
         {"/docs/Report.PDF"},
         {"/docs/Report.PDF"},
         "Файловете вече са прикачени."},
        {"the same path in other letter case",
         {"/docs/Report.PDF"},
         {"/DOCS/report.pdf"},
         {"/docs/Report.PDF"},
         "Файловете вече са прикачени."},
        {"a duplicate within one drop",
         {},
         {"/docs/small.txt", "/docs/SMALL.TXT"},
         {"/docs/small.txt"},
         "Добавени 1 файл(а)."},
        {"duplicates are not reported beside other skips",
         {"/docs/small.txt"},
         {"/docs/small.txt", "/docs/a.zip"},
         {"/docs/small.txt"},
         "1 пропуснати (неподдържан вид)."},
        {"exactly 20 MB is accepted, one byte more is not",
         {},
         {"/docs/exact.pdf", "/docs/over.pdf"},
         {"/docs/exact.pdf"},
         "Добавени 1 файл(а). 1 пропуснати (над 20 MB)."},
        {"15 small files: 12 added",
         {},
         Pdfs(15),
         Pdfs(12),
         "Добавени 12 файл(а). 3 пропуснати (макс. 12 файла)."},
        {"a full list takes nothing more",
         Pdfs(12),
         {"/docs/small.txt"},
         Pdfs(12),
         "1 пропуснати (макс. 12 файла)."},
        {"three 20 MB files exceed 48 MB in total",
         {},
         {"/docs/big1.pdf", "/docs/big2.pdf", "/docs/big3.pdf"},
         {"/docs/big1.pdf", "/docs/big2.pdf"},
         "Добавени 2 файл(а). 1 пропуснати (общо над 48 MB)."},
        {"the total counts files already attached",
         {"/docs/held.pdf"},
         {"/docs/big1.pdf", "/docs/small.txt"},
         {"/docs/held.pdf", "/docs/small.txt"},
         "Добавени 1 файл(а). 1 пропуснати (общо над 48 MB)."},
        {"an unreadable size counts 0",
         {},
         {"/docs/fifo.pdf"},
         {"/docs/fifo.pdf"},
         "Добавени 1 файл(а)."},
        {"a file that no longer exists is skipped at once",
         {},
         {"/docs/vanished.pdf", "/docs/small.txt"},
         {"/docs/small.txt"},
         "Добавени 1 файл(а). 1 пропуснати (неподдържан вид)."},
        {"an attached file that vanished counts 0 in the total",
         {"/docs/vanished.pdf", "/docs/held.pdf"},
         {"/docs/big1.pdf"},
         {"/docs/vanished.pdf", "/docs/held.pdf"},
         "1 пропуснати (общо над 48 MB)."},
        {"every kind of skip, in order",
         Pdfs(11, "/docs/g"),
         {"/docs/x.zip", "/docs/over.pdf", "/docs/big1.pdf", "/docs/big2.pdf"},
         Plus(Pdfs(11, "/docs/g"), "/docs/big1.pdf"),
         "Добавени 1 файл(а). 1 пропуснати (неподдържан вид). 1 пропуснати (над 20 MB). "
         "1 пропуснати (макс. 12 файла)."},
        {"nothing given", {}, {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const chat::TAddAttachmentsResult r =
            chat::AddAttachmentPaths(c.current, c.paths, fs.Prober());
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.attachments, c.after);
        // The result list includes the files held before, so the number added equals its growth.
        // Skipped and duplicate paths must not be counted.
        EXPECT_EQ(r.added, static_cast<int>(r.attachments.size() - c.current.size()));
    }
}

TEST(AddAttachments, OverTotalIsCheckedAfterTheCountLimit) {
    // With 12 files attached, a big file is "too many", not "over the total".
    FakeFiles fs;
    // Twelve files of 4 MB fill the count and the total exactly, so one more byte breaks both
    // rules and the counters below show which was tested first.
    for (const std::string& p : Pdfs(12)) fs.sizes[p] = 4 * kMB;  // 48 MB held
    fs.sizes["/docs/one.pdf"] = 1;
    const chat::TAddAttachmentsResult r =
        chat::AddAttachmentPaths(Pdfs(12), {"/docs/one.pdf"}, fs.Prober());
    EXPECT_EQ(r.tooMany, 1);
    EXPECT_EQ(r.overTotal, 0);
}

TEST(AddAttachments, RealFilesThroughTheFileSystem) {
    // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vx-attach-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. The probe below can then rely on a size of 3.
    std::ofstream(root / "Report.PDF") << "pdf";
    std::ofstream(root / "big.pdf").close();
    fs::resize_file(root / "big.pdf", 20971521);  // sparse
    fs::create_directory(root / "folder");

    // No prober is passed here, so the default one reads the real disk.
    const chat::TAddAttachmentsResult r = chat::AddAttachmentPaths(
        {},
        {(root / "Report.PDF").string(), (root / "big.pdf").string(), (root / "folder").string()});
    EXPECT_EQ(r.attachments, std::vector<std::string>{(root / "Report.PDF").string()});
    // The oversized file was given before the folder, yet the unsupported kind is reported first:
    // the message follows a fixed order of reasons, not the order of the paths.
    EXPECT_EQ(r.message,
              "Добавени 1 файл(а). 1 пропуснати (неподдържан вид). 1 пропуснати (над 20 MB).");
    EXPECT_EQ(chat::ProbeFile((root / "Report.PDF").string()).size, 3);
    EXPECT_TRUE(chat::ProbeFile((root / "folder").string()).isDir);
    EXPECT_EQ(chat::ProbeFile((root / "gone").string()).size, 0);
    EXPECT_FALSE(chat::ProbeFile((root / "gone").string()).exists);
    EXPECT_TRUE(chat::ProbeFile((root / "folder").string()).exists);
    // The link exists but its target does not. It has to be skipped like a missing file, although
    // its name ends in .pdf.
    fs::create_symlink(root / "gone", root / "dangling.pdf");
    EXPECT_EQ(chat::AddAttachmentPaths({}, {(root / "dangling.pdf").string()}).message,
              "1 пропуснати (неподдържан вид).");
    // Failed EXPECT checks do not leave the test, so the folder is removed even after one of them
    // fails.
    fs::remove_all(root);
}

TEST(AttachmentChips, HintAndFileName) {
    EXPECT_EQ(chat::AttachHint(0), "Изберете или пуснете файлове в прозореца");
    EXPECT_EQ(chat::AttachHint(3), "Прикачени файлове: 3");
    EXPECT_EQ(chat::AttachmentFileName("/home/u/Документи/договор.pdf"), "договор.pdf");
    // With no slash in the path the whole string is the name.
    EXPECT_EQ(chat::AttachmentFileName("bare.pdf"), "bare.pdf");
}

TEST(AttachmentChips, ShortenedNameCountsUtf8Characters) {
    // 10 px per character, "…" included.
    auto measure = [](const std::string& s) {
        int chars = 0;
        // UTF-8 continuation bytes have the top bits 10 and are left out, so each character counts
        // once by its lead byte. The three bytes of "…" count as one character, 10 px.
        for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
        return chars * 10;
    };
    // At 89 px the nine characters of short.pdf need 90, so seven are kept and the ellipsis makes
    // it 80. At width 0 one character and the ellipsis remain although they do not fit, while an
    // empty name gets no ellipsis.
    struct Case {
        const char* name;
        int maxWidth;
        const char* shown;
    } cases[] = {
        {"short.pdf", 90, "short.pdf"},  // fits exactly
        {"short.pdf", 89, "short.p…"},
        {"договор_за_наем.pdf", 80, "договор…"},  // 7 characters, not 7 bytes
        {"договор.pdf", 30, "до…"},
        {"договор.pdf", 29, "д…"},  // not even two characters fit
        {"договор.pdf", 0, "д…"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chat::ShortenChipName(c.name, c.maxWidth, measure), c.shown)
            << c.name << " in " << c.maxWidth;
    }
}

}  // namespace
