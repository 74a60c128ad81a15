/*
 * Tests TBlobInterface over an in-memory block store with 512-byte blocks. Each blob block starts
 * with an 8-byte header: the next block's address, then a little-endian byte count. That leaves
 * 504 bytes of payload per block. The tests cover chain length and order, in-place rewrites that
 * grow and shrink the chain, gzip and hook-chosen compression modes, and the errors raised for
 * looped chains, oversized counts and cut gzip streams.
 */
#include "engine/records/blob_interface.h"

#include <gtest/gtest.h>

#include <numeric>

#include "engine/records/gzip_codec.h"
#include "engine/storage/memory_io_interface.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh {
namespace {

using testing::ErrorCodeOf;

// The pattern wraps modulo 256, and the seed shifts it, so values written with different seeds
// differ byte for byte.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

class BlobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The store and the blob interface must agree on the block size; 512 minus the 8-byte
        // header gives the 504-byte payload the counts below rely on.
        store_.SetBlockSize(512);
        store_.Open();
        blobs_.SetIOInterface(&store_);
        blobs_.SetBlobBlockSize(512);
    }
    // Counts every block held by the store, not one chain. The rewrite test uses it to prove that
    // blocks dropped from a chain are released.
    uint32_t BlockCount() {
        std::vector<uint32_t> list;
        store_.ListBlocks(list);
        return uint32_t(list.size());
    }
    // Reads only the header; bytes 4 to 7 hold how many payload bytes the block carries.
    uint32_t CountIn(uint32_t address) {
        uint8_t head[8];
        store_.ReadBlockHeader(address, 8, head);
        return GetLE32(head + 4);
    }
    TMemoryIOInterface store_;
    TBlobInterface blobs_;
};

TEST_F(BlobTest, ChainLengthFollowsThePayloadOfABlock) {
    // 504 bytes fill exactly one block's payload.
    TBlobRef one = blobs_.WriteValue("B", Bytes(504), {});
    std::vector<uint32_t> chain = blobs_.ChainAddresses(one.FirstAddress);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(CountIn(chain[0]), 504u);

    // 505 bytes need a full block of 504 and a second carrying 1.
    TBlobRef two = blobs_.WriteValue("B", Bytes(505), {});
    chain = blobs_.ChainAddresses(two.FirstAddress);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(CountIn(chain[0]), 504u);
    EXPECT_EQ(CountIn(chain[1]), 1u);
    // Built from its end: the tail block was written first.
    EXPECT_LT(chain[1], chain[0]);
    EXPECT_EQ(blobs_.ReadValue("B", two), Bytes(505));
    EXPECT_EQ(two.Length, 505u);
    EXPECT_EQ(two.Mode, TCompressionMode::dcNone);
}

TEST_F(BlobTest, RewriteInPlaceGrowsAndShrinksAtTheTail) {
    // ceil(1200 / 504) = 3 blocks.
    TBlobRef ref = blobs_.WriteValue("B", Bytes(1200), {});  // 3 blocks
    const uint32_t first = ref.FirstAddress;
    struct Step {
        size_t size;
        size_t blocks;
    };
    // Block counts are ceil(size / 504): 3000 gives 6 (5 blocks hold only 2520), 10 gives 1, 1008
    // gives exactly 2, and 2000 gives 4.
    for (Step step : {Step{3000, 6}, Step{10, 1}, Step{1008, 2}, Step{2000, 4}}) {
        ref = blobs_.WriteValue("B", Bytes(step.size, uint8_t(step.size)), ref);
        EXPECT_EQ(ref.FirstAddress, first) << step.size;
        EXPECT_EQ(blobs_.ChainAddresses(first).size(), step.blocks) << step.size;
        EXPECT_EQ(blobs_.ReadValue("B", ref), Bytes(step.size, uint8_t(step.size)));
        EXPECT_EQ(BlockCount(), step.blocks) << "freed blocks go back to the store";
    }
    // Writing an empty value over an existing reference frees the whole chain and returns a
    // default reference.
    ref = blobs_.WriteValue("B", {}, ref);
    EXPECT_EQ(ref, TBlobRef{});
    EXPECT_EQ(BlockCount(), 0u);
}

