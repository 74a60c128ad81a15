#pragma once
// Expression trees of the SQL dialect: conditions, values, assignments. A tree is owned by the
// statement (or filter) it belongs to; nodes own their children. The parser builds the shape,
// the binder (sql_binder.h) fills in field positions, data types and scopes and folds constants,
// and the executor evaluates the result.
//
// Shapes the executor sees:
//   field, outer field   leaf; TableIndex/FieldIndex say where its value comes from
//   constant             leaf with Value (null, boolean, integer, float or string)
//   parameter            leaf with ParamName; ParamIndex into the statement's parameter list
//   EQ NE GT LT GE LE    two children; Quantifier/Subquery for "op ANY|SOME|ALL (query)" and
//                        "op (query)", the subquery is then the right operand (kind subquery)
//   ISBLANK NOTBLANK     IS NULL, IS NOT NULL; one child
//   NOT AND OR           one or two children (three-valued logic)
//   MINUS                unary minus; ADD SUB MUL DIV: two children; CONT: "||" concatenation
//   SUM COUNT MIN MAX AVG aggregates; COUNT(*) has no child; AggDistinct for the DISTINCT form
//   LIKE                 value, pattern [, escape]; Negated for NOT LIKE
//   IN                   value, then either one LIST2 child with the elements or one subquery
//                        child; Negated for NOT IN
//   UPPER LOWER          one child
//   FUNC2                Func says which: SUBSTRING (value, start [, length]), TRIM (value
//                        [, characters]) with TrimMode, CAST (value) to CastType/CastSize,
//                        EXTRACT (value) with ExtractField, CURRENT_DATE/TIME/TIMESTAMP (none),
//                        IDENT_CURRENT (none; TableName)
//   SUBQUERY             Subquery; Quantifier usqExists for EXISTS (query), usqUnspecified for a
//                        scalar subquery or the operand of IN / a comparison
// BETWEEN is built as (v >= low AND v <= high), NOT BETWEEN as (v < low OR v > high).

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/schema/field_type.h"
#include "engine/sql/sql_token.h"

namespace pgh {

struct TUdbSelectStatement;

enum class TUdbSQLStatementType : std::uint8_t {
    usSQLUnknown,
    usSQLExprOnly,
    usSQLSelect,
    usSQLInsert,
    usSQLDelete,
    usSQLUpdate,
    usSchemaManipulation,
};

enum class TUdbExprOperator : std::uint8_t {
    ueoNOTDEFINED,
    ueoISBLANK,
    ueoNOTBLANK,
    ueoEQ,
    ueoNE,
    ueoGT,
    ueoLT,
    ueoGE,
    ueoLE,
    ueoNOT,
    ueoAND,
    ueoOR,
    ueoTUPLE2,
    ueoFIELD2,
    ueoCONST2,
    ueoMINUS,
    ueoADD,
    ueoSUB,
    ueoMUL,
    ueoDIV,
    ueoMOD,
    ueoREM,
    ueoSUM,
    ueoCOUNT,
    ueoMIN,
    ueoMAX,
    ueoAVG,
    ueoCONT,
    ueoUDF2,
    ueoCONTINUE2,
    ueoLIKE,
    ueoIN,
    ueoLIST2,
    ueoUPPER,
    ueoLOWER,
    ueoFUNC2,
    ueoLISTELEM2,
    ueoASSIGN,
    ueoSUBQUERY,
    ueoOUTERFIELD,
    ueoPARAMETER,
};

enum class TUdbSQLAggFunc : std::uint8_t { uafCount, uafAvg, uafSum, uafMax, uafMin };

enum class TUdbSQLStrFunc : std::uint8_t {
    usfSubstring,
    usfUpper,
    usfLower,
    usfTrim,
    usfTrimLeading,
    usfTrimTrailing,
    usfTrimBoth,
};

enum class TUdbSubqueryType : std::uint8_t { usqUnspecified, usqAnyOrSome, usqAll, usqExists };

enum class TUdbScopeKind : std::uint8_t { uskField, uskAgg, uskConst };

enum class TUdbExprNodeKind : std::uint8_t {
    enkField,
    enkConstant,
    enkParameter,
    enkRelOperator,
    enkArithOperator,
    enkLogicalOperator,
    enkFunction,
    enkNonRelPredicate,
    enkSubquery,
};

// Functions of FUNC2 nodes.
enum class TUdbSQLFunction : std::uint8_t {
    usqfNone,
    usqfSubstring,
    usqfTrim,
    usqfCast,
    usqfExtract,
    usqfCurrentDate,
    usqfCurrentTime,
    usqfCurrentTimestamp,
    usqfIdentCurrent,
};

enum class TUdbExtractField : std::uint8_t {
    uefYear,
    uefMonth,
    uefDay,
    uefHour,
    uefMinute,
    uefSecond
};

// A constant's value. Date-times are doubles (days since 1899-12-30) marked by the node's
// DataType; std::monostate is null.
using TUdbSQLValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

struct TUdbExprNode;
using TUdbExprPtr = std::unique_ptr<TUdbExprNode>;

struct TUdbExprNode {
    TUdbExprNode();
    ~TUdbExprNode();
    TUdbExprNode(const TUdbExprNode&) = delete;
    TUdbExprNode& operator=(const TUdbExprNode&) = delete;

