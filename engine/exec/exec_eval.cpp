// Expression evaluation of a statement run.
#include <cmath>

#include "engine/errors/udb_error.h"
#include "engine/exec/exec_run.h"
#include "engine/exec/exec_value.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/sql_resolver.h"
#include "platform/datetime/date_parse.h"
#include "platform/datetime/date_time.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

using Op = TUdbExprOperator;
using FT = TFieldType;

// Field types whose values are held as text. EvalField and EvalRef use this test to decide on
// upper-casing in a case-insensitive run, and Cast uses it to decide on truncating the value as
// text.
bool IsStringType(FT t) {
    return t == FT::ftString || t == FT::ftFixedChar || t == FT::ftWideString || t == FT::ftMemo ||
           t == FT::ftFmtMemo || t == FT::ftGuid;
}

// Compare and Arithmetic use this test: when the other operand has one of these types, a text
// operand is read as a date-time of that type.
bool IsTemporalType(FT t) {
    return t == FT::ftDate || t == FT::ftTime || t == FT::ftDateTime;
}

// Turns a three-valued result back into a SQL value, with unknown becoming the null (monostate)
// and a known result becoming a bool.
TUdbSQLValue Truth(std::optional<bool> b) {
    if (!b) return std::monostate{};
    return *b;
}

// Null is unknown, a bool stands as it is, and a number is true when it is not zero (0.0 is false,
// 2 is true). Any other value is read as a string that is true when it is not empty, so the text
// "0" counts as true.
std::optional<bool> TruthOf(const TUdbSQLValue& v) {
    if (IsNullValue(v)) return std::nullopt;
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    if (IsNumericValue(v)) return NumericValue(v) != 0;
    return !std::get<std::string>(v).empty();
}

}  // namespace

// now_ is read once per run, so CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP give the same
// instant for every row the run evaluates.
TUdbQueryExecutor::TRun::TRun(TUdbQueryExecutor& owner, IExecDatabase& db,
                              const TExecOptions& options)
    : owner_(owner), db_(db), options_(options), now_(Now()) {}

// Only a definite true passes. An unknown (null) result fails the test just as false does.
bool TUdbQueryExecutor::TRun::IsTrue(const TUdbExprNode& node) {
    TUdbSQLValue v = Eval(node);
    auto t = TruthOf(v);
    return t && *t;
}

// An outer field reads its row from the frame chosen by ScopeDepth, and any other field reads from
// FrameAt(0). An absent row or an out-of-range table or field index raises field-not-found with
// the field's name. In a case-insensitive run, a non-null string-typed value comes back as an
// upper-cased copy.
TUdbSQLValue TUdbQueryExecutor::TRun::EvalField(const TUdbExprNode& node) {
    TExecFrame& frame = FrameAt(node.Op == Op::ueoOUTERFIELD ? node.ScopeDepth : 0);
    if (node.TableIndex < 0 || node.TableIndex >= int(frame.Rows.size()) ||
        !frame.Rows[node.TableIndex])
        RaiseSQLError(std::string(sqlmsg::kFieldNotFound) + " " + node.FieldName);
    const TExecRow& row = *frame.Rows[node.TableIndex];
    if (node.FieldIndex < 0 || node.FieldIndex >= int(row.size()))
        RaiseSQLError(std::string(sqlmsg::kFieldNotFound) + " " + node.FieldName);
    const TUdbSQLValue& v = row[node.FieldIndex];
    if (case_insensitive_ && IsStringType(node.DataType) && !IsNullValue(v))
        return AsciiUpperCase(std::get<std::string>(v));
    return v;
}

