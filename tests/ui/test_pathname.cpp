/*
 * Compares ui::FileNameOf with a table of paths: the name is what follows the last slash, so an
 * empty path or one ending in a slash gives an empty name.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/pathname.h"

namespace {

TEST(FileNameOf, LastComponentOfThePath) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/home/u/Документи/договор.docx", "договор.docx"},
        {"договор.docx", "договор.docx"},
        {"relative/dir/a.pdf", "a.pdf"},
        {"/home/u/dir/", ""},
        {"/", ""},
        {"", ""},
        {"/home/u/.bashrc", ".bashrc"},
        {"/home/u/име с интервал.txt", "име с интервал.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::FileNameOf(c.path), c.name) << c.path;
}

}  // namespace
