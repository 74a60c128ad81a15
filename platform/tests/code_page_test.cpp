/*
 * Tests conversion between UTF-16, UTF-8 and byte code pages: round trips, replacement of
 * characters a code page cannot hold and of bytes that cannot be decoded, per-character byte
 * lengths, mapping of locale codeset names, and where the system code page comes from.
 * SystemCodePageTest writes the code-page value into the local-machine registry hive and reloads
 * the cached system code page around each test, with the override variable unset and the locale
 * pinned, so each source can be checked in its order of precedence.
 */
#include "platform/text/code_page.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

const std::u16string kChinese = u"中文网页收藏：测试，一二三";

TEST(CodePageTest, ChineseRoundTripsThroughGbkAndUtf8) {
    std::string gbk = Utf16ToCodePage(kCodePageGbk, kChinese);
    EXPECT_EQ(gbk.substr(0, 4), "\xD6\xD0\xCE\xC4");  // 中文
    // Each of the 13 characters is one UTF-16 unit and two GBK bytes, so 13 units give 26 bytes.
    EXPECT_EQ(gbk.size(), kChinese.size() * 2);
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, gbk), kChinese);

    std::string utf8 = Utf16ToUtf8(kChinese);
    EXPECT_EQ(utf8, "中文网页收藏：测试，一二三");
    EXPECT_EQ(Utf8ToUtf16(utf8), kChinese);

    EXPECT_EQ(ConvertCodePage(kCodePageUtf8, kCodePageGbk, utf8), gbk);
    EXPECT_EQ(ConvertCodePage(kCodePageGbk, kCodePageUtf8, gbk), utf8);

    // Other Chinese code pages, and texts long enough to need several conversion rounds.
    std::u16string long_text;
    // 500 copies of 16 units each: 8000 units.
    for (int i = 0; i < 500; ++i) long_text += kChinese + u"abc";
    for (unsigned cp : {kCodePageGbk, kCodePageGb18030, kCodePageUtf8}) {
        // Comparing inside EXPECT_TRUE reports only the expression and the code page on failure,
        // not the two 8000-unit texts.
        EXPECT_TRUE(CodePageToUtf16(cp, Utf16ToCodePage(cp, long_text)) == long_text) << cp;
    }
}

TEST(CodePageTest, UnrepresentableCharactersAreReplacedAndNothingIsCut) {
    struct Case {
        unsigned cp;
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        // An emoji (a surrogate pair) and a Hangul syllable are not in GBK: one '?' each.
        {kCodePageGbk, u"前\U0001F600中한后xyz", "\xC7\xB0?\xD6\xD0?\xBA\xF3xyz"},
        {1252, u"a中b\u00E9c",
         "a?b\xE9"
         "c"},
        // UTF-8 cannot carry a lone surrogate; U+FFFD takes its place.
        {kCodePageUtf8, u"x\xD800y", "x\xEF\xBF\xBDy"},
        {kCodePageUtf8, u"end\xDBFF", "end\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        // Everything after a replaced character must still be there: each replacement takes one
        // byte and conversion goes on.
        EXPECT_EQ(Utf16ToCodePage(c.cp, c.text), c.expected);
    }
}

TEST(CodePageTest, UndecodableBytesBecomeReplacementCharacters) {
    struct Case {
        unsigned cp;
        std::string bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {kCodePageGbk,
         "\xD6\xD0\xFF"
         "A\xCE\xC4",
         u"中\uFFFDA文"},
        {kCodePageGbk, "AB\xD6", u"AB\uFFFD"},  // a lead byte cut off at the end
        {kCodePageUtf8, "a\xC3(b", u"a\uFFFD(b"},
        {kCodePageUtf8, "\xE4\xB8\xAD\xE4\xB8", u"中\uFFFD\uFFFD"},
        {kCodePageUtf8, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    // A byte that cannot be decoded becomes one U+FFFD and decoding resumes at the next byte, so
    // the text after it survives; the last case holds a NUL, so the length, not a terminator,
    // bounds the input.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(CodePageToUtf16(c.cp, c.bytes), c.expected);
    }
}

TEST(CodePageTest, UnknownCodePageKeepsAsciiAndReplacesTheRest) {
    EXPECT_FALSE(IsCodePageSupported(12345));
    EXPECT_TRUE(IsCodePageSupported(kCodePageGbk));
    // With no known table, ASCII bytes pass through and every other byte becomes U+FFFD.
    EXPECT_EQ(CodePageToUtf16(12345,
                              "ab\xC0"
                              "c"),
              u"ab\uFFFDc");
    // Each character becomes one '?', the surrogate pair included: four characters, four bytes.
    EXPECT_EQ(Utf16ToCodePage(12345, u"a中\U0001F600b"), "a??b");
}

TEST(CodePageTest, CharacterLengthsFollowTheCodePage) {
    const std::string gbk =
        "a\x81\x61\xD6";  // 'a', a character whose second byte is 'a', a cut lead
    // CharByteLength gives the byte count of the character starting at the offset; a lead byte
    // with nothing after it counts as 1, and in code page 1252 each byte is one character.
    EXPECT_EQ(CharByteLength(kCodePageGbk, gbk, 0), 1u);
    EXPECT_EQ(CharByteLength(kCodePageGbk, gbk, 1), 2u);
    EXPECT_EQ(CharByteLength(kCodePageGbk, gbk, 3), 1u);
    EXPECT_EQ(CharByteLength(1252, gbk, 1), 1u);
    EXPECT_EQ(CharByteLength(kCodePageGb18030, "\x81\x30\x81\x30", 0), 4u);
    EXPECT_EQ(CharByteLength(kCodePageUtf8, "中", 0), 3u);
    EXPECT_EQ(CharByteLength(kCodePageUtf8, "\xE4\xB8", 0), 1u);
}

TEST(CodePageTest, LocaleCodesetsMapToCodePages) {
    struct Case {
        const char* codeset;
        unsigned cp;
    };
    const Case cases[] = {{"UTF-8", 65001},      {"utf8", 65001},           {"GBK", 936},
                          {"GB2312", 936},       {"GB18030", 54936},        {"BIG5", 950},
                          {"ISO-8859-1", 28591}, {"ANSI_X3.4-1968", 65001}, {"CP1252", 1252},
                          {"nonsense", 65001}};
    // Both the ASCII codeset name and an unknown name fall back to the UTF-8 code page.
    for (const Case& c : cases) EXPECT_EQ(CodePageOfCodeset(c.codeset), c.cp) << c.codeset;
}

// The setting is read from a fresh registry per test; the locale is pinned so the fallback is
// known.
class SystemCodePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Records whether the SYSTEM key existed, so TearDown deletes it only when this test's
        // writes created it.
        had_system_key_ = registry::KeyExists(HKEY_LOCAL_MACHINE, "SYSTEM");
        Clear();
    }
    void TearDown() override {
        Clear();
        if (!had_system_key_) registry::DeleteKey(HKEY_LOCAL_MACHINE, "SYSTEM");
    }
    static void Clear() {
        registry::DeleteValue(HKEY_LOCAL_MACHINE, kCodePageRegistryKey, kCodePageRegistryValue);
        // Reloading makes sure the cache holds no value from an earlier step or test.
        ReloadSystemCodePage();
    }
    static void SetAcp(const RegValue& v) {
        // ASSERT_TRUE inside a void helper returns from the helper only; the calling test goes on.
        ASSERT_TRUE(registry::SetValue(HKEY_LOCAL_MACHINE, kCodePageRegistryKey,
                                       kCodePageRegistryValue, v));
    }

    // These members are set before SetUp and restored after TearDown: the override variable is
    // unset, and LC_ALL makes the locale fallback UTF-8.
    testing::ScopedEnv no_override_{kCodePageEnvVariable, nullptr};
    testing::ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
    bool had_system_key_ = false;
};

