// Building the result of a SELECT: projection, grouping with aggregates, HAVING, DISTINCT, UNION,
// ORDER BY and the MaxRecords limit.
#include <algorithm>
#include <map>
#include <set>

#include "engine/errors/udb_error.h"
#include "engine/exec/exec_run.h"
#include "engine/exec/exec_value.h"
#include "engine/index/key_format.h"
#include "platform/text/code_page.h"

namespace pgh {

namespace {

using Op = TUdbExprOperator;
using FT = TFieldType;

// Upper bound on the select items of a part whose rows must be deduplicated, either by DISTINCT or
// by any UNION without ALL in the chain; BuildSelect raises an SQL error above it.
constexpr int kMaxDistinctColumns = 32;

// Strict weak order used by the row sets and group maps: columns are compared in turn with
// CompareForSort, so nulls sort first and two nulls are equal, and a row that is a prefix of the
// other sorts first. Rows count as duplicates when every column compares 0, so the integer 1 and
// the string "1" are one value.
struct TRowLess {
    bool operator()(const TExecRow& a, const TExecRow& b) const {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            int c = CompareForSort(a[i], b[i]);
            if (c != 0) return c < 0;
        }
        return a.size() < b.size();
    }
};

// Collects aggregate nodes in pre-order and stops at each one, so an aggregate inside another's
// argument is not collected on its own. The collected node pointers later key the values map that
// the frame's Aggregates points at.
void CollectAggregates(const TUdbExprNode& node, std::vector<const TUdbExprNode*>& out) {
    if (node.IsAggregate()) {
        out.push_back(&node);
        return;
    }
    for (const TUdbExprPtr& child : node.Children) CollectAggregates(*child, out);
}

// One aggregate's running state for one group.
struct TAccumulator {
    // Values that took part: every row for COUNT(*), otherwise the non-null values (only the first
    // of each for the DISTINCT form).
    std::int64_t Count = 0;
    double Sum = 0;
    // Exact integer sum, kept only while AllIntegers holds; a non-integer value or an overflow
    // clears AllIntegers and Final then uses the double Sum.
    std::int64_t IntSum = 0;
    bool AllIntegers = true;
    TUdbSQLValue Extreme;
    // One-column rows of the values already counted, ordered by TRowLess.
    std::set<TExecRow, TRowLess> Seen;  // DISTINCT form
};

// value points at the evaluated first argument; COUNT(*) has no argument and returns before
// reading it, counting every row even when its fields are null.
void Accumulate(const TUdbExprNode& agg, TAccumulator& acc, const TUdbSQLValue* value) {
    if (agg.Op == Op::ueoCOUNT && agg.Children.empty()) {
        ++acc.Count;
        return;
    }
    // Every other aggregate skips nulls, so they change neither the count, the sums nor the
    // extreme.
    if (IsNullValue(*value)) return;
    // DISTINCT drops a value already seen in this group before it is counted; TRowLess compares
    // numerically, so 2 and 2.0 are one value.
    if (agg.AggDistinct && !acc.Seen.insert(TExecRow{*value}).second) return;
    ++acc.Count;
    switch (agg.Op) {
        case Op::ueoSUM:
        case Op::ueoAVG: {
            TUdbSQLValue v = *value;
            // Text is converted to float, e.g. '3.5' adds 3.5, while 'abc' raises the aggregate
            // conversion error instead of the generic one.
            if (!IsNumericValue(v)) {
                try {
                    v = ConvertToFieldType(v, FT::ftFloat);
                } catch (const EUdbDatabaseError&) {
                    RaiseSQLError("Aggregate column data conversion error");
                }
            }
            // Booleans and floats clear AllIntegers. Example: IntSum 9223372036854775807 plus 1
            // overflows, so the result falls back to the double Sum.
            if (const auto* i = std::get_if<std::int64_t>(&v)) {
                if (acc.AllIntegers && __builtin_add_overflow(acc.IntSum, *i, &acc.IntSum))
                    acc.AllIntegers = false;
            } else {
                acc.AllIntegers = false;
            }
            acc.Sum += NumericValue(v);
            break;
        }
        case Op::ueoMIN:
        case Op::ueoMAX:
            // Extreme starts null and takes the first non-null value; later values replace it only
            // when strictly smaller (MIN) or larger (MAX), so the first of equal values stays.
            if (IsNullValue(acc.Extreme)) {
                acc.Extreme = *value;
            } else {
                int c = CompareSQLValues(*value, acc.Extreme);
                if (agg.Op == Op::ueoMIN ? c < 0 : c > 0) acc.Extreme = *value;
            }
            break;
        default:
            break;
    }
}

// Result of one aggregate for a finished group: on a group with no counted values COUNT gives 0,
// SUM and AVG give null, and MIN and MAX give the still-null Extreme.
TUdbSQLValue Final(const TUdbExprNode& agg, const TAccumulator& acc) {
    switch (agg.Op) {
        case Op::ueoCOUNT:
            return acc.Count;
        case Op::ueoSUM:
            if (acc.Count == 0) return std::monostate{};
            // SUM of 1 and 2 gives the integer 3; SUM of 1 and 2.5 gives the float 3.5.
            if (acc.AllIntegers) return acc.IntSum;
            return acc.Sum;
        case Op::ueoAVG:
            if (acc.Count == 0) return std::monostate{};
            // AVG is always a float over the counted values: AVG of 1, 2 and null is 3 / 2 = 1.5.
            return acc.Sum / double(acc.Count);
        default:
            return acc.Extreme;
    }
}

// Column types that deduplication by DISTINCT or UNION accepts; the binary, long-text and variant
// types listed make BuildSelect raise an error.
bool IsDistinctType(FT t) {
    switch (t) {
        case FT::ftBytes:
        case FT::ftVarBytes:
        case FT::ftBlob:
        case FT::ftMemo:
        case FT::ftGraphic:
        case FT::ftFmtMemo:
        case FT::ftVariant:
            return false;
        default:
            return true;
    }
}

}  // namespace

