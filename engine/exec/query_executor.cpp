/*
 * Carries out statements for the executor's public calls. Open, Execute and the live-row calls
 * each put a TCloseTables guard before their TRun, so the run ends first and the tables opened
 * through the database are closed afterwards, also when an error unwinds. The TRun holds the
 * executor, database and options for one statement. UPDATE and DELETE first list the addresses to
 * change through TRun::Filter, which feeds a one-table level to LoadTable. Each public entry point
 * except the live-row calls clears last_levels_ first, so LastLevels describes only the latest
 * statement.
 */
#include "engine/exec/query_executor.h"

#include "engine/errors/udb_error.h"
#include "engine/exec/exec_run.h"
#include "engine/exec/exec_value.h"
#include "engine/sql/sql_messages.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

using FT = TFieldType;

// Closes the tables a statement opened when it ends, however it ends.
struct TCloseTables {
    IExecDatabase& db;
    // Runs on every exit path, so the statement's tables are closed even when it raises.
    ~TCloseTables() { db.CloseTables(); }
};

// A null table from the database means the name is unknown, so the caller never gets a null
// reference.
IExecTable& OpenOrRaise(IExecDatabase& db, const std::string& name) {
    IExecTable* table = db.OpenTable(name);
    if (!table) RaiseUdbError(kErrNoSuchTable, name, "TUdbQuery", "TUdbQuery.Execute");
    return *table;
}

// Names compare ASCII case-insensitively and the first match wins; -1 lets each caller raise its
// own field-not-found error.
int FieldPosition(const IExecTable& table, const std::string& name) {
    const auto& fields = table.Fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (AsciiSameText(fields[i].Name, name)) return int(i);
    return -1;
}

}  // namespace

TUdbQueryExecutor::TUdbQueryExecutor(IExecDatabase& db) : db_(db) {}
TUdbQueryExecutor::~TUdbQueryExecutor() = default;

const std::map<std::string, TUdbFilterOptimisationLevel>& TUdbQueryExecutor::LastLevels() const {
    return last_levels_;
}

TUdbResultSet TUdbQueryExecutor::Open(const TUdbSQLStatement& statement,
                                      const TExecOptions& options) {
    if (statement.Type != TUdbSQLStatementType::usSQLSelect || !statement.Select)
        RaiseSQLError(sqlmsg::kCannotOpen, "TUdbQuery.Open");
    last_levels_.clear();
    TCloseTables close{db_};
    TRun run(*this, db_, options);
    return run.BuildSelect(*statement.Select, true);
}

int TUdbQueryExecutor::Execute(const TUdbSQLStatement& statement, const TExecOptions& options) {
    last_levels_.clear();
    if (statement.Type == TUdbSQLStatementType::usSQLSelect)
        RaiseSQLError(sqlmsg::kCannotExecSQL, "TUdbQuery.ExecSQL");
    TCloseTables close{db_};
    TRun run(*this, db_, options);
    if (statement.Type == TUdbSQLStatementType::usSchemaManipulation) {
        // Schema statements are refused inside an active transaction and run outside any
        // transaction, always reporting 0 rows.
        if (db_.InTransaction())
            RaiseUdbError(kErrTransactionActive, {}, "TUdbQuery", "TUdbQuery.ExecSQL");
        run.RunSchema(*statement.Schema);
        return 0;
    }
    // A transaction already in progress belongs to its starter: it is neither committed nor rolled
    // back here.
    const bool own_transaction = db_.UsesTransactions() && !db_.InTransaction();
    if (own_transaction) db_.StartTransaction();
    try {
        int rows = 0;
        switch (statement.Type) {
            case TUdbSQLStatementType::usSQLInsert:
                rows = run.RunInsert(*statement.Insert);
                break;
            case TUdbSQLStatementType::usSQLUpdate:
                rows = run.RunUpdate(*statement.Update);
                break;
            case TUdbSQLStatementType::usSQLDelete:
                rows = run.RunDelete(*statement.Delete);
                break;
            default:
                // Raises inside the try, so a transaction started above is rolled back before the
                // error leaves.
                RaiseSQLError(sqlmsg::kCannotExecSQL, "TUdbQuery.ExecSQL");
        }
        if (own_transaction) db_.Commit();
        return rows;
    } catch (...) {
        // Only this statement's own transaction is undone; the exception is rethrown, and the
        // close guard still runs afterwards.
        if (own_transaction) db_.Rollback();
        throw;
    }
}

