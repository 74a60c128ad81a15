// Differential test: generated queries over generated tables (nulls, duplicates, strings and
// numbers) run on this engine's executor and on SQLite, limited to the language both share and
// the rules both document alike. The rows must agree: as multisets, and in order for the ORDER BY
// keys when the query orders.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "engine/exec/exec_value.h"
#include "engine/exec/open_table_adapter.h"
#include "engine/tests/exec_fixture.h"
#include "engine/tests/records_fixture.h"

namespace pgh::testing {
namespace {

using FT = TFieldType;

// The table names used both by the generated data and by the generated queries. The index into
// this array is TGeneratedRow::Table.
const char* const kTables[] = {"A", "B", "C"};
// The pool of values for the s column and for string literals in conditions. Every entry is at
// most two characters, so each fits the three-character s column of the memory tables.
const char* const kStrings[] = {"a", "b", "ab", "ba", "c", "bb"};

// Turns a value from either engine into one comparable text. This lets an INTEGER from SQLite
// match a whole double from the executor, and lets slightly different float results match.
std::string Canonical(const TUdbSQLValue& v) {
    if (IsNullValue(v)) return "NULL";
    if (const auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
    double d = NumericValue(v);
    // Whole numbers below 1e15 print as integers, so SQLite's 3 and a computed 3.0 both become
    // "3".
    if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string((long long)d);
    char buffer[40];
    // Other numbers keep nine significant digits, so an avg of 7/3 prints as 2.33333333 on both
    // sides even when the last bits of the two doubles differ.
    std::snprintf(buffer, sizeof buffer, "%.9g", d);
    return buffer;
}

// Joins the first `columns` values of a row, each followed by "|", and stops early on a shorter
// row. With columns 0 it returns "", so unordered queries compare equal on the order check.
std::string RowText(const TExecRow& row, std::size_t columns) {
    std::string out;
    for (std::size_t i = 0; i < columns && i < row.size(); ++i) out += Canonical(row[i]) + "|";
    return out;
}

// Builds random SQL from a seeded mt19937, so each seed always yields the same query sequence. The
// generator keeps to constructs both engines accept and treat alike.
class QueryGenerator {
  public:
    explicit QueryGenerator(unsigned seed) : rng_(seed) {}

    // Draws from 0 to n-1. n must be positive, because it is the divisor of the modulo.
    int R(int n) { return int(rng_() % unsigned(n)); }
    // True with about `percent` in 100 odds. For example, Chance(45) is true when R(100) is 0 to
    // 44.
    bool Chance(int percent) { return R(100) < percent; }

    std::string NumCol(const std::string& t) {
        static const char* const cols[] = {"id", "n", "m"};
        return t + "." + cols[R(3)];
    }
    std::string AnyCol(const std::string& t) {
        static const char* const cols[] = {"id", "n", "m", "s"};
        return t + "." + cols[R(4)];
    }
    std::string Str() { return std::string("'") + kStrings[R(6)] + "'"; }
    std::string Op() {
        static const char* const ops[] = {"=", "<>", "<", "<=", ">", ">="};
        return ops[R(6)];
    }
    const std::string& Pick(const std::vector<std::string>& v) {
        return v[std::size_t(R(int(v.size())))];
    }

    // A condition over the tables; has_like tells that a LIKE is inside (the one predicate whose
    // null rule differs: it is false here and unknown in SQLite, so no NOT goes around it).
    std::string Cond(const std::vector<std::string>& tables, int depth, bool& has_like) {
        // With depth left, 45 in 100 calls combine two smaller conditions with and or or. The LIKE
        // flags of both halves are passed up so an outer NOT can avoid them.
        if (depth > 0 && Chance(45)) {
            bool l1 = false, l2 = false;
            std::string a = Cond(tables, depth - 1, l1), b = Cond(tables, depth - 1, l2);
            has_like = has_like || l1 || l2;
            return "(" + a + (Chance(50) ? " and " : " or ") + b + ")";
        }
        // This is only reached when the combining branch was not taken. A NOT is added only when
        // no LIKE is anywhere below. Otherwise the inner condition is returned bare, and the flag
        // is set so that outer levels skip their NOT as well.
        if (depth > 0 && Chance(15)) {
            bool inner_like = false;
            std::string c = Cond(tables, depth - 1, inner_like);
            if (!inner_like) return "not (" + c + ")";
            has_like = true;
            return c;
        }
        // The leaf predicates: a comparison with a constant, with a string or with another column;
        // IS NULL; BETWEEN; LIKE; and IN. Each draws its table from the tables in scope.
        const std::string& t = Pick(tables);
        switch (R(8)) {
            case 0:
                // The constant ranges from -1 to 6, just outside and across the generated n and m
                // values of 0 to 7.
                return NumCol(t) + " " + Op() + " " + std::to_string(R(8) - 1);
            case 1:
                return t + ".s " + Op() + " " + Str();
            case 2:
                return AnyCol(t) + (Chance(50) ? " is null" : " is not null");
            case 3: {
                // lo runs from 0 to 5 and the upper bound from lo to lo+3, so the range is never
                // reversed.
                int lo = R(6);
                return NumCol(t) + (Chance(30) ? " not" : "") + " between " + std::to_string(lo) +
                       " and " + std::to_string(lo + R(4));
            }
            case 4: {
                static const char* const patterns[] = {"'a%'", "'%b'",  "'_b'",
                                                       "'%'",  "'b_%'", "'a'"};
                has_like = true;
                return t + ".s" + (Chance(30) ? " not" : "") + " like " + patterns[R(6)];
            }
            case 5: {
                std::string list = std::to_string(R(7));
                // The IN list holds one to three values from 0 to 6. Duplicates may occur.
                for (int i = R(3); i > 0; --i) list += ", " + std::to_string(R(7));
                return NumCol(t) + (Chance(30) ? " not" : "") + " in (" + list + ")";
            }
            case 6:
                return NumCol(t) + " " + Op() + " " + NumCol(Pick(tables));
            default:
                return t + ".s " + Op() + " " + Pick(tables) + ".s";
        }
    }
    // Starts at depth 2, so a condition nests at most two levels of and, or and NOT above its leaf
    // predicates.
    std::string Cond(const std::vector<std::string>& tables) {
        bool has_like = false;
        return Cond(tables, 2, has_like);
    }

    std::string JoinType() {
        static const char* const types[] = {"inner join",       "join",
                                            "left outer join",  "left join",
                                            "right outer join", "full outer join"};
        return types[R(6)];
    }

    // A query and whether it orders its result (by the first `order_columns` columns).
    std::string Query(int& order_columns) {
        // Stays 0 unless an ORDER BY is appended. The caller then compares only the row multisets.
        order_columns = 0;
        const std::string t = kTables[R(3)];
        std::string u = kTables[R(3)];
        // Forces a second table different from t. For example, t=C with a drawn u=C gives u=A, and
        // t=A with u=A gives B.
        if (u == t) u = t == "A" ? "B" : "A";
        // Nine query shapes. Selection and grouping each take two of the nine draws.
        switch (R(9)) {
            case 0:
            case 1: {  // selection and projection
                std::string sql = "select " + t + ".id, " + AnyCol(t) + " from " + t;
                if (Chance(85)) sql += " where " + Cond({t});
                if (Chance(40)) {
                    // Both orderings cover the two selected columns, so order_columns 2 compares
                    // the full rows. Because id is unique, the order is fully determined.
                    sql += Chance(50) ? " order by 2, 1" : " order by 2 desc, 1 desc";
                    order_columns = 2;
                }
                return sql;
            }
            case 2: {  // two-table joins
                std::string sql = "select " + t + ".id, " + u + ".id, " + AnyCol(u) + " from " + t;
                if (Chance(20)) {
                    sql += Chance(50) ? " cross join " + u : ", " + u;
                    sql += " where " + Cond({t, u});
                    return sql;
                }
                // The ON clause always equates one numeric column from each table. The optional
                // extra conjunct below adds a non-equality condition on t.
                sql += " " + JoinType() + " " + u + " on " + NumCol(t) + " = " + NumCol(u);
                if (Chance(30)) sql += " and " + t + ".n " + Op() + " " + std::to_string(R(6));
                if (Chance(50)) sql += " where " + Cond({t, u});
                return sql;
            }
            case 3: {  // three tables
                return "select A.id, B.id, C.id from A " + JoinType() + " B on " + NumCol("A") +
                       " = " + NumCol("B") + " " + JoinType() + " C on " + NumCol("B") + " = " +
                       NumCol("C") + (Chance(50) ? " where " + Cond({"A", "B", "C"}) : "");
            }
            case 4: {  // subqueries
                std::string sql = "select " + t + ".id from " + t + " where ";
                switch (R(5)) {
                    case 0:
                        sql += NumCol(t) + (Chance(40) ? " not" : "") + " in (select " + NumCol(u) +
                               " from " + u + " where " + Cond({u}) + ")";
                        break;
                    case 1:
                        // A correlated EXISTS: the subquery refers to the outer table t through
                        // NumCol(t).
                        sql += std::string(Chance(40) ? "not " : "") + "exists (select " + u +
                               ".id from " + u + " where " + NumCol(u) + " = " + NumCol(t) +
                               (Chance(50) ? " and " + Cond({u}) : "") + ")";
                        break;
                    case 2:
                        sql += NumCol(t) + " " + Op() + " (select " +
                               (Chance(50) ? "max(" : "min(") + NumCol(u) + ") from " + u +
                               " where " + Cond({u}) + ")";
                        break;
                    case 3:
                        sql += t + ".s in (select " + u + ".s from " + u + ")";
                        break;
                    default:
                        // A correlated scalar subquery whose count(*) is compared with a column of
                        // the outer row.
                        sql += NumCol(t) + " = (select count(*) from " + u + " where " + u +
                               ".n = " + t + ".m)";
                        break;
                }
                if (Chance(30)) sql += " and " + Cond({t});
                return sql;
            }
            case 5:
            case 6: {  // grouping
                // The grouping key is a numeric column 7 times in 10, otherwise the string column
                // s.
                std::string g = Chance(70) ? NumCol(t) : t + ".s";
                std::string sql = "select " + g + ", count(*), count(" + t + ".n), sum(" + t +
                                  ".m), min(" + t + ".s), max(" + t + ".n), avg(" + t +
                                  ".m) from " + t;
                if (Chance(60)) sql += " where " + Cond({t});
                // Returns a new single-group query built from fresh draws. The grouped query
                // assembled above is discarded.
                if (Chance(15)) {
                    // No GROUP BY: one group, drop the grouped column.
                    return "select count(*), sum(" + t + ".n), min(" + t + ".m), max(" + t +
                           ".s), avg(" + t + ".n) from " + t +
                           (Chance(60) ? " where " + Cond({t}) : "");
                }
                sql += " group by " + g;
                // count(*) > 0 to 3, so HAVING can drop small groups or keep all of them.
                if (Chance(40)) sql += " having count(*) > " + std::to_string(R(4));
                if (Chance(40)) {
                    // Only the group key is compared for order. It is unique per group, so this
                    // ordering is fully determined.
                    sql += " order by 1";
                    order_columns = 1;
                }
                return sql;
            }
            case 7: {  // DISTINCT
                std::string sql = "select distinct " + AnyCol(t) + ", " + AnyCol(t) + " from " + t;
                if (Chance(60)) sql += " where " + Cond({t});
                if (Chance(40)) {
                    sql += " order by 1, 2";
                    order_columns = 2;
                }
                return sql;
            }
            default: {  // UNION
                // Both arms select a numeric column and s. UNION removes duplicate rows and UNION
                // ALL keeps them, which the multiset comparison can tell apart.
                std::string sql = "select " + NumCol(t) + ", " + t + ".s from " + t + " where " +
                                  Cond({t}) + (Chance(50) ? " union all " : " union ") + "select " +
                                  NumCol(u) + ", " + u + ".s from " + u + " where " + Cond({u});
                if (Chance(40)) {
                    // The ordered comparison sees both columns. Rows that are equal in both are
                    // indistinguishable, so their relative order cannot cause a mismatch.
                    sql += " order by 1, 2";
                    order_columns = 2;
                }
                return sql;
            }
        }
    }

  private:
    std::mt19937 rng_;
};

// The generated tables: id unique, n and m small numbers with duplicates, s short strings; about
// one value in five null. Each row goes to SQLite and to `insert`.
struct TGeneratedRow {
    int Table;
    // Each holds a null value, an int64_t or a string. Id is never null.
    TUdbSQLValue Id, N, M, S;
};

std::vector<TGeneratedRow> GenerateRows() {
    // The fixed seed makes every call return the same rows. SqliteReference and each test call
    // this separately and still load identical data.
    std::mt19937 rng(20240611);
    auto r = [&](int n) { return int(rng() % unsigned(n)); };
    // Row counts of A, B and C. Ids run from 1 to the count within each table.
    const int sizes[] = {18, 14, 9};
    std::vector<TGeneratedRow> rows;
    for (int t = 0; t < 3; ++t)
        for (int i = 1; i <= sizes[t]; ++i) {
            TGeneratedRow row{t, std::int64_t(i), {}, {}, {}};
            // r(5) != 0 leaves N null in about one row in five, with values 0 to 5. M is null in
            // about one in six with values 0 to 7, and S is null in about one in five.
            if (r(5) != 0) row.N = std::int64_t(r(6));
            if (r(6) != 0) row.M = std::int64_t(r(8));
            if (r(5) != 0) row.S = std::string(kStrings[r(6)]);
            rows.push_back(row);
        }
    return rows;
}

// Writes a generated value as an SQL literal for the INSERT statements. The value must be null, a
// string or an int64_t, since std::get throws for any other alternative.
std::string Literal(const TUdbSQLValue& v) {
    if (IsNullValue(v)) return "null";
    if (const auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
    return std::to_string(std::get<std::int64_t>(v));
}

class SqliteReference {
  public:
    SqliteReference() {
        EXPECT_EQ(sqlite3_open(":memory:", &sqlite_), SQLITE_OK);
        // Makes SQLite's LIKE case-sensitive. The generated patterns then match only bytes of the
        // same case.
        Exec("pragma case_sensitive_like = on");
        for (const char* t : kTables)
            Exec(std::string("create table ") + t + " (id integer, n integer, m integer, s text)");
        for (const TGeneratedRow& row : GenerateRows())
            Exec(std::string("insert into ") + kTables[row.Table] + " values (" + Literal(row.Id) +
                 ", " + Literal(row.N) + ", " + Literal(row.M) + ", " + Literal(row.S) + ")");
    }
    ~SqliteReference() { sqlite3_close(sqlite_); }

    void Exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(sqlite_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << " in " << sql;
        sqlite3_free(error);
    }
    // Runs one query and converts every result cell to a TExecRow value by its SQLite storage
    // class. A prepare failure is reported and yields no rows, leaving `columns` as the caller set
    // it.
    std::vector<TExecRow> Query(const std::string& sql, std::size_t& columns) {
        sqlite3_stmt* stmt = nullptr;
        std::vector<TExecRow> rows;
        if (sqlite3_prepare_v2(sqlite_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "SQLite refused: " << sql << ": " << sqlite3_errmsg(sqlite_);
            return rows;
        }
        // The column count comes from the statement, not from the executor's result. It therefore
        // decides how many values of each actual row are compared.
        columns = std::size_t(sqlite3_column_count(stmt));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            TExecRow row;
            for (int c = 0; c < int(columns); ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_NULL:
                        row.emplace_back();
                        break;
                    case SQLITE_INTEGER:
                        row.emplace_back(std::int64_t(sqlite3_column_int64(stmt, c)));
                        break;
                    case SQLITE_FLOAT:
                        row.emplace_back(sqlite3_column_double(stmt, c));
                        break;
                    // The TEXT class, and any other class, is copied as a string. The tables hold
                    // no blobs.
                    default:
                        row.emplace_back(std::string(
                            reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rows;
    }

  private:
    sqlite3* sqlite_ = nullptr;
};

// Runs `count` generated queries on both and reports every disagreement (up to ten).
void CompareGeneratedQueries(int count, unsigned seed,
                             const std::function<TUdbResultSet(const std::string&)>& run) {
    SqliteReference sqlite;
    QueryGenerator gen(seed);
    int failures = 0, checked = 0;
    // Stops generating once ten failures have been reported. A single query can count twice, once
    // for order and once for content.
    for (int q = 0; q < count && failures < 10; ++q) {
        int order_columns = 0;
        const std::string sql = gen.Query(order_columns);
        std::size_t columns = 0;
        // SQLite runs first, so `columns` is set before the executor's rows are turned into text.
        std::vector<TExecRow> expected = sqlite.Query(sql, columns);
        TUdbResultSet actual;
        // An engine error counts as a failure, and the query is not counted as checked.
        try {
            actual = run(sql);
        } catch (const EUdbDatabaseError& e) {
            ADD_FAILURE() << sql << "\n  raised " << e.what();
            ++failures;
            continue;
        }
        // a and b hold the full rows of the executor and SQLite, while ao and bo hold only the
        // order-key prefix of each row in its original order.
        std::vector<std::string> a, b, ao, bo;
        for (const TExecRow& row : actual.Rows) {
            a.push_back(RowText(row, columns));
            ao.push_back(RowText(row, std::size_t(order_columns)));
        }
        for (const TExecRow& row : expected) {
            b.push_back(RowText(row, columns));
            bo.push_back(RowText(row, std::size_t(order_columns)));
        }
        // Compared before sorting, while a and b still hold the engines' own row order.
        if (order_columns > 0 && ao != bo) {
            ADD_FAILURE() << sql << "\n  ordered differently";
            ++failures;
        }
        // Sorting turns both row lists into multisets, so the row order of unordered queries is
        // ignored.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b) {
            std::string detail;
            // Shows up to twelve sorted rows side by side, with "-" where one list is shorter. A
            // missing row shifts all later pairs.
            for (std::size_t i = 0; i < std::max(a.size(), b.size()) && i < 12; ++i)
                detail += "\n  " + (i < a.size() ? a[i] : "-") + "   vs SQLite   " +
                          (i < b.size() ? b[i] : "-");
            ADD_FAILURE() << sql << "\n  " << a.size() << " rows, SQLite " << b.size() << detail;
            ++failures;
        }
        ++checked;
    }
    EXPECT_EQ(failures, 0);
    // Falls short when queries raised errors or when the loop stopped at ten failures.
    EXPECT_EQ(checked, count);
}

TExecOptions ByteOrder() {
    TExecOptions options;
    options.StringSortOrder = TSortOrder::soASCII;  // byte order, as SQLite's BINARY collation
    return options;
}

class SqliteDifferentialTest : public ExecFixture {};

TEST_F(SqliteDifferentialTest, GeneratedQueriesAgreeOnMemoryTables) {
    for (int t = 0; t < 3; ++t) {
        // The memory tables mirror the SQLite schema. s holds three characters, which covers the
        // two-character strings.
        auto& table = db_.AddTable(kTables[t], {{"id", FT::ftInteger},
                                                {"n", FT::ftInteger},
                                                {"m", FT::ftInteger},
                                                {"s", FT::ftString, 3}});
        // Indexes on some columns, so that narrowing and range joins take part.
        table.AddIndex(0, true);
        // Column 0 is indexed in every table, column 1 (n) in A and C, and column 3 (s) only in C.
        // Each query shape therefore meets both indexed and unindexed columns.
        if (t != 1) table.AddIndex(1);
        if (t == 2) table.AddIndex(3);
    }
    for (const TGeneratedRow& row : GenerateRows())
        db_.Find(kTables[row.Table])->Insert({row.Id, row.N, row.M, row.S});
    // 2500 queries from seed 7, with strings compared in byte order.
    CompareGeneratedQueries(2500, 7,
                            [&](const std::string& sql) { return Query(sql, ByteOrder()); });
}

class SqliteDifferentialFileTest : public DatabaseTest {};

TEST_F(SqliteDifferentialFileTest, GeneratedQueriesAgreeOnStoredTables) {
    auto connection = Connect();
    TConnectionExecDatabase db(*connection);
    TUdbQueryExecutor exec(db);
    // Runs a statement for its effect only. A new parser is made for each statement.
    auto exec_sql = [&](const std::string& sql) {
        TUdbParserEngine parser(&db);
        exec.Execute(parser.ParseStatement(sql));
    };
    // Only A and C get a primary key on id, so B is scanned without one.
    exec_sql("create table A (id integer, n integer, m integer, s varchar(3), primary key (id))");
    exec_sql("create table B (id integer, n integer, m integer, s varchar(3))");
    exec_sql("create table C (id integer, n integer, m integer, s varchar(3), primary key (id))");
    // All inserts go through one transaction and are committed before any query runs.
    connection->StartTransaction();
    for (const TGeneratedRow& row : GenerateRows())
        exec_sql(std::string("insert into ") + kTables[row.Table] + " values (" + Literal(row.Id) +
                 ", " + Literal(row.N) + ", " + Literal(row.M) + ", " + Literal(row.S) + ")");
    connection->Commit();
    // Fewer queries, with a different seed from the memory test, so the stored tables see their
    // own query mix.
    CompareGeneratedQueries(500, 11, [&](const std::string& sql) {
        TUdbParserEngine parser(&db);
        // Queries go through Open, which returns the result set, while the setup statements above
        // used Execute.
        return exec.Open(parser.ParseStatement(sql), ByteOrder());
    });
}

}  // namespace
}  // namespace pgh::testing
