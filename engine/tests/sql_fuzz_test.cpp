/*
 * Checks that the SQL parser fails only with its own parse error codes, never by crashing, hanging
 * or throwing anything else. One test feeds deeply nested or repeated constructs and very long
 * unterminated quotes, which must throw or tokenize in bounded time. Another mutates a corpus of
 * valid statements at random until a deadline and runs each result through ParseEveryWay.
 * ParseEveryWay parses with and without a schema resolver, both as statements and as a condition
 * on PghArticle, and also clones or prints the trees it gets back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/errors/udb_error.h"
#include "engine/sql/parser_engine.h"
#include "engine/tests/sql_test_schema.h"

namespace pgh {
namespace {

// The error codes a parse failure may carry; 9645 is the code the SQL error test sees. Any other
// code thrown here counts as a fuzz failure.
bool IsParseErrorCode(int code) {
    return code == 9645 || code == 10058 || code == 10059;
}

// Returns an empty string when n is zero or negative.
std::string Repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// Parses a text every way the engine does; any failure must be the SQL error, or the error of a
// date or time text that cannot be read.
void ParseEveryWay(const std::string& text) {
    // Built once and shared across calls. The loop below also parses with a null resolver, so runs
    // with name resolution and runs without it are both exercised.
    static testing::TFakeSchema schema;
    for (const IUdbSQLSchemaResolver* resolver :
         {static_cast<const IUdbSQLSchemaResolver*>(&schema),
          static_cast<const IUdbSQLSchemaResolver*>(nullptr)}) {
        TUdbParserEngine engine(resolver);
        try {
            auto statements = engine.ParseStatements(text);
            for (const TUdbSQLStatement& s : statements) {
                // Cloning accepted SELECT trees and printing DELETE conditions means those
                // routines also meet every tree the parser accepts.
                if (s.Select) CloneSelect(*s.Select);
                if (s.Delete && s.Delete->Where) ExprToText(*s.Delete->Where);
            }
        } catch (const EUdbDatabaseError& e) {
            // An ASSERT in a void helper returns from ParseEveryWay only; the caller checks
            // HasFatalFailure to stop the run.
            ASSERT_TRUE(IsParseErrorCode(e.ErrorCode())) << e.ErrorCode() << " " << text;
            // Every parse error must carry some detail text.
            ASSERT_FALSE(e.Detail().empty()) << text;
        }
        try {
            // The same text parsed as a bare condition; here only the error code is checked, not
            // the detail.
            engine.ParseCondition(text, "PghArticle");
        } catch (const EUdbDatabaseError& e) {
            ASSERT_TRUE(IsParseErrorCode(e.ErrorCode())) << e.ErrorCode() << " " << text;
        }
    }
}

// Each text nests or repeats one construct thousands of times and must end in the SQL exception
// rather than overflowing the stack.
TEST(SqlFuzzTest, HostileNestingFailsWithoutExhaustingTheStack) {
    const std::string where = "select * from PghArticle where ";
    const std::vector<std::string> texts = {
        where + Repeat("(", 20000) + "1" + Repeat(")", 20000),
        where + "ID = " + Repeat("ID + ", 20000) + "1",
        where + Repeat("not ", 20000) + "ID = 1",
        where + "ID = " + Repeat("-", 20000) + "1",
        where + Repeat("ID = 1 and ", 20000) + "ID = 1",
        Repeat("select ID from PghIcon union ", 5000) + "select ID from PghIcon",
        "select * from PghIcon a" + Repeat(" join PghIcon on ID = ID", 5000),
        "select * from " + Repeat("(", 20000) + "PghIcon",
        where + Repeat("ID in (select ID from PghIcon where ", 2000),
    };
    TUdbParserEngine engine;
    for (const std::string& text : texts) {
        // Only the first 60 characters go into a failure message, since these texts run very long.
        EXPECT_THROW(engine.ParseStatements(text), EUdbDatabaseError) << text.substr(0, 60);
    }
    // Unterminated quotes are read in linear time (a quadratic reading of these would hang).
    EXPECT_EQ(TokenizeSQL(Repeat("[", 200000)).size(), 2u);
    // The token counts are pinned, so any change in how unterminated or doubled quotes are split
    // shows up here.
    EXPECT_EQ(TokenizeSQL(Repeat("`", 199999)).size(), 100001u);
    // After the x' token, the remaining 200000 quotes read as one string: an opening quote, 99999
    // doubled quotes that each give one quote, and a closing quote.
    auto quotes = TokenizeSQL("x'" + Repeat("''", 100000));
    ASSERT_EQ(quotes.size(), 3u);
    EXPECT_EQ(quotes[0].Text, "x'");
    EXPECT_EQ(quotes[1].Text, Repeat("'", 99999));
    // Reasonable nesting still parses.
    EXPECT_NO_THROW(engine.ParseStatements(where + Repeat("(", 50) + "ID = 1" + Repeat(")", 50)));
    EXPECT_NO_THROW(engine.ParseStatements(where + Repeat("ID = 1 or ", 500) + "ID = 2"));
}

// Random edits of valid statements: inserted, deleted and replaced tokens and bytes. The parser
// must answer each with a tree or the SQL error, never a crash, a hang or another error. Runs for
// PGH_SQL_FUZZ_SECONDS seconds (2 by default); PGH_SQL_FUZZ_SEED repeats a run.
TEST(SqlFuzzTest, RandomMutationsOnlyRaiseSqlErrors) {
    // Valid statements covering inserts, updates, deletes, joins, grouping, subqueries, functions,
    // comments, quoting styles and DDL; every mutated text starts from one of them.
    const std::vector<std::string> corpus = {
        "insert into PghRecentAdd(PghResourceID,PghResourceType) values(12,0)",
        "insert into PghBookMark(PghResourceID,Name,PghResourceType,Property,AddDateTime) "
        "values(7,'My page',0,2,'2026-3-4 10:11:12')",
        "update PghLib set [Name]='Library'",
        "update PghCategory set OldParentID=UpCatID,UpCatID=1,ModifyTime='2026-1-2 3:04:05' "
        "where ID=5",
        "update PghArticle set UpCatID=OldParentID, ModifyTime='2026-1-2'  where UpCatID=5",
        "Delete from PghRecycleBin where PghResourceID=5 and PghResourceType=1",
        "delete from pghbookmark where pghresourceid not in (select id from pghcategory) and "
        "pghresourcetype=1",
        "select distinct c.Name as CatName, count(*) n from PghCategory c, PghArticle a where "
        "a.UpCatID = c.ID group by c.Name having count(*) > 1 order by 2 desc, CatName",
        "select c.ID from PghCategory c join PghArticle a on a.UpCatID = c.ID left join "
        "PghAttachment t on t.ArticleID = a.ID union select ID from PghIcon",
        "select * from PghCategory c where exists (select ID from PghArticle a where a.UpCatID = "
        "c.ID) and ID between 1 and 9 or Name like 'a%' escape '!'",
        "select trim(leading 'x' from Name), substring(Name from 2 for 3), cast(ID as "
        "decimal(5,2)), extract(year from ModifyTime), upper(Name) || lower(Password), "
        "current_date, ident_current(PghArticle) from PghArticle where ID > all (select ID from "
        "PghIcon) and :p = ID /* note */ -- x\n// line\n",
        "create table T (ID autoinc, Title varchar(40) not null, Body blob(1, 1), Price "
        "decimal(10, 2), primary key (ID)); create unique desc index X on T (Title, ID)",
        "alter table PghArticle add column Rating integer, drop OriginalUrl, alter Name char(9); "
        "drop index PghArticle primary; drop table T",
        "select [Key Field], \"v\", `w`, #2020-1-1# from [My Table] full outer join PghIcon "
        "using (ID) cross join PghLib natural inner join PghBookMark",
    };
    // Keywords, operators, literals, names and odd bytes that the token edits splice in. Function
    // names carry their opening parenthesis, so a call can form without a separate edit.
    const std::vector<std::string> vocabulary = {
        "select",
        "from",
        "where",
        "(",
        ")",
        ",",
        ";",
        "'",
        "\"",
        "[",
        "]",
        "`",
        "#",
        "/*",
        "*/",
        "//",
        ".",
        ":",
        "*",
        "+",
        "-",
        "/",
        "||",
        "=",
        "<>",
        "<=",
        "<",
        ">",
        "and",
        "or",
        "not",
        "in",
        "between",
        "like",
        "is",
        "null",
        "exists",
        "all",
        "any",
        "union",
        "join",
        "on",
        "using",
        "group by",
        "having",
        "order by",
        "count(",
        "avg(",
        "cast(",
        "as",
        "char(",
        "blob(",
        "extract(",
        "substring(",
        "trim(",
        "upper(",
        "1",
        "1.5",
        "0",
        "9999999999999",
        "ID",
        "Name",
        "a.",
        "c.ID",
        "PghArticle",
        "create",
        "table",
        "index",
        "alter",
        "drop",
        "insert",
        "into",
        "values",
        "update",
        "set",
        "delete",
        "\n",
        "\t",
        "\xE4\xB8\xAD",
        "\x01",
        "primary key",
        "distinct",
        "desc",
        "escape",
        "temporary",
        "for",
        "leading",
        "year",
    };
    const char* seconds_env = std::getenv("PGH_SQL_FUZZ_SECONDS");
    // A value atof cannot read gives 0 seconds, so the loop never runs and the final check fails.
    const double seconds = seconds_env ? std::atof(seconds_env) : 2.0;
    const char* seed_env = std::getenv("PGH_SQL_FUZZ_SEED");
    // Without a seed variable a random device picks one. It is printed at the end and on failure
    // so the run can be repeated.
    const unsigned seed =
        seed_env ? unsigned(std::strtoul(seed_env, nullptr, 10)) : unsigned(std::random_device{}());
    std::mt19937 rng(seed);
    // Returns a uniform index in [0, n-1]. Every call passes an n of at least 1, since text.size()
    // alone is only used as n when the text is not empty.
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };

    // For example, PGH_SQL_FUZZ_SECONDS=0.5 gives a 500 ms deadline.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    long runs = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = corpus[pick(corpus.size())];
        // Applies one to six edits per text.
        const int edits = 1 + int(pick(6));
        for (int e = 0; e < edits; ++e) {
            // at may equal the length, so inserts can append; the erasing and replacing edits
            // clamp it to the last byte.
            const std::size_t at = text.empty() ? 0 : pick(text.size() + 1);
            switch (pick(6)) {
                case 0:  // insert a token
                    text.insert(at, " " + vocabulary[pick(vocabulary.size())] + " ");
                    break;
                case 1:  // insert a byte
                    // Any of the 256 byte values, including zero, may be inserted.
                    text.insert(at, 1, char(pick(256)));
                    break;
                case 2:  // delete a run of bytes
                    // erase clips a count that runs past the end, so deleting up to 12 bytes near
                    // the end is fine.
                    if (!text.empty()) text.erase(std::min(at, text.size() - 1), 1 + pick(12));
                    break;
                case 3:  // replace a byte
                    if (!text.empty()) text[std::min(at, text.size() - 1)] = char(pick(256));
                    break;
                case 4: {  // replace a word with a token
                    // Replaces the span from at to the next space, or to the end. When at equals
                    // the length the span is empty, and the token is simply appended.
                    std::size_t end = text.find(' ', at);
                    if (end == std::string::npos) end = text.size();
                    text.replace(at, end - at, vocabulary[pick(vocabulary.size())]);
                    break;
                }
                default: {  // duplicate a piece
                    // from is below the length whenever the text has bytes, and substr clips a
                    // piece that runs past the end.
                    const std::size_t from = text.empty() ? 0 : pick(text.size());
                    text.insert(at, text.substr(from, 1 + pick(30)));
                    break;
                }
            }
        }
        ParseEveryWay(text);
        // A fatal failure inside ParseEveryWay only left that helper, so the loop stops here and
        // reports the seed and run count needed to repeat it.
        if (::testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << "seed " << seed << " after " << runs << " runs";
            return;
        }
        ++runs;
    }
    std::printf("sql fuzz: %ld mutated texts, seed %u\n", runs, seed);
    // Guards against a run that did nothing, such as one with a zero or unreadable duration.
    EXPECT_GT(runs, 0);
}

}  // namespace
}  // namespace pgh
