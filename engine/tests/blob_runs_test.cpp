// Blob chains in a database file: large values go into blocks that follow one another, come back
// with few large reads, and keep reading, growing, shrinking and freeing soundly for block sizes
// whose page groups fit their blocks exactly and for ones that leave an unused tail.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/components/database_check.h"
#include "engine/records/blob_interface.h"
#include "engine/tests/records_fixture.h"

namespace pgh {
namespace {

using testing::AddArticle;
using testing::CreateArticles;

// Counts the read requests that reach the database file.
class TCountingFileIO : public IUdbFileIO {
  public:
    TCountingFileIO(std::unique_ptr<IUdbFileIO> inner, int* reads)
        : inner_(std::move(inner)), reads_(reads) {}
    long ReadAt(uint64_t offset, void* buffer, size_t length) override {
        ++*reads_;
        return inner_->ReadAt(offset, buffer, length);
    }
    long ReadPiecesAt(uint64_t offset, uint8_t* const* buffers, size_t count,
                      size_t piece) override {
        ++*reads_;
        return inner_->ReadPiecesAt(offset, buffers, count, piece);
    }
    long WriteAt(uint64_t offset, const void* data, size_t length) override {
        return inner_->WriteAt(offset, data, length);
    }
    long WritePiecesAt(uint64_t offset, const uint8_t* const* data, size_t count,
                       size_t piece) override {
        return inner_->WritePiecesAt(offset, data, count, piece);
    }
    int64_t Size() override { return inner_->Size(); }
    bool Sync() override { return inner_->Sync(); }
    bool Truncate(uint64_t size) override { return inner_->Truncate(size); }
    int Descriptor() const override { return inner_->Descriptor(); }

  private:
    std::unique_ptr<IUdbFileIO> inner_;
    int* reads_;
};

std::string Body(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(seed + i * 13 + i / 997);
    return s;
}

// Places where the chain does not go on to the block right after (or just across the unused
// tail of a page group, which is shorter than a block).
size_t Breaks(const std::vector<uint32_t>& chain, uint32_t block_size) {
    size_t breaks = 0;
    for (size_t i = 1; i < chain.size(); ++i)
        if (chain[i] < chain[i - 1] + block_size || chain[i] - chain[i - 1] >= 2 * block_size)
            ++breaks;
    return breaks;
}

class BlobRunsTest : public testing::DatabaseTest, public ::testing::WithParamInterface<int> {
  protected:
    const TInternalFieldDef& BodyField(TTableCursor& cursor) {
        return *cursor.Table().Def().FindField("Body");
    }
    TBlobRef BodyRef(TTableCursor& cursor) {
        return GetBlobRef(cursor.Buffer(), BodyField(cursor));
    }
    std::vector<uint32_t> Chain(TTableCursor& cursor) {
        TBlobInterface blobs;
        blobs.SetIOInterface(&cursor.Table().BlobStore());
        blobs.SetBlobBlockSize(uint32_t(GetParam()));
        return blobs.ChainAddresses(BodyRef(cursor).FirstAddress);
    }
    bool Seek(TTableCursor& cursor, const std::string& name) {
        for (bool ok = cursor.First(); ok; ok = cursor.Next())
            if (std::get<std::string>(cursor.FieldValue("Name")) == name) return true;
        return false;
    }
};

TEST_P(BlobRunsTest, LargeValuesAreWrittenInRunsAndReadBackWithFewReads) {
    const uint32_t block = uint32_t(GetParam());
    const size_t big = 300000;
    {
        auto db = Connect();
        TTableOptions options;
        options.DefaultBlobSize = GetParam();
        CreateArticles(*db, options);
        TTableCursor cursor(db->OpenTable("Articles"));
        // Values of one block, exactly one block, one byte more, and many blocks.
        const std::vector<size_t> sizes = {1, block - 8, block - 7, big};
        for (size_t i = 0; i < sizes.size(); ++i)
            AddArticle(cursor, "a" + std::to_string(i), int(sizes[i]), Body(sizes[i], int(i)));
        ASSERT_TRUE(Seek(cursor, "a3"));
        const std::vector<uint32_t> chain = Chain(cursor);
        EXPECT_EQ(chain.size(), (big + block - 9) / (block - 8));
        // Fresh pages follow one another; at most the empty blocks left by the small values
        // come first.
        EXPECT_LE(Breaks(chain, block), 1u);
    }
    int reads = 0;
    TDatabaseConnection db(path_);
    db.SetIOWrapper([&](std::unique_ptr<IUdbFileIO> inner) -> std::unique_ptr<IUdbFileIO> {
        return std::make_unique<TCountingFileIO>(std::move(inner), &reads);
    });
    db.Connect();
    db.Disk().File().SetCacheSize(1000);
    TTableCursor cursor(db.OpenTable("Articles"));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Seek(cursor, "a" + std::to_string(i)));
        const int size = int(std::get<int64_t>(cursor.FieldValue("Size")));
        reads = 0;
        std::vector<uint8_t> value = cursor.Table().ReadBlob(cursor.Buffer(), BodyField(cursor));
        EXPECT_EQ(std::string(value.begin(), value.end()), Body(size_t(size), i)) << i;
        if (i == 3) {
            const int pages = int(Chain(cursor).size() * block / kPageSize);
            EXPECT_LE(reads, pages / 10 + 1) << "read back in runs, " << pages << " pages";
        }
    }
    EXPECT_EQ(CheckDatabaseFile(path_, {}), std::vector<std::string>{});
}

