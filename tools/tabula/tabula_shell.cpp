/*
 * Implements the terminal and script shell over one database connection owned by TTabulaSession.
 * Open must succeed before lines are fed. FeedLine runs dot commands at once and collects SQL
 * lines in pending_ until a line ends with ";", then RunSql hands the collected text to
 * RunSqlText; FinishInput runs what is left at end of input. Each command catches the engine's
 * error and reports it on Err, adding the processes that hold the file when the engine needs an
 * exclusive connection.
 */
#include "tools/tabula/tabula_shell.h"

#include <iostream>
#include <sstream>

#include "engine/connection/database_connection.h"
#include "engine/connection/database_maintenance.h"
#include "engine/errors/udb_error.h"
#include "engine/schema/field_type.h"
#include "engine/schema/table_def.h"
#include "engine/sql/sql_token.h"
#include "platform/text/ascii_case.h"
#include "tools/tabula/file_holders.h"
#include "tools/tabula/sql_runner.h"

namespace pgh {
namespace {

std::string Trim(const std::string& s) {
    return std::string(AsciiTrim(s));
}

// Turns index option bits into a comma-separated list in fixed order; primary plus descending
// gives "ixPrimary, ixDescending", and no bits give "".
std::string IndexOptions(unsigned options) {
    std::string text;
    auto add = [&](const char* name) { text += text.empty() ? name : std::string(", ") + name; };
    if (options & ixPrimary) add("ixPrimary");
    if (options & ixUnique) add("ixUnique");
    if (options & ixDescending) add("ixDescending");
    if (options & ixCaseInsensitive) add("ixCaseInsensitive");
    return text;
}

constexpr const char* kFileHeldOpenBy = "The database file is held open by ";
constexpr const char* kFileOpenElsewhere = "The database file is open in another process";
constexpr const char* kUseExclusive =
    "Open the database with tabula --exclusive when no other program has it open";

}  // namespace

// Only the first token of each statement is examined, tracked by start, so ALTER or DROP later in
// a statement does not count.
bool ScriptNeedsExclusive(const std::string& text) {
    std::vector<TUdbTokenItem> tokens;
    try {
        tokens = TokenizeSQL(text);
    } catch (const EUdbDatabaseError&) {
        return false;  // the statement's own run reports the error
    }
    bool start = true;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TUdbSQLToken kind = tokens[i].Kind;
        if (kind == TUdbSQLToken::utEndOfStatement) {
            start = true;
            continue;
        }
        if (!start) continue;
        start = false;
        // For CREATE, INDEX must be the second or third token, which covers CREATE INDEX and
        // CREATE UNIQUE INDEX but not CREATE TABLE.
        if (kind == TUdbSQLToken::utALTER || kind == TUdbSQLToken::utDROP) return true;
        // CREATE INDEX, CREATE UNIQUE INDEX
        if (kind == TUdbSQLToken::utCREATE)
            for (size_t j = i + 1; j < tokens.size() && j <= i + 2; ++j)
                if (tokens[j].Kind == TUdbSQLToken::utINDEX) return true;
    }
    return false;
}

// The BeforeLogin hook is installed only when some credential variable is set. It copies the
// engine's current key, user and password into a request, lets TabulaLogin's callback overwrite
// the fields whose variable is set, and writes all three back.
TTabulaSession::TTabulaSession(const std::string& path, TShellStreams io, bool exclusive)
    : io_(io), path_(path) {
    db_.SetDataBaseName(path);
    db_.SetExclusive(exclusive);
    TConnectLogin login = TabulaLogin();
    if (login.OnLogin) {
        db_.BeforeLogin = [login](TUdbDataBase&, std::string& user, std::string& password,
                                  std::string& key) {
            TLoginRequest request;
            request.MasterKey = key;
            request.UserName = user;
            request.Password = password;
            login.OnLogin(request);
            key = request.MasterKey;
            user = request.UserName;
            password = request.Password;
        };
    }
}

// Every exception is swallowed because a destructor that throws while another exception unwinds
// would terminate the program.
TTabulaSession::~TTabulaSession() {
    try {
        // Leaving the shell commits nothing by itself: an open transaction is rolled back.
        if (db_.InTransaction()) db_.Rollback();
        db_.Close();
    } catch (...) {
    }
}

void TTabulaSession::Open() {
    // With --exclusive, the file is probed before connecting. If it is open elsewhere,
    // kErrNeedsExclusive is raised naming the holders /proc reveals, or a generic message when
    // none can be seen.
    if (db_.Exclusive() && IsOpenElsewhere(path_)) {
        std::string holders = DescribeFileHolders(FindFileHolders(path_));
        RaiseUdbError(kErrNeedsExclusive,
                      holders.empty() ? std::string(kFileOpenElsewhere)
                                      : std::string(kFileHeldOpenBy) + holders,
                      "tabula", "Open");
    }
    db_.Open();
}

