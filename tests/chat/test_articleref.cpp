// Article numbers of references and the names proposed for exported answers.
#include "chat/articleref.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Everything before the first digit is skipped, whatever the prefix. The number then runs to a
// space, comma, semicolon or bracket. A full stop does not end it, so 19.2 stays whole, and a
// reference without digits gives an empty string.
TEST(ArticleNumber, FromTheFirstDigitToTheNextDelimiter) {
    struct Case {
        const char* ref;
        const char* number;
    } cases[] = {
        {"чл. 45, ал. 2", "45"},
        {"чл. 4а", "4а"},  // a Cyrillic letter suffix stays whole
        {"чл.45;", "45"},
        {"чл. 12(3)", "12"},
        {"чл. 7) т. 1", "7"},
        {"45", "45"},
        {"§ 1 ПЗР", "1"},
        {"чл. 3б ал. 1", "3б"},
        {"чл. 19.2", "19.2"},
        {"чл. ", ""},
        {"", ""},
        {"преамбюл", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(chat::ArticleNumber(c.ref), c.number) << c.ref;
}

// Each forbidden character is replaced by one dash and spaces are kept, so a colon followed by a
// space and a quote becomes dash, space, dash. ExportFileName cleans the name first and then adds
// the dot and the format.
TEST(ExportName, ForbiddenCharactersBecomeDashes) {
    EXPECT_EQ(chat::SanitizeExportName("Договор: \"наем\" * 2 / 3 <а> ? \\ |"),
              "Договор- -наем- - 2 - 3 -а- - - -");
    EXPECT_EQ(chat::SanitizeExportName("Искова молба"), "Искова молба");
    EXPECT_EQ(chat::ExportFileName("a/b", "pdf"), "a-b.pdf");
}

// The title is the first line without its Markdown marks, cleaned like any other export name. A
// blank answer has no title and gets a fixed name.
TEST(ExportName, SuggestedFromTheAnswersTitle) {
    EXPECT_EQ(chat::SuggestedExportName("## **Договор за наем**\nтекст"), "Договор за наем");
    EXPECT_EQ(chat::SuggestedExportName("Срок: 3 дни?\n"), "Срок- 3 дни-");
    EXPECT_EQ(chat::SuggestedExportName("   \n "), "документ");
}

// A filter is made of label and pattern pairs separated by bars, with the entry for all files
// last. An unknown format such as rtf gets the plain text entry.
TEST(ExportName, FilterPerFormat) {
    const std::string all = "|Всички файлове (*.*)|*.*";
    EXPECT_EQ(chat::ExportFilter("docx"), "Word документ (*.docx)|*.docx" + all);
    EXPECT_EQ(chat::ExportFilter("pdf"), "PDF документ (*.pdf)|*.pdf" + all);
    EXPECT_EQ(chat::ExportFilter("md"), "Markdown (*.md)|*.md" + all);
    EXPECT_EQ(chat::ExportFilter("txt"), "Текстов файл (*.txt)|*.txt" + all);
    EXPECT_EQ(chat::ExportFilter("rtf"), "Текстов файл (*.txt)|*.txt" + all);
}

// The comparison ignores case and looks at the very end of the path. A different extension is kept
// and the right one added after it, .doc does not pass for .docx, a dot in a folder name has no
// effect, and a trailing dot stays, giving two in a row.
TEST(ExportName, ExtensionAppendedUnlessAlreadyThere) {
    struct Case {
        const char* path;
        const char* format;
        const char* result;
    } cases[] = {
        {"/home/u/отговор", "pdf", "/home/u/отговор.pdf"},
        {"/home/u/отговор.pdf", "pdf", "/home/u/отговор.pdf"},
        {"/home/u/отговор.PDF", "pdf", "/home/u/отговор.PDF"},
        {"/home/u/отговор.txt", "pdf", "/home/u/отговор.txt.pdf"},
        {"/home/u/v1.2/отговор", "docx", "/home/u/v1.2/отговор.docx"},
        {"/home/u/отговор.", "md", "/home/u/отговор..md"},
        {"/home/u/отговор.doc", "docx", "/home/u/отговор.doc.docx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chat::EnsureExportExtension(c.path, c.format), c.result) << c.path;
    }
}

}  // namespace
