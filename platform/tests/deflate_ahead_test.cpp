// Compressing ahead: the stream taken is zlib's own level-9 stream of exactly the bytes asked
// for, whether it was made ahead, is still being made or was never started.
#include "platform/compress/deflate_ahead.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace pgh {
namespace {

std::string ZlibLevel9(const std::string& content) {
    uLongf size = compressBound(uLong(content.size()));
    std::string stream(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
                        reinterpret_cast<const Bytef*>(content.data()), uLong(content.size()), 9),
              Z_OK);
    stream.resize(size);
    return stream;
}

std::string Random(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
}

std::shared_ptr<const std::string> Shared(std::string s) {
    return std::make_shared<const std::string>(std::move(s));
}

TEST(DeflateAheadTest, TheStreamIsZlibsLevelNineStreamMadeAheadOrNot) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "<p>line " + std::to_string(i % 37) + "</p>\n";
    const std::string contents[] = {"", "x", text, Random(20000, 1), Random(300000, 2)};
    for (const std::string& content : contents) {
        const std::string expected = ZlibLevel9(content);
        EXPECT_EQ(DeflateBest(content), expected) << content.size() << " bytes, not ahead";
        {
            TDeflateAhead ahead(Shared(content));
            EXPECT_EQ(DeflateAheadHeld(), 1u);
            EXPECT_EQ(DeflateBest(content), expected) << content.size() << " bytes, ahead";
            EXPECT_EQ(DeflateAheadHeld(), 0u) << "taken";
        }
        EXPECT_EQ(DeflateAheadHeld(), 0u);
    }
}

TEST(DeflateAheadTest, EachContentTakesItsOwnStreamOnceAndADroppedOneIsGone) {
    // The same length and the same first and last bytes, different in the middle.
    std::string a = Random(5000, 3), b = a;
    b[2500] ^= 0x55;
    TDeflateAhead ahead_a(Shared(a));
    TDeflateAhead ahead_b(Shared(b));
    TDeflateAhead again_a(Shared(a));
    EXPECT_EQ(DeflateAheadHeld(), 3u);
    EXPECT_EQ(DeflateBest(b), ZlibLevel9(b));
    EXPECT_EQ(DeflateAheadHeld(), 2u);
    EXPECT_EQ(DeflateBest(a), ZlibLevel9(a));
    EXPECT_EQ(DeflateBest(a), ZlibLevel9(a));
    EXPECT_EQ(DeflateAheadHeld(), 0u);
    // Nothing held for it any more: compressed again, the same.
    EXPECT_EQ(DeflateBest(a), ZlibLevel9(a));

    {
        TDeflateAhead dropped(Shared(Random(100000, 4)));
        TDeflateAhead moved = std::move(dropped);
        EXPECT_EQ(DeflateAheadHeld(), 1u);
    }
    EXPECT_EQ(DeflateAheadHeld(), 0u);
}

// Several threads queue contents and take their streams while the workers compress; every
// stream is the one of its content.
TEST(DeflateAheadTest, ManyThreadsAtOnceEachGetTheirContentsStreams) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            std::vector<std::string> contents;
            for (int i = 0; i < 40; ++i) contents.push_back(Random(1000 + 97 * i, 100 * t + i));
            std::vector<TDeflateAhead> ahead;
            for (const std::string& c : contents) ahead.emplace_back(Shared(c));
            for (std::size_t i = 0; i < contents.size(); i += 2)  // the others are dropped
                if (DeflateBest(contents[i]) != ZlibLevel9(contents[i])) ++wrong[t];
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    EXPECT_EQ(DeflateAheadHeld(), 0u);
}

// A child of fork() has none of its parent's workers; it compresses, ahead or not, all the same.
TEST(DeflateAheadTest, AForkedChildCompressesWithoutItsParentsWorkers) {
    const std::string content = Random(50000, 5);
    TDeflateAhead before(Shared(content));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool ok = DeflateAheadHeld() == 0 && DeflateBest(content) == ZlibLevel9(content);
        {
            TDeflateAhead ahead(Shared(content));
            ok = ok && DeflateAheadHeld() == 1 && DeflateBest(content) == ZlibLevel9(content);
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(DeflateBest(content), ZlibLevel9(content));
}

}  // namespace
}  // namespace pgh
