#pragma once
// TUdbQueryExecutor: carries out bound statements (sql_binder.h) over an IExecDatabase.
//
// A SELECT is planned from its FROM and WHERE clauses into a tree of row providers: a
// single-table provider per table (its own part of the WHERE narrowed by the table's indexes,
// filter_optimizer.h) and join providers combining them by a join type and a join method (a hash
// join on equality trees, otherwise the join condition evaluated per pair). The rows are then
// projected, grouped with their aggregates, filtered by HAVING, made distinct, united and ordered
// into a result set. INSERT, UPDATE and DELETE collect what they change first and then change it
// record by record; schema statements go to the database's table-definition operations.
//
// Conditions are three-valued: a comparison with a null operand is unknown, AND with an unknown
// operand is unknown unless the other is false, OR is true when one operand is true, NOT of
// unknown is unknown, and only a true condition selects a row.
//
// An executor serves one statement at a time on one thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/exec/exec_table.h"
#include "engine/sql/sql_statement.h"

namespace pgh {

enum class TUdbFilterOptimisationLevel : std::uint8_t { olNone, olPartial, olFull };
const char* OptimisationLevelName(TUdbFilterOptimisationLevel level);

// The result of a SELECT: one column per select item, rows in result order. A live result
// (RequestLive over one table without aggregates, DISTINCT or UNION) also keeps each row's source
// record address and change count, the hidden "__RecAddr" and "__RecModFlag" columns.
struct TUdbResultSet {
    std::vector<std::string> ColumnNames;
    std::vector<TFieldType> ColumnTypes;
    std::vector<int> ColumnSizes;
    std::vector<TExecRow> Rows;
    bool Live = false;
    std::string SourceTable;           // live results: the base table
    std::vector<int> SourceFields;     // live results: per column the base field, -1 for none
    std::vector<uint32_t> RecAddr;     // live results: "__RecAddr" per row
    std::vector<uint32_t> RecModFlag;  // live results: "__RecModFlag" per row
};

struct TExecOptions {
    int MaxRecords = 0;  // 0: no limit
    bool RequestLive = false;
    std::vector<TUdbSQLValue> Params;  // by the statement's parameter index
    // String order of ORDER BY (the result table's index): the system's collation or bytes.
    TSortOrder StringSortOrder = TSortOrder::soANSI;
    // Queries and joins always exclude nulls from comparisons; table filters do not (a null
    // left operand then compares as smaller than any value).
    bool ExcludeRelopNulls = true;
};

class TUdbQueryExecutor {
  public:
    explicit TUdbQueryExecutor(IExecDatabase& db);
    ~TUdbQueryExecutor();
    TUdbQueryExecutor(const TUdbQueryExecutor&) = delete;
    TUdbQueryExecutor& operator=(const TUdbQueryExecutor&) = delete;

    // A SELECT; raises 9645 for other statements ("SQL statement cannot be opened (execute by
    // ExecSQL)").
    TUdbResultSet Open(const TUdbSQLStatement& statement, const TExecOptions& options = {});
    // INSERT, UPDATE, DELETE or a schema statement; returns the rows affected (0 for schema
    // statements). A change statement on a database with transactions runs in a transaction of
    // its own when none is active. A SELECT raises "SQL statement cannot be executed by
    // ExecSQL".
    int Execute(const TUdbSQLStatement& statement, const TExecOptions& options = {});

    // The records of `table` for which a bound condition (TUdbParserEngine::ParseCondition) is
    // true, sorted by address, narrowed by indexes. Used by table filters.
    std::vector<uint32_t> FilterRecords(const TUdbSQLStatement& condition, IExecTable& table,
                                        const TExecOptions& options = {});

    // Writes a changed row of a live result back to its source record; deleting removes it.
    void PostLiveRow(TUdbResultSet& result, std::size_t row, const TExecRow& values);
    void DeleteLiveRow(TUdbResultSet& result, std::size_t row);

    // The level the optimizer reached for each single-table provider of the last statement, by
    // table name (tests and logs).
    const std::map<std::string, TUdbFilterOptimisationLevel>& LastLevels() const;

  private:
    class TRun;
    IExecDatabase& db_;
    std::map<std::string, TUdbFilterOptimisationLevel> last_levels_;
};

}  // namespace pgh
