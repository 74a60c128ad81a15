/*
 * Runs SQL text through a parser and executor and shows a SELECT's result as a dataset over rows
 * held in memory. SetSQL drops any prepared statements and rebuilds the parameter list from the
 * tokenized text. Prepare parses each piece once; StatementFor reuses a prepared statement while
 * TBindingCheck finds its tables unchanged, else parses afresh. ExecSQL and DoOpen both get an
 * executor through PrepareExec and take parameter values from the parameters or the DataSource.
 * ExecSQL releases the executor when done, while an open result keeps it for live posts and
 * deletes. Moves, counts, Locate and bookmarks walk the result rows, skipping those OnFilterRecord
 * rejects when filtering is on.
 */
#include "engine/components/udb_query.h"

#include <algorithm>
#include <cctype>

#include "engine/components/udb_database.h"
#include "engine/connection/database_connection.h"
#include "engine/errors/udb_error.h"
#include "engine/exec/open_table_adapter.h"
#include "engine/exec/query_executor.h"
#include "engine/sql/parser_engine.h"
#include "engine/sql/sql_resolver.h"
#include "engine/sql/sql_token.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

constexpr const char* kComponent = "TUdbQuery";

std::string Trim(const std::string& s) {
    return std::string(AsciiTrim(s));
}

bool SameText(const std::string& a, const std::string& b) {
    return AsciiSameText(a, b);
}

// Wide strings are converted to UTF-8 and then to the system code page; any other alternative,
// null included, becomes an empty SQL value.
TUdbSQLValue ToSQLValue(const TFieldValue& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* i = std::get_if<int64_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* w = std::get_if<std::u16string>(&v)) return Utf8ToSystem(Utf16ToUtf8(*w));
    return {};
}

// Only bool, integer, double and string come back; any other SQL value reads as null.
TFieldValue FromSQLValue(const TUdbSQLValue& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* i = std::get_if<std::int64_t>(&v)) return int64_t(*i);
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

// Gives 0 for a match and 1 otherwise, with no ordering. Two nulls match, and a null never matches
// a non-null. Strings compare as text, ASCII-lowered when ci; with partial, the row value only has
// to start with the searched one, so "Smithers" matches "Smi". Other pairs match when both convert
// to equal numbers.
int CompareForLocate(const TFieldValue& a, const TFieldValue& b, bool ci, bool partial) {
    if (IsNull(a) || IsNull(b)) return IsNull(a) == IsNull(b) ? 0 : 1;
    auto* sa = std::get_if<std::string>(&a);
    auto* sb = std::get_if<std::string>(&b);
    if (sa && sb) {
        std::string x = ci ? AsciiLowerCase(*sa) : *sa;
        std::string y = ci ? AsciiLowerCase(*sb) : *sb;
        if (partial) return x.compare(0, y.size(), y) == 0 ? 0 : 1;
        return x == y ? 0 : 1;
    }
    auto x = FieldValueAsNumber(a), y = FieldValueAsNumber(b);
    if (x && y) return *x == *y ? 0 : 1;
    return 1;
}

// Whether the tables a bound statement names still have the definitions it was bound against
// (and the ones missing then are still missing).
class TBindingCheck {
  public:
    explicit TBindingCheck(const IUdbSQLSchemaResolver& resolver) : resolver_(resolver) {}

    // Walks every table reference, expression and subquery the statement holds; any mismatch means
    // it must be bound again. Other statement types give false, so they are always parsed anew.
    bool Current(const TUdbSQLStatement& statement) {
        switch (statement.Type) {
            case TUdbSQLStatementType::usSQLSelect:
                return Select(statement.Select.get());
            case TUdbSQLStatementType::usSQLInsert: {
                const TUdbInsertStatement& insert = *statement.Insert;
                bool ok = Table(insert.Table) && Select(insert.Query.get());
                for (const TUdbExprPtr& value : insert.Values) ok = ok && Expr(value.get());
                return ok;
            }
            case TUdbSQLStatementType::usSQLUpdate: {
                const TUdbUpdateStatement& update = *statement.Update;
                bool ok = Table(update.Table) && Expr(update.Where.get());
                for (const TUdbAssignment& a : update.Assignments) ok = ok && Expr(a.Value.get());
                return ok;
            }
            case TUdbSQLStatementType::usSQLDelete:
                return Table(statement.Delete->Table) && Expr(statement.Delete->Where.get());
            default:
                return false;  // schema statements check the schema as they are parsed
        }
    }