// Returns a reference instead of a copy where the value already lives somewhere: a result column,
// a constant's Value, a row's cell or a parameter. Every other case, including the upper-cased
// strings and the bad indexes that EvalField reports, is evaluated into scratch. The returned
// reference is valid only as long as that source or scratch is.
const TUdbSQLValue& TUdbQueryExecutor::TRun::EvalRef(const TUdbExprNode& node,
                                                     TUdbSQLValue& scratch) {
    TExecFrame& frame = Frame();
    // When the current frame carries a result row and the node is mapped to one of its columns,
    // that already computed column is returned instead of evaluating the node again.
    if (frame.ResultRow && node.ResultColumn >= 0) return (*frame.ResultRow)[node.ResultColumn];
    switch (node.Op) {
        case Op::ueoCONST2:
            return node.Value;
        case Op::ueoFIELD2:
        case Op::ueoOUTERFIELD: {
            if (case_insensitive_ && IsStringType(node.DataType)) break;  // upper-cased copy
            TExecFrame& owner = FrameAt(node.Op == Op::ueoOUTERFIELD ? node.ScopeDepth : 0);
            if (node.TableIndex < 0 || node.TableIndex >= int(owner.Rows.size()) ||
                !owner.Rows[node.TableIndex])
                break;  // EvalField reports it
            const TExecRow& row = *owner.Rows[node.TableIndex];
            if (node.FieldIndex < 0 || node.FieldIndex >= int(row.size())) break;
            return row[node.FieldIndex];
        }
        case Op::ueoPARAMETER:
            if (node.ParamIndex >= 0 && node.ParamIndex < int(options_.Params.size()))
                return options_.Params[node.ParamIndex];
            break;
        default:
            break;
    }
    scratch = Eval(node);
    return scratch;
}

// Aggregates are never computed here. Their values are looked up by node address in the frame's
// Aggregates map, and an aggregate with no entry there raises a scope error.
TUdbSQLValue TUdbQueryExecutor::TRun::Eval(const TUdbExprNode& node) {
    TExecFrame& frame = Frame();
    if (frame.ResultRow && node.ResultColumn >= 0) return (*frame.ResultRow)[node.ResultColumn];
    if (node.IsAggregate()) {
        if (frame.Aggregates) {
            auto it = frame.Aggregates->find(&node);
            if (it != frame.Aggregates->end()) return it->second;
        }
        RaiseSQLError(sqlmsg::kScopeInvalid);
    }
    switch (node.Op) {
        case Op::ueoCONST2:
            return node.Value;
        case Op::ueoFIELD2:
        case Op::ueoOUTERFIELD:
            return EvalField(node);
        case Op::ueoPARAMETER:
            if (node.ParamIndex < 0 || node.ParamIndex >= int(options_.Params.size()))
                RaiseSQLError("Parameter not found");
            return options_.Params[node.ParamIndex];
        case Op::ueoEQ:
        case Op::ueoNE:
        case Op::ueoGT:
        case Op::ueoLT:
        case Op::ueoGE:
        case Op::ueoLE:
            return Relational(node);
        case Op::ueoISBLANK:
        case Op::ueoNOTBLANK:
            // IS NULL and IS NOT NULL always give a bool, never unknown.
            return IsNullValue(Eval(*node.Children[0])) == (node.Op == Op::ueoISBLANK);
        case Op::ueoNOT: {
            auto t = TruthOf(Eval(*node.Children[0]));
            // NOT of unknown stays unknown.
            return Truth(t ? std::optional<bool>(!*t) : std::nullopt);
        }
        // Three-valued AND: a definite false on the left returns at once without evaluating the
        // right side. The result is true only when both sides are true. For example, null AND
        // false gives false, while null AND true gives null.
        case Op::ueoAND: {
            auto a = TruthOf(Eval(*node.Children[0]));
            if (a && !*a) return false;
            auto b = TruthOf(Eval(*node.Children[1]));
            if (b && !*b) return false;
            if (a && b) return true;
            return std::monostate{};
        }
        // Three-valued OR mirrors AND: a true on either side wins. For example, null OR true gives
        // true, while null OR false gives null.
        case Op::ueoOR: {
            auto a = TruthOf(Eval(*node.Children[0]));
            if (a && *a) return true;
            auto b = TruthOf(Eval(*node.Children[1]));
            if (b && *b) return true;
            if (a && b) return false;
            return std::monostate{};
        }
        case Op::ueoMINUS: {
            TUdbSQLValue v = Eval(*node.Children[0]);
            if (IsNullValue(v)) return v;
            // An integer stays an integer. Any other non-null value is negated as a float, with
            // text converted to float first.
            if (const auto* i = std::get_if<std::int64_t>(&v)) return -*i;
            if (!IsNumericValue(v)) v = ConvertToFieldType(v, FT::ftFloat);
            return -NumericValue(v);
        }
        case Op::ueoADD:
        case Op::ueoSUB:
        case Op::ueoMUL:
        case Op::ueoDIV:
            return Arithmetic(node);
        case Op::ueoCONT: {
            // Concatenation: a null on either side gives null, and any other value is joined as
            // text, so 'a' || 1 gives "a1".
            TUdbSQLValue a = Eval(*node.Children[0]), b = Eval(*node.Children[1]);
            if (IsNullValue(a) || IsNullValue(b)) return std::monostate{};
            return ValueToText(a) + ValueToText(b);
        }
        case Op::ueoUPPER:
        case Op::ueoLOWER: {
            TUdbSQLValue v = Eval(*node.Children[0]);
            if (IsNullValue(v)) return v;
            std::string s = ValueToText(v);
            // The case mapping is ASCII-only, and a non-text argument is converted to text first.
            return node.Op == Op::ueoUPPER ? AsciiUpperCase(s) : AsciiLowerCase(s);
        }
        case Op::ueoLIKE: {
            TUdbSQLValue v_scratch, p_scratch;
            // EvalRef avoids copying both strings. When both sides are already strings they go to
            // LikeMatch directly, and otherwise both are converted to text.
            const TUdbSQLValue& v = EvalRef(*node.Children[0], v_scratch);
            const TUdbSQLValue& p = EvalRef(*node.Children[1], p_scratch);
            // A null never matches, with LIKE or NOT LIKE.
            if (IsNullValue(v) || IsNullValue(p)) return false;
            const std::string* vs = std::get_if<std::string>(&v);
            const std::string* ps = std::get_if<std::string>(&p);
            bool match = vs && ps ? LikeMatch(*vs, *ps) : LikeMatch(ValueToText(v), ValueToText(p));
            return node.Negated ? !match : match;
        }
        case Op::ueoIN:
            return InPredicate(node);
        case Op::ueoFUNC2:
            return Function(node);
        case Op::ueoSUBQUERY: {
            const TUdbResultSet& result = Subquery(node);
            // EXISTS is true when the subquery has any row. A scalar subquery must have one column
            // and at most one row, and an empty result gives null.
            if (node.Quantifier == TUdbSubqueryType::usqExists) return !result.Rows.empty();
            if (result.ColumnNames.size() > 1)
                RaiseUdbError(kErrSubqueryColumns, {}, "TUdbQuery",
                              "TQueryExprNodeDataProvider.Value");
            if (result.Rows.size() > 1)
                RaiseUdbError(kErrSubqueryRows, {}, "TUdbQuery",
                              "TQueryExprNodeDataProvider.Value");
            if (result.Rows.empty()) return std::monostate{};
            return result.Rows[0][0];
        }
        default:
            RaiseSQLError(sqlmsg::kInvalidToken);
    }
}