bool TTabulaSession::Fail(const std::string& message) {
    io_.Err << message << "\n";
    io_.Err.flush();
    return false;
}

bool TTabulaSession::Fail(const EUdbDatabaseError& error) {
    std::string message = error.what();
    // For a non-exclusive session, holders that can be seen are named; when none are visible, the
    // hint suggests --exclusive.
    if (error.ErrorCode() == kErrNeedsExclusive && !db_.Exclusive()) {
        std::string holders = DescribeFileHolders(FindFileHolders(path_));
        message += holders.empty() ? std::string("\n") + kUseExclusive
                                   : std::string("\n") + kFileHeldOpenBy + holders;
    }
    return Fail(message);
}

void TTabulaSession::PrintTables() {
    for (const std::string& name : db_.GetTableNames()) io_.Out << name << "\n";
}

void TTabulaSession::PrintSchema(const std::string& table) {
    // An unknown table raises kErrNoSuchTable, which RunDotCommand catches and reports.
    std::optional<TTableDef> def = db_.Connection().FindTableDef(table);
    if (!def) RaiseUdbError(kErrNoSuchTable, table, "tabula", ".schema");
    io_.Out << "Field\tType\tSize\tRequired\n";
    for (const TInternalFieldDef& f : def->InternalFields) {
        // Hidden fields are left out of the listing, as hidden indexes and key fields are below.
        if (f.Hidden) continue;
        io_.Out << f.FieldName << "\t" << FieldTypeName(f.DataType) << "\t" << DeclaredFieldSize(f)
                << "\t" << (f.Required ? "True" : "False") << "\n";
    }
    PrintIndexes(table);
}

void TTabulaSession::PrintIndexes(const std::string& table) {
    std::optional<TTableDef> def = db_.Connection().FindTableDef(table);
    if (!def) RaiseUdbError(kErrNoSuchTable, table, "tabula", ".indexes");
    io_.Out << "Index\tFields\tOptions\n";
    for (const TInternalIndexDef& index : def->InternalIndexDefs) {
        if (index.Hidden) continue;
        std::string fields;
        // Visible key fields are joined with ";", e.g. "Name;City".
        for (const TKeyFieldItem* key : def->KeyFieldsOf(index.IndexName)) {
            if (key->Hidden) continue;
            fields += (fields.empty() ? "" : ";") + key->FieldName;
        }
        unsigned options =
            (index.Primary ? unsigned(ixPrimary) : 0u) | (index.Unique ? unsigned(ixUnique) : 0u);
        bool descending = false, insensitive = false;
        // Descending and case-insensitive belong to key fields; the index shows an option if any
        // visible key field has it.
        for (const TKeyFieldItem* key : def->KeyFieldsOf(index.IndexName)) {
            if (key->Hidden) continue;
            descending = descending || key->Descending;
            insensitive = insensitive || key->CaseInsensitive;
        }
        if (descending) options |= ixDescending;
        if (insensitive) options |= ixCaseInsensitive;
        io_.Out << index.IndexName << "\t" << fields << "\t" << IndexOptions(options) << "\n";
    }
}

bool TTabulaSession::RunDotCommand(const std::string& line) {
    std::istringstream words(line);
    std::string command, argument, extra;
    // At most three words are read; a nonempty extra means too many arguments, so ".schema a b" is
    // rejected.
    words >> command >> argument >> extra;
    try {
        if (command == ".tables" && argument.empty()) {
            PrintTables();
        } else if (command == ".schema" && !argument.empty() && extra.empty()) {
            PrintSchema(argument);
        } else if (command == ".indexes" && !argument.empty() && extra.empty()) {
            PrintIndexes(argument);
        } else if (command == ".begin" && argument.empty()) {
            db_.StartTransaction();
        } else if (command == ".commit" && argument.empty()) {
            db_.Commit();
        } else if (command == ".rollback" && argument.empty()) {
            db_.Rollback();
        } else {
            return Fail("unknown command or wrong arguments: " + line +
                        "\n(.tables, .schema TABLE, .indexes TABLE, .begin, .commit, .rollback)");
        }
    } catch (const EUdbDatabaseError& e) {
        return Fail(e);
    }
    // ReadEditedLine writes the prompt straight to descriptor 1, so Out is flushed to make results
    // appear before the next prompt.
    io_.Out.flush();
    return true;
}

