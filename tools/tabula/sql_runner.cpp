/*
 * Splits SQL text into statements and runs each in turn on one query bound to the database. A
 * SELECT is opened and printed as a tab-separated header followed by its rows; any other statement
 * is executed and reports its affected row count. An engine exception from one statement
 * propagates and skips the statements after it.
 */
#include "tools/tabula/sql_runner.h"

#include <ostream>

#include "engine/components/udb_database.h"
#include "engine/components/udb_query.h"
#include "engine/sql/parser_engine.h"
#include "tools/tabula/value_format.h"

namespace pgh {
namespace {

// Only the first pre-parser token decides; a statement with no tokens counts as non-SELECT and
// goes through ExecSQL.
bool IsSelect(const std::string& statement) {
    TUdbPreParser pre(statement);
    return !pre.Tokens().empty() &&
           TUdbPreParser::StatementType(pre.Tokens().front()) == TUdbSQLStatementType::usSQLSelect;
}

}  // namespace

void RunSqlText(TUdbDataBase& db, const std::string& text, std::ostream& out) {
    TUdbQuery query;
    query.SetDataBase(&db);
    for (const std::string& statement : SplitSqlScript(text)) {
        query.SetSQL(statement);
        if (!IsSelect(statement)) {
            query.ExecSQL();
            out << query.RowsAffected() << " rows affected\n";
            continue;
        }
        query.Open();
        for (int i = 0; i < query.FieldCount(); ++i)
            out << (i ? "\t" : "") << query.Fields(i).FieldName();
        out << "\n";
        for (query.First(); !query.Eof(); query.Next()) {
            for (int i = 0; i < query.FieldCount(); ++i) {
                TUdbField field = query.Fields(i);
                out << (i ? "\t" : "") << FormatShellValue(field.Value(), field.DataType());
            }
            out << "\n";
        }
        query.Close();
    }
}

}  // namespace pgh
