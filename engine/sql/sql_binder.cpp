/*
 * Binds parsed statements to the schema: it resolves table and column names through the context's
 * resolver, sets the type, scope and field position of each expression node, checks types and
 * clause rules, and folds constant subexpressions. Binding uses a stack of scopes, scopes_, with
 * one entry per query level; BindSelect pushes its tables, binds the select list, WHERE, GROUP BY
 * and HAVING, and pops the entry before binding a UNION branch and ORDER BY. ResolveField searches
 * this stack from the innermost level outward, so a column found further out becomes an outer
 * reference and marks the inner queries as correlated. BindExpr works bottom-up, so children are
 * typed before TypeCheck and Fold look at a node.
 */
#include "engine/sql/sql_binder.h"

#include <algorithm>

#include <cmath>
#include <cstring>

#include "engine/sql/sql_messages.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

using Op = TUdbExprOperator;
using NK = TUdbExprNodeKind;
using FT = TFieldType;

// Coarse groups of field types used by the compatibility checks; Unknown covers every type ClassOf
// does not list, including ftUnknown for nodes whose type is not known.
enum class TTypeClass { Unknown, String, Memo, Blob, Number, Temporal, Boolean };

// GUIDs and fixed or wide strings count as String; memo types form a class of their own, so that
// comparisons and arithmetic can refuse them.
TTypeClass ClassOf(FT type) {
    switch (type) {
        case FT::ftString:
        case FT::ftFixedChar:
        case FT::ftWideString:
        case FT::ftGuid:
            return TTypeClass::String;
        case FT::ftMemo:
        case FT::ftFmtMemo:
            return TTypeClass::Memo;
        case FT::ftBlob:
        case FT::ftGraphic:
        case FT::ftBytes:
        case FT::ftVarBytes:
            return TTypeClass::Blob;
        case FT::ftSmallint:
        case FT::ftInteger:
        case FT::ftWord:
        case FT::ftFloat:
        case FT::ftCurrency:
        case FT::ftBCD:
        case FT::ftAutoInc:
        case FT::ftLargeint:
            return TTypeClass::Number;
        case FT::ftDate:
        case FT::ftTime:
        case FT::ftDateTime:
            return TTypeClass::Temporal;
        case FT::ftBoolean:
            return TTypeClass::Boolean;
        default:
            return TTypeClass::Unknown;
    }
}

// Unknown counts as character, so an untyped operand never fails a character check.
bool IsCharacter(TTypeClass c) {
    return c == TTypeClass::String || c == TTypeClass::Memo || c == TTypeClass::Unknown;
}

// Unknown matches any class. Different classes match only for String with Temporal (date text) and
// Number with Temporal; Number against String, for example, is not comparable.
bool Comparable(TTypeClass a, TTypeClass b) {
    if (a == TTypeClass::Unknown || b == TTypeClass::Unknown) return true;
    if (a == b) return true;
    auto pair = [&](TTypeClass x, TTypeClass y) {
        return (a == x && b == y) || (a == y && b == x);
    };
    return pair(TTypeClass::String, TTypeClass::Temporal) ||
           pair(TTypeClass::Number, TTypeClass::Temporal);
}

bool IsFieldNode(const TUdbExprNode& n) {
    return n.Op == Op::ueoFIELD2;
}

bool SameName(const std::string& a, const std::string& b) {
    return AsciiSameText(a, b);
}

// A table with a correlation name is known in its query only by that name; the table's own name
// then belongs to the enclosing queries (or to another table of the same FROM).
bool KnownAs(const TUdbTableRef& table, const std::string& qualifier) {
    return SameName(qualifier, table.RefName());
}

bool IsStringConst(const TUdbExprNode& n) {
    return n.IsConstant() && std::holds_alternative<std::string>(n.Value);
}

// Integer types for arithmetic results; ftFloat, ftCurrency and ftBCD are not among them.
bool IsIntegerType(FT t) {
    return t == FT::ftSmallint || t == FT::ftInteger || t == FT::ftWord || t == FT::ftAutoInc ||
           t == FT::ftLargeint;
}

// The type of a subquery's first result column.
FT SubqueryType(const TUdbExprNode& n) {
    // A subquery without a typed first item gives ftUnknown, which ClassOf maps to Unknown, so it
    // passes every type check.
    if (!n.Subquery || n.Subquery->Items.empty() || !n.Subquery->Items[0].Expr)
        return FT::ftUnknown;
    return n.Subquery->Items[0].Expr->DataType;
}

// A subquery node takes its type from the first result column of the subquery, not from its own
// DataType.
FT NodeType(const TUdbExprNode& n) {
    return n.Op == Op::ueoSUBQUERY ? SubqueryType(n) : n.DataType;
}

// Gives a constant's numeric value as a double, whether it is stored as double or as int64;
// strings, booleans, nulls and non-constants give nullopt.
std::optional<double> NumberOf(const TUdbExprNode& n) {
    if (!n.IsConstant()) return std::nullopt;
    if (const double* d = std::get_if<double>(&n.Value)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&n.Value)) return double(*i);
    return std::nullopt;
}

// The same computation: one operator over the same fields (by position once bound) and
// constants. Used to find the result column of an aggregate named again in HAVING.
bool SameExpr(const TUdbExprNode& a, const TUdbExprNode& b) {
    // A subquery on either side makes the match fail, so an aggregate over a subquery is never
    // found again in the select list.
    if (a.Op != b.Op || a.Func != b.Func || a.StrFunc != b.StrFunc ||
        a.AggDistinct != b.AggDistinct || a.Negated != b.Negated ||
        a.Children.size() != b.Children.size() || a.Subquery || b.Subquery)
        return false;
    if (a.Op == Op::ueoFIELD2 || a.Op == Op::ueoOUTERFIELD) {
        // Once both fields are bound, their position and scope depth decide; before that, table
        // and field names are compared ignoring case.
        if (a.FieldIndex >= 0 && b.FieldIndex >= 0)
            return a.TableIndex == b.TableIndex && a.FieldIndex == b.FieldIndex &&
                   a.ScopeDepth == b.ScopeDepth;
        return AsciiSameText(a.FieldName, b.FieldName) && AsciiSameText(a.TableName, b.TableName);
    }
    // The values are compared by variant equality, so an int64 1 and a double 1.0 count as
    // different constants.
    if (a.Op == Op::ueoCONST2 && a.Value != b.Value) return false;
    if (a.Op == Op::ueoPARAMETER && !AsciiSameText(a.ParamName, b.ParamName)) return false;
    for (std::size_t i = 0; i < a.Children.size(); ++i)
        if (!SameExpr(*a.Children[i], *b.Children[i])) return false;
    return true;
}

}  // namespace