bool TTabulaSession::RunSql(const std::string& text) {
    try {
        RunSqlText(db_, text, io_.Out);
    } catch (const EUdbDatabaseError& e) {
        return Fail(e);
    }
    io_.Out.flush();
    return true;
}

bool TTabulaSession::FeedLine(const std::string& line) {
    std::string trimmed = Trim(line);
    // A dot command is recognised only between statements; inside a pending statement a line
    // starting with "." is kept as SQL.
    if (pending_.empty() && trimmed.starts_with(".")) return RunDotCommand(trimmed);
    // Blank lines between statements are ignored, but blank lines inside one are kept.
    if (pending_.empty() && trimmed.empty()) return true;
    pending_ += line + "\n";
    // A statement runs only when a line's last non-blank character is ";". Example: "SELECT" then
    // "1;" run as "SELECT\n1;\n", and several statements ending on one line run together.
    if (trimmed.empty() || trimmed.back() != ';') return true;
    // Clearing after the move leaves pending_ empty, since a moved-from string's contents are
    // unspecified.
    std::string text = std::move(pending_);
    pending_.clear();
    return RunSql(text);
}

bool TTabulaSession::FinishInput() {
    std::string text = std::move(pending_);
    pending_.clear();
    // Leftover text that is only whitespace counts as success without running.
    return Trim(text).empty() || RunSql(text);
}

bool TTabulaSession::RunScript(const std::string& text, bool keep_going) {
    std::istringstream lines(text);
    std::string line;
    bool ok = true;
    while (std::getline(lines, line)) {
        if (!FeedLine(line)) {
            ok = false;
            if (!keep_going) return false;
        }
    }
    // With keep_going, FinishInput still runs after a failure; without it, the early return means
    // leftover lines never run.
    return FinishInput() && ok;
}

int TabulaShell(const std::string& path, TShellStreams io, bool exclusive) {
    TTabulaSession session(path, io, exclusive);
    try {
        session.Open();
    } catch (const EUdbDatabaseError& e) {
        io.Err << e.what() << "\n";
        return 1;
    }
    if (!io.Terminal) {
        // A script: each statement runs as soon as its line is read; the first error ends it.
        std::string line;
        while (std::getline(io.In, line))
            if (!session.FeedLine(line)) return 1;
        return session.FinishInput() ? 0 : 1;
    }
    std::vector<std::string> history;
    std::string line;
    // The continuation prompt shows while a statement awaits its ";". Every non-blank line goes
    // into history as typed, failing ones too. .quit and .exit work only between statements.
    while (ReadEditedLine(session.Pending() ? "   ...> " : "tabula> ", line, history)) {
        std::string trimmed = Trim(line);
        if (!trimmed.empty()) history.push_back(line);
        if (!session.Pending() && (trimmed == ".quit" || trimmed == ".exit")) break;
        // Errors are already on Err, so the interactive shell carries on and always exits 0.
        session.FeedLine(line);
    }
    return 0;
}

int TabulaScript(const std::string& path, const std::string& text, TShellStreams io,
                 bool exclusive) {
    // Exclusive mode is switched on only when the probe finds no other connection; otherwise the
    // script opens shared as asked.
    if (!exclusive && ScriptNeedsExclusive(text) && !IsOpenElsewhere(path)) exclusive = true;
    TTabulaSession session(path, io, exclusive);
    try {
        session.Open();
    } catch (const EUdbDatabaseError& e) {
        io.Err << e.what() << "\n";
        return 1;
    }
    // A -c script stops at its first failing line.
    return session.RunScript(text, false) ? 0 : 1;
}

int TabulaRebuild(const std::string& path, TShellStreams io) {
    try {
        // last starts at -1 so the first report prints even at 0%, and a repeated percent is not
        // redrawn; the callback's bool argument is not used.
        int last = -1;
        bool done = RebuildDatabase(
            path,
            [&](int percent, bool&) {
                if (percent == last) return;
                last = percent;
                io.Out << "\rRebuilding " << percent << "%" << std::flush;
            },
            TabulaLogin());
        // A newline ends the "\r" progress line only when one was printed.
        if (last >= 0) io.Out << "\n";
        io.Out << (done ? "Rebuilt " : "Rebuild stopped, database unchanged: ") << path << "\n";
        return done ? 0 : 1;
    } catch (const EUdbDatabaseError& e) {
        // An error may interrupt a progress line, so a newline goes to Out first.
        io.Out << "\n";
        io.Err << e.what() << "\n";
        return 1;
    }
}

}  // namespace pgh