// Appends the rows of the statement and of each UNION part in turn to one result; column names,
// types and sizes come from the first part only. top_level enables the MaxRecords limit and a live
// result.
TUdbResultSet TUdbQueryExecutor::TRun::BuildSelect(const TUdbSelectStatement& select,
                                                   bool top_level) {
    TUdbResultSet result;
    for (const TUdbSelectItem& item : select.Items) {
        // An item without an expression is an unexpanded "*" and always ends in an error: a
        // missing-table error when a table cannot be opened, otherwise field not found.
        if (!item.Expr) {
            // A "*" stays unexpanded only when a table of the statement does not exist.
            for (const TUdbTableRef& table : select.Tables)
                if (!table.Resolved && !db_.OpenTable(table.TableName))
                    RaiseUdbError(kErrNoSuchTable, table.TableName, "TUdbQuery",
                                  "TUdbPlan.Prepare");
            RaiseSQLError("Field not found " + item.AllOfTable);
        }
        result.ColumnNames.push_back(item.OutputName);
        result.ColumnTypes.push_back(item.Expr->DataType);
        result.ColumnSizes.push_back(item.Expr->Size);
    }
    // Nested selects get 0, which every check below treats as no limit.
    const int max_records = top_level ? options_.MaxRecords : 0;
    bool union_distinct = false;  // some UNION without ALL: the distinct-row index is needed
    // One link without ALL anywhere in the chain makes every part, even those joined by ALL, pass
    // the DISTINCT column count and type checks.
    for (const TUdbSelectStatement* s = &select; s->Union; s = s->Union.get())
        union_distinct = union_distinct || !s->UnionAll;
    const TUdbSelectStatement* previous = nullptr;
    // Runs after each part's rows are appended. When the link from the previous part into this one
    // lacks ALL, it deduplicates every row so far, earlier parts included. Example: for A UNION
    // ALL B UNION C, nothing is removed after B; after C, duplicates across A, B and C go, keeping
    // first occurrences.
    auto finish_part = [&](const TUdbSelectStatement* part) {
        if (previous && !previous->UnionAll) {
            // UNION without ALL: the rows so far, each once, in the order first produced.
            std::set<TExecRow, TRowLess> kept;
            std::vector<TExecRow> rows_once;
            for (TExecRow& row : result.Rows)
                if (kept.insert(row).second) rows_once.push_back(std::move(row));
            result.Rows = std::move(rows_once);
        }
        previous = part;
    };

    for (const TUdbSelectStatement* part = &select; part; part = part->Union.get()) {
        if (part != &select && part->Items.size() != select.Items.size())
            RaiseSQLError("Union statement column counts do not match");
        const bool check_distinct = part->Distinct || union_distinct;
        if (check_distinct) {
            if (part->Items.size() > std::size_t(kMaxDistinctColumns))
                RaiseSQLError("Result set colummn count exceeds DISTINCT query limit (" +
                              std::to_string(kMaxDistinctColumns) + ")");
            for (const TUdbSelectItem& item : part->Items)
                if (!IsDistinctType(item.Expr->DataType))
                    RaiseSQLError("The column is not a valid data type for DISTINCT queries - " +
                                  item.OutputName);
        }

        TExecFrame frame;
        frame.Select = part;
        frame.Rows.assign(part->Tables.size(), nullptr);
        TLevel level;
        level.Select = part;
        // The scope pushes this part's frame and level and pops them when the iteration ends, on
        // continue and on exceptions too.
        TScope scope(*this, frame, &level);

        // A live result needs output rows that map one-to-one onto records of one table: no
        // aggregation, grouping, DISTINCT or UNION.
        const bool live = top_level && options_.RequestLive && !part->HasAggregates &&
                          !part->HasGroupBy && !part->Distinct && !select.Union &&
                          part->Tables.size() == 1;
        // COUNT(*) over one table without WHERE and GROUP BY: the table's record count.
        bool only_counts = part->Tables.size() == 1 && !part->Where && !part->HasGroupBy &&
                           !part->Having && !part->Items.empty();
        // Every item must be a bare COUNT(*): SELECT COUNT(*), COUNT(*) FROM t gives one row with
        // the record count in both columns, and no record is read.
        for (const TUdbSelectItem& item : part->Items)
            only_counts =
                only_counts && item.Expr->Op == Op::ueoCOUNT && item.Expr->Children.empty();
        if (only_counts) {
            IExecTable* table = db_.OpenTable(part->Tables[0].TableName);
            if (!table)
                RaiseUdbError(kErrNoSuchTable, part->Tables[0].TableName, "TUdbQuery",
                              "TUdbPlan.Prepare");
            result.Rows.emplace_back(part->Items.size(), std::int64_t(table->RecordCount()));
            finish_part(part);
            continue;
        }
        // Each joined row holds, per table, an index into that table's store; a live result reads
        // the address and change count through it.
        std::vector<TJoinedRow> rows = RunQuerySource(*part);
        std::vector<TExecRow> produced;
        std::vector<std::pair<uint32_t, uint32_t>> sources;

        std::set<TExecRow, TRowLess> seen;
        // Only DISTINCT drops duplicates here; UNION deduplication happens in finish_part. sources
        // grows only for kept rows, so it stays parallel to produced.
        auto add_row = [&](TExecRow&& row, std::size_t source) {
            if (part->Distinct && !seen.insert(row).second) return false;
            produced.push_back(std::move(row));
            if (live)
                sources.emplace_back(level.Stores[0].Addresses[source],
                                     level.Stores[0].ChangeCounts[source]);
            return true;
        };

        if (!part->HasAggregates && !part->HasGroupBy) {
            for (const TJoinedRow& joined : rows) {
                // The limit counts rows of earlier parts too: with MaxRecords 100 and 60 rows
                // already in the result, this part stops after 40, and the rest is left out
                // without error.
                if (max_records > 0 && int(result.Rows.size() + produced.size()) >= max_records)
                    break;
                SetFrameRows(joined);
                TExecRow out;
                for (const TUdbSelectItem& item : part->Items) out.push_back(Eval(*item.Expr));
                // In a live result joined[0] is the row index in the single table's store.
                add_row(std::move(out), live ? std::size_t(joined[0]) : 0);
            }
        } else {
            // With aggregation the limit applies to the input rows, and exceeding it raises an
            // error instead of cutting the output.
            if (max_records > 0 && int(rows.size()) > max_records)
                RaiseSQLError("Result set limit of " + std::to_string(max_records) +
                              " has been exceeded");
            std::vector<const TUdbExprNode*> aggregates;
            for (const TUdbSelectItem& item : part->Items)
                CollectAggregates(*item.Expr, aggregates);
            struct TGroup {
                std::size_t FirstRow = 0;
                std::vector<TAccumulator> Acc;
            };
            // Groups are keyed by the GROUP BY values and kept in TRowLess order, so output comes
            // in key order, not in first-seen order; null keys form one group.
            std::map<TExecRow, TGroup, TRowLess> groups;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                SetFrameRows(rows[r]);
                TExecRow key;
                // GroupBy holds select-item positions; the key evaluates those items' expressions
                // on this row.
                for (int g : part->GroupBy) key.push_back(Eval(*part->Items[std::size_t(g)].Expr));
                auto [it, inserted] = groups.try_emplace(std::move(key));
                if (inserted) {
                    it->second.FirstRow = r;
                    it->second.Acc.resize(aggregates.size());
                }
                for (std::size_t a = 0; a < aggregates.size(); ++a) {
                    const TUdbExprNode& agg = *aggregates[a];
                    TUdbSQLValue value;
                    // Only the first argument is evaluated; for COUNT(*) value stays null and is
                    // never read.
                    if (!agg.Children.empty()) value = Eval(*agg.Children[0]);
                    Accumulate(agg, it->second.Acc[a], &value);
                }
            }
            // Aggregates without GROUP BY over no rows still give one row, e.g. COUNT 0 and SUM
            // null; FirstRow equal to rows.size() marks that no source row exists.
            if (groups.empty() && !part->HasGroupBy) {
                TGroup& g = groups[TExecRow{}];
                g.Acc.resize(aggregates.size());
                g.FirstRow = rows.size();  // no row: non-aggregate columns are null
            }
            for (auto& [key, group] : groups) {
                std::map<const TUdbExprNode*, TUdbSQLValue> values;
                for (std::size_t a = 0; a < aggregates.size(); ++a)
                    values[aggregates[a]] = Final(*aggregates[a], group.Acc[a]);
                // Non-aggregate columns take their values from the group's first row.
                if (group.FirstRow < rows.size()) {
                    SetFrameRows(rows[group.FirstRow]);
                } else {
                    for (std::size_t t = 0; t < frame.Rows.size(); ++t)
                        frame.Rows[t] = &level.Stores[t].NullRow;
                }
                // Eval reads this group's aggregate values through the frame; the pointer is
                // cleared before values goes out of scope, both for kept and for rejected groups.
                frame.Aggregates = &values;
                TExecRow out;
                for (const TUdbSelectItem& item : part->Items) out.push_back(Eval(*item.Expr));
                if (part->Having) {
                    // While HAVING is checked, the frame also exposes the output row being built.
                    frame.ResultRow = &out;
                    bool keep = IsTrue(*part->Having);
                    frame.ResultRow = nullptr;
                    if (!keep) {
                        frame.Aggregates = nullptr;
                        continue;
                    }
                }
                frame.Aggregates = nullptr;
                add_row(std::move(out), 0);
            }
        }
        for (TExecRow& row : produced) result.Rows.push_back(std::move(row));
        finish_part(part);
        // SourceFields gives the field index for a plain field item and -1 for a computed column.
        if (live) {
            result.Live = true;
            result.SourceTable = part->Tables[0].TableName;
            for (const TUdbSelectItem& item : part->Items)
                result.SourceFields.push_back(item.Expr->Op == Op::ueoFIELD2 ? item.Expr->FieldIndex
                                                                             : -1);
            for (auto& [address, change] : sources) {
                result.RecAddr.push_back(address);
                result.RecModFlag.push_back(change);
            }
        }
    }

    // ORDER BY sorts the whole union result after the MaxRecords cut, so the limit keeps the first
    // rows produced, not the first rows of the sorted order.
    if (!select.OrderBy.empty()) {
        const unsigned code_page = SystemCodePage();
        const TSortOrder order = options_.StringSortOrder;
        // Two strings compare with the configured string sort order and the system code page; any
        // other pair goes through CompareForSort, where nulls sort first.
        auto compare = [&](const TUdbSQLValue& a, const TUdbSQLValue& b) {
            if (!IsNullValue(a) && !IsNullValue(b) && std::holds_alternative<std::string>(a) &&
                std::holds_alternative<std::string>(b))
                return TKeyFormat::CompareStrings(
                    std::get<std::string>(a), std::get<std::string>(b), order, false, code_page);
            return CompareForSort(a, b);
        };
        std::vector<std::size_t> index(result.Rows.size());
        for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
        // Sorting a permutation of indexes keeps equal rows in production order and lets the same
        // order rearrange RecAddr and RecModFlag of a live result.
        std::stable_sort(index.begin(), index.end(), [&](std::size_t x, std::size_t y) {
            for (const TUdbOrderByItem& o : select.OrderBy) {
                if (o.Column < 0 || o.Column >= int(result.ColumnNames.size()))
                    RaiseSQLError("Order by column number is out of range");
                int c = compare(result.Rows[x][std::size_t(o.Column)],
                                result.Rows[y][std::size_t(o.Column)]);
                // Descending flips each comparison, so nulls, first when ascending, come last.
                if (c != 0) return o.Descending ? c > 0 : c < 0;
            }
            return false;
        });
        std::vector<TExecRow> sorted;
        sorted.reserve(index.size());
        for (std::size_t i : index) sorted.push_back(std::move(result.Rows[i]));
        result.Rows = std::move(sorted);
        if (result.Live) {
            std::vector<uint32_t> a, m;
            for (std::size_t i : index) {
                a.push_back(result.RecAddr[i]);
                m.push_back(result.RecModFlag[i]);
            }
            result.RecAddr = std::move(a);
            result.RecModFlag = std::move(m);
        }
    }
    return result;
}

}  // namespace pgh
