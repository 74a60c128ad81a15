/*
 * Checks GapBuffer against std::string by applying the same random Replace calls to both and
 * comparing the results of size, Find, RFind, Substr and at after every step. The generator has a
 * fixed seed, so any failure repeats, and the streamed step number points to the edit that went
 * wrong.
 */
#include "runtime/services/gap_buffer.h"

#include <random>

#include <gtest/gtest.h>

namespace pgh {
namespace {

// Random edits and searches, each checked against a plain string doing the same.
TEST(GapBuffer, AgreesWithAPlainStringUnderRandomEdits) {
    std::mt19937 rng(12345);
    // Returns 0 when n is 0, which avoids a modulo by zero when the model is empty.
    auto below = [&](std::size_t n) { return n ? std::size_t(rng() % n) : std::size_t(0); };
    // The alphabet is small and includes '<', '>', space and newline, so searches often hit and
    // the text looks like markup.
    const std::string alphabet = "ab<> \n";
    auto random_text = [&](std::size_t max) {
        std::string s(below(max + 1), ' ');
        for (char& c : s) c = alphabet[below(alphabet.size())];
        return s;
    };

    GapBuffer buffer;
    std::string model = random_text(50);
    buffer.Assign(model);
    for (int step = 0; step < 5000; ++step) {
        // The position can reach size()+1, one past the end. The buffer must clamp it in the same
        // way the model does with std::min.
        std::size_t pos = below(model.size() + 2);
        std::size_t len = below(12);
        // Every seventh step can insert up to 300 characters, which forces the buffer to grow well
        // beyond a small gap.
        std::string insert = random_text(step % 7 == 0 ? 300 : 10);
        buffer.Replace(pos, len, insert);
        std::size_t p = std::min(pos, model.size());
        model.replace(p, std::min(len, model.size() - p), insert);
        ASSERT_EQ(buffer.size(), model.size()) << step;

        std::size_t from = below(model.size() + 1);
        // The end of the search range can go past the text. The model clamps it by cutting the
        // string before find, so Find must treat a range beyond the end as ending at the end.
        std::size_t to = from + below(model.size() + 1);
        char c = alphabet[below(alphabet.size())];
        std::size_t expected = model.substr(0, std::min(to, model.size())).find(c, from);
        ASSERT_EQ(buffer.Find(c, from, to), expected) << step;
        std::size_t at = below(model.size() + 1);
        ASSERT_EQ(buffer.RFind(c, at), model.empty() ? std::string::npos : model.rfind(c, at))
            << step;
        std::size_t sub = below(model.size() + 1);
        ASSERT_EQ(buffer.Substr(sub, 20), model.substr(sub, 20)) << step;
        if (!model.empty()) {
            // Taking sub modulo the size keeps the index in range, because at() is only exercised
            // on a non-empty model.
            ASSERT_EQ(buffer.at(sub % model.size()), model[sub % model.size()]);
        }
    }
    EXPECT_EQ(buffer.Str(), model);
}

}  // namespace
}  // namespace pgh
