/*
 * Checks that the engine's error exception builds its message from the code's text and an optional
 * detail, and that raising one writes a line to the engine logger. It also checks that the logger
 * keeps only its newest lines unless a scoped lift is active. The logger is a shared singleton, so
 * each test that counts lines clears it first.
 */
#include "engine/errors/udb_error.h"

#include <gtest/gtest.h>

#include "engine/errors/db_logger.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

TEST(UdbErrorTest, MessageFormatsWithAndWithoutDetail) {
    EUdbDatabaseError with(10024, "Table PghArticle");
    EXPECT_STREQ(with.what(),
                 "The Tabula database engine raised an error\r\n No such table (error code "
                 "#10024) - Table PghArticle");
    // With an empty detail, the code's text moves after the number and the " - detail" part is
    // dropped.
    EUdbDatabaseError without(10024, "");
    EXPECT_STREQ(without.what(),
                 "The Tabula database engine raised an error\r\n (error code #10024). No such "
                 "table");
    // A code with no text of its own falls back to a generic phrase.
    EXPECT_EQ(EUdbDatabaseError(4242, "").CodeText(), "Error code unknown");
    EXPECT_EQ(std::string(UdbErrorCodeText(9729)), "Key violation ");
}

TEST(UdbErrorTest, RaiseWritesTheEngineLog) {
    // The logger outlives each test, so it is cleared to make the count below see only this raise.
    TDBLogger::Instance().Clear();
    try {
        RaiseUdbError(8961, "", "TDiskMgr", "TDiskMgr.Open");
        FAIL() << "no throw";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 8961);
        EXPECT_EQ(e.Component(), "TDiskMgr");
    }
    auto lines = TDBLogger::Instance().Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "TDiskMgr.Open: TDiskMgr error 8961 Corrupt Header");

    testing::TempDir dir;
    ASSERT_TRUE(TDBLogger::Instance().SaveToFile(dir.file("dblog.txt")));
    // The saved file ends each line with CRLF.
    EXPECT_EQ(testing::ReadFile(dir.file("dblog.txt")), lines[0] + "\r\n");
}

TEST(UdbErrorTest, LogKeepsOnlyTheNewestLines) {
    TDBLogger& log = TDBLogger::Instance();
    log.Clear();
    // kMaxLines + 5 lines are logged, so the oldest five ("0" to "4") are dropped and "5" comes
    // first.
    for (std::size_t i = 0; i < TDBLogger::kMaxLines + 5; ++i) log.Log("", std::to_string(i));
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), TDBLogger::kMaxLines);
    EXPECT_EQ(lines.front(), "5");

    {
        // While this guard is in scope the cap does not apply; the first Log after it ends trims
        // back to kMaxLines.
        TDBLogger::ScopedUnlimited lifted;
        for (int i = 0; i < 5; ++i) log.Log("", "more");
        EXPECT_EQ(log.Lines().size(), TDBLogger::kMaxLines + 5);
    }
    log.Log("", "after");
    EXPECT_EQ(log.Lines().size(), TDBLogger::kMaxLines);
}

}  // namespace
}  // namespace pgh