// Orders two values for the relational operators and IN. A null operand gives unknown when
// ExcludeRelopNulls is set. Otherwise int(!ln) - int(!rn) is used: null against 5 gives 0-1 = -1,
// 5 against null gives +1, and two nulls give 0, so they compare equal.
std::optional<int> TUdbQueryExecutor::TRun::Compare(const TUdbExprNode& left_node,
                                                    const TUdbSQLValue& left_in,
                                                    const TUdbExprNode& right_node,
                                                    const TUdbSQLValue& right_in) {
    const bool ln = IsNullValue(left_in), rn = IsNullValue(right_in);
    if (ln || rn) {
        if (options_.ExcludeRelopNulls) return std::nullopt;
        return int(!ln) - int(!rn);  // a null compares as smaller than any value
    }
    const bool left_number = IsNumericValue(left_in), right_number = IsNumericValue(right_in);
    // Two numbers, or two texts outside a partial comparison, compare as they are.
    if (left_number && right_number) return CompareSQLValues(left_in, right_in);
    if (!left_number && !right_number && !right_node.PartialMatch)
        return CompareSQLValues(left_in, right_in);
    // Copies are made only on this path, where a number meets text or the right side is a partial
    // match.
    TUdbSQLValue left = left_in, right = right_in;
    // A date text against a date-time value is read by the system's formats.
    auto temporal_text = [](TUdbSQLValue& v, const TUdbExprNode& other) {
        if (std::holds_alternative<std::string>(v) && IsTemporalType(other.DataType))
            v = SQLTextToDateTime(std::get<std::string>(v), other.DataType);
    };
    // Only a number paired with text is converted: the text side is parsed as a date-time when the
    // other node's DataType is a date, time or date-time type.
    if (IsNumericValue(left) != IsNumericValue(right)) {
        temporal_text(left, right_node);
        temporal_text(right, left_node);
    }
    // "prefix*" under partial comparison: the value's head against the prefix.
    if (right_node.PartialMatch && std::holds_alternative<std::string>(left)) {
        std::string& s = std::get<std::string>(left);
        std::size_t n = std::get<std::string>(right).size();
        if (s.size() > n) s.resize(n);
    }
    return CompareSQLValues(left, right);
}

