#pragma once
// TUdbQuery: an SQL statement on a database. ExecSQL runs change and schema statements (a text
// with ";" inside runs as a script, statement by statement); Open runs a SELECT and shows its
// result as a read-only dataset (or, with RequestLive and a live result, one whose edits go back
// to the base table). Parameters are the ":name" markers of the text. One thread.

#include <memory>
#include <string>
#include <vector>

#include "engine/components/udb_dataset.h"
#include "engine/sql/sql_statement.h"

namespace pgh {

class TConnectionExecDatabase;
class TUdbQueryExecutor;
struct TUdbResultSet;

struct TUdbParam {
    std::string Name;
    TFieldValue Value;   // null until set
    bool Bound = false;  // set explicitly (a parameter may be set to null on purpose)

    // A parameter "has a value" when it was bound or holds a non-null value; one without takes
    // the DataSource's field of its name.
    bool HasValue() const { return Bound || !IsNull(Value); }
    void SetValue(const TFieldValue& value) {
        Value = value;
        Bound = true;
    }
};

// The pieces ExecSQL runs: with a ";" before the last character the text is cut at every ";"
// (quotes are not considered) and each non-empty trimmed piece is a statement; otherwise the
// whole text is one.
std::vector<std::string> SplitSqlScript(const std::string& text);

class TUdbQuery : public TUdbDataSet {
  public:
    TUdbQuery();
    ~TUdbQuery() override;

    // The statement text, as lines joined by line breaks.
    const std::string& SQL() const { return sql_; }
    void SetSQL(const std::string& text);
    int MaxRecords = 0;
    bool ParamCheck = true;
    bool RequestLive = false;
    // Parameters without a value take the master dataset's fields of the same names (when it
    // is open; a name it has no field for stays null). Not owned: reset it before the master
    // goes.
    TUdbDataSet* DataSource = nullptr;

    int ParamCount() const { return int(params_.size()); }
    std::vector<TUdbParam>& Params() { return params_; }
    // Raises 8581 "Parameter not found" with the name.
    TUdbParam& ParamByName(const std::string& name);
    // Parses and binds the statements of SQL once (raising what a run would raise) and keeps
    // them for every Open and ExecSQL until SQL changes or UnPrepare; only parameter values are
    // taken anew. A kept statement whose tables' definitions changed since (a schema statement,
    // a table delete or restructure) is bound again before it runs; schema statements are
    // always parsed when they run.
    void Prepare();
    void UnPrepare();
    bool Prepared() const { return !prepared_.empty(); }

    void ExecSQL();
    // Records of an open result; rows inserted, updated or deleted by the last statement; 0
    // after a schema statement.
    int RowsAffected() const { return rows_affected_; }
    // The result columns' types (after Open).
    bool Live() const;

    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    uint32_t RecordCount() override;
    int RecNo() override;
    void Refresh() override;
    TFieldValue GetValue(const TInternalFieldDef& field) override;
    void SetValue(const TInternalFieldDef& field, const TFieldValue& value) override;
    void Append() override;
    void Edit() override;
    void Post() override;
    void Cancel() override;
    void Delete() override;
    bool Locate(const std::string& fields, const std::vector<TFieldValue>& values,
                TLocateOptions options) override;
    TUdbBookmark GetBookmark() override;
    void GotoBookmark(const TUdbBookmark& bookmark) override;
    bool BookmarkValid(const TUdbBookmark& bookmark) override;
    int CompareBookmarks(const TUdbBookmark& a, const TUdbBookmark& b) override;
    std::vector<uint8_t> ReadBlob(const std::string& field) override;
    void WriteBlob(const std::string& field, std::vector<uint8_t> value) override;

  protected:
    void DoOpen() override;
    void DoClose() override;
    const std::vector<TInternalFieldDef>& DoFieldList() const override;

  private:
    void RebuildParams();
    // The statement of piece `index` of `count` pieces of the text: the prepared one (bound
    // again first when its tables changed); otherwise parsed into `scratch`.
    const TUdbSQLStatement& StatementFor(std::size_t index, std::size_t count,
                                         const std::string& piece, TUdbSQLStatement& scratch);
    // The values of the statement's parameters: a parameter's own value when it has one, else
    // the DataSource's field of the same name, else null.
    std::vector<TUdbSQLValue> ParamValues(const TUdbSQLStatement& statement);
    int ExecuteOne(const TUdbSQLStatement& statement);
    void PrepareExec();
    bool Accept(size_t row);
    bool MoveTo(long row, int step);

    std::string sql_;
    std::vector<TUdbParam> params_;
    std::vector<TUdbSQLStatement> prepared_;  // one per piece of SQL while prepared
    int rows_affected_ = 0;
    TConnectionExecDatabase* exec_db_ = nullptr;  // the database's, while a statement runs
    std::unique_ptr<TUdbQueryExecutor> executor_;
    std::unique_ptr<TUdbResultSet> result_;
    std::vector<TInternalFieldDef> fields_;
    long row_ = -1;  // current row, -1 when none
    std::vector<TFieldValue> edit_row_;
};

}  // namespace pgh
