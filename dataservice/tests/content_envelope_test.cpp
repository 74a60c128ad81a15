// The stored form of blob content: raw up to 200 bytes, an envelope above, and damaged
// envelopes refused without reading past them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "dataservice/content_envelope.h"

namespace pgh {
namespace {

// Builds lowercase letters that step 7 places a byte, so the content is compressible without being
// one repeated byte.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = char('a' + (i * 7) % 26);
    return s;
}

TEST(ContentEnvelopeTest, RawUpTo200BytesEnvelopeAbove) {
    // The sizes straddle the 200-byte threshold and include sizes shorter than the 12-byte header.
    for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 199u, 200u, 201u, 4096u, 300000u}) {
        SCOPED_TRACE(size);
        const std::string content = Pattern(size);
        const std::string stored = WrapContent(content);
        if (size <= 200) {
            EXPECT_EQ(stored, content);
        } else {
            ASSERT_GT(stored.size(), 12u);
            // The header is the 4 marker bytes, then the original length as 8 little-endian bytes,
            // then the zlib stream.
            EXPECT_EQ(stored.substr(0, 4), "\xFC\xFD\xFE\xFF");
            std::uint64_t length = 0;
            for (int i = 0; i < 8; ++i) length |= std::uint64_t(std::uint8_t(stored[4 + i])) << (8 * i);
            EXPECT_EQ(length, size);
            EXPECT_EQ(std::uint8_t(stored[12]), 0x78) << "a zlib stream follows the header";
        }
        EXPECT_EQ(UnwrapContent(stored), content);
    }
}

TEST(ContentEnvelopeTest, ShortValuesAndValuesWithoutTheMarkerAreTheContent) {
    // Values shorter than the marker, or whose first four bytes differ from it, are returned
    // unchanged.
    for (std::string raw : {std::string(""), std::string("\xFC"), std::string("\xFC\xFD\xFE"),
                            std::string("\xFC\xFD\xFE\x00 not an envelope", 20)})
        EXPECT_EQ(UnwrapContent(raw), raw);
}

TEST(ContentEnvelopeTest, DamagedEnvelopesAreRefused) {
    const std::string good = WrapContent(Pattern(5000));
    std::string huge_length = good;
    // Byte 11 is the top byte of the little-endian length.
    huge_length[11] = '\x7F';  // a length of petabytes for a few bytes of stream
    std::string negative_length = good;
    // 0xFF in the top byte sets the sign bit of the length.
    negative_length[11] = '\xFF';
    std::string bad_stream = good;
    // Flips bits inside the compressed stream, which starts at byte 12.
    bad_stream[14] ^= 0x55;
    for (const std::string& damaged :
         {good.substr(0, 8), good.substr(0, good.size() / 2), huge_length, negative_length,
          bad_stream}) {
        // Each truncated or altered value must raise runtime_error rather than return content.
        EXPECT_THROW(UnwrapContent(damaged), std::runtime_error);
    }
}

}  // namespace
}  // namespace pgh