// Without a resolver the table keeps its parsed Fields and Resolved; otherwise Fields is refilled
// and Resolved records whether the resolver knew the table.
void TUdbBinder::ResolveTable(TUdbTableRef& table) {
    if (!ctx_.Resolver()) return;
    table.Fields.clear();
    table.Resolved = ctx_.Resolver()->GetTableFields(table.TableName, table.Fields);
}

// ---- Expressions ----

void TUdbBinder::ResolveField(TUdbExprNode& node, TClause clause) {
    // Searches scopes from the innermost (depth 0) outward, and within a scope the tables in FROM
    // order. A qualified name considers only tables known by that qualifier; once a qualifier has
    // matched a table at some level, the search does not go further out, even when the column was
    // not found there.
    const std::string& qualifier = node.TableName;
    bool qualifier_matched = false;
    for (std::size_t depth = 0; depth < scopes_.size(); ++depth) {
        TScope& scope = scopes_[scopes_.size() - 1 - depth];
        std::vector<TUdbTableRef>& tables = *scope.Tables;
        int found_table = -1, found_field = -1;
        for (std::size_t i = 0; i < tables.size() && found_table < 0; ++i) {
            TUdbTableRef& table = tables[i];
            if (!qualifier.empty() && !KnownAs(table, qualifier)) continue;
            if (!qualifier.empty()) qualifier_matched = true;
            if (table.Resolved) {
                for (std::size_t f = 0; f < table.Fields.size(); ++f)
                    if (SameName(table.Fields[f].Name, node.FieldName)) {
                        found_table = int(i);
                        found_field = int(f);
                        break;
                    }
                // The table named by the qualifier lacks the column, so the remaining tables of
                // this level are not tried.
                if (!qualifier.empty() && found_table < 0) break;
            } else if (!qualifier.empty() || (tables.size() == 1 && depth == 0)) {
                // An unresolved table takes a qualified name, or an unqualified one when it is the
                // only table of the innermost query; FieldIndex then stays -1.
                found_table = int(i);  // no schema: trust the name
            }
        }
        if (found_table >= 0) {
            node.TableIndex = found_table;
            node.FieldIndex = found_field;
            node.ScopeDepth = int(depth);
            if (found_field >= 0) {
                const TFieldDef& field = tables[found_table].Fields[found_field];
                node.DataType = field.DataType == FT::ftAutoInc ? FT::ftAutoInc : field.DataType;
                node.Size = field.Size;
                // A field of a type that cannot be stored is refused unless type checks are turned
                // off.
                if (!IsStorableFieldType(field.DataType) && !ctx_.Options().IgnoreTypeChecks)
                    ctx_.Fail(sqlmsg::kFieldTypeNotAllowed, node.Token);
            }
            // Found in an enclosing query: the node becomes an outer reference that stays fixed
            // during one run of the inner query, and every level between here and the found scope
            // is marked correlated. At depth 2, for example, the two innermost levels are marked.
            if (depth > 0) {
                node.Op = Op::ueoOUTERFIELD;
                node.Scope = TUdbScopeKind::uskConst;  // fixed for one run of the subquery
                for (std::size_t k = 0; k < depth; ++k)
                    if (TUdbSelectStatement* s = scopes_[scopes_.size() - 1 - k].Select)
                        s->Correlated = true;
            } else {
                node.Scope = TUdbScopeKind::uskField;
            }
            return;
        }
        if (qualifier_matched) break;
    }
    // Not found. Without a schema an unqualified name cannot be checked.
    if (!ctx_.Options().ValidateFieldNames) return;
    if (qualifier.empty() && !ctx_.Resolver()) return;
    if (qualifier.empty()) {
        bool any_unresolved = false;
        for (const TScope& scope : scopes_)
            for (const TUdbTableRef& table : *scope.Tables) any_unresolved |= !table.Resolved;
        if (any_unresolved) return;  // a table the database does not know fails when it runs
    }
    // The message names the column as it was written, with its qualifier when one was given, for
    // example 't.x'.
    const std::string name = qualifier.empty() ? node.FieldName : qualifier + "." + node.FieldName;
    switch (clause) {
        case TClause::SelectList:
            ctx_.Fail(sqlmsg::kSelectFieldNotFound + name, node.Token);
        case TClause::JoinOn:
            ctx_.Fail(sqlmsg::kJoinOnFieldNotFound + name, node.Token);
        default:
            ctx_.Fail(qualifier.empty() ? sqlmsg::kFieldNotFound : sqlmsg::kTableOrFieldNotFound,
                      node.Token);
    }
}

// Maps a name to a select-list position and returns the first item that matches. An unqualified
// name matches an item's output name or a plain field item with that field name; a qualified name
// needs a field item written with that qualifier, or one bound to a table known by it. Returns -1
// when no item matches.
int TUdbBinder::FindResultColumn(const TUdbSelectStatement& select, const std::string& table,
                                 const std::string& field) const {
    for (std::size_t i = 0; i < select.Items.size(); ++i) {
        const TUdbSelectItem& item = select.Items[i];
        // Items still holding an unexpanded '*' have no expression and can never match.
        if (!item.Expr) continue;  // "*" not expanded
        if (table.empty() && SameName(item.OutputName, field)) return int(i);
        if (!IsFieldNode(*item.Expr) || !SameName(item.Expr->FieldName, field)) continue;
        if (table.empty()) return int(i);
        const TUdbExprNode& e = *item.Expr;
        if (SameName(e.TableName, table)) return int(i);
        // The bound table index is range-checked before select.Tables is read, because unbound
        // fields keep a negative index.
        if (e.TableIndex >= 0 && e.TableIndex < int(select.Tables.size())) {
            const TUdbTableRef& ref = select.Tables[e.TableIndex];
            if (KnownAs(ref, table)) return int(i);
        }
    }
    return -1;
}