TUdbSQLValue TUdbQueryExecutor::TRun::Relational(const TUdbExprNode& node) {
    // The default branch covers ueoLE, the last of the six operators that Eval sends here.
    auto test = [&](int c) {
        switch (node.Op) {
            case Op::ueoEQ:
                return c == 0;
            case Op::ueoNE:
                return c != 0;
            case Op::ueoGT:
                return c > 0;
            case Op::ueoLT:
                return c < 0;
            case Op::ueoGE:
                return c >= 0;
            default:
                return c <= 0;
        }
    };
    const TUdbExprNode& l = *node.Children[0];
    const TUdbExprNode& r = *node.Children[1];
    TUdbSQLValue left_scratch;
    const TUdbSQLValue& left = EvalRef(l, left_scratch);
    // The subquery's rows are compared through their first column. ANY or SOME is true at the
    // first row that passes and false for an empty set. ALL is false at the first row that fails
    // or is unknown, and true for an empty set.
    if (r.Op == Op::ueoSUBQUERY) {
        const TUdbResultSet& result = Subquery(r);
        if (node.Quantifier == TUdbSubqueryType::usqAnyOrSome) {
            for (const TExecRow& row : result.Rows) {
                auto c = Compare(l, left, r, row[0]);
                if (c && test(*c)) return true;
            }
            return false;
        }
        if (node.Quantifier == TUdbSubqueryType::usqAll) {
            for (const TExecRow& row : result.Rows) {
                auto c = Compare(l, left, r, row[0]);
                if (!c || !test(*c)) return false;
            }
            return true;
        }
        // An unquantified comparison needs a scalar subquery. More than one row raises an error,
        // and no rows gives false rather than null.
        if (result.Rows.size() > 1)
            RaiseUdbError(kErrSubqueryRows, {}, "TUdbQuery", "TQueryExprNodeDataProvider.Compare");
        if (result.Rows.empty()) return false;
        auto c = Compare(l, left, r, result.Rows[0][0]);
        return Truth(c ? std::optional<bool>(test(*c)) : std::nullopt);
    }
    TUdbSQLValue right_scratch;
    const TUdbSQLValue& right = EvalRef(r, right_scratch);
    auto c = Compare(l, left, r, right);
    return Truth(c ? std::optional<bool>(test(*c)) : std::nullopt);
}

// The set is scanned until the first equal element. Unknown comparisons are remembered, so with
// ExcludeRelopNulls set, 3 IN (1, NULL) and 3 NOT IN (1, NULL) both give null. A match wins over
// any unknown, and Negated flips only the known results.
TUdbSQLValue TUdbQueryExecutor::TRun::InPredicate(const TUdbExprNode& node) {
    const TUdbExprNode& value_node = *node.Children[0];
    const TUdbExprNode& set = *node.Children[1];
    TUdbSQLValue value = Eval(value_node);
    bool unknown = false, found = false;
    if (set.Op == Op::ueoLIST2) {
        for (const TUdbExprPtr& element : set.Children) {
            auto c = Compare(value_node, value, *element, Eval(*element));
            if (!c)
                unknown = true;
            else if (*c == 0) {
                found = true;
                break;
            }
        }
    } else {
        const TUdbResultSet& result = Subquery(set);
        for (const TExecRow& row : result.Rows) {
            auto c = Compare(value_node, value, set, row[0]);
            if (!c)
                unknown = true;
            else if (*c == 0) {
                found = true;
                break;
            }
        }
    }
    if (found) return !node.Negated;
    if (unknown) return std::monostate{};
    return node.Negated;
}