TEST_P(BlobRunsTest, RewritingAndDeletingReusesTheBlocksAndLeavesASoundFile) {
    const uint32_t block = uint32_t(GetParam());
    auto db = Connect();
    TTableOptions options;
    options.DefaultBlobSize = GetParam();
    CreateArticles(*db, options);
    TTableCursor cursor(db->OpenTable("Articles"));
    AddArticle(cursor, "keep", 1, Body(3 * block, 1));
    AddArticle(cursor, "grow", 2, Body(block / 2, 2));
    // Grows across several runs, shrinks to a few blocks, grows again, then goes.
    for (size_t size : {size_t(200000), size_t(2 * block + 3), size_t(90000)}) {
        ASSERT_TRUE(Seek(cursor, "grow"));
        cursor.Edit();
        const std::string body = Body(size, int(size));
        cursor.SetBlobValue("Body", std::vector<uint8_t>(body.begin(), body.end()));
        cursor.Post();
        ASSERT_TRUE(Seek(cursor, "grow"));
        EXPECT_EQ(cursor.FieldValue("Body"), TFieldValue(body)) << size;
        EXPECT_EQ(Chain(cursor).size(), (size + block - 9) / (block - 8)) << size;
    }
    ASSERT_TRUE(Seek(cursor, "grow"));
    cursor.Delete();
    const uint32_t size_before = db->Disk().CurrentFileSize();
    // The freed blocks take a value of the same size again: the file does not grow.
    AddArticle(cursor, "again", 3, Body(90000, 3));
    EXPECT_EQ(db->Disk().CurrentFileSize(), size_before);
    ASSERT_TRUE(Seek(cursor, "keep"));
    EXPECT_EQ(cursor.FieldValue("Body"), TFieldValue(Body(3 * block, 1)));
    cursor.Table().Close();
    db->Disconnect();
    EXPECT_EQ(CheckDatabaseFile(path_, {}), std::vector<std::string>{});
}

// 512 and 4096 fill their page groups exactly; 1500 takes groups of seven pages with an unused
// tail; 32768 takes eight pages a block.
INSTANTIATE_TEST_SUITE_P(BlockSizes, BlobRunsTest, ::testing::Values(512, 1500, 4096, 32768),
                         [](const auto& info) { return "Block" + std::to_string(info.param); });

using BlobChainTest = testing::DatabaseTest;

TEST_F(BlobChainTest, AChainBuiltBackwardsOneBlockAtATimeStillReads) {
    // Older files hold chains built from their end, each block allocated on its own, so each
    // links to a lower address.
    auto db = Connect();
    CreateArticles(*db);
    TTableCursor cursor(db->OpenTable("Articles"));
    AddArticle(cursor, "old", 1, "x");
    TBaseIOInterface& store = cursor.Table().BlobStore();
    const std::string value = Body(5000, 9);
    const size_t payload = 504, slices = (value.size() + payload - 1) / payload;
    db->StartTransaction();
    uint32_t next = 0;
    std::vector<uint32_t> written;
    for (size_t s = slices; s-- > 0;) {
        std::vector<uint8_t> block(512, 0);
        const size_t count = std::min(payload, value.size() - s * payload);
        PutLE32(block.data(), next);
        PutLE32(block.data() + 4, uint32_t(count));
        std::copy_n(value.begin() + std::ptrdiff_t(s * payload), count, block.begin() + 8);
        next = store.AllocateNewAddress(512, block.data());
        written.push_back(next);
    }
    db->Commit();
    TBlobInterface blobs;
    blobs.SetIOInterface(&store);
    std::vector<uint8_t> read;
    blobs.ReadBlob("Body", next, uint32_t(value.size()), TCompressionMode::dcNone, read);
    EXPECT_EQ(std::string(read.begin(), read.end()), value);
    std::reverse(written.begin(), written.end());
    EXPECT_EQ(blobs.ChainAddresses(next), written);
}

}  // namespace
}  // namespace pgh