// A bare column in HAVING, outside any aggregate, must be a select-list column; the node copies
// that column's type, position and scope and records ResultColumn.
void TUdbBinder::BindHavingField(TUdbExprNode& node) {
    TUdbSelectStatement& select = *scopes_.back().Select;
    int column = FindResultColumn(select, node.TableName, node.FieldName);
    if (column < 0) {
        std::string message = sqlmsg::kHavingColumnNotFound;
        // The message template holds a %s placeholder, which is replaced by the field name.
        message.replace(message.find("%s"), 2, node.FieldName);
        ctx_.Fail(message, node.Token);
    }
    node.ResultColumn = column;
    const TUdbExprNode& source = *select.Items[column].Expr;
    node.DataType = source.DataType;
    node.Size = source.Size;
    node.TableIndex = source.TableIndex;
    node.FieldIndex = source.FieldIndex;
    node.Scope = source.Scope;
}

// Dispatches on the kind of node and sets Scope: uskField for values that change per row, uskAgg
// for aggregates and uskConst otherwise. An operator takes the strongest scope among its children,
// ranked aggregate, then field, then constant.
void TUdbBinder::BindExpr(TUdbExprPtr& ptr, TClause clause, bool inside_agg) {
    TUdbExprNode& node = *ptr;
    // In HAVING, a field outside an aggregate names a result column; inside an aggregate it is an
    // ordinary field of the source rows.
    if (node.Op == Op::ueoFIELD2) {
        if (clause == TClause::Having && !inside_agg)
            BindHavingField(node);
        else
            ResolveField(node, clause);
        return;
    }
    // Constants and parameters need no binding; they keep the type the parser gave them.
    if (node.Op == Op::ueoCONST2 || node.Op == Op::ueoPARAMETER) return;
    if (node.Op == Op::ueoSUBQUERY) {
        BindSelect(*node.Subquery);
        node.DataType = SubqueryType(node);
        // A subquery that is not correlated is constant for the whole statement; a correlated one
        // changes with each row of the outer query.
        node.Scope = node.Subquery->Correlated ? TUdbScopeKind::uskField : TUdbScopeKind::uskConst;
        return;
    }
    if (node.IsAggregate()) {
        const bool allowed = clause == TClause::SelectList || clause == TClause::Having;
        // Aggregates are allowed only in the select list and in HAVING, and they cannot nest: in
        // COUNT(SUM(x)) the inner call is bound with inside_agg set and fails.
        if (!allowed || inside_agg) ctx_.Fail(sqlmsg::kScopeInvalid, node.Token);
        for (TUdbExprPtr& child : node.Children) BindExpr(child, clause, true);
        node.Scope = TUdbScopeKind::uskAgg;
        TypeCheck(ptr);
        // An aggregate in HAVING must also appear in the select list as the same expression;
        // ResultColumn then lets it be read from the grouped result.
        if (clause == TClause::Having) {
            const TUdbSelectStatement& select = *scopes_.back().Select;
            for (std::size_t i = 0; i < select.Items.size() && node.ResultColumn < 0; ++i)
                if (select.Items[i].Expr && SameExpr(*select.Items[i].Expr, node))
                    node.ResultColumn = int(i);
            if (node.ResultColumn < 0) ctx_.Fail(sqlmsg::kHavingNotInResult, node.Token);
        }
        return;
    }
    bool any_agg = false, any_field = false;
    for (TUdbExprPtr& child : node.Children) {
        BindExpr(child, clause, inside_agg);
        any_agg |= child->Scope == TUdbScopeKind::uskAgg;
        any_field |= child->Scope == TUdbScopeKind::uskField;
    }
    // Mixing an aggregate with a per-row field, as in SUM(a) + b, is refused outside HAVING, where
    // plain fields already name result columns.
    if (any_agg && any_field && clause != TClause::Having)
        ctx_.Fail(sqlmsg::kScopeInvalid, node.Token);
    node.Scope = any_agg     ? TUdbScopeKind::uskAgg
                 : any_field ? TUdbScopeKind::uskField
                             : TUdbScopeKind::uskConst;
    // These functions are marked constant whatever the scope of their arguments.
    if (node.Op == Op::ueoFUNC2 && (node.Func == TUdbSQLFunction::usqfCurrentDate ||
                                    node.Func == TUdbSQLFunction::usqfCurrentTime ||
                                    node.Func == TUdbSQLFunction::usqfCurrentTimestamp ||
                                    node.Func == TUdbSQLFunction::usqfIdentCurrent))
        node.Scope = TUdbScopeKind::uskConst;
    // TypeCheck comes first because it may swap comparison operands and convert or upper-case
    // constants; Fold then works on the adjusted values.
    TypeCheck(ptr);
    Fold(ptr);
}

// Only a string constant compared with or assigned to a date or time field is converted, through
// the resolver, into the field's numeric value; text the resolver cannot convert stays a string.
void TUdbBinder::ConvertForField(FT field_type, TUdbExprNode& constant) {
    if (ClassOf(field_type) != TTypeClass::Temporal || !IsStringConst(constant)) return;
    double value = 0;
    if (ctx_.Resolver() && ctx_.Resolver()->ConvertDateTimeText(
                               std::get<std::string>(constant.Value), field_type, value)) {
        constant.Value = value;
        constant.DataType = field_type;
        constant.Size = 0;
    }
}

