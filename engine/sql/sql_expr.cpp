/*
 * Builds expression nodes, deep-copies expression trees and whole SELECT statements, and turns
 * expressions back into SQL-like text. CloneExpr and CloneSelect call each other: a node's
 * subquery is copied with CloneSelect, and CloneSelect copies its items, WHERE, HAVING and FROM
 * join conditions with CloneExpr. ExprToText picks a text form by operator, with helpers for
 * literal values and argument lists; operators it does not list fall back to infix or call form.
 * IsRelationalOperator and MirrorOperator sort out and flip the comparison operators.
 */
#include "engine/sql/sql_expr.h"

#include <cmath>
#include <cstdio>

#include "engine/sql/sql_statement.h"

namespace pgh {

TUdbExprNode::TUdbExprNode() = default;
TUdbExprNode::~TUdbExprNode() = default;

// Each new node starts with field scope; callers that build constants or other kinds override
// Scope afterwards.
TUdbExprPtr MakeExprNode(TUdbExprNodeKind kind, TUdbExprOperator op, const TUdbTokenItem& token) {
    auto node = std::make_unique<TUdbExprNode>();
    node->Kind = kind;
    node->Op = op;
    node->Token = token;
    node->Scope = TUdbScopeKind::uskField;
    return node;
}

// Size is set only for string values, to their length in chars, so 'abc' gives 3; other types keep
// the default Size.
TUdbExprPtr MakeConstNode(TUdbSQLValue value, TFieldType type, const TUdbTokenItem& token) {
    auto node = MakeExprNode(TUdbExprNodeKind::enkConstant, TUdbExprOperator::ueoCONST2, token);
    // Size is read before the value is moved into the node, since the moved-from string may be
    // empty afterwards.
    if (const auto* s = std::get_if<std::string>(&value)) node->Size = int(s->size());
    node->Value = std::move(value);
    node->DataType = type;
    node->Scope = TUdbScopeKind::uskConst;
    return node;
}

// Makes a deep copy: children and any subquery are cloned recursively, in the same order, so the
// copy shares no owned node with the source; all other fields are copied by value.
TUdbExprPtr CloneExpr(const TUdbExprNode& node) {
    auto copy = std::make_unique<TUdbExprNode>();
    copy->Kind = node.Kind;
    copy->Op = node.Op;
    copy->DataType = node.DataType;
    copy->Size = node.Size;
    copy->Scope = node.Scope;
    copy->Token = node.Token;
    copy->Height = node.Height;
    for (const TUdbExprPtr& child : node.Children) copy->Children.push_back(CloneExpr(*child));
    copy->Value = node.Value;
    copy->PartialMatch = node.PartialMatch;
    copy->TableName = node.TableName;
    copy->FieldName = node.FieldName;
    copy->ScopeDepth = node.ScopeDepth;
    copy->TableIndex = node.TableIndex;
    copy->FieldIndex = node.FieldIndex;
    copy->ResultColumn = node.ResultColumn;
    copy->ParamName = node.ParamName;
    copy->ParamIndex = node.ParamIndex;
    copy->AggDistinct = node.AggDistinct;
    copy->Negated = node.Negated;
    copy->Func = node.Func;
    copy->StrFunc = node.StrFunc;
    copy->ExtractField = node.ExtractField;
    copy->CastType = node.CastType;
    copy->CastSize = node.CastSize;
    copy->Quantifier = node.Quantifier;
    // CloneSelect clones its own expressions with CloneExpr, so nested subqueries are copied to
    // any depth.
    if (node.Subquery) copy->Subquery = CloneSelect(*node.Subquery);
    return copy;
}

// True only for the six comparisons; logical, arithmetic and aggregate operators give false.
bool IsRelationalOperator(TUdbExprOperator op) {
    using O = TUdbExprOperator;
    return op == O::ueoEQ || op == O::ueoNE || op == O::ueoGT || op == O::ueoLT || op == O::ueoGE ||
           op == O::ueoLE;
}

// Gives the operator that keeps a comparison true when its operands are swapped: a > b becomes b <
// a. EQ and NE are symmetric and come back unchanged, as does every other operator through the
// default.
TUdbExprOperator MirrorOperator(TUdbExprOperator op) {
    using O = TUdbExprOperator;
    switch (op) {
        case O::ueoGT:
            return O::ueoLT;
        case O::ueoLT:
            return O::ueoGT;
        case O::ueoGE:
            return O::ueoLE;
        case O::ueoLE:
            return O::ueoGE;
        default:
            return op;
    }
}

namespace {

// Operators not listed here print as "?".
const char* OperatorText(TUdbExprOperator op) {
    using O = TUdbExprOperator;
    switch (op) {
        case O::ueoEQ:
            return "=";
        case O::ueoNE:
            return "<>";
        case O::ueoGT:
            return ">";
        case O::ueoLT:
            return "<";
        case O::ueoGE:
            return ">=";
        case O::ueoLE:
            return "<=";
        case O::ueoAND:
            return "AND";
        case O::ueoOR:
            return "OR";
        case O::ueoADD:
            return "+";
        case O::ueoSUB:
            return "-";
        case O::ueoMUL:
            return "*";
        case O::ueoDIV:
            return "/";
        case O::ueoCONT:
            return "||";
        case O::ueoSUM:
            return "SUM";
        case O::ueoCOUNT:
            return "COUNT";
        case O::ueoMIN:
            return "MIN";
        case O::ueoMAX:
            return "MAX";
        case O::ueoAVG:
            return "AVG";
        case O::ueoUPPER:
            return "UPPER";
        case O::ueoLOWER:
            return "LOWER";
        default:
            return "?";
    }
}

// Checks NULL, boolean, integer and double in turn; any other alternative is read as a string.
std::string ValueText(const TUdbExprNode& node) {
    if (std::holds_alternative<std::monostate>(node.Value)) return "NULL";
    if (const bool* b = std::get_if<bool>(&node.Value)) return *b ? "TRUE" : "FALSE";
    if (const auto* i = std::get_if<std::int64_t>(&node.Value)) return std::to_string(*i);
    if (const double* d = std::get_if<double>(&node.Value)) {
        char buf[64];
        // %.15g prints up to 15 significant digits without trailing zeros: 2.5 stays "2.5" and
        // 1e20 becomes "1e+20".
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    std::string out = "'";
    // Each single quote is doubled, as in an SQL literal: it's becomes 'it''s'.
    for (char c : std::get<std::string>(node.Value)) {
        out += c;
        if (c == '\'') out += c;
    }
    return out + "'";
}

// Joins the text of all children in order with ", "; a node with no children gives an empty
// string.
std::string Args(const TUdbExprNode& node) {
    std::string out;
    for (std::size_t i = 0; i < node.Children.size(); ++i) {
        if (i) out += ", ";
        out += ExprToText(*node.Children[i]);
    }
    return out;
}

}  // namespace

// The child lambda uses at(), so a missing child throws std::out_of_range instead of reading past
// the vector.
std::string ExprToText(const TUdbExprNode& node) {
    using O = TUdbExprOperator;
    using F = TUdbSQLFunction;
    auto child = [&](std::size_t i) { return ExprToText(*node.Children.at(i)); };
    switch (node.Op) {
        case O::ueoFIELD2:
        case O::ueoOUTERFIELD:
            // An outer (correlated) field prints the same as a plain field, with the table prefix
            // only when a table name is set.
            return node.TableName.empty() ? node.FieldName : node.TableName + "." + node.FieldName;
        case O::ueoCONST2:
            return ValueText(node);
        case O::ueoPARAMETER:
            return ":" + node.ParamName;
        case O::ueoISBLANK:
            return "(" + child(0) + " IS NULL)";
        case O::ueoNOTBLANK:
            return "(" + child(0) + " IS NOT NULL)";
        case O::ueoNOT:
            return "(NOT " + child(0) + ")";
        case O::ueoMINUS:
            return "(-" + child(0) + ")";
        case O::ueoSUBQUERY:
            // Only a placeholder is printed; the subquery's own text is not rendered.
            return node.Quantifier == TUdbSubqueryType::usqExists ? "EXISTS(SUBQUERY)"
                                                                  : "(SUBQUERY)";
        case O::ueoLIKE:
            return "(" + child(0) + (node.Negated ? " NOT LIKE " : " LIKE ") + child(1) +
                   (node.Children.size() > 2 ? " ESCAPE " + child(2) : "") + ")";
        case O::ueoIN:
            // A LIST2 right side prints as a parenthesized list of its children; any other right
            // side, such as a subquery, prints itself.
            return "(" + child(0) + (node.Negated ? " NOT IN " : " IN ") +
                   (node.Children.at(1)->Op == O::ueoLIST2 ? "(" + Args(*node.Children[1]) + ")"
                                                           : child(1)) +
                   ")";
        case O::ueoSUM:
        case O::ueoCOUNT:
        case O::ueoMIN:
        case O::ueoMAX:
        case O::ueoAVG:
            // An aggregate with no children is shown as COUNT(*)-style "*".
            return std::string(OperatorText(node.Op)) + "(" +
                   (node.AggDistinct ? "DISTINCT " : "") +
                   (node.Children.empty() ? "*" : child(0)) + ")";
        case O::ueoUPPER:
        case O::ueoLOWER:
            return std::string(OperatorText(node.Op)) + "(" + child(0) + ")";
        case O::ueoFUNC2:
            // EXTRACT shows only its operand, not ExtractField, and functions not listed print as
            // "FUNC".
            switch (node.Func) {
                case F::usqfSubstring:
                    return "SUBSTRING(" + Args(node) + ")";
                case F::usqfTrim:
                    return "TRIM(" + Args(node) + ")";
                case F::usqfCast:
                    return "CAST(" + child(0) + " AS " + FieldTypeName(node.CastType) + ")";
                case F::usqfExtract:
                    return "EXTRACT(" + child(0) + ")";
                case F::usqfCurrentDate:
                    return "CURRENT_DATE";
                case F::usqfCurrentTime:
                    return "CURRENT_TIME";
                case F::usqfCurrentTimestamp:
                    return "CURRENT_TIMESTAMP";
                case F::usqfIdentCurrent:
                    return "IDENT_CURRENT(" + node.TableName + ")";
                default:
                    return "FUNC";
            }
        default:
            break;
    }
    // Fallback for operators not handled above. With two children it prints infix, with the
    // quantifier glued to the right side: a > ALL over a subquery gives "(a > ALL(SUBQUERY))".
    if (node.Children.size() == 2) {
        std::string right = child(1);
        if (node.Quantifier == TUdbSubqueryType::usqAll) right = "ALL" + right;
        if (node.Quantifier == TUdbSubqueryType::usqAnyOrSome) right = "ANY" + right;
        return "(" + child(0) + " " + OperatorText(node.Op) + " " + right + ")";
    }
    // Any other child count uses call form, so an AND with three children prints "AND(a, b, c)".
    return std::string(OperatorText(node.Op)) + "(" + Args(node) + ")";
}

namespace {

// Copies a FROM tree: both join sides recursively and the condition through CloneExpr. TableIndex
// is copied as a number, which stays valid because CloneSelect copies the Tables vector whole.
std::unique_ptr<TUdbFromItem> CloneFrom(const TUdbFromItem& item) {
    auto copy = std::make_unique<TUdbFromItem>();
    copy->IsJoin = item.IsJoin;
    copy->TableIndex = item.TableIndex;
    copy->JoinType = item.JoinType;
    copy->Natural = item.Natural;
    if (item.Left) copy->Left = CloneFrom(*item.Left);
    if (item.Right) copy->Right = CloneFrom(*item.Right);
    if (item.Condition) copy->Condition = CloneExpr(*item.Condition);
    copy->UsingColumns = item.UsingColumns;
    return copy;
}

}  // namespace

// Expressions, FROM trees and the UNION chain are deep-cloned; Tables, GROUP BY, ORDER BY and the
// name lists are copied by value, so any indexes they hold line up with the copy.
std::unique_ptr<TUdbSelectStatement> CloneSelect(const TUdbSelectStatement& select) {
    auto copy = std::make_unique<TUdbSelectStatement>();
    copy->Distinct = select.Distinct;
    for (const TUdbSelectItem& item : select.Items) {
        TUdbSelectItem c;
        if (item.Expr) c.Expr = CloneExpr(*item.Expr);
        c.AllColumns = item.AllColumns;
        c.AllOfTable = item.AllOfTable;
        c.OutputName = item.OutputName;
        c.NameGiven = item.NameGiven;
        copy->Items.push_back(std::move(c));
    }
    copy->Tables = select.Tables;
    for (const auto& item : select.From) copy->From.push_back(CloneFrom(*item));
    if (select.Where) copy->Where = CloneExpr(*select.Where);
    copy->GroupBy = select.GroupBy;
    copy->HasGroupBy = select.HasGroupBy;
    if (select.Having) copy->Having = CloneExpr(*select.Having);
    copy->OrderBy = select.OrderBy;
    // The UNION chain is cloned recursively, so every SELECT joined by UNION gets its own copy.
    if (select.Union) copy->Union = CloneSelect(*select.Union);
    copy->UnionAll = select.UnionAll;
    copy->HasAggregates = select.HasAggregates;
    copy->Correlated = select.Correlated;
    copy->GroupByNames = select.GroupByNames;
    copy->OrderByNames = select.OrderByNames;
    return copy;
}

}  // namespace pgh
