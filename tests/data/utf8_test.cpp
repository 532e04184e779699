#include "data/utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace ems;

// What a character or an ill-formed unit at the start of each text covers.
TEST(Utf8, CharactersAndIllFormedUnitsByTheirLength) {
    struct Case {
        std::string text;
        size_t char_length, bad_length;
    } cases[] = {
        {"a", 1, 1},
        {"\xC3\xA9", 2, 1},         // é
        {"\xE2\x82\xAC", 3, 1},     // €
        {"\xF0\x9F\x98\x80", 4, 1}, // an emoji
        {"\xE9", 0, 1},             // a Latin-1 byte
        {"\x80", 0, 1},             // a stray continuation byte
        {"\xC0\xAF", 0, 1},         // overlong
        {"\xED\xA0\x80", 0, 1},     // a surrogate
        {"\xF4\x90\x80\x80", 0, 1}, // beyond U+10FFFF
        {"\xE2\x82", 0, 2},         // cut short: one unit of two bytes
        {"\xF0\x9F\x98", 0, 3},     // cut short: one unit of three bytes
        {"\xE2\x82x", 0, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_char_length(c.text, 0), c.char_length) << testing::PrintToString(c.text);
        if (c.char_length == 0) {
            EXPECT_EQ(utf8_bad_length(c.text, 0), c.bad_length) << testing::PrintToString(c.text);
        }
    }
    EXPECT_TRUE(utf8_is_xml_noncharacter("\xEF\xBF\xBE", 0));
    EXPECT_TRUE(utf8_is_xml_noncharacter("\xEF\xBF\xBF", 0));
    EXPECT_FALSE(utf8_is_xml_noncharacter("\xEF\xBF\xBD", 0));
}