TEST_F(SystemCodePageTest, RegistryThenEnvironmentThenLocale) {
    EXPECT_EQ(SystemCodePage(), kCodePageUtf8);

    SetAcp(RegValue::String("936"));
    EXPECT_EQ(SystemCodePage(), kCodePageUtf8);  // cached until reloaded
    ReloadSystemCodePage();
    EXPECT_EQ(SystemCodePage(), kCodePageGbk);
    EXPECT_EQ(Utf16ToSystem(u"中文"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(SystemToUtf16("\xD6\xD0\xCE\xC4"), u"中文");
    EXPECT_EQ(Utf8ToSystem("中文"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(SystemToUtf8("\xD6\xD0\xCE\xC4"), "中文");

    SetAcp(RegValue::DWord(54936));
    ReloadSystemCodePage();
    EXPECT_EQ(SystemCodePage(), kCodePageGb18030);

    {
        testing::ScopedEnv env(kCodePageEnvVariable, "65001");
        ReloadSystemCodePage();
        // The variable takes precedence over the registry's GB18030.
        EXPECT_EQ(SystemCodePage(), kCodePageUtf8);
    }
    {
        testing::ScopedEnv env(kCodePageEnvVariable, "not a number");
        ReloadSystemCodePage();
        // An unparsable variable is passed over, and the registry's value holds again.
        EXPECT_EQ(SystemCodePage(), kCodePageGb18030);
    }
}

TEST_F(SystemCodePageTest, UnusableSettingsArePassedOver) {
    for (const RegValue& v : {RegValue::String("12345"), RegValue::String("abc"),
                              RegValue::String(""), RegValue::DWord(0), RegValue::Binary("x")}) {
        SetAcp(v);
        ReloadSystemCodePage();
        // Each of these registry values is passed over, leaving the locale's UTF-8.
        EXPECT_EQ(SystemCodePage(), kCodePageUtf8);
    }
    testing::ScopedEnv env(kCodePageEnvVariable, "12345");
    SetAcp(RegValue::String("936"));
    ReloadSystemCodePage();
    // An unsupported code page in the variable is passed over too, so the registry's value wins.
    EXPECT_EQ(SystemCodePage(), kCodePageGbk);
}

}  // namespace
}  // namespace pgh
