/*
 * Gives the execution tests an in-memory database and a query executor bound to it, plus helpers
 * that parse SQL and run it. Each helper builds a fresh parser over db_, so tables added in a
 * test's SetUp are visible to the statements. Query runs a select through Open and returns its
 * rows, and Exec runs any other statement through Execute and returns its count. ErrorOf reports
 * the engine error a statement raises. Column and Text turn result values into strings for
 * comparison.
 */
#pragma once
// In-memory tables with the query executor over them, for the execution tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/errors/udb_error.h"
#include "engine/exec/memory_exec_table.h"
#include "engine/exec/query_executor.h"
#include "engine/sql/parser_engine.h"

namespace pgh::testing {

class ExecFixture : public ::testing::Test {
  protected:
    TUdbResultSet Query(const std::string& sql, TExecOptions options = {}) {
        TUdbParserEngine parser(&db_);
        TUdbSQLStatement statement = parser.ParseStatement(sql);
        return exec_.Open(statement, options);
    }
    int Exec(const std::string& sql, TExecOptions options = {}) {
        TUdbParserEngine parser(&db_);
        TUdbSQLStatement statement = parser.ParseStatement(sql);
        return exec_.Execute(statement, options);
    }
    // The detail of the engine error the statement raises ("" when it raises none).
    std::string ErrorOf(const std::string& sql, int* code = nullptr, TExecOptions options = {}) {
        // Parsing sits inside the try, so an engine error from the parser is caught the same way.
        try {
            TUdbParserEngine parser(&db_);
            TUdbSQLStatement statement = parser.ParseStatement(sql);
            // Selects must go through Open and other statements through Execute.
            if (statement.Type == TUdbSQLStatementType::usSQLSelect)
                exec_.Open(statement, options);
            else
                exec_.Execute(statement, options);
        } catch (const EUdbDatabaseError& e) {
            // When no error is raised, code is left unchanged, which is why the tests reset it to
            // 0 first.
            if (code) *code = e.ErrorCode();
            return e.Detail();
        }
        return "";
    }

  public:
    // The first column of every row, as text ("NULL" for null).
    static std::vector<std::string> Column(const TUdbResultSet& result, std::size_t column = 0) {
        std::vector<std::string> out;
        // row.at throws std::out_of_range when the row has fewer columns than asked for.
        for (const TExecRow& row : result.Rows) out.push_back(Text(row.at(column)));
        return out;
    }
    // The alternatives by index are null, bool, integer, double, then text. Text is quoted so that
    // '1' differs from 1.
    static std::string Text(const TUdbSQLValue& v) {
        switch (v.index()) {
            case 0:
                return "NULL";
            case 1:
                return std::get<bool>(v) ? "true" : "false";
            case 2:
                return std::to_string(std::get<std::int64_t>(v));
            case 3: {
                // std::to_string prints six decimals. Trailing zeros and then a bare point are
                // cut, so 2.500000 becomes 2.5 and 3.000000 becomes 3.
                std::string s = std::to_string(std::get<double>(v));
                s.erase(s.find_last_not_of('0') + 1);
                if (s.back() == '.') s.pop_back();
                return s;
            }
            default:
                return "'" + std::get<std::string>(v) + "'";
        }
    }

  protected:
    TMemoryExecDatabase db_;
    // Declared after db_, so db_ exists when the executor binds to it.
    TUdbQueryExecutor exec_{db_};
};

}  // namespace pgh::testing