  private:
    bool Table(const TUdbTableRef& table) {
        std::vector<TFieldDef> fields;
        const bool exists = resolver_.GetTableFields(table.TableName, fields);
        // A table found at binding must still exist, and one missing then must still be missing.
        if (exists != table.Resolved) return false;
        if (!exists) return true;
        // Fields compare by position, so reordered columns also count as changed.
        if (fields.size() != table.Fields.size()) return false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const TFieldDef& a = fields[i];
            const TFieldDef& b = table.Fields[i];
            if (a.Name != b.Name || a.DataType != b.DataType || a.Size != b.Size ||
                a.Required != b.Required)
                return false;
        }
        return true;
    }

    bool Select(const TUdbSelectStatement* select) {
        // Each part of a UNION chain is checked in turn.
        for (; select; select = select->Union.get()) {
            for (const TUdbTableRef& table : select->Tables)
                if (!Table(table)) return false;
            for (const TUdbSelectItem& item : select->Items)
                if (!Expr(item.Expr.get())) return false;
            if (!Expr(select->Where.get()) || !Expr(select->Having.get())) return false;
            for (const auto& from : select->From)
                if (!From(from.get())) return false;
        }
        return true;
    }

    bool From(const TUdbFromItem* item) {
        if (!item || !item->IsJoin) return true;
        return Expr(item->Condition.get()) && From(item->Left.get()) && From(item->Right.get());
    }

    // Children are checked before the subquery; a null node counts as current.
    bool Expr(const TUdbExprNode* node) {
        if (!node) return true;
        for (const TUdbExprPtr& child : node->Children)
            if (!Expr(child.get())) return false;
        return Select(node->Subquery.get());
    }

    const IUdbSQLSchemaResolver& resolver_;
};

}  // namespace

std::vector<std::string> SplitSqlScript(const std::string& text) {
    std::vector<std::string> pieces;
    size_t semicolon = text.find(';');
    // With no ";" or only one as the last character, the text stays whole with that ";" dropped:
    // "SELECT 1;" gives one piece "SELECT 1".
    if (semicolon == std::string::npos || semicolon + 1 >= text.size()) {
        std::string whole = Trim(text);
        if (!whole.empty() && whole.back() == ';') whole.pop_back();
        if (!Trim(whole).empty()) pieces.push_back(whole);
        return pieces;
    }
    size_t start = 0;
    // Empty pieces are skipped: "a; ;b" gives "a" and "b".
    for (;;) {
        size_t end = text.find(';', start);
        std::string piece =
            Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!piece.empty()) pieces.push_back(piece);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return pieces;
}

TUdbQuery::TUdbQuery() = default;

TUdbQuery::~TUdbQuery() {
    // A destructor must not throw, so any error from closing is dropped.
    try {
        Close();
    } catch (...) {
    }
}

void TUdbQuery::SetSQL(const std::string& text) {
    // Closing and unpreparing come first, so no result or prepared statement outlives the text it
    // came from.
    if (Active()) Close();
    UnPrepare();
    sql_ = text;
    if (ParamCheck) RebuildParams();
}

void TUdbQuery::RebuildParams() {
    // The old list is kept so a parameter still named in the new text keeps its value and Bound
    // flag.
    std::vector<TUdbParam> old = std::move(params_);
    params_.clear();
    if (sql_.find(':') == std::string::npos) return;  // every parameter marker starts with ':'
    // The tokenizer knows where quotes and comments run, so a ':' inside them names nothing.
    std::vector<TUdbTokenItem> tokens;
    try {
        tokens = TokenizeSQL(sql_);
    } catch (const EUdbDatabaseError&) {
        return;  // text that cannot be cut into tokens has no parameters; preparing reports it
    }
    for (const TUdbTokenItem& token : tokens) {
        if (!token.Is(TUdbSQLToken::utParameter) || token.Text.empty()) continue;
        const std::string& name = token.Text;
        // A name used twice, in any letter case, gives one parameter; the list is in order of
        // first use.
        bool known = std::any_of(params_.begin(), params_.end(),
                                 [&](const TUdbParam& p) { return SameText(p.Name, name); });
        if (known) continue;
        TUdbParam param{name, {}, false};
        // Example: old ":Id" bound to 5 and new text using ":id": the new entry copies the old one
        // whole, its name included.
        for (const TUdbParam& o : old)
            if (SameText(o.Name, name)) param = o;
        params_.push_back(param);
    }
}

