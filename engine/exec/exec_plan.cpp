// Planning a query from its FROM and WHERE clauses, and running the provider tree: single-table
// providers, and join providers by hash join or by evaluating the join condition per pair.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>

#include "engine/errors/db_logger.h"
#include "engine/errors/udb_error.h"
#include "engine/exec/exec_run.h"
#include "engine/exec/exec_value.h"
#include "engine/exec/udb_base_hash.h"

namespace pgh {

namespace {

using Op = TUdbExprOperator;
using FT = TFieldType;

// Operation name that every planning log line in this file is filed under.
constexpr const char* kPlanOperation = "TJoinAnalyser.Analyse";

// Forwards one line of plan text to the shared logger under kPlanOperation.
void Log(const std::string& text) {
    TDBLogger::Instance().Log(kPlanOperation, text);
}

// Renders a flag as "True" or "False" for the plan log.
const char* YesNo(bool b) {
    return b ? "True" : "False";
}

// Calls visit for every expression of a select statement (select list, WHERE, HAVING, join
// conditions, the queries of a UNION).
template <typename F>
void ForEachExpr(const TUdbSelectStatement& s, F&& visit);

// A plain table carries no expression; a join yields its ON condition first, then walks its left
// side and then its right side.
template <typename F>
void ForEachFromExpr(const TUdbFromItem& item, F&& visit) {
    if (!item.IsJoin) return;
    if (item.Condition) visit(*item.Condition);
    ForEachFromExpr(*item.Left, visit);
    ForEachFromExpr(*item.Right, visit);
}

// The same for one query of a UNION alone.
template <typename F>
void ForEachOwnExpr(const TUdbSelectStatement& s, F&& visit) {
    for (const TUdbSelectItem& item : s.Items)
        if (item.Expr) visit(*item.Expr);
    if (s.Where) visit(*s.Where);
    if (s.Having) visit(*s.Having);
    for (const auto& from : s.From) ForEachFromExpr(*from, visit);
}

template <typename F>
void ForEachExpr(const TUdbSelectStatement& s, F&& visit) {
    // Visits this query's own expressions, then follows the Union link recursively, so every query
    // chained by UNION is visited in chain order.
    ForEachOwnExpr(s, visit);
    if (s.Union) ForEachExpr(*s.Union, visit);
}

// The tables of the query at `depth` levels out that node names.
void CollectTables(const TUdbExprNode& node, int depth, std::set<int>& out) {
    // A plain field belongs to the query being examined only at depth 0. Inside a subquery, a
    // reference back out is a ueoOUTERFIELD whose ScopeDepth counts the levels it reaches.
    // Example: for a conjunct with a field of table 2 and a subquery whose outer field has
    // ScopeDepth 1 on table 0, walking at depth 0 collects {0, 2}.
    if ((node.Op == Op::ueoFIELD2 && depth == 0) ||
        (node.Op == Op::ueoOUTERFIELD && node.ScopeDepth == depth))
        out.insert(node.TableIndex);
    for (const TUdbExprPtr& child : node.Children) CollectTables(*child, depth, out);
    if (node.Subquery)
        ForEachExpr(*node.Subquery,
                    [&](const TUdbExprNode& e) { CollectTables(e, depth + 1, out); });
}

// True when the node or any descendant holds a subquery.
bool HasSubquery(const TUdbExprNode& node) {
    if (node.Subquery) return true;
    for (const TUdbExprPtr& child : node.Children)
        if (HasSubquery(*child)) return true;
    return false;
}

// Flattens nested ANDs into conjuncts in left-to-right order, so "a AND (b AND c)" gives a, b, c.
// OR and every other operator stay as one part. An AND node is read as having exactly two
// children.
void SplitAnd(const TUdbExprNode& node, std::vector<const TUdbExprNode*>& parts) {
    if (node.Op == Op::ueoAND) {
        SplitAnd(*node.Children[0], parts);
        SplitAnd(*node.Children[1], parts);
    } else {
        parts.push_back(&node);
    }
}

// Lists the base tables of a provider tree, the outer side before the inner side.
void FromTables(const TProvider& p, std::vector<int>& out) {
    if (!p.IsJoin) {
        out.push_back(p.Table);
        return;
    }
    FromTables(*p.Outer, out);
    FromTables(*p.Inner, out);
}

// Tables whose rows a FROM join may replace by nulls.
void NullSupplying(const TUdbFromItem& item, std::set<int>& out) {
    if (!item.IsJoin) return;
    // Nested joins are visited first, so the null-supplying tables inside them are collected too.
    NullSupplying(*item.Left, out);
    NullSupplying(*item.Right, out);
    // Adds every base table under one side of the join, walking the FROM tree with an explicit
    // stack.
    auto all = [&](const TUdbFromItem& side) {
        std::vector<const TUdbFromItem*> stack{&side};
        while (!stack.empty()) {
            const TUdbFromItem* i = stack.back();
            stack.pop_back();
            if (!i->IsJoin) {
                out.insert(i->TableIndex);
            } else {
                stack.push_back(i->Left.get());
                stack.push_back(i->Right.get());
            }
        }
    };
    // A left outer join null-extends its right side, a right outer join its left side, and full
    // outer and union joins both sides. Inner and cross joins add nothing.
    switch (item.JoinType) {
        case TUdbJoinType::jtLeftOuterJoin:
            all(*item.Right);
            break;
        case TUdbJoinType::jtRightOuterJoin:
            all(*item.Left);
            break;
        case TUdbJoinType::jtFullOuterJoin:
        case TUdbJoinType::jtUnionJoin:
            all(*item.Left);
            all(*item.Right);
            break;
        default:
            break;
    }
}

// A join condition as a tree of equality leaves under AND and OR.
struct TJoinTree {
    Op Kind = Op::ueoEQ;  // ueoEQ for a leaf, ueoAND, ueoOR
    std::unique_ptr<TJoinTree> A, B;
    // Set only on leaves: the inner column that the leaf hashes on, and the two field nodes it
    // compares. A and B are set only on AND and OR nodes.
    int InnerTable = -1, InnerField = -1;
    const TUdbExprNode* OuterExpr = nullptr;
    const TUdbExprNode* InnerExpr = nullptr;
};

// Groups field types whose values can share hash keys. None means the type cannot be a hash-join
// key.
enum class TKeyClass { None, Number, String };

// Numeric, date/time and boolean types all hash as numbers (see HashKey), character types hash as
// strings, and every other type yields None.
TKeyClass KeyClassOf(FT t) {
    switch (t) {
        case FT::ftString:
        case FT::ftFixedChar:
            return TKeyClass::String;
        case FT::ftSmallint:
        case FT::ftInteger:
        case FT::ftWord:
        case FT::ftAutoInc:
        case FT::ftLargeint:
        case FT::ftFloat:
        case FT::ftCurrency:
        case FT::ftBCD:
        case FT::ftDate:
        case FT::ftTime:
        case FT::ftDateTime:
        case FT::ftBoolean:
            return TKeyClass::Number;
        default:
            return TKeyClass::None;
    }
}

// Builds a TJoinTree only when every leaf is a plain equality between a field of the outer tables
// and a field of the inner tables, with the same key class on both sides. A single leaf that does
// not qualify makes the whole result nullptr.
std::unique_ptr<TJoinTree> SplitJoin(const TUdbExprNode& node, const std::set<int>& outer,
                                     const std::set<int>& inner) {
    // Both operands of an AND or OR must convert, or the whole tree is rejected.
    if (node.Op == Op::ueoAND || node.Op == Op::ueoOR) {
        auto a = SplitJoin(*node.Children[0], outer, inner);
        if (!a) return nullptr;
        auto b = SplitJoin(*node.Children[1], outer, inner);
        if (!b) return nullptr;
        auto t = std::make_unique<TJoinTree>();
        t->Kind = node.Op;
        t->A = std::move(a);
        t->B = std::move(b);
        return t;
    }
    // Any other operator, or an equality carrying a subquery quantifier, cannot become a hash
    // leaf.
    if (node.Op != Op::ueoEQ || node.Quantifier != TUdbSubqueryType::usqUnspecified) return nullptr;
    const TUdbExprNode* l = node.Children[0].get();
    const TUdbExprNode* r = node.Children[1].get();
    if (l->Op != Op::ueoFIELD2 || r->Op != Op::ueoFIELD2 || l->FieldIndex < 0 || r->FieldIndex < 0)
        return nullptr;
    // Orients the leaf so that l is the outer field. Example: with A outer and B inner, "B.x =
    // A.y" becomes l = A.y, r = B.x.
    if (inner.count(l->TableIndex)) std::swap(l, r);
    // After the swap, each side must still fall on its own side, so a comparison between two
    // fields of the same side is rejected.
    if (!outer.count(l->TableIndex) || !inner.count(r->TableIndex)) return nullptr;
    TKeyClass kl = KeyClassOf(l->DataType), kr = KeyClassOf(r->DataType);
    // A string field compared with a numeric field would produce keys that never meet, so mixed
    // classes are refused.
    if (kl == TKeyClass::None || kl != kr) return nullptr;
    auto t = std::make_unique<TJoinTree>();
    t->InnerTable = r->TableIndex;
    t->InnerField = r->FieldIndex;
    t->OuterExpr = l;
    t->InnerExpr = r;
    return t;
}

// ANDs the conjuncts into a left-deep tree: [p1, p2, p3] becomes AND(AND(p1, p2), p3). One
// unconvertible conjunct yields nullptr, and so does an empty list.
std::unique_ptr<TJoinTree> SplitParts(const std::vector<const TUdbExprNode*>& parts,
                                      const std::set<int>& outer, const std::set<int>& inner) {
    std::unique_ptr<TJoinTree> tree;
    for (const TUdbExprNode* part : parts) {
        auto one = SplitJoin(*part, outer, inner);
        if (!one) return nullptr;
        if (!tree) {
            tree = std::move(one);
        } else {
            auto both = std::make_unique<TJoinTree>();
            both->Kind = Op::ueoAND;
            both->A = std::move(tree);
            both->B = std::move(one);
            tree = std::move(both);
        }
    }
    return tree;
}

// Collects the equality leaves from left to right. Join builds its hashes in this same order, so
// hashes[k] belongs to leaves[k].
void Leaves(TJoinTree& t, std::vector<TJoinTree*>& out) {
    if (t.Kind == Op::ueoEQ) {
        out.push_back(&t);
        return;
    }
    Leaves(*t.A, out);
    Leaves(*t.B, out);
}

// Hash key bytes of a value: numbers as doubles (so 1 and 1.0 meet), strings as their bytes.
std::string HashKey(const TUdbSQLValue& v) {
    if (IsNumericValue(v)) {
        double d = NumericValue(v);
        // -0 == 0 holds, so this assignment replaces the bits of -0 with those of +0 and both give
        // the same key bytes.
        if (d == 0) d = 0;  // -0 and 0 are one key
        // The key is the raw 8-byte image of the double.
        std::string key(8, '\0');
        std::memcpy(key.data(), &d, 8);
        return key;
    }
    // A non-numeric value is taken as the string alternative of the variant. Callers pass only
    // non-null values.
    return std::get<std::string>(v);
}

// A TJoinedRow holds, for each table, an index into that table's stored rows, or -1 for none.
// Entries that b sets override a. Example: a = {0,-1,-1} and b = {-1,3,-1} give {0,3,-1}.
TJoinedRow Merge(const TJoinedRow& a, const TJoinedRow& b) {
    TJoinedRow out = a;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (b[i] >= 0) out[i] = b[i];
    return out;
}

}  // namespace

// Marks in read[table][field] the fields of the query `depth` levels out that node reads; false
// when one of them cannot be placed.
bool MarkFieldsRead(const TUdbExprNode& node, int depth, std::vector<std::vector<bool>>& read) {
    bool placed = true;
    // Same test as in CollectTables for a field of the query being examined.
    if ((node.Op == Op::ueoFIELD2 && depth == 0) ||
        (node.Op == Op::ueoOUTERFIELD && node.ScopeDepth == depth)) {
        const int t = node.TableIndex, f = node.FieldIndex;
        // An index out of range marks the walk as not placed, but the walk goes on, so the other
        // fields are still marked.
        if (t < 0 || std::size_t(t) >= read.size() || f < 0 ||
            std::size_t(f) >= read[std::size_t(t)].size())
            placed = false;
        else
            read[std::size_t(t)][std::size_t(f)] = true;
    }
    for (const TUdbExprPtr& child : node.Children)
        placed = MarkFieldsRead(*child, depth, read) && placed;
    if (node.Subquery)
        ForEachExpr(*node.Subquery, [&](const TUdbExprNode& e) {
            placed = MarkFieldsRead(e, depth + 1, read) && placed;
        });
    return placed;
}

// Points each table slot of the current frame at its stored row, or at the table's NullRow for -1,
// so fields of a null-extended table read as null. Uses the innermost level and always returns
// true.
bool TUdbQueryExecutor::TRun::SetFrameRows(const TJoinedRow& row) {
    TLevel& level = *levels_.back();
    TExecFrame& frame = Frame();
    for (std::size_t t = 0; t < row.size(); ++t)
        frame.Rows[t] =
            row[t] >= 0 ? &level.Stores[t].Rows[std::size_t(row[t])] : &level.Stores[t].NullRow;
    return true;
}

// Fills table t's store with the records that pass the table's own conditions. When order is
// given, the records come in that sequence.
void TUdbQueryExecutor::TRun::LoadTable(int t, const std::vector<const TUdbExprNode*>& own,
                                        const std::vector<uint32_t>* order) {
    TLevel& level = *levels_.back();
    TTableStore& store = level.Stores[t];
    IExecTable& table = *store.Table;
    TOptimized opt;
    // With no conditions, opt keeps its default values.
    if (!own.empty()) opt = Optimize(own, table, t);
    store.HasOwnCondition = !own.empty();
    store.Level = opt.Level;
    // Records the optimisation level per table name on the executor.
    owner_.last_levels_[table.Name()] = opt.Level;
    // At olNone every address of the table is a candidate; otherwise only the optimizer's list is.
    std::vector<uint32_t> addresses =
        opt.Level == TUdbFilterOptimisationLevel::olNone ? table.Addresses() : opt.List;
    // Keeps only the candidates that order contains, in order's sequence. Example: candidates
    // {5,2,9} with order [9,1,2,5] give [9,2,5].
    if (order) {
        std::set<uint32_t> wanted(addresses.begin(), addresses.end());
        addresses.clear();
        for (uint32_t a : *order)
            if (wanted.count(a)) addresses.push_back(a);
    }
    store.Addresses.clear();
    store.Rows.clear();
    store.ChangeCounts.clear();
    // At olFull the address list is used as is and the conditions are not evaluated on the
    // records; at any lower level each record is checked.
    const bool check = !own.empty() && opt.Level != TUdbFilterOptimisationLevel::olFull;
    // Wanted is empty when RunQuerySource could not place some field; whole rows are then read.
    const std::vector<bool>* wanted =
        std::size_t(t) < level.Wanted.size() ? &level.Wanted[std::size_t(t)] : nullptr;
    // When the condition names fewer fields than the query reads, a record is checked on those
    // first and the rest are read only for the records that pass.
    std::vector<bool> checked, rest;
    if (check && wanted) {
        std::vector<std::vector<bool>> marks(level.Wanted.size());
        for (std::size_t i = 0; i < marks.size(); ++i)
            marks[i].assign(level.Wanted[i].size(), false);
        bool placed = true;
        for (const TUdbExprNode* part : own) placed = MarkFieldsRead(*part, 0, marks) && placed;
        // When a condition field cannot be placed, the one-step read is used.
        if (placed) {
            checked = std::move(marks[std::size_t(t)]);
            rest.assign(wanted->size(), false);
            bool any = false;
            for (std::size_t f = 0; f < rest.size(); ++f) {
                rest[f] = (*wanted)[f] && !checked[f];
                any = any || rest[f];
            }
            // When every wanted field is already among the checked ones, a second step would read
            // nothing, so the read is done in one step.
            if (!any) checked.clear();
        }
    }
    const bool two_steps = !checked.empty();
    TExecRow row;
    for (uint32_t address : addresses) {
        uint32_t change_count = 0;
        // Two steps read only the condition fields first. Otherwise the wanted fields are read, or
        // whole rows when there is no Wanted entry.
        const bool read = two_steps ? table.ReadFields(address, checked, row, &change_count)
                          : wanted  ? table.ReadFields(address, *wanted, row, &change_count)
                                    : table.ReadRow(address, row, &change_count);
        // A record that cannot be read is skipped.
        if (!read) continue;
        if (check) {
            // The frame points at the candidate row only while the conditions are evaluated, and
            // is reset to nullptr afterwards.
            Frame().Rows[t] = &row;
            bool pass = true;
            for (const TUdbExprNode* part : own)
                if (!IsTrue(*part)) {
                    pass = false;
                    break;
                }
            Frame().Rows[t] = nullptr;
            if (!pass) continue;
            if (two_steps) table.ReadMoreFields(address, rest, row);
        }
        // Addresses, ChangeCounts and Rows stay parallel, so index i in each describes the same
        // record. Joined rows index into Rows.
        store.Addresses.push_back(address);
        store.ChangeCounts.push_back(change_count);
        store.Rows.push_back(std::move(row));
        // Resets row after the move so the next read starts from an empty row.
        row = TExecRow();
    }
}

// Mirrors the FROM tree. A join keeps its ON condition split along AND, and Tables lists base
// tables with the outer side first: (A JOIN B) JOIN C gives [A, B, C].
std::unique_ptr<TProvider> TUdbQueryExecutor::TRun::BuildProvider(const TUdbFromItem& item) {
    auto p = std::make_unique<TProvider>();
    if (!item.IsJoin) {
        p->Table = item.TableIndex;
        p->Tables = {item.TableIndex};
        return p;
    }
    p->IsJoin = true;
    p->JoinType = item.JoinType;
    if (item.Condition) SplitAnd(*item.Condition, p->Condition);
    p->Outer = BuildProvider(*item.Left);
    p->Inner = BuildProvider(*item.Right);
    p->Tables = p->Outer->Tables;
    p->Tables.insert(p->Tables.end(), p->Inner->Tables.begin(), p->Inner->Tables.end());
    return p;
}

// Joins go to Join. A single table is loaded with its own conditions, and each stored row becomes
// one joined row with every other table at -1. Example: with 3 tables and 2 rows in table 1, the
// result is {-1,0,-1} and {-1,1,-1}.
std::vector<TJoinedRow> TUdbQueryExecutor::TRun::RunProvider(TProvider& p) {
    TLevel& level = *levels_.back();
    if (p.IsJoin) return Join(p);
    LoadTable(p.Table, level.Own[p.Table]);
    std::vector<TJoinedRow> rows;
    const std::size_t n = level.Stores.size();
    for (std::size_t i = 0; i < level.Stores[p.Table].Rows.size(); ++i) {
        TJoinedRow row(n, -1);
        row[p.Table] = int(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<TJoinedRow> TUdbQueryExecutor::TRun::Join(TProvider& p) {
    TLevel& level = *levels_.back();
    const std::vector<TUdbTableRef>& refs = level.Select->Tables;
    TUdbJoinType type = p.JoinType;
    // A right outer join is run as a left outer join with its sides swapped. This also swaps the
    // sides in p itself.
    if (type == TUdbJoinType::jtRightOuterJoin) {
        std::swap(p.Outer, p.Inner);
        type = TUdbJoinType::jtLeftOuterJoin;
    }
    std::set<int> outer_tables(p.Outer->Tables.begin(), p.Outer->Tables.end());
    std::set<int> inner_tables(p.Inner->Tables.begin(), p.Inner->Tables.end());
    // tree is non-null only when every conjunct is a hashable equality across the two sides.
    std::unique_ptr<TJoinTree> tree = SplitParts(p.Condition, outer_tables, inner_tables);
    const bool both_single = !p.Outer->IsJoin && !p.Inner->IsJoin;
    const bool inner_or_cross =
        type == TUdbJoinType::jtInnerJoin || type == TUdbJoinType::jtCrossJoin;

    std::vector<TJoinedRow> outer_rows, inner_rows;
    if (both_single) {
        int o = p.Outer->Table, i = p.Inner->Table;
        TTableStore& os = level.Stores[o];
        TTableStore& is = level.Stores[i];
        // A range join needs a single equality leaf, with an index on the join field on both
        // sides.
        const bool single_leaf = tree && tree->Kind == Op::ueoEQ;
        const bool indexed = single_leaf && os.Table->HasIndexOn(tree->OuterExpr->FieldIndex) &&
                             is.Table->HasIndexOn(tree->InnerField);
        std::string outer_range, inner_range;
        // A full outer join delivers every inner row, so its inner side is never limited.
        if (indexed && level.Own[i].empty() && type != TUdbJoinType::jtFullOuterJoin) {
            // Range join: the outer in the order of its join index, the inner limited to the
            // outer's first to last join value, in the order of its own join index.
            const int of = tree->OuterExpr->FieldIndex, inf = tree->InnerField;
            // The outer table is loaded in the order of its join-field index.
            std::vector<uint32_t> outer_order = os.Table->IndexOrder(of);
            LoadTable(o, level.Own[o], &outer_order);
            // The first and last non-null join values in that order serve as the bounds of the
            // inner range.
            const TUdbSQLValue* first = nullptr;
            const TUdbSQLValue* last = nullptr;
            for (const TExecRow& row : os.Rows)
                if (!IsNullValue(row[of])) {
                    if (!first) first = &row[of];
                    last = &row[of];
                }
            std::vector<uint32_t> inner_order = is.Table->IndexOrder(inf);
            std::optional<std::vector<uint32_t>> range;
            // Both bounds are inclusive. When no outer row has a non-null join value, the inner
            // side gets an empty range and loads nothing.
            if (first) {
                TExecKeyBound low{*first, true}, high{*last, true};
                range = is.Table->IndexRange(inf, &low, &high, nullptr, SIZE_MAX);
            } else {
                range = std::vector<uint32_t>{};
            }
            // When IndexRange yields no list, the inner side keeps its full index order.
            if (range) {
                std::set<uint32_t> in(range->begin(), range->end());
                std::vector<uint32_t> order;
                for (uint32_t a : inner_order)
                    if (in.count(a)) order.push_back(a);
                inner_order = std::move(order);
            }
            LoadTable(i, level.Own[i], &inner_order);
            // These field names are used only in the plan log.
            outer_range = refs[o].Fields[of].Name;
            inner_range = refs[i].Fields[inf].Name;
        } else {
            // Without a range join, both tables are loaded in their own address order.
            LoadTable(o, level.Own[o]);
            LoadTable(i, level.Own[i]);
            // For inner and cross joins that are hashed or have no condition, the smaller side
            // becomes outer and the larger side is hashed. On equal sizes, the side with its own
            // condition becomes inner. Example: 1000 outer rows and 10 inner rows swap the sides.
            // The tree is rebuilt because leaf orientation depends on which side is outer.
            if (inner_or_cross && (tree || p.Condition.empty())) {
                const std::size_t on = os.Rows.size(), in = is.Rows.size();
                if (on > in || (on == in && os.HasOwnCondition && !is.HasOwnCondition)) {
                    std::swap(p.Outer, p.Inner);
                    std::swap(outer_tables, inner_tables);
                    tree = SplitParts(p.Condition, outer_tables, inner_tables);
                }
            }
        }
        // Looked up again because the sides may have been swapped above.
        TTableStore& outer_store = level.Stores[p.Outer->Table];
        TTableStore& inner_store = level.Stores[p.Inner->Table];
        Log("Outer : " + refs[p.Outer->Table].TableName);
        Log("Inner : " + refs[p.Inner->Table].TableName);
        Log(std::string("Indexed : ") + YesNo(indexed));
        Log("Outer range on : " + outer_range);
        Log(std::string("Outer Expr exists : ") + YesNo(outer_store.HasOwnCondition));
        Log(std::string("Outer Expr opt level : ") + OptimisationLevelName(outer_store.Level));
        Log("Inner range on : " + inner_range);
        Log(std::string("Inner Expr exists : ") + YesNo(inner_store.HasOwnCondition));
        Log(std::string("Inner Expr opt level : ") + OptimisationLevelName(inner_store.Level));
        const std::size_t n = level.Stores.size();
        // Each stored row of either side becomes a joined row with only its own table set.
        for (std::size_t k = 0; k < outer_store.Rows.size(); ++k) {
            TJoinedRow row(n, -1);
            row[p.Outer->Table] = int(k);
            outer_rows.push_back(std::move(row));
        }
        for (std::size_t k = 0; k < inner_store.Rows.size(); ++k) {
            TJoinedRow row(n, -1);
            row[p.Inner->Table] = int(k);
            inner_rows.push_back(std::move(row));
        }
    } else {
        // Nested providers are run recursively, with no range join and no size swap at this level.
        outer_rows = RunProvider(*p.Outer);
        inner_rows = RunProvider(*p.Inner);
    }

    std::vector<TJoinedRow> out;
    // Every outer and inner pair, grouped by outer row.
    if (type == TUdbJoinType::jtCrossJoin) {
        for (const TJoinedRow& o : outer_rows)
            for (const TJoinedRow& i : inner_rows) out.push_back(Merge(o, i));
        return out;
    }
    // The rows of both sides unpaired, outer rows first.
    if (type == TUdbJoinType::jtUnionJoin) {
        out = outer_rows;
        out.insert(out.end(), inner_rows.begin(), inner_rows.end());
        return out;
    }

    // Matching inner rows (indexes into inner_rows, ascending) for each outer row.
    std::vector<std::unique_ptr<TUdbBaseHash>> hashes;
    std::vector<TJoinTree*> leaves;
    // Hashing needs a convertible condition and an inner side that is a single table.
    const bool hash_join = tree && !p.Inner->IsJoin;
    if (hash_join) {
        Leaves(*tree, leaves);
        for (TJoinTree* leaf : leaves) {
            // One hash per leaf, mapping the inner join value to its position in inner_rows. Null
            // values are never added, so they never match.
            auto hash = std::make_unique<TUdbBaseHash>(inner_rows.size());
            const TTableStore& store = level.Stores[leaf->InnerTable];
            for (std::size_t k = 0; k < inner_rows.size(); ++k) {
                const TUdbSQLValue& v = store.Rows[std::size_t(inner_rows[k][leaf->InnerTable])]
                                                  [std::size_t(leaf->InnerField)];
                if (!IsNullValue(v)) hash->Add(HashKey(v), uint32_t(k));
            }
            hashes.push_back(std::move(hash));
        }
    }
    // Records which inner rows matched, for the full outer join's tail.
    std::vector<bool> inner_paired(inner_rows.size(), false);
    std::map<uint32_t, std::size_t> inner_position;  // inner address -> position in inner_rows
    std::vector<uint32_t> found;
    for (const TJoinedRow& o : outer_rows) {
        std::vector<uint32_t> matches;
        if (hash_join) {
            // The frame is set to the outer row so that Eval of each leaf's outer field reads that
            // row.
            SetFrameRows(o);
            std::map<const TJoinTree*, std::vector<uint32_t>> lists;
            for (std::size_t k = 0; k < leaves.size(); ++k) {
                TUdbSQLValue v = Eval(*leaves[k]->OuterExpr);
                std::vector<uint32_t>& list = lists[leaves[k]];
                // Each leaf's list is sorted so the set operations below can merge the lists.
                if (!IsNullValue(v)) hashes[k]->Find(HashKey(v), list);
                std::sort(list.begin(), list.end());
            }
            // AND intersects and OR unites sorted position lists. Example: leaf lists {1,4,7} and
            // {4,9} give {4} under AND and {1,4,7,9} under OR. The result stays ascending, so
            // matches come out in inner order.
            std::function<std::vector<uint32_t>(const TJoinTree&)> combine =
                [&](const TJoinTree& t) -> std::vector<uint32_t> {
                if (t.Kind == Op::ueoEQ) return lists[&t];
                std::vector<uint32_t> a = combine(*t.A), b = combine(*t.B), r;
                if (t.Kind == Op::ueoAND)
                    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                                          std::back_inserter(r));
                else
                    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
                return r;
            };
            matches = combine(*tree);
        } else {
            // Join-expression join: with the outer row's values fixed, the condition narrows a
            // single inner table by its indexes; the candidates are then evaluated.
            std::vector<std::size_t> candidates;
            bool narrowed = false;
            if (!p.Inner->IsJoin && !p.Condition.empty()) {
                const int it = p.Inner->Table;
                // Built once on first use: maps each inner store address to its position in
                // inner_rows.
                if (inner_position.empty()) {
                    const TTableStore& store = level.Stores[std::size_t(it)];
                    for (std::size_t k = 0; k < inner_rows.size(); ++k)
                        inner_position[store.Addresses[std::size_t(
                            inner_rows[k][std::size_t(it)])]] = k;
                }
                SetFrameRows(o);
                // outer_tables_ is set only for this Optimize call and cleared right after it.
                outer_tables_ = &outer_tables;
                TOptimized opt = Optimize(p.Condition, *level.Stores[std::size_t(it)].Table, it);
                outer_tables_ = nullptr;
                if (opt.Level != TUdbFilterOptimisationLevel::olNone) {
                    narrowed = true;
                    // Addresses with no position, such as records that the inner side's own
                    // conditions removed, are dropped.
                    for (uint32_t address : opt.List) {
                        auto found = inner_position.find(address);
                        if (found != inner_position.end()) candidates.push_back(found->second);
                    }
                    std::sort(candidates.begin(), candidates.end());
                }
            }
            // Without narrowing, every inner row is a candidate.
            if (!narrowed) {
                candidates.resize(inner_rows.size());
                for (std::size_t k = 0; k < inner_rows.size(); ++k) candidates[k] = k;
            }
            // Each candidate is still checked against the full condition on the merged row;
            // narrowing only preselects the candidates.
            for (std::size_t k : candidates) {
                SetFrameRows(Merge(o, inner_rows[k]));
                bool pass = true;
                for (const TUdbExprNode* part : p.Condition)
                    if (!IsTrue(*part)) {
                        pass = false;
                        break;
                    }
                if (pass) matches.push_back(uint32_t(k));
            }
        }
        // Emits one joined row per match and marks that inner row as paired.
        for (uint32_t k : matches) {
            out.push_back(Merge(o, inner_rows[k]));
            inner_paired[k] = true;
        }
        // An unmatched outer row of a left or full outer join is emitted alone, so its inner
        // tables read NullRow.
        if (matches.empty() &&
            (type == TUdbJoinType::jtLeftOuterJoin || type == TUdbJoinType::jtFullOuterJoin))
            out.push_back(o);
    }
    // A full outer join then appends every inner row that no outer row matched.
    if (type == TUdbJoinType::jtFullOuterJoin)
        for (std::size_t k = 0; k < inner_rows.size(); ++k)
            if (!inner_paired[k]) out.push_back(inner_rows[k]);
    return out;
}

// Opens the query's tables, splits WHERE between per-table conditions, join conditions and a
// residual filter, builds one provider tree and runs it. An unknown table name raises
// kErrNoSuchTable.
std::vector<TJoinedRow> TUdbQueryExecutor::TRun::RunQuerySource(const TUdbSelectStatement& select) {
    TLevel& level = *levels_.back();
    const std::size_t n = select.Tables.size();
    level.Stores.assign(n, TTableStore{});
    level.Own.assign(n, {});
    for (std::size_t t = 0; t < n; ++t) {
        IExecTable* table = db_.OpenTable(select.Tables[t].TableName);
        if (!table)
            RaiseUdbError(kErrNoSuchTable, select.Tables[t].TableName, "TUdbQuery",
                          "TUdbPlan.Prepare");
        level.Stores[t].Table = table;
        // The null row holds one monostate value per field of the table.
        level.Stores[t].NullRow.assign(table->Fields().size(), std::monostate{});
    }
    level.Wanted.assign(n, {});
    for (std::size_t t = 0; t < n; ++t)
        level.Wanted[t].assign(level.Stores[t].Table->Fields().size(), false);
    bool placed = true;
    ForEachOwnExpr(select, [&](const TUdbExprNode& e) {
        placed = MarkFieldsRead(e, 0, level.Wanted) && placed;
    });
    // If any field reference cannot be placed, Wanted is cleared so that every table loads whole
    // rows.
    if (!placed) level.Wanted.clear();

    std::set<int> null_supplying;
    for (const auto& from : select.From) NullSupplying(*from, null_supplying);

    // The WHERE condition, split along AND: table conditions, join items, and what is left to
    // evaluate on every joined row.
    std::vector<const TUdbExprNode*> parts, residual;
    if (select.Where) SplitAnd(*select.Where, parts);
    struct TJoinItem {
        int A, B;
        std::vector<const TUdbExprNode*> Parts;
    };
    std::vector<TJoinItem> items;
    for (const TUdbExprNode* part : parts) {
        std::set<int> tables;
        CollectTables(*part, 0, tables);
        // A single-table conjunct is pushed into the table only when the table is not
        // null-supplying. In A LEFT JOIN B with WHERE B.x = 1, filtering B first would turn failed
        // A rows into null-extended rows instead of dropping them. Conjuncts that name no table
        // fall to the residual filter.
        if (tables.size() == 1 && !null_supplying.count(*tables.begin())) {
            level.Own[*tables.begin()].push_back(part);
        } else if (tables.size() == 2 && IsRelationalOperator(part->Op) && !HasSubquery(*part)) {
            int a = *tables.begin(), b = *tables.rbegin();
            auto it = std::find_if(items.begin(), items.end(),
                                   [&](const TJoinItem& j) { return j.A == a && j.B == b; });
            if (it == items.end())
                items.push_back(TJoinItem{a, b, {part}});
            else
                it->Parts.push_back(part);
        } else {
            residual.push_back(part);
        }
    }

    // The provider trees of FROM, then the join items, then cross joins.
    std::vector<std::unique_ptr<TProvider>> components;
    for (const auto& from : select.From) components.push_back(BuildProvider(*from));
    std::vector<bool> in_tree(components.size(), false);
    // Index of the component whose tables include table, or -1.
    auto component_of = [&](int table) -> int {
        for (std::size_t c = 0; c < components.size(); ++c) {
            const auto& ts = components[c]->Tables;
            if (std::find(ts.begin(), ts.end(), table) != ts.end()) return int(c);
        }
        return -1;
    };
    for (TJoinItem& item : items) {
        int ca = component_of(item.A), cb = component_of(item.B);
        // When both tables are already in one component, the comparisons filter the joined rows.
        if (ca == cb) {
            // Both tables are joined already: the comparisons filter the joined rows.
            residual.insert(residual.end(), item.Parts.begin(), item.Parts.end());
            continue;
        }
        // The side already built by a join item becomes the outer side of the new join.
        if (in_tree[std::size_t(cb)] && !in_tree[std::size_t(ca)]) std::swap(ca, cb);
        auto join = std::make_unique<TProvider>();
        join->IsJoin = true;
        join->JoinType = TUdbJoinType::jtInnerJoin;
        join->Condition = item.Parts;
        join->Outer = std::move(components[std::size_t(ca)]);
        join->Inner = std::move(components[std::size_t(cb)]);
        join->Tables = join->Outer->Tables;
        join->Tables.insert(join->Tables.end(), join->Inner->Tables.begin(),
                            join->Inner->Tables.end());
        // The merged join takes the lower index and the higher index is removed. component_of is
        // called again for each item, so the shifted indexes stay correct.
        const std::size_t keep = std::size_t(std::min(ca, cb)),
                          drop = std::size_t(std::max(ca, cb));
        components[keep] = std::move(join);
        in_tree[keep] = true;
        components.erase(components.begin() + long(drop));
        in_tree.erase(in_tree.begin() + long(drop));
    }
    std::unique_ptr<TProvider> root;
    // The first component built from join items becomes the root; the remaining components are
    // cross joined onto it in order.
    auto first_tree = std::find(in_tree.begin(), in_tree.end(), true);
    if (first_tree != in_tree.end()) {
        std::size_t c = std::size_t(first_tree - in_tree.begin());
        root = std::move(components[c]);
        components.erase(components.begin() + long(c));
    }
    for (auto& component : components) {
        if (!root) {
            root = std::move(component);
            continue;
        }
        auto join = std::make_unique<TProvider>();
        join->IsJoin = true;
        join->JoinType = TUdbJoinType::jtCrossJoin;
        join->Outer = std::move(root);
        join->Inner = std::move(component);
        join->Tables = join->Outer->Tables;
        join->Tables.insert(join->Tables.end(), join->Inner->Tables.begin(),
                            join->Inner->Tables.end());
        root = std::move(join);
    }
    // With no components there is no root, and the result is empty.
    if (!root) return {};
    std::vector<TJoinedRow> rows = RunProvider(*root);
    // Residual conjuncts are evaluated on each joined row, and only the rows where all of them are
    // true are kept.
    if (residual.empty()) return rows;
    std::vector<TJoinedRow> kept;
    for (TJoinedRow& row : rows) {
        SetFrameRows(row);
        bool pass = true;
        for (const TUdbExprNode* part : residual)
            if (!IsTrue(*part)) {
                pass = false;
                break;
            }
        if (pass) kept.push_back(std::move(row));
    }
    return kept;
}

}  // namespace pgh
