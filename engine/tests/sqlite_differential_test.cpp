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
#include "engine/tests/exec_fixture.h"

namespace pgh::testing {
namespace {

using FT = TFieldType;

const char* const kTables[] = {"A", "B", "C"};
const char* const kStrings[] = {"a", "b", "ab", "ba", "c", "bb"};

std::string Canonical(const TUdbSQLValue& v) {
    if (IsNullValue(v)) return "NULL";
    if (const auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
    double d = NumericValue(v);
    if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string((long long)d);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9g", d);
    return buffer;
}

std::string RowText(const TExecRow& row, std::size_t columns) {
    std::string out;
    for (std::size_t i = 0; i < columns && i < row.size(); ++i) out += Canonical(row[i]) + "|";
    return out;
}

class QueryGenerator {
  public:
    explicit QueryGenerator(unsigned seed) : rng_(seed) {}

    int R(int n) { return int(rng_() % unsigned(n)); }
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
        if (depth > 0 && Chance(45)) {
            bool l1 = false, l2 = false;
            std::string a = Cond(tables, depth - 1, l1), b = Cond(tables, depth - 1, l2);
            has_like = has_like || l1 || l2;
            return "(" + a + (Chance(50) ? " and " : " or ") + b + ")";
        }
        if (depth > 0 && Chance(15)) {
            bool inner_like = false;
            std::string c = Cond(tables, depth - 1, inner_like);
            if (!inner_like) return "not (" + c + ")";
            has_like = true;
            return c;
        }
        const std::string& t = Pick(tables);
        switch (R(8)) {
            case 0:
                return NumCol(t) + " " + Op() + " " + std::to_string(R(8) - 1);
            case 1:
                return t + ".s " + Op() + " " + Str();
            case 2:
                return AnyCol(t) + (Chance(50) ? " is null" : " is not null");
            case 3: {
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
                for (int i = R(3); i > 0; --i) list += ", " + std::to_string(R(7));
                return NumCol(t) + (Chance(30) ? " not" : "") + " in (" + list + ")";
            }
            case 6:
                return NumCol(t) + " " + Op() + " " + NumCol(Pick(tables));
            default:
                return t + ".s " + Op() + " " + Pick(tables) + ".s";
        }
    }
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
        order_columns = 0;
        const std::string t = kTables[R(3)];
        std::string u = kTables[R(3)];
        if (u == t) u = t == "A" ? "B" : "A";
        switch (R(9)) {
            case 0:
            case 1: {  // selection and projection
                std::string sql = "select " + t + ".id, " + AnyCol(t) + " from " + t;
                if (Chance(85)) sql += " where " + Cond({t});
                if (Chance(40)) {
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
                        sql += NumCol(t) + " = (select count(*) from " + u + " where " + u +
                               ".n = " + t + ".m)";
                        break;
                }
                if (Chance(30)) sql += " and " + Cond({t});
                return sql;
            }
            case 5:
            case 6: {  // grouping
                std::string g = Chance(70) ? NumCol(t) : t + ".s";
                std::string sql = "select " + g + ", count(*), count(" + t + ".n), sum(" + t +
                                  ".m), min(" + t + ".s), max(" + t + ".n), avg(" + t +
                                  ".m) from " + t;
                if (Chance(60)) sql += " where " + Cond({t});
                if (Chance(15)) {
                    // No GROUP BY: one group, drop the grouped column.
                    return "select count(*), sum(" + t + ".n), min(" + t + ".m), max(" + t +
                           ".s), avg(" + t + ".n) from " + t +
                           (Chance(60) ? " where " + Cond({t}) : "");
                }
                sql += " group by " + g;
                if (Chance(40)) sql += " having count(*) > " + std::to_string(R(4));
                if (Chance(40)) {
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
                std::string sql = "select " + NumCol(t) + ", " + t + ".s from " + t + " where " +
                                  Cond({t}) + (Chance(50) ? " union all " : " union ") + "select " +
                                  NumCol(u) + ", " + u + ".s from " + u + " where " + Cond({u});
                if (Chance(40)) {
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

class SqliteDifferentialTest : public ExecFixture {
  protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &sqlite_), SQLITE_OK);
        SqliteExec("pragma case_sensitive_like = on");
        std::mt19937 rng(20240611);
        auto r = [&](int n) { return int(rng() % unsigned(n)); };
        const int sizes[] = {18, 14, 9};
        for (int t = 0; t < 3; ++t) {
            const std::string name = kTables[t];
            auto& table = db_.AddTable(name, {{"id", FT::ftInteger},
                                              {"n", FT::ftInteger},
                                              {"m", FT::ftInteger},
                                              {"s", FT::ftString, 3}});
            SqliteExec("create table " + name + " (id integer, n integer, m integer, s text)");
            for (int i = 1; i <= sizes[t]; ++i) {
                TUdbSQLValue n = r(5) == 0 ? TUdbSQLValue{} : TUdbSQLValue{std::int64_t(r(6))};
                TUdbSQLValue m = r(6) == 0 ? TUdbSQLValue{} : TUdbSQLValue{std::int64_t(r(8))};
                TUdbSQLValue s =
                    r(5) == 0 ? TUdbSQLValue{} : TUdbSQLValue{std::string(kStrings[r(6)])};
                table.Insert({std::int64_t(i), n, m, s});
                SqliteExec("insert into " + name + " values (" + std::to_string(i) + ", " +
                           Literal(n) + ", " + Literal(m) + ", " + Literal(s) + ")");
            }
        }
    }
    void TearDown() override { sqlite3_close(sqlite_); }

    static std::string Literal(const TUdbSQLValue& v) {
        if (IsNullValue(v)) return "null";
        if (const auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
        return std::to_string(std::get<std::int64_t>(v));
    }
    void SqliteExec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(sqlite_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << " in " << sql;
    }
    std::vector<TExecRow> SqliteQuery(const std::string& sql, std::size_t& columns) {
        sqlite3_stmt* stmt = nullptr;
        std::vector<TExecRow> rows;
        if (sqlite3_prepare_v2(sqlite_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "SQLite refused: " << sql << ": " << sqlite3_errmsg(sqlite_);
            return rows;
        }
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

    sqlite3* sqlite_ = nullptr;
};

TEST_F(SqliteDifferentialTest, GeneratedQueriesAgree) {
    QueryGenerator gen(7);
    TExecOptions options;
    options.StringSortOrder = TSortOrder::soASCII;  // byte order, as SQLite's BINARY collation
    int failures = 0, checked = 0;
    for (int q = 0; q < 2500 && failures < 10; ++q) {
        int order_columns = 0;
        const std::string sql = gen.Query(order_columns);
        std::size_t columns = 0;
        std::vector<TExecRow> expected = SqliteQuery(sql, columns);
        TUdbResultSet actual;
        try {
            actual = Query(sql, options);
        } catch (const EUdbDatabaseError& e) {
            ADD_FAILURE() << sql << "\n  raised " << e.what();
            ++failures;
            continue;
        }
        std::vector<std::string> a, b, ao, bo;
        for (const TExecRow& row : actual.Rows) {
            a.push_back(RowText(row, columns));
            ao.push_back(RowText(row, std::size_t(order_columns)));
        }
        for (const TExecRow& row : expected) {
            b.push_back(RowText(row, columns));
            bo.push_back(RowText(row, std::size_t(order_columns)));
        }
        if (order_columns > 0 && ao != bo) {
            ADD_FAILURE() << sql << "\n  ordered differently";
            ++failures;
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b) {
            std::string detail;
            for (std::size_t i = 0; i < std::max(a.size(), b.size()) && i < 12; ++i)
                detail += "\n  " + (i < a.size() ? a[i] : "-") + "   vs SQLite   " +
                          (i < b.size() ? b[i] : "-");
            ADD_FAILURE() << sql << "\n  " << a.size() << " rows, SQLite " << b.size() << detail;
            ++failures;
        }
        ++checked;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GE(checked, 2500);
}

}  // namespace
}  // namespace pgh::testing
