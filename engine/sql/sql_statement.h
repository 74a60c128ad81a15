#pragma once
// Statement trees: what the parser hands to the executor. A statement owns its expressions.
//
// Binding: a field node of a query names Tables[TableIndex] of its own query (ScopeDepth 0) or,
// as an outer field, of the query ScopeDepth levels out; FieldIndex is the position in that
// table's Fields (-1 when no schema was at hand). In UPDATE and DELETE the target table is the
// one table of the outermost level, so its fields have TableIndex 0. Subqueries that name outer
// fields are marked Correlated and must be built again for each outer row.

#include <memory>
#include <string>
#include <vector>

#include "engine/schema/table_def.h"
#include "engine/sql/sql_expr.h"
#include "engine/sql/sql_parse_context.h"

namespace pgh {

enum class TUdbJoinType : std::uint8_t {
    jtNone,
    jtCrossJoin,
    jtUnionJoin,
    jtInnerJoin,
    jtLeftOuterJoin,
    jtRightOuterJoin,
    jtFullOuterJoin,
};

// One table of a FROM clause. Fields are filled by the binder from the schema resolver.
struct TUdbTableRef {
    std::string TableName;
    std::string Alias;  // correlation name; empty when none was given
    bool Temporary = false;
    TUdbTokenItem Token;
    std::vector<TFieldDef> Fields;  // filled when the resolver knows the table
    bool Resolved = false;          // the resolver knew the table

    // The name columns are qualified with: the alias when there is one.
    const std::string& RefName() const { return Alias.empty() ? TableName : Alias; }
};

// A node of the FROM clause: a table (TableIndex into the query's Tables) or a join of two.
struct TUdbFromItem {
    bool IsJoin = false;
    int TableIndex = -1;
    TUdbJoinType JoinType = TUdbJoinType::jtNone;
    bool Natural = false;
    std::unique_ptr<TUdbFromItem> Left, Right;
    TUdbExprPtr Condition;  // ON, or the AND of the USING equalities; null for none
    std::vector<std::string> UsingColumns;
};

struct TUdbSelectItem {
    TUdbExprPtr Expr;         // null for "*" and "table.*" before they are expanded
    bool AllColumns = false;  // "*" or "table.*" (only kept when no schema was at hand)
    std::string AllOfTable;   // "table" of "table.*"
    std::string OutputName;   // AS name, the field's name, or a generated name
    bool NameGiven = false;   // written with AS or directly after the expression
    TUdbTokenItem Token;      // first token of the item
};

// A column named in GROUP BY or ORDER BY as written.
struct TUdbColumnName {
    std::string TableName;
    std::string FieldName;
    int Position = 0;  // ORDER BY by number, from 1; 0 for a name
    bool Descending = false;
    TUdbTokenItem Token;
};

struct TUdbOrderByItem {
    int Column = -1;  // result column, from 0
    bool Descending = false;
};

struct TUdbSelectStatement {
    TUdbTokenItem Token;  // the SELECT
    bool Distinct = false;
    std::vector<TUdbSelectItem> Items;
    std::vector<TUdbTableRef> Tables;                 // every table of FROM, in FROM order
    std::vector<std::unique_ptr<TUdbFromItem>> From;  // the comma-separated references
    TUdbExprPtr Where;
    std::vector<int> GroupBy;  // result columns
    bool HasGroupBy = false;
    TUdbExprPtr Having;                    // fields and aggregates carry ResultColumn
    std::vector<TUdbOrderByItem> OrderBy;  // on the whole UNION when there is one
    std::unique_ptr<TUdbSelectStatement> Union;
    bool UnionAll = false;
    bool HasAggregates = false;  // some select item is an aggregate
    bool Correlated = false;     // names a column of an enclosing query (built per outer row)
    // As written; the binder turns them into GroupBy and OrderBy.
    std::vector<TUdbColumnName> GroupByNames;
    std::vector<TUdbColumnName> OrderByNames;
};

struct TUdbInsertStatement {
    TUdbTableRef Table;
    std::vector<std::string> Columns;            // empty: the table's fields in order
    std::vector<TUdbExprPtr> Values;             // VALUES form
    std::unique_ptr<TUdbSelectStatement> Query;  // INSERT ... SELECT form
};

struct TUdbAssignment {
    std::string FieldName;
    int FieldIndex = -1;
    TFieldType FieldType = TFieldType::ftUnknown;
    TUdbExprPtr Value;
    TUdbTokenItem Token;
};

struct TUdbUpdateStatement {
    TUdbTableRef Table;
    std::vector<TUdbAssignment> Assignments;
    TUdbExprPtr Where;
};

struct TUdbDeleteStatement {
    TUdbTableRef Table;
    TUdbExprPtr Where;
};

// A column of CREATE TABLE or ALTER TABLE: the field and, for DECIMAL/NUMERIC, its precision
// and scale (the scale is the number of decimals).
struct TUdbColumnDef {
    TFieldDef Field;
    int Precision = 0;
    int Scale = 0;
};

enum class TUdbSchemaAction : std::uint8_t {
    usaCreateTable,
    usaCreateIndex,
    usaAlterTable,
    usaDropTable,
    usaDropIndex,
};

enum class TUdbAlterAction : std::uint8_t { uaaAddColumn, uaaDropColumn, uaaAlterColumn };

struct TUdbAlterItem {
    TUdbAlterAction Action = TUdbAlterAction::uaaAddColumn;
    TUdbColumnDef Column;  // for DROP only Field.Name is set
};

struct TUdbSchemaStatement {
    TUdbSchemaAction Action = TUdbSchemaAction::usaCreateTable;
    std::string TableName;
    TUdbTokenItem Token;  // the table name
    bool Temporary = false;
    std::vector<TUdbColumnDef> Columns;  // CREATE TABLE
    std::vector<TIndexDef> Indexes;      // CREATE TABLE's primary key; CREATE INDEX's index
    std::vector<TUdbAlterItem> AlterItems;
    std::string IndexName;  // DROP INDEX; "primary" names the primary index
    bool DropsPrimary = false;
};

// One parsed statement.
struct TUdbSQLStatement {
    TUdbSQLStatementType Type = TUdbSQLStatementType::usSQLUnknown;
    std::unique_ptr<TUdbSelectStatement> Select;
    std::unique_ptr<TUdbInsertStatement> Insert;
    std::unique_ptr<TUdbUpdateStatement> Update;
    std::unique_ptr<TUdbDeleteStatement> Delete;
    std::unique_ptr<TUdbSchemaStatement> Schema;
    TUdbExprPtr Expression;           // usSQLExprOnly
    std::vector<std::string> Params;  // parameter names in order of first use
    TUdbExprParserOptions Options;    // the switches the statement was parsed with
};

std::unique_ptr<TUdbSelectStatement> CloneSelect(const TUdbSelectStatement& select);

}  // namespace pgh