TEST_F(BlobTest, CompressionStoresGzipAndKeepsTheOriginalLength) {
    blobs_.SetUseCompression(true);
    // 20000 repeated bytes compress into less than one 504-byte payload, hence the single-block
    // assertion below.
    std::vector<uint8_t> text(20000, 'a');
    TBlobRef ref = blobs_.WriteValue("B", text, {});
    EXPECT_EQ(ref.Length, 20000u);
    EXPECT_EQ(ref.Mode, TCompressionMode::dcUdbZLib);
    EXPECT_TRUE(ref.Compressed);
    ASSERT_EQ(blobs_.ChainAddresses(ref.FirstAddress).size(), 1u);
    std::vector<uint8_t> block;
    store_.ReadBlockByRef(ref.FirstAddress, block);
    // The compressed stream starts right after the 8-byte block header.
    EXPECT_EQ(block[8], 0x1F);  // gzip magic
    EXPECT_EQ(block[9], 0x8B);
    EXPECT_EQ(blobs_.ReadValue("B", ref), text);
}

TEST_F(BlobTest, CompressionHooksChooseTheMode) {
    blobs_.SetUseCompression(true);
    std::vector<uint8_t> value = Bytes(700);
    // A hook that leaves the mode at dcNone makes the value be stored uncompressed, even with
    // compression switched on.
    blobs_.OnCompressBlob = [](const std::string&, const std::vector<uint8_t>&, bool&,
                               TCompressionMode& mode,
                               std::vector<uint8_t>&) { mode = TCompressionMode::dcNone; };
    TBlobRef plain = blobs_.WriteValue("B", value, {});
    EXPECT_EQ(plain.Mode, TCompressionMode::dcNone);
    EXPECT_EQ(blobs_.ReadValue("B", plain), value);

    blobs_.OnCompressBlob = [](const std::string&, const std::vector<uint8_t>& source,
                               bool& compressed, TCompressionMode& mode,
                               std::vector<uint8_t>& target) {
        mode = TCompressionMode::dcUsrCustom;
        compressed = true;
        target.assign(source.rbegin(), source.rend());
    };
    TBlobRef custom = blobs_.WriteValue("B", value, {});
    EXPECT_EQ(custom.Mode, TCompressionMode::dcUsrCustom);
    // Without a decompressor the stored bytes come back as they are.
    EXPECT_EQ(blobs_.ReadValue("B", custom), std::vector<uint8_t>(value.rbegin(), value.rend()));
    blobs_.OnDecompressBlob = [](const std::string&, const std::vector<uint8_t>& source, uint32_t,
                                 TCompressionMode, std::vector<uint8_t>& target) {
        target.assign(source.rbegin(), source.rend());
    };
    EXPECT_EQ(blobs_.ReadValue("B", custom), value);

    // A hook that picks dcUdbCustom makes the write fail with code 10756.
    blobs_.OnCompressBlob = [](const std::string&, const std::vector<uint8_t>&, bool&,
                               TCompressionMode& mode,
                               std::vector<uint8_t>&) { mode = TCompressionMode::dcUdbCustom; };
    std::string detail;
    EXPECT_EQ(ErrorCodeOf([&] { blobs_.WriteValue("B", value, {}); }, &detail), 10756);
    EXPECT_EQ(detail, "The blob compression mode is not recognized");
}

TEST_F(BlobTest, DamagedChainsAndStreamsAreErrors) {
    // 1500 bytes take 3 blocks (two blocks hold only 1008), so chain[2] is the tail.
    TBlobRef ref = blobs_.WriteValue("B", Bytes(1500), {});
    std::vector<uint32_t> chain = blobs_.ChainAddresses(ref.FirstAddress);
    // A loop back to the first block.
    uint8_t link[4];
    PutLE32(link, chain[0]);
    // Overwrites only the 4-byte link of the tail, so its count stays valid and only the loop is
    // wrong.
    store_.WriteBlockHeader(chain[2], 4, link);
    EXPECT_EQ(ErrorCodeOf([&] { blobs_.ReadValue("B", ref); }), 8451);
    // A byte count beyond the block.
    uint8_t head[8];
    PutLE32(head, 0);
    // 900 is larger than the 504 payload a block can hold.
    PutLE32(head + 4, 900);
    store_.WriteBlockHeader(chain[2], 8, head);
    EXPECT_EQ(ErrorCodeOf([&] { blobs_.ReadValue("B", ref); }), 8451);

    std::vector<uint8_t> gz = GzipCompress(Bytes(5000).data(), 5000);
    EXPECT_EQ(GzipDecompress(gz.data(), gz.size()), Bytes(5000));
    // Halving the stream cuts it mid-way, and decompression reports code 8451.
    gz.resize(gz.size() / 2);
    EXPECT_EQ(ErrorCodeOf([&] { GzipDecompress(gz.data(), gz.size()); }), 8451);
}

}  // namespace
}  // namespace pgh
