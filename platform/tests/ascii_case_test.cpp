#include "platform/text/ascii_case.h"

#include <gtest/gtest.h>

#include "platform/text/code_page.h"

namespace pgh {
namespace {

TEST(AsciiCaseTest, OnlyAsciiLettersChange) {
    EXPECT_EQ(AsciiUpperCase("abc xyz_ÀÉ中文é", kCodePageUtf8), "ABC XYZ_ÀÉ中文é");
    EXPECT_EQ(AsciiLowerCase("ABC XYZ_ÀÉ中文", kCodePageUtf8), "abc xyz_ÀÉ中文");
    EXPECT_EQ(AsciiUpperCase("\xE9z", 1252), "\xE9Z");
    EXPECT_EQ(AsciiUpperCase(u"abcé中"), u"ABCé中");
    EXPECT_EQ(AsciiLowerCase(u"ABCÉ中"), u"abcÉ中");
}

// In GBK the second byte of a character may be an ASCII letter: 0x81 0x61 and 0x81 0x41 are two
// different characters, which byte-wise folding would merge.
TEST(AsciiCaseTest, SecondBytesOfDoubleByteCharactersAreLeftAlone) {
    const std::string lower_trail = "x\x81\x61y";
    const std::string upper_trail = "X\x81\x41Y";
    EXPECT_EQ(AsciiUpperCase(lower_trail, kCodePageGbk), "X\x81\x61Y");
    EXPECT_EQ(AsciiLowerCase(upper_trail, kCodePageGbk), "x\x81\x41y");
    EXPECT_FALSE(AsciiSameText(lower_trail, upper_trail, kCodePageGbk));
    EXPECT_NE(AsciiCompareText(lower_trail, upper_trail, kCodePageGbk), 0);
    EXPECT_TRUE(AsciiSameText("X\x81\x61y", lower_trail, kCodePageGbk));
    // A search never starts inside a character.
    EXPECT_EQ(AsciiFindText("\x81\x61"
                            "A",
                            "a", kCodePageGbk),
              2u);
    EXPECT_EQ(AsciiFindText("\x81\x61", "A", kCodePageGbk), std::string_view::npos);
}

TEST(AsciiCaseTest, ComparesAsUpperCaseBytes) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"abc", "ABC", 0},        {"abc", "ABD", -1}, {"ab", "ABC", -1}, {"", "", 0},
        {"a_", "aB", 1},           // '_' follows the upper-case letters
        {"\xE4\xB8\xAD", "a", 1},  // bytes compare unsigned
    };
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(sign(AsciiCompareText(c.a, c.b, kCodePageUtf8)), c.sign);
        EXPECT_EQ(sign(AsciiCompareText(c.b, c.a, kCodePageUtf8)), -c.sign);
        EXPECT_EQ(AsciiSameText(c.a, c.b, kCodePageUtf8), c.sign == 0);
    }
    EXPECT_TRUE(AsciiSameText(u"Pagehoard", u"PAGEHOARD"));
    EXPECT_LT(AsciiCompareText(u"a", u"B"), 0);
}

}  // namespace
}  // namespace pgh