// Checks the classes of the operands and sets the node's result type, plus Size for string
// results. Every failure goes through fail, which reports only when type checks are on, so with
// IgnoreTypeChecks the result type is still set.
void TUdbBinder::TypeCheck(TUdbExprPtr& ptr) {
    TUdbExprNode& node = *ptr;
    const bool check = !ctx_.Options().IgnoreTypeChecks;
    auto fail = [&](const char* message) {
        if (check) ctx_.Fail(message, node.Token);
    };
    auto cls = [&](std::size_t i) { return ClassOf(NodeType(*node.Children[i])); };
    auto need_character = [&](std::size_t i) {
        TTypeClass c = cls(i);
        if (c == TTypeClass::Blob) fail(sqlmsg::kTypesDoNotMatch);
        if (!IsCharacter(c)) fail(sqlmsg::kCharacterTypeInvalid);
    };
    // Unknown, Number and Temporal pass this check; cases where dates do not fit are rejected
    // separately.
    auto need_number = [&](std::size_t i) {
        TTypeClass c = cls(i);
        if (c == TTypeClass::Blob || c == TTypeClass::Memo) fail(sqlmsg::kTypesDoNotMatch);
        if (c == TTypeClass::String || c == TTypeClass::Boolean) fail(sqlmsg::kCannotConvertType);
    };
    auto comparable = [&](const TUdbExprNode& a, const TUdbExprNode& b) {
        TTypeClass ca = ClassOf(NodeType(a)), cb = ClassOf(NodeType(b));
        if (ca == TTypeClass::Blob || cb == TTypeClass::Blob || ca == TTypeClass::Memo ||
            cb == TTypeClass::Memo || !Comparable(ca, cb))
            fail(sqlmsg::kTypesDoNotMatch);
    };
    // A string constant compared with a string field: case and prefix rules of the statement.
    auto adjust_string_constant = [&](const TUdbExprNode& field, TUdbExprNode& constant) {
        if (!IsStringConst(constant) || ClassOf(field.DataType) == TTypeClass::Temporal) return;
        std::string& text = std::get<std::string>(constant.Value);
        // With PartialCompare, a trailing '*' marks a prefix match: 'AB*' becomes 'AB' with
        // PartialMatch set, and Fold then leaves the comparison unevaluated.
        if (ctx_.Options().PartialCompare && !text.empty() && text.back() == '*') {
            text.pop_back();
            constant.PartialMatch = true;
        }
        // Under CaseInsensitive the constant is upper-cased, and Size follows the length of the
        // new text.
        if (ctx_.Options().CaseInsensitive) text = AsciiUpperCase(text);
        constant.Size = int(text.size());
    };

    switch (node.Op) {
        case Op::ueoEQ:
        case Op::ueoNE:
        case Op::ueoGT:
        case Op::ueoLT:
        case Op::ueoGE:
        case Op::ueoLE: {
            // '5 < x' becomes 'x > 5' with the mirrored operator, so the field is on the left for
            // the conversions below; comparisons with a quantifier set keep their order.
            if (node.Children[0]->IsConstant() && node.Children[1]->Kind == NK::enkField &&
                node.Quantifier == TUdbSubqueryType::usqUnspecified) {
                std::swap(node.Children[0], node.Children[1]);
                node.Op = MirrorOperator(node.Op);
            }
            comparable(*node.Children[0], *node.Children[1]);
            // Conversions apply only when the left operand is a field, because its type is the
            // target.
            if (node.Children[0]->Kind == NK::enkField) {
                ConvertForField(node.Children[0]->DataType, *node.Children[1]);
                adjust_string_constant(*node.Children[0], *node.Children[1]);
            }
            node.DataType = FT::ftBoolean;
            break;
        }
        case Op::ueoISBLANK:
        case Op::ueoNOTBLANK:
        case Op::ueoNOT:
        case Op::ueoAND:
        case Op::ueoOR:
            node.DataType = FT::ftBoolean;
            break;
        case Op::ueoLIKE:
            // Every operand of LIKE must be of character class.
            for (std::size_t i = 0; i < node.Children.size(); ++i) need_character(i);
            // Patterns have wildcards of their own: only the case rule applies.
            if (node.Children[0]->Kind == NK::enkField && ctx_.Options().CaseInsensitive &&
                IsStringConst(*node.Children[1])) {
                std::string& pattern = std::get<std::string>(node.Children[1]->Value);
                pattern = AsciiUpperCase(pattern);
            }
            node.DataType = FT::ftBoolean;
            break;
        case Op::ueoIN: {
            TUdbExprNode& value = *node.Children[0];
            TUdbExprNode& set = *node.Children[1];
            // For a literal list, each element is checked and adjusted as the right side of '='
            // would be; a subquery or any other set is compared as a whole.
            if (set.Op == Op::ueoLIST2) {
                for (TUdbExprPtr& element : set.Children) {
                    comparable(value, *element);
                    if (value.Kind == NK::enkField) {
                        ConvertForField(value.DataType, *element);
                        adjust_string_constant(value, *element);
                    }
                }
            } else {
                comparable(value, set);
            }
            node.DataType = FT::ftBoolean;
            break;
        }
        case Op::ueoMINUS:
            need_number(0);
            node.DataType = NodeType(*node.Children[0]);
            break;
        case Op::ueoADD:
        case Op::ueoSUB:
        case Op::ueoMUL:
        case Op::ueoDIV: {
            need_number(0);
            need_number(1);
            FT a = NodeType(*node.Children[0]), b = NodeType(*node.Children[1]);
            TTypeClass ca = ClassOf(a), cb = ClassOf(b);
            // Result types, checked in order: any unknown operand gives unknown; date plus or
            // minus a number keeps the date's type; other mixes with dates give float; two integer
            // types give integer except in division (7/2 gives float 3.5); currency on either side
            // gives currency; anything else gives float.
            if (ca == TTypeClass::Unknown || cb == TTypeClass::Unknown)
                node.DataType = FT::ftUnknown;
            else if ((node.Op == Op::ueoADD || node.Op == Op::ueoSUB) &&
                     (ca == TTypeClass::Temporal) != (cb == TTypeClass::Temporal))
                node.DataType = ca == TTypeClass::Temporal ? a : b;
            else if (ca == TTypeClass::Temporal || cb == TTypeClass::Temporal)
                node.DataType = FT::ftFloat;
            else if (IsIntegerType(a) && IsIntegerType(b) && node.Op != Op::ueoDIV)
                node.DataType = FT::ftInteger;
            else if (a == FT::ftCurrency || b == FT::ftCurrency)
                node.DataType = FT::ftCurrency;
            else
                node.DataType = FT::ftFloat;
            break;
        }
        case Op::ueoCONT:
            need_character(0);
            need_character(1);
            node.DataType = FT::ftString;
            // The size of a concatenation is the sum of both sizes, for example 10 + 5 = 15.
            node.Size = node.Children[0]->Size + node.Children[1]->Size;
            break;
        case Op::ueoUPPER:
        case Op::ueoLOWER:
            need_character(0);
            node.DataType = FT::ftString;
            node.Size = node.Children[0]->Size;
            break;
        case Op::ueoCOUNT:
            node.DataType = FT::ftInteger;
            break;
        case Op::ueoSUM:
        case Op::ueoAVG: {
            need_number(0);
            // SUM and AVG refuse dates; only SUM of currency stays currency, while AVG is always
            // float.
            if (cls(0) == TTypeClass::Temporal) fail(sqlmsg::kCannotConvertType);
            FT a = NodeType(*node.Children[0]);
            node.DataType =
                node.Op == Op::ueoSUM && a == FT::ftCurrency ? FT::ftCurrency : FT::ftFloat;
            break;
        }
        case Op::ueoMIN:
        case Op::ueoMAX:
            // MIN and MAX keep their argument's type and size, but memo and blob values are
            // refused.
            if (cls(0) == TTypeClass::Blob || cls(0) == TTypeClass::Memo)
                fail(sqlmsg::kTypesDoNotMatch);
            node.DataType = NodeType(*node.Children[0]);
            node.Size = node.Children[0]->Size;
            break;
        case Op::ueoFUNC2:
            switch (node.Func) {
                case TUdbSQLFunction::usqfSubstring:
                    need_character(0);
                    for (std::size_t i = 1; i < node.Children.size(); ++i) need_number(i);
                    node.DataType = FT::ftString;
                    node.Size = node.Children[0]->Size;
                    break;
                case TUdbSQLFunction::usqfTrim:
                    for (std::size_t i = 0; i < node.Children.size(); ++i) need_character(i);
                    node.DataType = FT::ftString;
                    node.Size = node.Children[0]->Size;
                    break;
                case TUdbSQLFunction::usqfCast:
                    // The result type and size come from the type written in CAST, read by the
                    // parser.
                    if (cls(0) == TTypeClass::Blob) fail(sqlmsg::kCannotConvertType);
                    node.DataType = node.CastType;
                    node.Size = node.CastSize;
                    break;
                case TUdbSQLFunction::usqfExtract: {
                    FT t = NodeType(*node.Children[0]);
                    bool date_part = node.ExtractField == TUdbExtractField::uefYear ||
                                     node.ExtractField == TUdbExtractField::uefMonth ||
                                     node.ExtractField == TUdbExtractField::uefDay;
                    // EXTRACT of YEAR, MONTH or DAY needs a date or timestamp, while the other
                    // parts need a time or timestamp; an unknown type passes.
                    bool ok = t == FT::ftUnknown || t == FT::ftDateTime ||
                              (date_part ? t == FT::ftDate : t == FT::ftTime);
                    if (!ok) fail(sqlmsg::kExtractTypeInvalid);
                    node.DataType = FT::ftInteger;
                    break;
                }
                case TUdbSQLFunction::usqfCurrentDate:
                    node.DataType = FT::ftDate;
                    break;
                case TUdbSQLFunction::usqfCurrentTime:
                    node.DataType = FT::ftTime;
                    break;
                case TUdbSQLFunction::usqfCurrentTimestamp:
                    node.DataType = FT::ftDateTime;
                    break;
                case TUdbSQLFunction::usqfIdentCurrent:
                    node.DataType = FT::ftInteger;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

namespace {

// Only a boolean constant has a truth value; every other value gives nullopt, and callers use
// IsNull to tell null apart from other kinds.
std::optional<bool> TruthOf(const TUdbExprNode& n) {
    if (const bool* b = std::get_if<bool>(&n.Value)) return *b;
    return std::nullopt;  // null: unknown
}

// Compares two constants of one kind: < 0, 0, > 0; nullopt when they are of different kinds.
std::optional<int> CompareConstants(const TUdbExprNode& a, const TUdbExprNode& b) {
    // Numbers compare across int and double. Strings compare byte-wise and case-sensitively
    // through std::string::compare.
    if (auto x = NumberOf(a), y = NumberOf(b); x && y) return *x < *y ? -1 : *x > *y ? 1 : 0;
    if (IsStringConst(a) && IsStringConst(b)) {
        int c = std::get<std::string>(a.Value).compare(std::get<std::string>(b.Value));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const bool* x = std::get_if<bool>(&a.Value);
    const bool* y = std::get_if<bool>(&b.Value);
    // Booleans order false before true.
    if (x && y) return int(*x) - int(*y);
    return std::nullopt;
}

}  // namespace

// Replaces a constant-scoped node whose children are all constants with a single constant node. A
// null operand of arithmetic, concatenation, UPPER/LOWER or a comparison folds to null. Cases it
// cannot evaluate, such as dates, partial matches, quantified comparisons or constants of
// different kinds, are left for the run.
void TUdbBinder::Fold(TUdbExprPtr& ptr) {
    TUdbExprNode& node = *ptr;
    if (node.Scope != TUdbScopeKind::uskConst || node.Children.empty()) return;
    // A constant-scoped node can still have a child that is not a literal, such as an uncorrelated
    // subquery, and then nothing is folded.
    for (const TUdbExprPtr& child : node.Children)
        if (!child->IsConstant()) return;
    auto replace = [&](TUdbSQLValue value, FT type) {
        TUdbExprPtr folded = MakeConstNode(std::move(value), type, node.Token);
        // Assigning to ptr destroys the old node, and with it the operands a and b, so every case
        // returns straight after replace.
        ptr = std::move(folded);
    };
    const TUdbExprNode& a = *node.Children[0];
    const TUdbExprNode* b = node.Children.size() > 1 ? node.Children[1].get() : nullptr;
    const bool any_null = a.IsNull() || (b && b->IsNull());
    switch (node.Op) {
        case Op::ueoMINUS:
            // Negation always folds to a float: -(int 3) becomes the double -3.0.
            if (a.IsNull()) return replace(std::monostate{}, node.DataType);
            if (auto x = NumberOf(a)) return replace(-*x, FT::ftFloat);
            return;
        case Op::ueoADD:
        case Op::ueoSUB:
        case Op::ueoMUL:
        case Op::ueoDIV: {
            // Date arithmetic is not folded; it keeps the typed node so the run can apply date
            // rules.
            if (ClassOf(a.DataType) == TTypeClass::Temporal ||
                ClassOf(b->DataType) == TTypeClass::Temporal)
                return;
            if (any_null) return replace(std::monostate{}, FT::ftFloat);
            auto x = NumberOf(a), y = NumberOf(*b);
            if (!x || !y) return;
            // Division by zero gives NaN, which fails the finiteness check below, so 1/0 stays
            // unfolded, and so does an overflow to infinity.
            double r = node.Op == Op::ueoADD   ? *x + *y
                       : node.Op == Op::ueoSUB ? *x - *y
                       : node.Op == Op::ueoMUL ? *x * *y
                       : *y == 0               ? NAN
                                               : *x / *y;
            if (!std::isfinite(r)) return;  // left for the run, which reports it
            return replace(r, FT::ftFloat);
        }
        case Op::ueoCONT:
            if (any_null) return replace(std::monostate{}, FT::ftString);
            if (IsStringConst(a) && IsStringConst(*b))
                return replace(std::get<std::string>(a.Value) + std::get<std::string>(b->Value),
                               FT::ftString);
            return;
        case Op::ueoUPPER:
        case Op::ueoLOWER:
            if (a.IsNull()) return replace(std::monostate{}, FT::ftString);
            if (IsStringConst(a))
                return replace(node.Op == Op::ueoUPPER
                                   ? AsciiUpperCase(std::get<std::string>(a.Value))
                                   : AsciiLowerCase(std::get<std::string>(a.Value)),
                               FT::ftString);
            return;
        case Op::ueoEQ:
        case Op::ueoNE:
        case Op::ueoGT:
        case Op::ueoLT:
        case Op::ueoGE:
        case Op::ueoLE: {
            // Quantified comparisons hold a set on the right and are not evaluated here.
            if (node.Quantifier != TUdbSubqueryType::usqUnspecified) return;
            if (a.PartialMatch || b->PartialMatch) return;
            if (any_null) return replace(std::monostate{}, FT::ftBoolean);
            auto c = CompareConstants(a, *b);
            // Constants of different kinds, such as a number and a string, are left for the run.
            if (!c) return;
            bool r = node.Op == Op::ueoEQ   ? *c == 0
                     : node.Op == Op::ueoNE ? *c != 0
                     : node.Op == Op::ueoGT ? *c > 0
                     : node.Op == Op::ueoLT ? *c < 0
                     : node.Op == Op::ueoGE ? *c >= 0
                                            : *c <= 0;
            return replace(r, FT::ftBoolean);
        }
        case Op::ueoNOT: {
            auto x = TruthOf(a);
            // An operand that is neither boolean nor null keeps the node as it is.
            if (!x && !a.IsNull()) return;
            return x ? replace(!*x, FT::ftBoolean) : replace(std::monostate{}, FT::ftBoolean);
        }
        case Op::ueoAND:
        case Op::ueoOR: {
            auto x = TruthOf(a), y = TruthOf(*b);
            // Both operands must be boolean or null to fold.
            if ((!x && !a.IsNull()) || (!y && !b->IsNull())) return;
            const bool is_and = node.Op == Op::ueoAND;
            if (x && y) return replace(is_and ? (*x && *y) : (*x || *y), FT::ftBoolean);
            // One operand unknown: AND is false if the other is false, OR is the other's truth.
            const std::optional<bool> known = x ? x : y;
            if (is_and && known && !*known) return replace(false, FT::ftBoolean);
            if (!is_and && known) return replace(*known, FT::ftBoolean);
            // Only reached when both operands are null, or when AND has one true side and one null
            // side: the result is null.
            return replace(std::monostate{}, FT::ftBoolean);
        }
        case Op::ueoISBLANK:
        case Op::ueoNOTBLANK:
            // ISBLANK is true for a null operand and NOTBLANK for a non-null one.
            return replace((node.Op == Op::ueoISBLANK) == a.IsNull(), FT::ftBoolean);
        default:
            return;
    }
}

// ---- Statements ----

void TUdbBinder::ExpandStars(TUdbSelectStatement& select) {
    // Replaces each '*' or 'table.*' item with one field item per column of the matching tables,
    // in FROM order, each qualified by the table's reference name. When any matching table is
    // unresolved, the star item is kept as it is, and later steps treat it as an unexpanded star.
    // A 'table.*' that matches no table fails.
    if (std::none_of(select.Items.begin(), select.Items.end(),
                     [](const TUdbSelectItem& item) { return item.AllColumns; }))
        return;
    std::vector<TUdbSelectItem> items;
    for (TUdbSelectItem& item : select.Items) {
        if (!item.AllColumns) {
            items.push_back(std::move(item));
            continue;
        }
        bool matched = false, all_resolved = true;
        for (std::size_t i = 0; i < select.Tables.size(); ++i) {
            const TUdbTableRef& table = select.Tables[i];
            if (!item.AllOfTable.empty() && !KnownAs(table, item.AllOfTable)) continue;
            matched = true;
            all_resolved = all_resolved && table.Resolved;
        }
        // Reported before the expansion, so a misspelt qualifier fails even when other tables are
        // unresolved.
        if (!matched) ctx_.Fail(sqlmsg::kTableOrFieldNotFound, item.Token);
        if (!all_resolved) {
            items.push_back(std::move(item));
            continue;
        }
        for (std::size_t i = 0; i < select.Tables.size(); ++i) {
            const TUdbTableRef& table = select.Tables[i];
            if (!item.AllOfTable.empty() && !KnownAs(table, item.AllOfTable)) continue;
            for (std::size_t f = 0; f < table.Fields.size(); ++f) {
                TUdbSelectItem column;
                column.Token = item.Token;
                column.Expr = MakeExprNode(NK::enkField, Op::ueoFIELD2, item.Token);
                column.Expr->TableName = table.RefName();
                column.Expr->FieldName = table.Fields[f].Name;
                column.OutputName = table.Fields[f].Name;
                items.push_back(std::move(column));
            }
        }
    }
    select.Items = std::move(items);
}

namespace {

// Collects the leaf table indexes of a join tree from left to right.
void CollectTables(const TUdbFromItem& item, std::vector<int>& out) {
    if (!item.IsJoin) {
        out.push_back(item.TableIndex);
        return;
    }
    CollectTables(*item.Left, out);
    CollectTables(*item.Right, out);
}

}  // namespace

void TUdbBinder::BindFrom(TUdbSelectStatement& select, TUdbFromItem& item) {
    if (!item.IsJoin) return;
    BindFrom(select, *item.Left);
    BindFrom(select, *item.Right);
    if (!item.UsingColumns.empty()) {
        std::vector<int> left, right;
        CollectTables(*item.Left, left);
        CollectTables(*item.Right, right);
        // The table of one side that has the column; without a schema, the nearest table.
        auto side_table = [&](const std::vector<int>& tables, const std::string& column,
                              bool nearest_last) -> int {
            // Resolved tables are searched first. Only when none of them has the column and the
            // side holds an unresolved table does the search fall back to the table nearest the
            // join: the last one on the left or the first one on the right.
            for (int t : tables) {
                const TUdbTableRef& ref = select.Tables[t];
                if (!ref.Resolved) continue;
                for (const TFieldDef& f : ref.Fields)
                    if (SameName(f.Name, column)) return t;
            }
            for (int t : tables)
                if (select.Tables[t].Resolved == false)
                    return nearest_last ? tables.back() : tables.front();
            return -1;
        };
        TUdbExprPtr condition;
        // Both the built nodes and the errors point at the first table of the right side.
        const TUdbTokenItem& at = select.Tables[right.front()].Token;
        for (const std::string& column : item.UsingColumns) {
            // 'a JOIN b USING (id, k)' builds (a.id = b.id) AND (a.k = b.k); further columns are
            // chained as left-nested ANDs.
            int l = side_table(left, column, true), r = side_table(right, column, false);
            if (l < 0 || r < 0) ctx_.Fail(sqlmsg::kJoinFieldNotFound + column, at);
            auto field = [&](int t) {
                TUdbExprPtr f = MakeExprNode(NK::enkField, Op::ueoFIELD2, at);
                f->TableName = select.Tables[t].RefName();
                f->FieldName = column;
                return f;
            };
            TUdbExprPtr eq = MakeExprNode(NK::enkRelOperator, Op::ueoEQ, at);
            eq->Children.push_back(field(l));
            eq->Children.push_back(field(r));
            if (!condition) {
                condition = std::move(eq);
            } else {
                TUdbExprPtr both = MakeExprNode(NK::enkLogicalOperator, Op::ueoAND, at);
                both->Children.push_back(std::move(condition));
                both->Children.push_back(std::move(eq));
                condition = std::move(both);
            }
        }
        item.Condition = std::move(condition);
    }
    if (item.Condition) BindExpr(item.Condition, TClause::JoinOn);
}

// Tables are resolved before the scope is pushed, so that star expansion and field lookups can see
// their columns. The order of steps matters: stars are expanded before the select list is bound,
// and the select list is bound before GROUP BY and HAVING, which refer to its positions. The scope
// is popped before the UNION branch, so the branch binds as a sibling rather than as a nested
// query.
void TUdbBinder::BindSelect(TUdbSelectStatement& select) {
    for (TUdbTableRef& table : select.Tables) ResolveTable(table);
    scopes_.push_back({&select, &select.Tables});
    ExpandStars(select);
    for (auto& item : select.From) BindFrom(select, *item);
    bool stars_left = false;
    for (std::size_t i = 0; i < select.Items.size(); ++i) {
        TUdbSelectItem& item = select.Items[i];
        if (!item.Expr) {
            stars_left = true;
            continue;
        }
        BindExpr(item.Expr, TClause::SelectList);
        if (item.Expr->Scope == TUdbScopeKind::uskAgg) select.HasAggregates = true;
        // An unnamed item takes the field name for a plain or outer field, or else 'EXPR' and its
        // 1-based position: a third item 'a+1' becomes EXPR3.
        if (!item.NameGiven && item.OutputName.empty())
            item.OutputName = IsFieldNode(*item.Expr) || item.Expr->Op == Op::ueoOUTERFIELD
                                  ? item.Expr->FieldName
                                  : "EXPR" + std::to_string(i + 1);
    }
    if (select.Where) BindExpr(select.Where, TClause::Where);

    // GroupBy holds select-list positions and is rebuilt from GroupByNames on every bind.
    select.GroupBy.clear();
    for (const TUdbColumnName& name : select.GroupByNames) {
        int column = FindResultColumn(select, name.TableName, name.FieldName);
        if (column < 0) {
            // A name that is not found is skipped while a '*' is unexpanded, since the column may
            // come from that star.
            if (stars_left) continue;  // the column may come from "*": checked when it runs
            ctx_.Fail(sqlmsg::kGroupByNotFound, name.Token);
        }
        select.GroupBy.push_back(column);
    }
    // With grouping or aggregates, every per-row item must itself be a GROUP BY column, while
    // constant and aggregate items are free. The check is skipped while a '*' is unexpanded.
    if ((select.HasGroupBy || select.HasAggregates) && !stars_left) {
        for (std::size_t i = 0; i < select.Items.size(); ++i) {
            const TUdbSelectItem& item = select.Items[i];
            if (item.Expr->Scope != TUdbScopeKind::uskField) continue;
            bool grouped = false;
            for (int g : select.GroupBy) grouped = grouped || g == int(i);
            if (!grouped) ctx_.Fail(sqlmsg::kOutputNotGrouped, item.Token);
        }
    }
    if (select.Having) BindExpr(select.Having, TClause::Having);
    scopes_.pop_back();

    if (select.Union) {
        BindSelect(*select.Union);
        bool union_stars = false;
        // Column counts are compared only when neither side holds an unexpanded '*'.
        for (const TUdbSelectItem& item : select.Union->Items) union_stars |= !item.Expr;
        if (!stars_left && !union_stars && select.Union->Items.size() != select.Items.size())
            ctx_.Fail(sqlmsg::kUnionCounts, select.Union->Token);
    }

    select.OrderBy.clear();
    for (const TUdbColumnName& name : select.OrderByNames) {
        TUdbOrderByItem order;
        order.Descending = name.Descending;
        // A number is a 1-based position: ORDER BY 2 sorts by the second item, stored as Column 1.
        // Position 0 fails, and so does a position past the item count, but the upper bound is not
        // checked while stars remain.
        if (name.Position != 0 || name.FieldName.empty()) {
            if (name.Position < 1 || (!stars_left && name.Position > int(select.Items.size())))
                ctx_.Fail(sqlmsg::kOrderByOutOfRange, name.Token);
            order.Column = name.Position - 1;
        } else {
            order.Column = FindResultColumn(select, name.TableName, name.FieldName);
            // With stars left, an unmatched name keeps Column -1 and is left for the run.
            if (order.Column < 0 && !stars_left) ctx_.Fail(sqlmsg::kOrderByNotFound, name.Token);
        }
        select.OrderBy.push_back(order);
    }
}

// Target types come from the named columns or, without a column list, from all table columns in
// order. VALUES are bound in a scope with no tables, and date text is converted for each value's
// target. The column count is known only with a resolved table or an explicit list; more values
// than targets fails, and an INSERT ... SELECT must give exactly that many columns unless it holds
// an unexpanded star.
void TUdbBinder::BindInsert(TUdbInsertStatement& insert) {
    ResolveTable(insert.Table);
    const TUdbTableRef& table = insert.Table;
    std::vector<FT> targets;
    if (table.Resolved) {
        if (insert.Columns.empty()) {
            for (const TFieldDef& f : table.Fields) targets.push_back(f.DataType);
        } else {
            for (const std::string& column : insert.Columns) {
                const TFieldDef* found = nullptr;
                for (const TFieldDef& f : table.Fields)
                    if (SameName(f.Name, column)) found = &f;
                if (!found) ctx_.Fail(sqlmsg::kFieldNotFound, table.Token);
                targets.push_back(found->DataType);
            }
        }
    }
    std::vector<TUdbTableRef> none;
    scopes_.push_back({nullptr, &none});
    for (std::size_t i = 0; i < insert.Values.size(); ++i) {
        BindExpr(insert.Values[i], TClause::Value);
        if (i < targets.size()) ConvertForField(targets[i], *insert.Values[i]);
    }
    scopes_.pop_back();
    const std::size_t expected = insert.Columns.empty() ? targets.size() : insert.Columns.size();
    const bool known = table.Resolved || !insert.Columns.empty();
    if (!insert.Values.empty() && known && insert.Values.size() > expected)
        ctx_.Fail(sqlmsg::kInsertCountMismatch, insert.Values[expected]->Token);
    if (insert.Query) {
        BindSelect(*insert.Query);
        bool stars = false;
        for (const TUdbSelectItem& item : insert.Query->Items) stars |= !item.Expr;
        if (known && !stars && insert.Query->Items.size() != expected)
            ctx_.Fail(sqlmsg::kInsertCountMismatch, insert.Query->Token);
    }
}

// Binding works on a copy of the table in a one-element vector that serves as the scope; the copy
// is moved back at the end. On a resolved table each assignment must name an existing column, and
// the last column with that name wins.
void TUdbBinder::BindUpdate(TUdbUpdateStatement& update) {
    ResolveTable(update.Table);
    std::vector<TUdbTableRef> tables{update.Table};
    scopes_.push_back({nullptr, &tables});
    for (TUdbAssignment& assignment : update.Assignments) {
        if (tables[0].Resolved) {
            for (std::size_t f = 0; f < tables[0].Fields.size(); ++f)
                if (SameName(tables[0].Fields[f].Name, assignment.FieldName)) {
                    assignment.FieldIndex = int(f);
                    assignment.FieldType = tables[0].Fields[f].DataType;
                }
            if (assignment.FieldIndex < 0) ctx_.Fail(sqlmsg::kFieldNotFound, assignment.Token);
        }
        BindExpr(assignment.Value, TClause::Value);
        // Date text assigned to a date field is converted after the value has been bound.
        ConvertForField(assignment.FieldType, *assignment.Value);
    }
    if (update.Where) BindExpr(update.Where, TClause::Where);
    scopes_.pop_back();
    update.Table = std::move(tables[0]);
}

void TUdbBinder::BindDelete(TUdbDeleteStatement& del) {
    ResolveTable(del.Table);
    std::vector<TUdbTableRef> tables{del.Table};
    scopes_.push_back({nullptr, &tables});
    if (del.Where) BindExpr(del.Where, TClause::Where);
    scopes_.pop_back();
    del.Table = std::move(tables[0]);
}

// Binds a standalone condition against a single table, following the same steps as DELETE.
void TUdbBinder::BindCondition(TUdbExprPtr& condition, TUdbTableRef& table) {
    ResolveTable(table);
    std::vector<TUdbTableRef> tables{table};
    scopes_.push_back({nullptr, &tables});
    BindExpr(condition, TClause::Where);
    scopes_.pop_back();
    table = std::move(tables[0]);
}

// Checks a schema statement against the existing table; the check is skipped without a resolver
// and for temporary tables. CREATE TABLE needs a name not yet in use, and the other actions need
// an existing table. CREATE INDEX fields must exist; ALTER needs a new column for ADD and an
// existing one for every other action.
void TUdbBinder::BindSchema(TUdbSchemaStatement& schema) {
    const IUdbSQLSchemaResolver* resolver = ctx_.Resolver();
    if (!resolver || schema.Temporary) return;
    std::vector<TFieldDef> fields;
    const bool exists = resolver->GetTableFields(schema.TableName, fields);
    auto has_field = [&](const std::string& name) {
        for (const TFieldDef& f : fields)
            if (SameName(f.Name, name)) return true;
        return false;
    };
    switch (schema.Action) {
        case TUdbSchemaAction::usaCreateTable:
            if (exists) ctx_.Fail(sqlmsg::kTableExists, schema.Token);
            return;
        case TUdbSchemaAction::usaCreateIndex:
            if (!exists) ctx_.Fail(sqlmsg::kTableNotFound, schema.Token);
            for (const TIndexDef& index : schema.Indexes) {
                // Index fields come as a ';'-separated list: 'a;b' checks a and then b.
                std::string list = index.Fields;
                std::size_t start = 0;
                while (start <= list.size()) {
                    std::size_t end = list.find(';', start);
                    if (end == std::string::npos) end = list.size();
                    std::string name = list.substr(start, end - start);
                    if (!has_field(name)) ctx_.Fail(name + sqlmsg::kNotIndexField, schema.Token);
                    start = end + 1;
                }
            }
            return;
        case TUdbSchemaAction::usaAlterTable:
            if (!exists) ctx_.Fail(sqlmsg::kTableNotFound, schema.Token);
            for (const TUdbAlterItem& item : schema.AlterItems) {
                bool present = has_field(item.Column.Field.Name);
                if (item.Action == TUdbAlterAction::uaaAddColumn && present)
                    ctx_.Fail(sqlmsg::kFieldExists, schema.Token);
                if (item.Action != TUdbAlterAction::uaaAddColumn && !present)
                    ctx_.Fail(sqlmsg::kFieldNotFound, schema.Token);
            }
            return;
        case TUdbSchemaAction::usaDropTable:
        case TUdbSchemaAction::usaDropIndex:
            if (!exists) ctx_.Fail(sqlmsg::kTableNotFound, schema.Token);
            return;
    }
}

}  // namespace pgh
