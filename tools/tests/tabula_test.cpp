/*
 * Drives the tabula tool in-process through RunTabula, with string streams standing in for stdin,
 * stdout and stderr. The tests cover info, check, dot commands, error reporting, value formatting,
 * rebuild and rollback. TabulaFileTest gives each test a fresh file holding 200 records with
 * blobs. The damage test edits that file's raw bytes, using the storage layout constants to find
 * the map, the headers and each page. The shell's input is a script passed as a string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components/udb_database.h"
#include "engine/components/udb_table.h"
#include "engine/storage/map_page_mgr.h"
#include "engine/storage/storage_layout.h"
#include "platform/datetime/date_format.h"
#include "platform/testing/test_env.h"
#include "platform/text/collation.h"
#include "tools/tabula/tabula_commands.h"
#include "tools/tabula/value_format.h"

namespace pgh {
namespace {

using testing::TempDir;

struct TRun {
    int status;
    std::string out, err;
};

// Keeps stdout and stderr separate so tests can check that errors go only to stderr; input is fed
// to the tool as its script.
TRun Tabula(const std::vector<std::string>& args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    int status = RunTabula(args, {in, out, err, false});
    return {status, out.str(), err.str()};
}

// A database with one table of records carrying blobs large enough for chains of several blocks.
void FillSample(const std::string& path) {
    TUdbDataBase db;
    db.SetDataBaseName(path);
    db.Open();
    TUdbTable table;
    table.SetDataBase(&db);
    table.SetTableName("Notes");
    table.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                       {"Title", TFieldType::ftString, 40},
                       {"Body", TFieldType::ftBlob}};
    table.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}, {"Title", "Title", ixCaseInsensitive}};
    table.CreateTable();
    table.Open();
    // Record i gets the title "note i" and a body of 1500+i bytes, each equal to i. For example,
    // record 0 has 1500 zero bytes and record 199 has 1699 bytes of 199.
    for (int i = 0; i < 200; ++i) {
        table.Append();
        table.FieldByName("Title").SetAsString("note " + std::to_string(i));
        table.WriteBlob("Body", std::vector<uint8_t>(1500 + i, uint8_t(i)));
        table.Post();
    }
}

std::string Bytes(const std::string& path) {
    return testing::ReadFile(path);
}

// The first page of the file whose map entry is table `owner` with page kind `kind`.
uint32_t FirstPageOf(const std::string& file, uint32_t owner, uint16_t kind) {
    // The map entry for page i is the 2-byte little-endian value at header size plus 2*i. A match
    // returns that page's byte offset, i*kPageSize. Returns 0 when nothing matches, which callers
    // cannot tell apart from page 0.
    const uint8_t* map = reinterpret_cast<const uint8_t*>(file.data()) + kFirstMapPageAddress;
    for (uint32_t i = 0; i < kMapEntriesPerPage; ++i)
        if (GetLE16(map + kMapHeaderSize + 2 * i) == MapEntryValue(owner, kind))
            return i * kPageSize;
    return 0;
}

class TabulaFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("Sample.pgl");
        ASSERT_EQ(Tabula({"create", path_}).status, 0);
        FillSample(path_);
    }
    TempDir dir_;
    std::string path_;
};

TEST_F(TabulaFileTest, InfoShowsHeaderDirectoriesTablesAndPages) {
    TRun run = Tabula({"info", path_});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* expected :
         {"Definition block\tvalid\n", "Version\t1.50.03\n", "First map page\t20480\n",
          "Map pages\t1\n", "System directory\n", "\t$MSTRTBLUSER\t1 records\t",
          "User directory\n  1\tNotes\t200 records\theader ", "Pages\treserved "})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    // The page summary must name both the record and the blob page kinds.
    EXPECT_NE(run.out.find("record "), std::string::npos);
    EXPECT_NE(run.out.find("blob "), std::string::npos);
    const std::string collation =
        "Collation version\t" + std::to_string(CollationVersion()) + " (this machine's)\n";
    EXPECT_NE(run.out.find(collation), std::string::npos) << run.out;
}

TEST_F(TabulaFileTest, CheckIsCleanOnAWrittenFile) {
    TRun run = Tabula({"check", path_});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "ok\n");
}

// Each case overwrites bytes of the file at an offset found from its map and expects `check`
// to report the damage (and not to crash).
TEST_F(TabulaFileTest, CheckReportsDamageAtChosenOffsets) {
    // Each case starts from this clean copy, so damage never builds up from one case to the next.
    // The clean file is written back at the end and must pass check again.
    const std::string clean = Bytes(path_);
    struct TCase {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* expected;
    };
    auto put32 = [](std::string& f, size_t at, uint32_t v) {
        PutLE32(reinterpret_cast<uint8_t*>(f.data()) + at, v);
    };
    std::vector<TCase> cases = {
        {"map entry of a record page cleared",
         [&](std::string& f) {
             // The byte offset is turned back into a page index so that page's own map entry can
             // be zeroed while the page stays in use.
             uint32_t page = FirstPageOf(f, 1, kPageKindRecord) / kPageSize;
             PutLE16(reinterpret_cast<uint8_t*>(f.data()) + kFirstMapPageAddress + kMapHeaderSize +
                         2 * page,
                     0);
         },
         "never allocated"},
        {"map page count in the global header",
         [&](std::string& f) { put32(f, kGlobalHdrAddress + 24, 3); }, "map pages"},
        {"user directory header address",
         [&](std::string& f) { put32(f, kUserDirAddress + 4, 0x7777); }, "user directory"},
        {"blob chain link overwritten",
         [&](std::string& f) { put32(f, FirstPageOf(f, 1, kPageKindBlob), 0x00FFFF00); },
         "Body: blob chain points to"},
        {"blob block length overwritten",
         [&](std::string& f) { put32(f, FirstPageOf(f, 1, kPageKindBlob) + 4, 2); },
         "Body: blob chain holds"},
        {"index node overwritten",
         [&](std::string& f) {
             uint32_t at = FirstPageOf(f, 1, kPageKindIndex);
             // Bytes 16 onward of the first index page are overwritten; the first 16 are left as
             // they were.
             for (uint32_t i = 16; i < kPageSize; ++i) f[at + i] = char(0xA5);
         },
         "index"},
        {"definition block", [&](std::string& f) { f[10] ^= 0x55; }, "definition block"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = clean;
        c.damage(damaged);
        // Guards against a case that changes nothing, which would prove nothing about check.
        ASSERT_NE(damaged, clean);
        testing::WriteFile(path_, damaged);
        TRun run = Tabula({"check", path_});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("problem"), std::string::npos) << run.out;
    }
    testing::WriteFile(path_, clean);
    EXPECT_EQ(Tabula({"check", path_}).status, 0);
}

// ".indexes notes" names the table in lower case and still lists the indexes of Notes, so table
// lookup here ignores case.
TEST_F(TabulaFileTest, DotCommandsDescribeTables) {
    TRun run = Tabula({path_}, ".tables\n.schema Notes\n.indexes notes\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Notes\n"
              "Field\tType\tSize\tRequired\n"
              "ID\tftAutoInc\t0\tTrue\n"
              "Title\tftString\t40\tFalse\n"
              "Body\tftBlob\t0\tFalse\n"
              "Index\tFields\tOptions\n"
              "ID\tID\tixPrimary, ixUnique\n"
              "Title\tTitle\tixCaseInsensitive\n"
              "Index\tFields\tOptions\n"
              "ID\tID\tixPrimary, ixUnique\n"
              "Title\tTitle\tixCaseInsensitive\n");
}

// Every failure must give status 1 and print nothing to stdout. The script case shows that a
// failing dot command stops the script before .tables runs and leaves the file's bytes unchanged.
TEST(TabulaTest, ErrorsGoToStandardErrorWithStatusOne) {
    TempDir dir;
    struct TCase {
        std::vector<std::string> args;
        std::string input;
        std::string expected_err;
    } cases[] = {
        {{}, "", "usage: tabula"},
        {{"info"}, "", "usage: tabula"},
        {{"check", dir.file("none.pgl")}, "", "(error code #9988) - "},
        {{"info", dir.file("none.pgl")}, "", "(error code #9988) - "},
        {{dir.file("none.pgl"), "-c", ".tables"}, "", "(error code #9988) - "},
        {{"create", dir.path() + "/"}, "", "error code #10118"},
    };
    for (const TCase& c : cases) {
        TRun run = Tabula(c.args, c.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.expected_err), std::string::npos) << run.err;
    }
    ASSERT_EQ(Tabula({"create", dir.file("a.pgl")}).status, 0);
    const std::string before = testing::ReadFile(dir.file("a.pgl"));
    TRun run = Tabula({dir.file("a.pgl")}, ".schema Missing\n.tables\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "") << "the script stops at the first error";
    EXPECT_EQ(run.err,
              "The Tabula database engine raised an error\r\n No such table (error code #10024) - "
              "Missing\n");
    EXPECT_EQ(testing::ReadFile(dir.file("a.pgl")), before);
}

// An empty TFieldValue prints NULL whatever the field type. A boolean may come from an int64 0,
// which prints False, and a blob prints only its length.
TEST(TabulaTest, ValuesAreWrittenAsTheShellShowsThem) {
    const double when = 45000.5;  // 2023-03-15 12:00:00
    struct TCase {
        TFieldValue value;
        TFieldType type;
        std::string expected;
    } cases[] = {
        {TFieldValue{}, TFieldType::ftString, "NULL"},
        {TFieldValue{}, TFieldType::ftInteger, "NULL"},
        {true, TFieldType::ftBoolean, "True"},
        {int64_t(0), TFieldType::ftBoolean, "False"},
        {int64_t(-42), TFieldType::ftInteger, "-42"},
        {0.1, TFieldType::ftFloat, "0.1"},
        {1.0 / 3, TFieldType::ftFloat, "0.3333333333333333"},
        {1e21, TFieldType::ftFloat, "1e+21"},
        {2.0, TFieldType::ftCurrency, "2"},
        {when, TFieldType::ftDateTime, DateTimeToText(when)},
        {45000.0, TFieldType::ftDate, DateToText(45000.0)},
        {std::string("a\tb"), TFieldType::ftString, "a\tb"},
        {std::string("xyz"), TFieldType::ftBlob, "(blob, 3 bytes)"},
    };
    for (const TCase& c : cases) EXPECT_EQ(FormatShellValue(c.value, c.type), c.expected);
    EXPECT_EQ(DateTimeToText(when), "2023-3-15 12:00:00") << "the default short date and long time";
    // ShortestDouble must round-trip: parsing its text gives back the same double.
    for (double d : {0.1 + 0.2, 1e-300, 123456789.125, -0.0})
        EXPECT_EQ(std::stod(ShortestDouble(d)), d);
}

}  // namespace
}  // namespace pgh

namespace pgh {
namespace {

// Titles matching 'note 1%' are "note 1", "note 10" to "note 19" and "note 100" to "note 199",
// which gives 1 + 10 + 100 = 111.
TEST_F(TabulaFileTest, RebuildKeepsEveryRecordAndLeavesACleanFile) {
    TRun run = Tabula({"rebuild", path_});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Rebuilding 100%"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Rebuilt " + path_), std::string::npos);
    EXPECT_EQ(Tabula({"check", path_}).status, 0);
    TRun count =
        Tabula({path_, "-c", "select count(*) as N from Notes where Title like 'note 1%'"});
    EXPECT_EQ(count.out, "N\n111\n") << count.err;
}

// The delete reports all 200 rows, and after .rollback the count is back to 200 with the file
// still passing check.
TEST_F(TabulaFileTest, RolledBackChangesAreGone) {
    TRun run = Tabula({path_},
                      ".begin\ndelete from Notes;\n.rollback\nselect count(*) as N from Notes;\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "200 rows affected\nN\n200\n");
    EXPECT_EQ(Tabula({"check", path_}).status, 0);
}

}  // namespace
}  // namespace pgh
