// The document argument of the command line.
#include "app/startupdoc.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh directory holding documents, files of other kinds, and things that merely
// carry a document's name: a folder, links and a FIFO.
class StartupDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the template must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/vx-startdoc-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        for (const char* name :
             {"contract.pdf", "Report.PDF", "Offer.DocX", "notes.txt", "old.doc", "draft.odt",
              "memo.rtf", "photo.png", "archive.pdf.zip", "README", "имот договор.pdf"}) {
            std::ofstream(root_ / name) << "x";
        }
        fs::create_directory(root_ / "folder.pdf");
        std::ofstream(root_ / "folder.pdf" / "inside") << "x";
        fs::create_symlink(root_ / "contract.pdf", root_ / "link.pdf");
        // A symbolic link may be created without its target existing, which gives a link whose own
        // name looks right but leads nowhere.
        fs::create_symlink(root_ / "missing.pdf", root_ / "dangling.pdf");
        // Opening a FIFO for reading blocks until a writer appears, so the check has to go by file
        // type and not by trying to read.
        mkfifo((root_ / "pipe.pdf").c_str(), 0600);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports failures without throwing, so a cleanup problem does not
        // fail the test.
        fs::remove_all(root_, ec);
    }
    std::string At(const char* name) const { return (root_ / name).string(); }

    fs::path root_;
};

// Accepted are pdf, docx, doc, odt, rtf and txt in upper, lower or mixed case. Only the last
// extension counts, so archive.pdf.zip is a zip.
TEST_F(StartupDocumentTest, AcceptsOnlyExistingFilesOfTheSixKinds) {
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {
        {"contract.pdf", true},
        {"Report.PDF", true},
        {"Offer.DocX", true},
        {"notes.txt", true},
        {"old.doc", true},
        {"draft.odt", true},
        {"memo.rtf", true},
        {"имот договор.pdf", true},
        {"link.pdf", true},  // a link to a document counts as the document
        {"photo.png", false},
        {"archive.pdf.zip", false},
        {"README", false},
        {"folder.pdf", false},         // a directory is not a file
        {"folder.pdf/inside", false},  // the extension is the file name's, not a folder's
        {"missing.pdf", false},
        {"dangling.pdf", false},
        {"pipe.pdf", false},  // reading it would block the upload
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::IsDocumentFile(At(c.name)), c.accepted) << c.name;
    }
    EXPECT_FALSE(app::IsDocumentFile(""));
}

TEST_F(StartupDocumentTest, FirstArgumentIsMadeAbsoluteAndTheRestIgnored) {
    // The working directory belongs to the whole process. It is saved here and restored at the
    // end, before TearDown removes the directory the test has moved into.
    const fs::path cwd = fs::current_path();
    fs::current_path(root_);

    // argv[0] is the program, so the document is looked for at index 1. The valid notes.txt after
    // it must not be taken.
    const char* relative[] = {"vandrilex", "Report.PDF", "notes.txt"};
    EXPECT_EQ(app::DocumentArgument(3, relative), At("Report.PDF"));

    const char* absolute[] = {"vandrilex", "/nonexistent/x.pdf"};
    std::string abs = At("contract.pdf");
    // Replaces the placeholder path before the array is used. The pointer stays valid because abs
    // lives until the end of the test.
    absolute[1] = abs.c_str();
    EXPECT_EQ(app::DocumentArgument(2, absolute), abs);

    // An unsuitable first argument gives an empty result, and the valid contract.pdf behind it is
    // not tried instead.
    const char* imageFirst[] = {"vandrilex", "photo.png", "contract.pdf"};
    EXPECT_EQ(app::DocumentArgument(3, imageFirst), "");
    const char* folder[] = {"vandrilex", "folder.pdf"};
    EXPECT_EQ(app::DocumentArgument(2, folder), "");
    const char* none[] = {"vandrilex"};
    EXPECT_EQ(app::DocumentArgument(1, none), "");

    // TakeStartupDocument leaves its result in the global StartupDocument.
    app::TakeStartupDocument(3, relative);
    EXPECT_EQ(app::StartupDocument, At("Report.PDF"));
    // A second call with nothing acceptable must clear the earlier document rather than keep it.
    // It also leaves the global empty for later tests.
    app::TakeStartupDocument(3, imageFirst);
    EXPECT_EQ(app::StartupDocument, "");

    fs::current_path(cwd);
}

}  // namespace
