#pragma once
// The state of one statement run of TUdbQueryExecutor: the evaluation frames, the loaded rows of
// each table, the subquery results built so far and the moment the statement started. Internal
// to the executor.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "engine/exec/query_executor.h"

namespace pgh {

// A joined row: for each table of the query the index of its row in that table's store, -1 for
// a null-extended side.
using TJoinedRow = std::vector<int>;

// The rows of one table read by its single-table provider.
struct TTableStore {
    IExecTable* Table = nullptr;
    std::vector<uint32_t> Addresses;
    std::vector<uint32_t> ChangeCounts;
    std::vector<TExecRow> Rows;
    TExecRow NullRow;
    bool HasOwnCondition = false;
    TUdbFilterOptimisationLevel Level = TUdbFilterOptimisationLevel::olNone;
};

// One query level being evaluated: the current row of each of its tables, and for HAVING the
// result row and the aggregate values of the group.
struct TExecFrame {
    const TUdbSelectStatement* Select = nullptr;
    std::vector<const TExecRow*> Rows;
    const TExecRow* ResultRow = nullptr;
    const std::map<const TUdbExprNode*, TUdbSQLValue>* Aggregates = nullptr;
};

struct TOptimized {
    TUdbFilterOptimisationLevel Level = TUdbFilterOptimisationLevel::olNone;
    std::vector<uint32_t> List;  // sorted by address; meaningful unless olNone
};

// A node of the provider tree.
struct TProvider {
    bool IsJoin = false;
    int Table = -1;
    TUdbJoinType JoinType = TUdbJoinType::jtNone;
    std::vector<const TUdbExprNode*> Condition;  // join condition, parts combined with AND
    std::unique_ptr<TProvider> Outer, Inner;
    std::vector<int> Tables;  // every table below
};

// Marks in read[table][field] the fields of the query `depth` levels out that node reads
// (subqueries that name them included); false when one of them cannot be placed.
bool MarkFieldsRead(const TUdbExprNode& node, int depth, std::vector<std::vector<bool>>& read);

class TUdbQueryExecutor::TRun {
  public:
    TRun(TUdbQueryExecutor& owner, IExecDatabase& db, const TExecOptions& options);

    // Expressions.
    TUdbSQLValue Eval(const TUdbExprNode& node);
    bool IsTrue(const TUdbExprNode& node);

    // Statements.
    TUdbResultSet BuildSelect(const TUdbSelectStatement& select, bool top_level);
    int RunInsert(const TUdbInsertStatement& insert);
    int RunUpdate(const TUdbUpdateStatement& update);
    int RunDelete(const TUdbDeleteStatement& del);
    void RunSchema(const TUdbSchemaStatement& schema);
    std::vector<uint32_t> Filter(const TUdbExprNode* condition, IExecTable& table);

    // Optimizer.
    TOptimized Optimize(const std::vector<const TUdbExprNode*>& parts, IExecTable& table,
                        int table_index);

  private:
    friend class TUdbQueryExecutor;
    TExecFrame& Frame() { return *frames_.back(); }
    TExecFrame& FrameAt(int depth) { return *frames_[frames_.size() - 1 - std::size_t(depth)]; }

    // Evaluation helpers.
    TUdbSQLValue EvalField(const TUdbExprNode& node);
    // The value of a field, constant or parameter without copying it; any other node is
    // evaluated into `scratch`. The reference lives as long as the current rows.
    const TUdbSQLValue& EvalRef(const TUdbExprNode& node, TUdbSQLValue& scratch);
    std::optional<int> Compare(const TUdbExprNode& left_node, const TUdbSQLValue& left,
                               const TUdbExprNode& right_node, const TUdbSQLValue& right);
    TUdbSQLValue Relational(const TUdbExprNode& node);
    TUdbSQLValue Arithmetic(const TUdbExprNode& node);
    TUdbSQLValue Function(const TUdbExprNode& node);
    TUdbSQLValue InPredicate(const TUdbExprNode& node);
    const TUdbResultSet& Subquery(const TUdbExprNode& node);
    TUdbSQLValue Cast(const TUdbSQLValue& value, const TUdbExprNode& node);

    // Optimizer helpers. Each leaves unanswered (nullopt) a condition whose index ranges would
    // list more than `limit` records.
    std::optional<TOptimized> OptimizeNode(const TUdbExprNode& node, IExecTable& table,
                                           int table_index, std::size_t limit);
    std::optional<TOptimized> OptimizeLeaf(const TUdbExprNode& node, IExecTable& table,
                                           int table_index, std::size_t limit);
    // The intersection of the answered parts of a conjunction; all_answered tells whether
    // every part was answered.
    std::optional<TOptimized> OptimizeConjunction(std::span<const TUdbExprNode* const> parts,
                                                  IExecTable& table, int table_index,
                                                  std::size_t limit, bool& all_answered);
    bool IsRunConstant(const TUdbExprNode& node) const;

    // Planning and joins (exec_plan.cpp).
    std::vector<TJoinedRow> RunQuerySource(const TUdbSelectStatement& select);
    std::unique_ptr<TProvider> BuildProvider(const TUdbFromItem& item);
    std::vector<TJoinedRow> RunProvider(TProvider& provider);
    void LoadTable(int table, const std::vector<const TUdbExprNode*>& own,
                   const std::vector<uint32_t>* order = nullptr);
    std::vector<TJoinedRow> Join(TProvider& provider);
    bool SetFrameRows(const TJoinedRow& row);

    TUdbQueryExecutor& owner_;
    IExecDatabase& db_;
    const TExecOptions& options_;
    double now_ = 0;
    std::vector<TExecFrame*> frames_;
    // Per query level being planned: table stores and own conditions.
    struct TLevel {
        const TUdbSelectStatement* Select = nullptr;
        std::vector<TTableStore> Stores;
        std::vector<std::vector<const TUdbExprNode*>> Own;
        // Per table the fields the query level reads (its clauses and the subqueries that name
        // its columns); the others stay null in the loaded rows. Empty: every field is read.
        std::vector<std::vector<bool>> Wanted;
    };
    std::vector<TLevel*> levels_;
    // Makes a frame, and with it a planning level when one is given, current for its lifetime.
    class TScope {
      public:
        TScope(TRun& run, TExecFrame& frame, TLevel* level = nullptr) : run_(run), level_(level) {
            run_.frames_.push_back(&frame);
            if (level_) run_.levels_.push_back(level_);
        }
        ~TScope() {
            run_.frames_.pop_back();
            if (level_) run_.levels_.pop_back();
        }
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

      private:
        TRun& run_;
        TLevel* level_;
    };
    std::map<const TUdbExprNode*, std::unique_ptr<TUdbResultSet>> subqueries_;
    std::map<const TUdbExprNode*, std::unique_ptr<TUdbResultSet>> correlated_results_;
    bool case_insensitive_ = false;
    // While a join-expression join narrows its inner table for one outer row: the tables of the
    // outer side, whose fields then count as values fixed for the lookup.
    const std::set<int>* outer_tables_ = nullptr;
};

}  // namespace pgh