TUdbParam& TUdbQuery::ParamByName(const std::string& name) {
    for (TUdbParam& p : params_)
        if (SameText(p.Name, name)) return p;
    RaiseUdbError(kErrInternal, "Parameter not found " + name, kComponent, "ParamByName");
}

void TUdbQuery::Prepare() {
    if (!database_) RaiseUdbError(kErrNoEngine, "", kComponent, "Prepare");
    // Parsed statements are stored only after every piece succeeds, so a parse error leaves the
    // query unprepared.
    UnPrepare();
    TUdbParserEngine parser(&database_->SchemaResolver());
    std::vector<TUdbSQLStatement> statements;
    for (const std::string& piece : SplitSqlScript(sql_))
        statements.push_back(parser.ParseStatement(piece));
    prepared_ = std::move(statements);
}

void TUdbQuery::UnPrepare() {
    prepared_.clear();
}

const TUdbSQLStatement& TUdbQuery::StatementFor(std::size_t index, std::size_t count,
                                                const std::string& piece,
                                                TUdbSQLStatement& scratch) {
    const IUdbSQLSchemaResolver& resolver = database_->SchemaResolver();
    // Kept statements serve whichever database the query is on now, as long as the tables
    // they name are defined there as they were when they were bound.
    if (Prepared() && prepared_.size() == count) {
        TUdbSQLStatement& kept = prepared_[index];
        // A stale kept statement is replaced in place, so later runs find it current.
        if (!TBindingCheck(resolver).Current(kept))
            kept = TUdbParserEngine(&resolver).ParseStatement(piece);
        return kept;
    }
    scratch = TUdbParserEngine(&resolver).ParseStatement(piece);
    return scratch;
}

void TUdbQuery::PrepareExec() {
    if (!database_) RaiseUdbError(kErrNoEngine, "", kComponent, "ExecSQL");
    exec_db_ = &database_->ExecDatabase();
    executor_ = std::make_unique<TUdbQueryExecutor>(*exec_db_);
}

std::vector<TUdbSQLValue> TUdbQuery::ParamValues(const TUdbSQLStatement& statement) {
    std::vector<TUdbSQLValue> values;
    values.reserve(statement.Params.size());
    for (const std::string& name : statement.Params) {
        const TUdbParam* param = nullptr;
        for (const TUdbParam& p : params_)
            if (SameText(p.Name, name)) param = &p;
        TFieldValue value;
        // Example: ":Id" unbound and null, DataSource open with field Id = 7: the statement gets
        // 7. The query is never its own DataSource.
        if (param && param->HasValue()) {
            value = param->Value;
        } else if (DataSource && DataSource != this && DataSource->Active()) {
            try {
                value = DataSource->FieldByName(name).Value();
            } catch (const EUdbDatabaseError&) {
                // the master has no field of that name: the parameter stays null
            }
        }
        values.push_back(ToSQLValue(value));
    }
    return values;
}

int TUdbQuery::ExecuteOne(const TUdbSQLStatement& statement) {
    // Schema statements change definitions: the tables kept open for statements are closed.
    const bool schema = statement.Type != TUdbSQLStatementType::usSQLSelect &&
                        statement.Type != TUdbSQLStatementType::usSQLInsert &&
                        statement.Type != TUdbSQLStatementType::usSQLUpdate &&
                        statement.Type != TUdbSQLStatementType::usSQLDelete;
    // Statement tables are closed before and after the run, so none stays open across a definition
    // change.
    if (schema) database_->CloseStatementTables();
    TExecOptions options;
    options.MaxRecords = MaxRecords;
    options.StringSortOrder = database_->DefaultSortOrder();
    options.Params = ParamValues(statement);
    int rows = executor_->Execute(statement, options);
    if (schema) database_->CloseStatementTables();
    return rows;
}