std::vector<uint32_t> TUdbQueryExecutor::FilterRecords(const TUdbSQLStatement& condition,
                                                       IExecTable& table,
                                                       const TExecOptions& options) {
    last_levels_.clear();
    // No close guard: the caller supplies and keeps the table.
    TRun run(*this, db_, options);
    run.case_insensitive_ = condition.Options.CaseInsensitive;
    return run.Filter(condition.Expression.get(), table);
}

void TUdbQueryExecutor::PostLiveRow(TUdbResultSet& result, std::size_t row,
                                    const TExecRow& values) {
    if (!result.Live || row >= result.Rows.size()) RaiseSQLError("Result set is read-only");
    TCloseTables close{db_};
    IExecTable& table = OpenOrRaise(db_, result.SourceTable);
    TExecRow source;
    uint32_t change = 0;
    // The record is read again, and a missing record or a change count other than the one stored
    // with the row means another change came first, so nothing is written.
    if (!table.ReadRow(result.RecAddr[row], source, &change) || change != result.RecModFlag[row])
        RaiseUdbError(kErrRecordChanged, result.SourceTable, "TUdbQuery", "TUdbQuery.Post");
    // Columns pair up with source fields by position, up to the shorter list; each value is
    // converted to the field's type and that converted value also replaces the shown row's cell.
    for (std::size_t c = 0; c < values.size() && c < result.SourceFields.size(); ++c) {
        const int f = result.SourceFields[c];
        if (f < 0) continue;  // a derived column stays as it is
        source[std::size_t(f)] =
            ConvertToFieldType(values[c], table.Fields()[std::size_t(f)].DataType);
        result.Rows[row][c] = source[std::size_t(f)];
    }
    table.Update(result.RecAddr[row], source);
    // The new change count is stored so the next post of this row passes the check above.
    table.ReadRow(result.RecAddr[row], source, &change);
    result.RecModFlag[row] = change;
}

void TUdbQueryExecutor::DeleteLiveRow(TUdbResultSet& result, std::size_t row) {
    if (!result.Live || row >= result.Rows.size()) RaiseSQLError("Result set is read-only");
    TCloseTables close{db_};
    // Nothing is checked before deleting; the row is then erased from all three parallel vectors
    // so their positions stay aligned.
    OpenOrRaise(db_, result.SourceTable).Delete(result.RecAddr[row]);
    result.Rows.erase(result.Rows.begin() + long(row));
    result.RecAddr.erase(result.RecAddr.begin() + long(row));
    result.RecModFlag.erase(result.RecModFlag.begin() + long(row));
}

// ---- Statements of a run ----

std::vector<uint32_t> TUdbQueryExecutor::TRun::Filter(const TUdbExprNode* condition,
                                                      IExecTable& table) {
    TExecFrame frame;
    frame.Rows.assign(1, nullptr);
    // An empty select naming only this table lets LoadTable run the normal single-table provider,
    // indexes included, over the given table.
    TUdbSelectStatement none;
    TUdbTableRef ref;
    ref.TableName = table.Name();
    ref.Fields = table.Fields();
    none.Tables.push_back(ref);
    TLevel level;
    level.Select = &none;
    level.Stores.resize(1);
    level.Stores[0].Table = &table;
    TScope scope(*this, frame, &level);
    std::vector<const TUdbExprNode*> own;
    if (condition) own.push_back(condition);
    // Only the addresses are wanted: the condition's fields are all a record needs to give.
    level.Wanted.assign(1, std::vector<bool>(table.Fields().size(), false));
    if (condition && !MarkFieldsRead(*condition, 0, level.Wanted)) level.Wanted.clear();
    LoadTable(0, own);
    return level.Stores[0].Addresses;
}

