// Narrowing a table's condition by its indexes: every comparison of a field with a value fixed
// for the run, on a field that leads an index, becomes an index range; AND intersects the
// answered parts, OR unites them, anything else leaves its part unanswered.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/exec/exec_run.h"
#include "engine/exec/exec_value.h"

namespace pgh {

namespace {

using Op = TUdbExprOperator;
using FT = TFieldType;
using Level = TUdbFilterOptimisationLevel;

// Field types whose keys hold whole numbers. OptimizeLeaf rounds fractional bounds for these
// types.
bool IsIntegerField(FT t) {
    return t == FT::ftSmallint || t == FT::ftInteger || t == FT::ftWord || t == FT::ftAutoInc ||
           t == FT::ftLargeint;
}

// Date and time types count as numbers here, so a text constant compared with one of them is not
// narrowed.
bool IsNumberField(FT t) {
    return IsIntegerField(t) || t == FT::ftFloat || t == FT::ftCurrency || t == FT::ftBCD ||
           t == FT::ftDate || t == FT::ftTime || t == FT::ftDateTime;
}

// Only these string types are narrowed, and only by equality.
bool IsStringField(FT t) {
    return t == FT::ftString || t == FT::ftFixedChar;
}

// Both inputs must be sorted ascending, as std::set_intersection requires. The sorted result
// serves AND.
std::vector<uint32_t> Intersect(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    std::vector<uint32_t> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// Both inputs must be sorted. The sorted union, which keeps one copy of a record present in both
// inputs, serves OR and IN.
std::vector<uint32_t> Unite(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    std::vector<uint32_t> out;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

}  // namespace

// Any level other than olFull or olPartial is named "olNone".
const char* OptimisationLevelName(TUdbFilterOptimisationLevel level) {
    switch (level) {
        case Level::olFull:
            return "olFull";
        case Level::olPartial:
            return "olPartial";
        default:
            return "olNone";
    }
}

// Constants, parameters and outer-query fields keep one value while this table is scanned, so each
// can be evaluated once to form an index bound.
bool TUdbQueryExecutor::TRun::IsRunConstant(const TUdbExprNode& node) const {
    return node.Op == Op::ueoCONST2 || node.Op == Op::ueoPARAMETER || node.Op == Op::ueoOUTERFIELD;
}

// A field may stand on either side. When it stands on the right, the sides are swapped and the
// operator mirrored, so 5 > f becomes f < 5. Quantified comparisons, <>, case-insensitive runs,
// partial matches and unindexed fields are left unanswered.
std::optional<TOptimized> TUdbQueryExecutor::TRun::OptimizeLeaf(const TUdbExprNode& node,
                                                                IExecTable& table,
                                                                int table_index,
                                                                std::size_t limit) {
    if (node.Quantifier != TUdbSubqueryType::usqUnspecified || node.Children.size() != 2)
        return std::nullopt;
    const TUdbExprNode* field = node.Children[0].get();
    const TUdbExprNode* constant = node.Children[1].get();
    Op op = node.Op;
    if (field->Op != Op::ueoFIELD2 || field->TableIndex != table_index) {
        std::swap(field, constant);
        op = MirrorOperator(op);
    }
    if (field->Op != Op::ueoFIELD2 || field->TableIndex != table_index || field->FieldIndex < 0 ||
        !IsRunConstant(*constant) || constant->PartialMatch)
        return std::nullopt;
    if (op == Op::ueoNE || case_insensitive_) return std::nullopt;
    const int f = field->FieldIndex;
    if (!table.HasIndexOn(f)) return std::nullopt;
    const FT type = table.Fields()[f].DataType;
    TUdbSQLValue value = Eval(*constant);
    if (IsNullValue(value)) return TOptimized{Level::olFull, {}};  // never true
    Level level = Level::olFull;
    if (IsNumberField(type)) {
        if (std::holds_alternative<std::string>(value)) return std::nullopt;
        double d = NumericValue(value);
        if (!std::isfinite(d)) return std::nullopt;
        if (IsIntegerField(type) && d != std::floor(d)) {
            // Between two integers: = finds nothing, the strict and non-strict bounds agree.
            if (op == Op::ueoEQ) return TOptimized{Level::olFull, {}};
            // For example, f > 2.5 becomes f >= 3 and f < 2.5 becomes f <= 2.
            value = std::int64_t(op == Op::ueoGT || op == Op::ueoGE ? std::ceil(d) : std::floor(d));
            op = op == Op::ueoGT ? Op::ueoGE : op == Op::ueoLT ? Op::ueoLE : op;
        } else if (IsIntegerField(type)) {
            value = std::int64_t(d);
        } else {
            value = d;
        }
    } else if (IsStringField(type)) {
        // The index orders strings by the table's collation, comparisons go byte by byte: only
        // equality is asked of the index, and its candidates are checked.
        if (!std::holds_alternative<std::string>(value) || op != Op::ueoEQ) return std::nullopt;
        level = Level::olPartial;
    } else {
        return std::nullopt;
    }
    // The bound is inclusive except for > and <. = sets both low and high, so it asks for a single
    // key. A range that IndexRange declines leaves the part unanswered. A range that includes
    // nulls is only partial, so its records are checked again.
    TExecKeyBound bound{value, op != Op::ueoGT && op != Op::ueoLT};
    const TExecKeyBound* low =
        op == Op::ueoEQ || op == Op::ueoGT || op == Op::ueoGE ? &bound : nullptr;
    const TExecKeyBound* high =
        op == Op::ueoEQ || op == Op::ueoLT || op == Op::ueoLE ? &bound : nullptr;
    bool includes_nulls = false;
    auto list = table.IndexRange(f, low, high, &includes_nulls, limit);
    if (!list) return std::nullopt;
    if (includes_nulls) level = Level::olPartial;
    return TOptimized{level, std::move(*list)};
}

std::optional<TOptimized> TUdbQueryExecutor::TRun::OptimizeNode(const TUdbExprNode& node,
                                                                IExecTable& table,
                                                                int table_index,
                                                                std::size_t limit) {
    switch (node.Op) {
        case Op::ueoEQ:
        case Op::ueoGT:
        case Op::ueoLT:
        case Op::ueoGE:
        case Op::ueoLE:
            return OptimizeLeaf(node, table, table_index, limit);
        case Op::ueoIN: {
            // Each list element becomes an equality leaf, and the resulting lists are united. A
            // negated IN, a subquery IN, any unanswered element or a union above limit leaves the
            // whole IN unanswered.
            if (node.Negated || node.Children[1]->Op != Op::ueoLIST2) return std::nullopt;
            TOptimized all{Level::olFull, {}};
            for (const TUdbExprPtr& element : node.Children[1]->Children) {
                TUdbExprNode eq;
                eq.Op = Op::ueoEQ;
                eq.Children.push_back(CloneExpr(*node.Children[0]));
                eq.Children.push_back(CloneExpr(*element));
                auto one = OptimizeLeaf(eq, table, table_index, limit);
                if (!one) return std::nullopt;
                all.List = Unite(all.List, one->List);
                if (all.List.size() > limit) return std::nullopt;
                if (one->Level == Level::olPartial) all.Level = Level::olPartial;
            }
            return all;
        }
        case Op::ueoAND: {
            const TUdbExprNode* parts[] = {node.Children[0].get(), node.Children[1].get()};
            bool all_answered = true;
            auto both = OptimizeConjunction(parts, table, table_index, limit, all_answered);
            // An unanswered part makes the intersection a superset of the matches, so its records
            // must be checked.
            if (both && !all_answered) both->Level = Level::olPartial;
            return both;
        }
        case Op::ueoOR: {
            // Both sides must answer, because an unanswered side could match any record. The
            // result is olFull only when both sides are.
            auto a = OptimizeNode(*node.Children[0], table, table_index, limit);
            if (!a) return std::nullopt;
            auto b = OptimizeNode(*node.Children[1], table, table_index, limit);
            if (!b) return std::nullopt;
            Level level = a->Level == Level::olFull && b->Level == Level::olFull ? Level::olFull
                                                                                 : Level::olPartial;
            std::vector<uint32_t> list = Unite(a->List, b->List);
            if (list.size() > limit) return std::nullopt;
            return TOptimized{level, std::move(list)};
        }
        default:
            return std::nullopt;
    }
}

std::optional<TOptimized> TUdbQueryExecutor::TRun::OptimizeConjunction(
    std::span<const TUdbExprNode* const> parts, IExecTable& table, int table_index,
    std::size_t limit, bool& all_answered) {
    // A part that matches much of the table (a name many records share) would cost a walk of
    // the whole index for nothing when another part already narrows to a few records: such a
    // part is left to the record check. The parts are tried within growing probes until one
    // fits; the parts that did not fit are then tried again within a bound set by the shortest
    // answer.
    constexpr std::size_t kProbes[] = {16, 256, SIZE_MAX};
    constexpr std::size_t kWiderBy = 4;
    std::vector<std::optional<TOptimized>> answers(parts.size());
    // For example, take part A matching 3 records and part B matching 5000. At probe 16, A answers
    // with 3 and B does not fit. The bound is min(limit, 3*4) = 12, which is not above 16, so B
    // stays unanswered and the result is A's list, marked partial.
    for (std::size_t probe : kProbes) {
        const std::size_t cap = std::min(limit, probe);
        std::size_t shortest = SIZE_MAX;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!answers[i]) answers[i] = OptimizeNode(*parts[i], table, table_index, cap);
            if (answers[i]) shortest = std::min(shortest, answers[i]->List.size());
        }
        if (shortest != SIZE_MAX) {
            const std::size_t bound = std::min(limit, shortest * kWiderBy);
            if (bound > cap)
                for (std::size_t i = 0; i < parts.size(); ++i)
                    if (!answers[i]) answers[i] = OptimizeNode(*parts[i], table, table_index, bound);
            break;
        }
        // When limit is below the current probe, the wider probes cannot help, so the loop stops.
        if (cap == limit) break;
    }

    std::optional<TOptimized> result;
    all_answered = true;
    // The answered lists are intersected in part order, and any part that is not olFull makes the
    // result olPartial.
    for (std::optional<TOptimized>& one : answers) {
        if (!one) {
            all_answered = false;
        } else if (!result) {
            result = std::move(one);
        } else {
            result->List = Intersect(result->List, one->List);
            if (one->Level != Level::olFull) result->Level = Level::olPartial;
        }
    }
    return result;
}

// Narrows a table's top-level AND parts with no record limit. When no part answers, a
// default-built TOptimized is returned, and an answer that leaves any part unanswered is marked
// partial.
TOptimized TUdbQueryExecutor::TRun::Optimize(const std::vector<const TUdbExprNode*>& parts,
                                             IExecTable& table, int table_index) {
    bool all_answered = true;
    std::optional<TOptimized> result =
        OptimizeConjunction(parts, table, table_index, SIZE_MAX, all_answered);
    if (!result) return TOptimized{};
    if (!all_answered) result->Level = Level::olPartial;
    return *result;
}

}  // namespace pgh