void TUdbQuery::ExecSQL() {
    if (!database_) RaiseUdbError(kErrNoEngine, "", kComponent, "ExecSQL");
    if (Active()) Close();
    PrepareExec();
    std::vector<std::string> pieces = SplitSqlScript(sql_);
    // The same test SplitSqlScript uses, so script is true exactly when the text was cut at ";".
    size_t semicolon = sql_.find(';');
    bool script = semicolon != std::string::npos && semicolon + 1 < sql_.size();
    rows_affected_ = 0;
    // Runs on success and failure alike, so no executor outlives ExecSQL.
    auto finish = [&] {
        executor_.reset();
        exec_db_ = nullptr;
        // The text is now the last piece run: what was prepared from the whole script is gone.
        if (script) UnPrepare();
    };
    try {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (script) {
                // Each piece replaces the statement text, as it would when run on its own.
                sql_ = pieces[i];
                // Each piece gets its own parameter list from its own markers, old values carried
                // over by name.
                if (ParamCheck) RebuildParams();
            }
            TUdbSQLStatement scratch;
            // rows_affected_ ends as the last piece's count; prepared_ stays as it was until
            // finish, so StatementFor still matches it to the pieces.
            rows_affected_ = ExecuteOne(StatementFor(i, pieces.size(), pieces[i], scratch));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TUdbQuery::DoOpen() {
    PrepareExec();
    // The text always runs as one statement, trimmed and with a final ";" dropped.
    std::string text = Trim(sql_);
    if (!text.empty() && text.back() == ';') text.pop_back();
    TUdbSQLStatement scratch;
    const TUdbSQLStatement& statement = StatementFor(0, 1, text, scratch);
    TExecOptions options;
    options.MaxRecords = MaxRecords;
    options.RequestLive = RequestLive;
    options.StringSortOrder = database_->DefaultSortOrder();
    options.Params = ParamValues(statement);
    try {
        result_ = std::make_unique<TUdbResultSet>(executor_->Open(statement, options));
    } catch (...) {
        // Released only on failure; on success the executor stays for live posts and deletes until
        // DoClose.
        executor_.reset();
        exec_db_ = nullptr;
        throw;
    }
    fields_.clear();
    for (size_t i = 0; i < result_->ColumnNames.size(); ++i) {
        TInternalFieldDef f;
        f.FieldName = result_->ColumnNames[i];
        f.FieldNo = int(i) + 1;
        f.FieldIndex = int(i);
        // Missing type or size entries default to string and 0.
        f.DataType =
            i < result_->ColumnTypes.size() ? result_->ColumnTypes[i] : TFieldType::ftString;
        f.FieldSize = i < result_->ColumnSizes.size() ? result_->ColumnSizes[i] : 0;
        fields_.push_back(f);
    }
    // For an open query RowsAffected is every row of the result, filtered or not.
    rows_affected_ = int(result_->Rows.size());
    // No row is current until a move places one.
    row_ = -1;
}

void TUdbQuery::DoClose() {
    result_.reset();
    executor_.reset();
    exec_db_ = nullptr;
    fields_.clear();
    row_ = -1;
}

const std::vector<TInternalFieldDef>& TUdbQuery::DoFieldList() const {
    return fields_;
}

bool TUdbQuery::Live() const {
    return result_ && result_->Live;
}

bool TUdbQuery::Accept(size_t row) {
    // OnFilterRecord reads fields through row_, so row_ points at the candidate during the call
    // and is restored after.
    if (!filtered_ || !OnFilterRecord) return true;
    long saved = row_;
    row_ = long(row);
    bool accept = true;
    OnFilterRecord(*this, accept);
    row_ = saved;
    return accept;
}

bool TUdbQuery::MoveTo(long row, int step) {
    // Steps by step (+1 or -1) until a row passes the filter or the ends are passed; row_ is
    // unchanged when none passes.
    for (; row >= 0 && size_t(row) < result_->Rows.size(); row += step)
        if (Accept(size_t(row))) {
            row_ = row;
            if (AfterScroll) AfterScroll(*this);
            return true;
        }
    return false;
}

void TUdbQuery::First() {
    RequireActive("First");
    // First and Last drop a pending edit, while Next and Prior post it.
    if (state_ != TDataSetState::dsBrowse) Cancel();
    row_ = -1;
    bof_ = true;
    // Eof stays set when no row passes the filter.
    eof_ = !MoveTo(0, 1);
}

void TUdbQuery::Last() {
    RequireActive("Last");
    if (state_ != TDataSetState::dsBrowse) Cancel();
    row_ = -1;
    eof_ = true;
    // Searches backwards from the last row; Bof stays set when none passes.
    bof_ = !MoveTo(long(result_->Rows.size()) - 1, -1);
}

void TUdbQuery::Next() {
    RequireActive("Next");
    if (state_ != TDataSetState::dsBrowse) Post();
    // With no current row, Next only sets Eof.
    if (row_ < 0 || !MoveTo(row_ + 1, 1)) {
        eof_ = true;
        return;
    }
    bof_ = eof_ = false;
}

void TUdbQuery::Prior() {
    RequireActive("Prior");
    if (state_ != TDataSetState::dsBrowse) Post();
    if (row_ < 0 || !MoveTo(row_ - 1, -1)) {
        bof_ = true;
        return;
    }
    bof_ = eof_ = false;
}

uint32_t TUdbQuery::RecordCount() {
    RequireActive("RecordCount");
    uint32_t count = 0;
    for (size_t r = 0; r < result_->Rows.size(); ++r)
        if (Accept(r)) ++count;
    return count;
}

int TUdbQuery::RecNo() {
    RequireActive("RecNo");
    if (row_ < 0) return 0;
    int number = 0;
    // The 1-based position among accepted rows: rows 0 to 3 with row 1 rejected and row_ 3 give 3.
    for (long r = 0; r <= row_; ++r)
        if (Accept(size_t(r))) ++number;
    return number;
}

void TUdbQuery::Refresh() {
    RequireActive("Refresh");
    Close();
    // Reopening runs the statement again with the current parameter values.
    Open();
}

TFieldValue TUdbQuery::GetValue(const TInternalFieldDef& field) {
    RequireActive("GetValue");
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return edit_row_.at(size_t(field.FieldIndex));
    // With no current row every field reads null.
    if (row_ < 0 || size_t(row_) >= result_->Rows.size()) return {};
    return FromSQLValue(result_->Rows[size_t(row_)].at(size_t(field.FieldIndex)));
}

void TUdbQuery::SetValue(const TInternalFieldDef& field, const TFieldValue& value) {
    RequireActive("SetValue");
    if (!Live())
        RaiseUdbError(kErrInternal, "Cannot modify a read-only dataset", kComponent, "SetValue");
    RequireEditing("SetValue");
    edit_row_.at(size_t(field.FieldIndex)) = value;
}

void TUdbQuery::Append() {
    RaiseUdbError(kErrInternal, "Cannot modify a read-only dataset", kComponent, "Append");
}

void TUdbQuery::Edit() {
    RequireActive("Edit");
    if (!Live())
        RaiseUdbError(kErrInternal, "Cannot modify a read-only dataset", kComponent, "Edit");
    if (row_ < 0) RaiseUdbError(kErrRecordNotFound, "", kComponent, "Edit");
    // The current row is copied so SetValue changes only the copy until Post.
    edit_row_.clear();
    for (const TUdbSQLValue& v : result_->Rows[size_t(row_)]) edit_row_.push_back(FromSQLValue(v));
    state_ = TDataSetState::dsEdit;
}

void TUdbQuery::Post() {
    if (state_ != TDataSetState::dsEdit) return;
    if (BeforePost) BeforePost(*this);
    TExecRow values;
    for (const TFieldValue& v : edit_row_) values.push_back(ToSQLValue(v));
    // The whole edited row goes back through the executor at row_.
    executor_->PostLiveRow(*result_, size_t(row_), values);
    state_ = TDataSetState::dsBrowse;
    if (AfterPost) AfterPost(*this);
}

void TUdbQuery::Cancel() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        state_ = TDataSetState::dsBrowse;
}

void TUdbQuery::Delete() {
    RequireActive("Delete");
    if (!Live())
        RaiseUdbError(kErrInternal, "Cannot modify a read-only dataset", kComponent, "Delete");
    if (row_ < 0) RaiseUdbError(kErrRecordNotFound, "", kComponent, "Delete");
    executor_->DeleteLiveRow(*result_, size_t(row_));
    // When row_ is past the rows left after the delete, it moves to the last row, or to -1 with
    // Eof set when none are left.
    if (size_t(row_) >= result_->Rows.size()) {
        row_ = long(result_->Rows.size()) - 1;
        eof_ = row_ < 0;
    }
}

bool TUdbQuery::Locate(const std::string& fields, const std::vector<TFieldValue>& values,
                       TLocateOptions options) {
    RequireActive("Locate");
    std::vector<int> columns;
    size_t start = 0;
    // Names are ";"-separated; "<=" lets the name after the last ";" be read, and empty names are
    // skipped: "Name; City" gives two columns.
    while (start <= fields.size()) {
        size_t end = fields.find(';', start);
        if (end == std::string::npos) end = fields.size();
        std::string name = Trim(fields.substr(start, end - start));
        if (!name.empty()) {
            auto it = std::find_if(fields_.begin(), fields_.end(), [&](const TInternalFieldDef& f) {
                return SameText(f.FieldName, name);
            });
            if (it == fields_.end()) RaiseUdbError(kErrNoSuchField, name, kComponent, "Locate");
            columns.push_back(it->FieldIndex);
        }
        start = end + 1;
    }
    if (columns.size() != values.size())
        RaiseUdbError(kErrNoSuchField, fields, kComponent, "Locate");
    for (size_t r = 0; r < result_->Rows.size(); ++r) {
        // Rows the filter rejects never match, and the first match wins.
        bool match = Accept(r);
        for (size_t i = 0; i < columns.size() && match; ++i)
            match = CompareForLocate(FromSQLValue(result_->Rows[r][size_t(columns[i])]), values[i],
                                     options.CaseInsensitive, options.PartialKey) == 0;
        if (match) {
            row_ = long(r);
            bof_ = eof_ = false;
            return true;
        }
    }
    return false;
}

TUdbBookmark TUdbQuery::GetBookmark() {
    RequireActive("GetBookmark");
    // The address is row_ + 1, so 0 means no current row.
    return row_ < 0 ? TUdbBookmark{} : TUdbBookmark{uint32_t(row_ + 1), 0};
}

void TUdbQuery::GotoBookmark(const TUdbBookmark& bookmark) {
    if (!BookmarkValid(bookmark))
        RaiseUdbError(kErrInternal, "Bookmark not found", kComponent, "GotoBookmark");
    row_ = long(bookmark.Address) - 1;
    bof_ = eof_ = false;
}

bool TUdbQuery::BookmarkValid(const TUdbBookmark& bookmark) {
    RequireActive("BookmarkValid");
    // Valid for addresses 1 up to the number of result rows.
    return bookmark.Address > 0 && bookmark.Address <= result_->Rows.size();
}

int TUdbQuery::CompareBookmarks(const TUdbBookmark& a, const TUdbBookmark& b) {
    return a.Address < b.Address ? -1 : (a.Address > b.Address ? 1 : 0);
}

std::vector<uint8_t> TUdbQuery::ReadBlob(const std::string& field) {
    TFieldValue v = FieldByName(field).Value();
    auto* s = std::get_if<std::string>(&v);
    // The bytes of a string value; any other value gives an empty blob.
    return s ? std::vector<uint8_t>(s->begin(), s->end()) : std::vector<uint8_t>{};
}

void TUdbQuery::WriteBlob(const std::string& field, std::vector<uint8_t> value) {
    // An empty blob is written as null.
    FieldByName(field).SetValue(
        value.empty() ? TFieldValue{} : TFieldValue(std::string(value.begin(), value.end())));
}

}  // namespace pgh