int TUdbQueryExecutor::TRun::RunInsert(const TUdbInsertStatement& insert) {
    IExecTable& table = OpenOrRaise(db_, insert.Table.TableName);
    const auto& fields = table.Fields();
    std::vector<int> targets;
    // Without a column list the values fill the fields in table order.
    if (insert.Columns.empty()) {
        for (std::size_t i = 0; i < fields.size(); ++i) targets.push_back(int(i));
    } else {
        for (const std::string& column : insert.Columns) {
            int f = FieldPosition(table, column);
            if (f < 0) RaiseSQLError(std::string(sqlmsg::kFieldNotFound) + " " + column);
            targets.push_back(f);
        }
    }
    auto insert_row = [&](const std::vector<TUdbSQLValue>& values) {
        // Fewer values than targets is allowed: for fields (ID autoinc, NAME, AGE) and VALUES (0,
        // 'x'), ID is skipped, NAME gets 'x' and AGE keeps the value the row was constructed with.
        if (values.size() > targets.size())
            RaiseSQLError("Number of insert columns does not match number of insert values");
        TExecRow row(fields.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const TFieldDef& field = fields[std::size_t(targets[i])];
            if (field.DataType == FT::ftAutoInc) continue;  // assigned by the engine
            row[std::size_t(targets[i])] = ConvertToFieldType(values[i], field.DataType);
        }
        table.Insert(row);
    };
    if (insert.Query) {
        // The query's rows are all built before the first insert, so a SELECT over the same table
        // never sees rows this statement adds.
        TUdbResultSet result = BuildSelect(*insert.Query, false);
        for (const TExecRow& row : result.Rows) insert_row(row);
        return int(result.Rows.size());
    }
    TExecFrame frame;
    // VALUES expressions are evaluated in a frame holding no rows; the count is always 1.
    TScope scope(*this, frame);
    std::vector<TUdbSQLValue> values;
    for (const TUdbExprPtr& value : insert.Values) values.push_back(Eval(*value));
    insert_row(values);
    return 1;
}

int TUdbQueryExecutor::TRun::RunUpdate(const TUdbUpdateStatement& update) {
    IExecTable& table = OpenOrRaise(db_, update.Table.TableName);
    // The records to change are all listed before the first change.
    std::vector<uint32_t> addresses = Filter(update.Where.get(), table);
    std::vector<int> targets;
    for (const TUdbAssignment& a : update.Assignments) {
        // A field index the binder resolved is used directly; otherwise the name is looked up.
        int f = a.FieldIndex >= 0 ? a.FieldIndex : FieldPosition(table, a.FieldName);
        if (f < 0) RaiseSQLError(std::string(sqlmsg::kFieldNotFound) + " " + a.FieldName);
        targets.push_back(f);
    }
    TExecFrame frame;
    frame.Rows.assign(1, nullptr);
    TScope scope(*this, frame);
    int visited = 0;
    TExecRow row;
    for (uint32_t address : addresses) {
        // A listed record that can no longer be read is skipped and not counted.
        if (!table.ReadRow(address, row)) continue;
        frame.Rows[0] = &row;
        std::vector<TUdbSQLValue> values;
        // Every expression reads the unchanged row, so with A = 1 and B = 2, SET A = B, B = A
        // gives A = 2 and B = 1.
        for (const TUdbAssignment& a : update.Assignments) values.push_back(Eval(*a.Value));
        TExecRow changed = row;
        for (std::size_t i = 0; i < targets.size(); ++i)
            changed[std::size_t(targets[i])] =
                ConvertToFieldType(values[i], table.Fields()[std::size_t(targets[i])].DataType);
        table.Update(address, changed);
        ++visited;
    }
    return visited;
}

int TUdbQueryExecutor::TRun::RunDelete(const TUdbDeleteStatement& del) {
    IExecTable& table = OpenOrRaise(db_, del.Table.TableName);
    // Listed completely first: a condition reading this table sees it as it was.
    std::vector<uint32_t> addresses = Filter(del.Where.get(), table);
    for (uint32_t address : addresses) table.Delete(address);
    // Every listed address is deleted, so the count is simply the list's length.
    return int(addresses.size());
}

void TUdbQueryExecutor::TRun::RunSchema(const TUdbSchemaStatement& schema) {
    switch (schema.Action) {
        case TUdbSchemaAction::usaCreateTable: {
            std::vector<TFieldDef> fields;
            for (const TUdbColumnDef& column : schema.Columns) fields.push_back(column.Field);
            db_.CreateTable(schema.TableName, fields, schema.Indexes);
            break;
        }
        case TUdbSchemaAction::usaCreateIndex:
            // Indexes are added one at a time; nothing here undoes the ones already added when a
            // later one raises.
            for (const TIndexDef& index : schema.Indexes) db_.AddIndex(schema.TableName, index);
            break;
        case TUdbSchemaAction::usaAlterTable:
            db_.AlterTable(schema.TableName, schema.AlterItems);
            break;
        case TUdbSchemaAction::usaDropTable:
            db_.DropTable(schema.TableName);
            break;
        case TUdbSchemaAction::usaDropIndex:
            db_.DropIndex(schema.TableName, schema.IndexName, schema.DropsPrimary);
            break;
    }
}

}  // namespace pgh
