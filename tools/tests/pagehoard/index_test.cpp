// pagehoard index, and pagehoard find once a library has a search index.
#include <gmock/gmock.h>

#include <fstream>

#include "tools/sitegen/site_generator.h"
#include "tools/tests/pagehoard/pagehoard_run.h"

namespace pgh::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST_F(PagehoardTest, FindAsksTheIndexOnceThereIsOneAndItFollowsLaterChanges) {
    sitegen::GenerateSite(dir_.file("site"), sitegen::TSiteOptions{2, 2, 0});
    Ok({"import", "-r", lib_, "/", dir_.file("site")});
    // Without an index, the scan.
    const std::string scan = Ok({"find", lib_, "Lantern2X", "--content"});
    EXPECT_EQ(scan, "article\t5\tpagehoard://Work.pgl/site/Travel/Harbour walk/\n");

    EXPECT_THAT(Ok({"index", lib_}), StartsWith("indexed\t"));
    // The same article, with a snippet of its text.
    std::vector<std::string> hit = Fields(Lines(Ok({"find", lib_, "lantern2x"}))[0]);
    ASSERT_EQ(hit.size(), 4u);
    EXPECT_EQ(hit[0] + "\t" + hit[1] + "\t" + hit[2] + "\n", scan);
    EXPECT_THAT(hit[3], HasSubstr("[lantern2x]"));
    // A later deletion by another program is caught up with; --limit keeps the best hits of
    // the three pages left with "notes" in their text.
    Ok({"rm", "--purge", lib_, "/site/Travel/Harbour walk"});
    EXPECT_EQ(Ok({"find", lib_, "lantern2x"}), "");
    EXPECT_EQ(Lines(Ok({"find", lib_, "note*", "--limit", "2"})).size(), 2u);
    TRun bad = Pagehoard({"find", lib_, "notes", "--limit", "0"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("--limit"));
    ExpectClean();
}

TEST_F(PagehoardTest, ADamagedIndexIsReportedAndRebuildMakesItAgain) {
    sitegen::GenerateSite(dir_.file("site"), sitegen::TSiteOptions{1, 2, 0});
    Ok({"import", "-r", lib_, "/", dir_.file("site")});
    {
        std::ofstream bad(lib_ + ".search", std::ios::binary);
        bad << std::string(8192, '\x7f');
    }
    TRun run = Pagehoard({"find", lib_, "notes"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("search index"));
    EXPECT_THAT(Ok({"index", lib_, "--rebuild"}), StartsWith("indexed\t"));
    EXPECT_EQ(Lines(Ok({"find", lib_, "notes"})).size(), 2u);
}

}  // namespace
}  // namespace pgh::testing
