// The words of an answer as a screen reader gets them.
#include "chat/plaintext.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* markdown;
    const char* plain;
};

TEST(PlainText, DropsTheMarksAndKeepsTheWords) {
    const Case cases[] = {
        {"", ""},
        {"Обикновен текст.", "Обикновен текст."},
        {"## Срокове\nТекст", "Срокове\nТекст"},
        {"#хаштаг", "#хаштаг"},  // no space: not a heading
        {"**Важно:** срокът е *кратък*.", "Важно: срокът е кратък."},
        {"__подчертано__ и `чл. 5`", "подчертано и чл. 5"},
        {"- първо\n* второ\n  - вложено", "• първо\n• второ\n  • вложено"},
        {"5 * 3 = 15", "5 * 3 = 15"},
        {"file_name_x", "file_name_x"},
        {"ред\r\nдруг", "ред\nдруг"},
        {"незатворено **", "незатворено "},
    };
    for (const Case& c : cases) EXPECT_EQ(chat::PlainText(c.markdown), c.plain) << c.markdown;
}

}  // namespace
