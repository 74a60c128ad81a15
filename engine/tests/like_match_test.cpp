// LIKE matching: the shortcuts for common pattern shapes agree with plain backtracking.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "engine/exec/exec_value.h"

namespace pgh {
namespace {

// The rule written down directly: "%" any run, "_" one character, others themselves.
bool ReferenceLike(std::string_view v, std::string_view p) {
    // An empty pattern matches only an empty value.
    if (p.empty()) return v.empty();
    if (p[0] == '%') {
        // A leading % tries every split, up to skipping the whole value, so it also matches an
        // empty run.
        for (std::size_t skip = 0; skip <= v.size(); ++skip)
            if (ReferenceLike(v.substr(skip), p.substr(1))) return true;
        return false;
    }
    if (v.empty()) return false;
    // _ matches any single byte; any other pattern byte must equal the value byte, so a % or _ in
    // the value is a plain character.
    if (p[0] != '_' && p[0] != v[0]) return false;
    return ReferenceLike(v.substr(1), p.substr(1));
}

TEST(LikeMatchTest, CommonShapesAndTheirEdges) {
    struct TCase {
        const char* Value;
        const char* Pattern;
        bool Match;
    };
    const TCase cases[] = {
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"", "%", true},
        {"abc", "%", true},
        {"abc", "a%", true},
        {"abc", "b%", false},
        {"abc", "%c", true},
        {"abc", "%b", false},
        {"abc", "a%c", true},
        {"ac", "a%c", true},
        {"a", "a%a", false},  // head and tail must not overlap
        {"aa", "a%a", true},
        {"abc", "%b%", true},
        {"abc", "%x%", false},
        {"", "%x%", false},
        {"x", "%x%", true},
        {"abxab", "ab%ab%", true},
        {"abab", "ab%ab%", true},
        {"aba", "ab%ab%", false},  // the middle text starts after the head
        {"abc", "%%", true},
        {"abc", "a%%", true},
        {"abc", "_b_", true},
        {"abc", "__", false},
        {"abc", "%_c", true},
        {"ab\xE4\xB8\xAD", "%\xE4\xB8\xAD", true},  // bytes, not characters
        {"a%c", "a%c", true},
    };
    for (const TCase& c : cases) {
        // Each case is checked against both LikeMatch and the reference, so the table also tests
        // the reference itself.
        EXPECT_EQ(LikeMatch(c.Value, c.Pattern), c.Match) << c.Value << " LIKE " << c.Pattern;
        EXPECT_EQ(ReferenceLike(c.Value, c.Pattern), c.Match) << "reference, " << c.Pattern;
    }
}

TEST(LikeMatchTest, AgreesWithTheRuleOnRandomPatterns) {
    // The fixed seed makes the 20000 cases the same on every run, so a failure repeats.
    std::mt19937 random(5);
    const std::string_view pattern_chars = "ab%_";
    const std::string_view value_chars = "ab";
    auto make = [&](std::string_view alphabet, std::size_t max_length) {
        // Lengths run from 0 to max_length, so empty patterns and empty values both occur.
        std::string s(random() % (max_length + 1), ' ');
        for (char& ch : s) ch = alphabet[random() % alphabet.size()];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string pattern = make(pattern_chars, 6);
        const std::string value = make(value_chars, 7);
        // ASSERT stops at the first disagreement and prints the value and the pattern.
        ASSERT_EQ(LikeMatch(value, pattern), ReferenceLike(value, pattern))
            << "'" << value << "' LIKE '" << pattern << "'";
    }
}

}  // namespace
}  // namespace pgh