    TUdbExprNodeKind Kind = TUdbExprNodeKind::enkConstant;
    TUdbExprOperator Op = TUdbExprOperator::ueoNOTDEFINED;
    TFieldType DataType = TFieldType::ftUnknown;  // ftUnknown where no schema was at hand
    int Size = 0;                                 // characters for strings
    TUdbScopeKind Scope = TUdbScopeKind::uskConst;
    TUdbTokenItem Token;  // where the node was written, for error texts
    std::vector<TUdbExprPtr> Children;
    int Height = 1;  // levels of the tree below and including this node

    // Constants.
    TUdbSQLValue Value;
    bool PartialMatch = false;  // constant was "prefix*" under partial string comparison

    // Fields (FIELD2, OUTERFIELD) and IDENT_CURRENT.
    std::string TableName;  // qualifier as written, or the table name for IDENT_CURRENT
    std::string FieldName;
    int ScopeDepth = 0;     // 0 = own query, 1 = the query around it, ...
    int TableIndex = -1;    // into that query's Tables; -1 until bound
    int FieldIndex = -1;    // into that table's fields; -1 until bound
    int ResultColumn = -1;  // HAVING: the result column the node reads (fields and aggregates)

    // Parameters.
    std::string ParamName;
    int ParamIndex = -1;

    // Aggregates, predicates and functions.
    bool AggDistinct = false;
    bool Negated = false;  // NOT LIKE, NOT IN
    TUdbSQLFunction Func = TUdbSQLFunction::usqfNone;
    TUdbSQLStrFunc StrFunc = TUdbSQLStrFunc::usfSubstring;
    TUdbExtractField ExtractField = TUdbExtractField::uefYear;
    TFieldType CastType = TFieldType::ftUnknown;
    int CastSize = 0;

    // Subqueries (SUBQUERY nodes) and quantified comparisons (relational nodes).
    TUdbSubqueryType Quantifier = TUdbSubqueryType::usqUnspecified;
    std::unique_ptr<TUdbSelectStatement> Subquery;

    bool IsConstant() const { return Kind == TUdbExprNodeKind::enkConstant; }
    bool IsNull() const { return IsConstant() && Value.index() == 0; }
    bool IsAggregate() const {
        return Op == TUdbExprOperator::ueoSUM || Op == TUdbExprOperator::ueoCOUNT ||
               Op == TUdbExprOperator::ueoMIN || Op == TUdbExprOperator::ueoMAX ||
               Op == TUdbExprOperator::ueoAVG;
    }
};

TUdbExprPtr MakeExprNode(TUdbExprNodeKind kind, TUdbExprOperator op, const TUdbTokenItem& token);
TUdbExprPtr MakeConstNode(TUdbSQLValue value, TFieldType type, const TUdbTokenItem& token);

// A deep copy, subqueries included.
TUdbExprPtr CloneExpr(const TUdbExprNode& node);

// A readable form of the tree for logs and tests: "(ID = 5)", "UPPER(Name)", "COUNT(*)".
std::string ExprToText(const TUdbExprNode& node);

bool IsRelationalOperator(TUdbExprOperator op);
// = stays =, < becomes >, <= becomes >= and so on: the operator with its operands swapped.
TUdbExprOperator MirrorOperator(TUdbExprOperator op);

}  // namespace pgh
