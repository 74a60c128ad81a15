/*
 * Tests locale-aware comparison and sort keys: order follows the collation rather than byte
 * values, sort keys order exactly like LocaleCompare, byte strings in a code page are decoded
 * before comparing, and choosing another collation locale changes the order. The locale setting
 * outlives a single test, so the fixture sets it back to "root" after each one.
 */
#include "platform/text/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/text/code_page.h"

namespace pgh {
namespace {

class CollationTest : public ::testing::Test {
  protected:
    void TearDown() override { SetCollationLocale("root"); }
};

// LocaleCompare and compare may return any magnitude, so only the sign is compared.
int Sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

TEST_F(CollationTest, OrdersByLanguageNotByBytes) {
    EXPECT_LT(LocaleCompare(u"apple", u"Banana", CaseRule::Sensitive), 0);
    EXPECT_LT(LocaleCompare(u"e", u"\u00E9", CaseRule::Sensitive), 0);
    EXPECT_LT(LocaleCompare(u"\u00E9", u"f", CaseRule::Sensitive), 0);
    EXPECT_NE(LocaleCompare(u"abc", u"ABC", CaseRule::Sensitive), 0);
    EXPECT_EQ(LocaleCompare(u"abc", u"ABC", CaseRule::Insensitive), 0);
    EXPECT_NE(LocaleCompare(u"abc", u"ab\u00E7", CaseRule::Insensitive), 0);
}

TEST_F(CollationTest, SortKeysOrderLikeTheComparison) {
    const std::vector<std::u16string> words = {
        u"b",  u"A",    u"a", u"ab", u"Ab", u"\u00E9t\u00E9", u"ete", u"Zebra", u"中文",
        u"中", u"收藏", u"",  u"10", u"9",  u"a b",           u"a-b"};
    // 16 words give 256 ordered pairs under each rule, 512 checks in all, including the empty
    // string against itself.
    for (CaseRule rule : {CaseRule::Sensitive, CaseRule::Insensitive}) {
        for (const auto& x : words) {
            for (const auto& y : words) {
                EXPECT_EQ(Sign(LocaleSortKey(x, rule).compare(LocaleSortKey(y, rule))),
                          Sign(LocaleCompare(x, y, rule)));
            }
        }
    }
}

TEST_F(CollationTest, EightBitTextIsComparedAsItsCharacters) {
    std::u16string a = u"收藏夹", b = u"网页";
    std::string ga = Utf16ToCodePage(kCodePageGbk, a), gb = Utf16ToCodePage(kCodePageGbk, b);
    int expected = Sign(LocaleCompare(a, b, CaseRule::Sensitive));
    EXPECT_EQ(Sign(LocaleCompare(ga, gb, CaseRule::Sensitive, kCodePageGbk)), expected);
    // The GBK bytes are decoded first, so the key equals the one built from the UTF-16 text.
    EXPECT_EQ(LocaleSortKey(ga, CaseRule::Sensitive, kCodePageGbk),
              LocaleSortKey(a, CaseRule::Sensitive));
    EXPECT_EQ(
        Sign(LocaleCompare(Utf16ToUtf8(a), Utf16ToUtf8(b), CaseRule::Sensitive, kCodePageUtf8)),
        expected);
}

TEST_F(CollationTest, ConfiguredLocaleChangesTheOrder) {
    // Pinyin: a (啊) < bo (波) < zhong (中); the root collation orders these by code point.
    std::vector<std::u16string> words = {u"中", u"波", u"啊"};
    // Sorts a copy, so each call starts from the same unsorted order.
    auto sorted = [&] {
        std::vector<std::u16string> w = words;
        std::sort(w.begin(), w.end(), [](const auto& x, const auto& y) {
            return LocaleCompare(x, y, CaseRule::Sensitive) < 0;
        });
        return w;
    };
    // Under the root collation the order is 中, 啊, 波.
    EXPECT_EQ(sorted(), (std::vector<std::u16string>{u"中", u"啊", u"波"}));
    SetCollationLocale("zh");
    EXPECT_EQ(CollationLocale(), "zh");
    EXPECT_EQ(sorted(), (std::vector<std::u16string>{u"啊", u"波", u"中"}));
}

}  // namespace
}  // namespace pgh