// Nulls propagate. A text operand is parsed as a date-time when the other side is temporal, and is
// otherwise converted to its own temporal type or to float. Two integers give an exact integer for
// +, - and *, falling back to double arithmetic on overflow (INT64_MAX + 1 becomes a double).
// Division is always done in double, so 7/2 gives 3.5.
TUdbSQLValue TUdbQueryExecutor::TRun::Arithmetic(const TUdbExprNode& node) {
    TUdbSQLValue a = Eval(*node.Children[0]), b = Eval(*node.Children[1]);
    if (IsNullValue(a) || IsNullValue(b)) return std::monostate{};
    auto number = [&](TUdbSQLValue& v, const TUdbExprNode& n, const TUdbExprNode& other) {
        if (IsNumericValue(v)) return;
        if (IsTemporalType(other.DataType))
            v = SQLTextToDateTime(std::get<std::string>(v), other.DataType);
        else
            v = ConvertToFieldType(v, IsTemporalType(n.DataType) ? n.DataType : FT::ftFloat);
    };
    number(a, *node.Children[0], *node.Children[1]);
    number(b, *node.Children[1], *node.Children[0]);
    const auto* ia = std::get_if<std::int64_t>(&a);
    const auto* ib = std::get_if<std::int64_t>(&b);
    if (ia && ib && node.Op != Op::ueoDIV) {
        std::int64_t r;
        bool overflow = node.Op == Op::ueoADD   ? __builtin_add_overflow(*ia, *ib, &r)
                        : node.Op == Op::ueoSUB ? __builtin_sub_overflow(*ia, *ib, &r)
                                                : __builtin_mul_overflow(*ia, *ib, &r);
        if (!overflow) return r;
    }
    double x = NumericValue(a), y = NumericValue(b);
    switch (node.Op) {
        case Op::ueoADD:
            return x + y;
        case Op::ueoSUB:
            return x - y;
        case Op::ueoMUL:
            return x * y;
        default:
            if (y == 0) return std::monostate{};  // no value for a division by zero
            return x / y;
    }
}

// Null passes unchanged. A string target takes the value as text, cut to CastSize when that is
// positive, so 12345 cast to a 3-character string gives "123". Every other target goes through
// ConvertToFieldType.
TUdbSQLValue TUdbQueryExecutor::TRun::Cast(const TUdbSQLValue& value, const TUdbExprNode& node) {
    if (IsNullValue(value)) return value;
    if (IsStringType(node.CastType)) {
        std::string text = ValueToText(value);
        if (node.CastSize > 0 && int(text.size()) > node.CastSize) text.resize(node.CastSize);
        return text;
    }
    return ConvertToFieldType(value, node.CastType);
}

