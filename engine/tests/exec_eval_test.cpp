// Conditions and values: three-valued logic, LIKE, IN, BETWEEN, functions, CAST, EXTRACT and
// subqueries, evaluated over a small table with nulls.
#include <cmath>

#include "engine/tests/exec_fixture.h"

namespace pgh::testing {
namespace {

using FT = TFieldType;

// Table T spreads nulls over its rows: row 2 has no N or D, and row 4 has no Name or D. Empty has
// no rows, for subqueries that return nothing.
class ExecEvalTest : public ExecFixture {
  protected:
    void SetUp() override {
        auto& t = db_.AddTable("T", {{"ID", FT::ftInteger},
                                     {"Name", FT::ftString, 20},
                                     {"N", FT::ftInteger},
                                     {"D", FT::ftDateTime}});
        // ID Name   N     D
        t.Insert({std::int64_t(1), std::string("a"), std::int64_t(10), 45000.5});
        t.Insert({std::int64_t(2), std::string("abc"), std::monostate{}, std::monostate{}});
        // D counts days with the time of day as a fraction, so row 1 is at 12:00 and row 3 at
        // 06:00 on the next day.
        t.Insert({std::int64_t(3), std::string("ac"), std::int64_t(30), 45001.25});
        t.Insert({std::int64_t(4), std::monostate{}, std::int64_t(40), std::monostate{}});
        db_.AddTable("Empty", {{"X", FT::ftInteger}});
    }
    // There is no ORDER BY, so the IDs come back in the order the executor yields them; the
    // expected lists follow insertion order.
    std::vector<std::string> Ids(const std::string& where) {
        return Column(Query("select ID from T where " + where));
    }
};

// Only rows where the condition is true are kept. Take not (N > 15 and ID > 1): row 1 gives false
// and false, which negates to true. Row 2 gives unknown and true, which stays unknown. Rows 3 and
// 4 give true, which negates to false.
TEST_F(ExecEvalTest, ConditionsSelectOnlyTrueRows) {
    struct Case {
        const char* where;
        std::vector<std::string> ids;
    } cases[] = {
        // Comparisons with a null are unknown, and so are their negations.
        {"N > 15", {"3", "4"}},
        {"not (N > 15)", {"1"}},
        {"N <> 10", {"3", "4"}},
        // AND with unknown is unknown unless the other is false; OR takes the known true.
        {"N > 15 or ID = 2", {"2", "3", "4"}},
        {"not (N > 15 and ID > 1)", {"1"}},
        {"N is null", {"2"}},
        {"Name is not null and N is not null", {"1", "3"}},
        // LIKE: null never matches, with LIKE or NOT LIKE.
        {"Name like 'a%'", {"1", "2", "3"}},
        {"Name like 'a_c'", {"2"}},
        {"Name not like 'a_c'", {"1", "3"}},
        {"Name like '%c'", {"2", "3"}},
        {"Name like 'a%b%'", {"2"}},
        // IN and BETWEEN.
        {"N in (10, 40)", {"1", "4"}},
        {"N not in (10, 40)", {"3"}},
        {"ID not in (1, null)", {}},
        {"N between 10 and 30", {"1", "3"}},
        {"N not between 10 and 30", {"4"}},
        // Functions.
        {"upper(Name) = 'ABC'", {"2"}},
        {"substring(Name from 2 for 1) = 'b'", {"2"}},
        {"substring(Name, 2) = 'c'", {"3"}},
        {"trim(both 'a' from Name) = 'bc'", {"2"}},
        {"Name || 'x' = 'acx'", {"3"}},
        {"N * 2 + ID = 21", {"1"}},
        {"cast(N as varchar(5)) = '30'", {"3"}},
        {"cast('4' as integer) = ID", {"4"}},
        {"extract(year from D) = 2023", {"1", "3"}},
        {"extract(hour from D) = 6", {"3"}},
        {"D > '2023-3-15 13:00'", {"3"}},
    };
    // The condition is printed with any failure, so the failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(Ids(c.where), c.ids) << c.where;
}

// ID in (select N / 10 from T) sees 1, null, 3 and 4. ID 2 matches none of these and meets the
// null, so the result is unknown rather than false. ALL over no rows is true and ANY over no rows
// is false. A scalar subquery with no rows is null, so ID = it holds for no row.
TEST_F(ExecEvalTest, SubqueriesOfEveryForm) {
    struct Case {
        const char* where;
        std::vector<std::string> ids;
    } cases[] = {
        {"ID in (select N / 10 from T)", {"1", "3", "4"}},
        {"exists (select X from Empty)", {}},
        {"not exists (select X from Empty)", {"1", "2", "3", "4"}},
        {"ID > all (select X from Empty)", {"1", "2", "3", "4"}},
        {"ID > any (select X from Empty)", {}},
        {"N >= all (select N from T where N is not null)", {"4"}},
        {"N > some (select N from T where N < 35)", {"3", "4"}},
        {"ID = (select max(ID) from T)", {"4"}},
        {"ID = (select X from Empty)", {}},
    };
    // The condition is printed with any failure.
    for (const Case& c : cases) EXPECT_EQ(Ids(c.where), c.ids) << c.where;
    // Correlated: built again for every row of the enclosing query.
    EXPECT_EQ(Column(Query("select ID from T o where exists "
                           "(select * from T u where u.ID = o.ID + 1)")),
              (std::vector<std::string>{"1", "2", "3"}));
    // The subquery gives the running maximum of N up to the outer row: 10, 10, 30, 40. Row 2's N
    // is null, so only rows 1, 3 and 4 equal it.
    EXPECT_EQ(Column(Query("select ID from T o where N = "
                           "(select max(u.N) from T u where u.ID <= o.ID)")),
              (std::vector<std::string>{"1", "3", "4"}));
    // Column 1 is the subquery over Empty, which yields null; column 0 would be 40.
    EXPECT_EQ(
        Column(Query("select (select max(N) from T), (select X from Empty) from T where ID = 1"),
               1),
        std::vector<std::string>{"NULL"});
}

// A scalar subquery with more than one row raises 9650 in WHERE and in the select list alike. A
// scalar subquery with two columns raises 9656.
TEST_F(ExecEvalTest, SubqueryResultShapeErrors) {
    int code = 0;
    ErrorOf("select ID from T where ID = (select ID from T)", &code);
    EXPECT_EQ(code, 9650);
    code = 0;
    ErrorOf("select (select ID from T) from T", &code);
    EXPECT_EQ(code, 9650);
    code = 0;
    ErrorOf("select (select ID, N from T where ID = 1) from T", &code);
    EXPECT_EQ(code, 9656);
}

// Each conversion failure has its own code: 10059 for an unreadable date and 10058 for an
// unreadable time. 9645 is raised for text that is not an integer, here the names.
TEST_F(ExecEvalTest, DateTextsThatDoNotReadFailWithTheirCodes) {
    int code = 0;
    ErrorOf("select ID from T where extract(day from cast('2023-13-45' as date)) = 1", &code);
    EXPECT_EQ(code, 10059);
    code = 0;
    ErrorOf("select ID from T where cast('25:99' as time) > D", &code);
    EXPECT_EQ(code, 10058);
    code = 0;
    ErrorOf("select ID from T where cast(Name as integer) = 1", &code);
    EXPECT_EQ(code, 9645);
}

// :low takes the first parameter, 3.
TEST_F(ExecEvalTest, ParametersAndTheMomentOfTheStatement) {
    TExecOptions options;
    options.Params = {std::int64_t(3)};
    EXPECT_EQ(Column(Query("select ID from T where ID >= :low", options)),
              (std::vector<std::string>{"3", "4"}));
    // current_date is a whole day count and current_time a fraction of a day. The timestamp equals
    // their exact sum, so all three come from one moment.
    TUdbResultSet r =
        Query("select current_date, current_time, current_timestamp from T where ID = 1");
    ASSERT_EQ(r.Rows.size(), 1u);
    const double date = std::get<double>(r.Rows[0][0]), time = std::get<double>(r.Rows[0][1]);
    EXPECT_EQ(date, std::floor(date));
    EXPECT_GT(date, 45000);  // after 2023
    EXPECT_TRUE(time >= 0 && time < 1);
    EXPECT_DOUBLE_EQ(std::get<double>(r.Rows[0][2]), date + time);
}

// FilterRecords returns the addresses of matching records, here 1 to 4 in insertion order.
// ExcludeRelopNulls set to false lets nulls take part in comparisons.
TEST_F(ExecEvalTest, TableFiltersKeepNullsInComparisonsAndMatchAsAsked) {
    auto filter = [&](const std::string& text, bool case_insensitive, bool partial) {
        TUdbExprParserOptions options;
        options.AllowArithmetic = false;
        options.CaseInsensitive = case_insensitive;
        options.PartialCompare = partial;
        // The parser gets the case and partial matching options, so they apply to the condition it
        // builds.
        TUdbParserEngine parser(&db_, options);
        // The condition is parsed against table T, so its field names resolve there.
        TUdbSQLStatement condition = parser.ParseCondition(text, "T");
        TExecOptions exec_options;
        exec_options.ExcludeRelopNulls = false;
        return exec_.FilterRecords(condition, *db_.Find("T"), exec_options);
    };
    // A null compares as smaller than any value.
    EXPECT_EQ(filter("N < 20", false, false), (std::vector<uint32_t>{1, 2}));
    // The null N of row 2 counts as unequal to 30 and is kept, unlike in the three-valued queries
    // above.
    EXPECT_EQ(filter("N <> 30", false, false), (std::vector<uint32_t>{1, 2, 4}));
    // When the comparison ignores case, 'ABC' matches 'abc'.
    EXPECT_EQ(filter("Name = 'ABC'", true, false), (std::vector<uint32_t>{2}));
    EXPECT_EQ(filter("Name = 'ABC'", false, false), (std::vector<uint32_t>{}));
    // With partial compare on, 'ab*' matches only 'abc' of the names; 'a' and 'ac' do not.
    EXPECT_EQ(filter("Name = 'ab*'", false, true), (std::vector<uint32_t>{2}));
}

}  // namespace
}  // namespace pgh::testing