TUdbSQLValue TUdbQueryExecutor::TRun::Function(const TUdbExprNode& node) {
    switch (node.Func) {
        case TUdbSQLFunction::usqfCurrentDate:
            // The whole part of now_ is the date and the fraction is the time of day. For example,
            // 45000.75 gives the date 45000 and the time 0.75.
            return std::floor(now_);
        case TUdbSQLFunction::usqfCurrentTime:
            return now_ - std::floor(now_);
        case TUdbSQLFunction::usqfCurrentTimestamp:
            return now_;
        case TUdbSQLFunction::usqfIdentCurrent: {
            // Gives the table's current auto-increment value. A table that OpenTable cannot find
            // raises no-such-table with the table's name.
            IExecTable* table = db_.OpenTable(node.TableName);
            if (!table)
                RaiseUdbError(kErrNoSuchTable, node.TableName, "TUdbQuery", "TUdbQuery.Execute");
            return std::int64_t(table->AutoIncValue());
        }
        case TUdbSQLFunction::usqfCast:
            return Cast(Eval(*node.Children[0]), node);
        // Positions are 1-based, and without a length the substring runs to the end. A start below
        // 1 shortens the length, so start 0 with length 3 becomes start 1 with length 2. A start
        // past the end or a length of zero or less gives empty text. For example, "abcdef" from 2
        // for 3 gives "bcd".
        case TUdbSQLFunction::usqfSubstring: {
            TUdbSQLValue v = Eval(*node.Children[0]);
            TUdbSQLValue s = Eval(*node.Children[1]);
            TUdbSQLValue l = node.Children.size() > 2 ? Eval(*node.Children[2]) : TUdbSQLValue{};
            if (IsNullValue(v) || IsNullValue(s) || (node.Children.size() > 2 && IsNullValue(l)))
                return std::monostate{};
            std::string text = ValueToText(v);
            std::int64_t start = std::get<std::int64_t>(ConvertToFieldType(s, FT::ftInteger));
            std::int64_t length = node.Children.size() > 2
                                      ? std::get<std::int64_t>(ConvertToFieldType(l, FT::ftInteger))
                                      : std::int64_t(text.size()) + 1;
            if (start < 1) {
                length += start - 1;
                start = 1;
            }
            if (length <= 0 || start > std::int64_t(text.size())) return std::string();
            return text.substr(std::size_t(start - 1), std::size_t(length));
        }
        case TUdbSQLFunction::usqfTrim: {
            TUdbSQLValue v = Eval(*node.Children[0]);
            if (IsNullValue(v)) return v;
            // Each character of the set is trimmed on its own, not the set as a whole word, so
            // trimming "x" from "xxaxx" gives "a". A null set gives null, and an empty set leaves
            // the text unchanged.
            std::string chars = " ";
            if (node.Children.size() > 1) {
                TUdbSQLValue c = Eval(*node.Children[1]);
                if (IsNullValue(c)) return std::monostate{};
                chars = ValueToText(c);
            }
            std::string text = ValueToText(v);
            if (chars.empty()) return text;
            // Only usfTrimTrailing skips the leading side and only usfTrimLeading skips the
            // trailing side; every other StrFunc trims both sides.
            const bool leading = node.StrFunc != TUdbSQLStrFunc::usfTrimTrailing;
            const bool trailing = node.StrFunc != TUdbSQLStrFunc::usfTrimLeading;
            std::size_t b = 0, e = text.size();
            if (leading)
                while (b < e && chars.find(text[b]) != std::string::npos) ++b;
            if (trailing)
                while (e > b && chars.find(text[e - 1]) != std::string::npos) --e;
            return text.substr(b, e - b);
        }
        case TUdbSQLFunction::usqfExtract: {
            TUdbSQLValue v = Eval(*node.Children[0]);
            if (IsNullValue(v)) return v;
            // Text is parsed as a date-time. A value that DecodeDateTime cannot split raises a
            // cannot-convert error. Any field other than the five listed yields the seconds.
            if (!IsNumericValue(v)) v = SQLTextToDateTime(std::get<std::string>(v), FT::ftDateTime);
            auto fields = DecodeDateTime(NumericValue(v));
            if (!fields) RaiseSQLError(sqlmsg::kCannotConvertType);
            switch (node.ExtractField) {
                case TUdbExtractField::uefYear:
                    return std::int64_t(fields->date.year);
                case TUdbExtractField::uefMonth:
                    return std::int64_t(fields->date.month);
                case TUdbExtractField::uefDay:
                    return std::int64_t(fields->date.day);
                case TUdbExtractField::uefHour:
                    return std::int64_t(fields->time.hour);
                case TUdbExtractField::uefMinute:
                    return std::int64_t(fields->time.minute);
                default:
                    return std::int64_t(fields->time.second);
            }
        }
        default:
            RaiseSQLError(sqlmsg::kInvalidToken);
    }
}

// A non-correlated subquery is built once per run and cached by node address, so the reference it
// returns stays valid for the run. A correlated result replaces the previous one for the same
// node, so a caller must finish with the returned set before that node's subquery is evaluated
// again.
const TUdbResultSet& TUdbQueryExecutor::TRun::Subquery(const TUdbExprNode& node) {
    const TUdbSelectStatement& select = *node.Subquery;
    if (!select.Correlated) {
        auto it = subqueries_.find(&node);
        if (it != subqueries_.end()) return *it->second;
        auto result = std::make_unique<TUdbResultSet>(BuildSelect(select, false));
        return *(subqueries_[&node] = std::move(result));
    }
    // Built again for every row of the enclosing query; only the newest result is kept.
    auto result = std::make_unique<TUdbResultSet>(BuildSelect(select, false));
    return *(correlated_results_[&node] = std::move(result));
}

}  // namespace pgh
