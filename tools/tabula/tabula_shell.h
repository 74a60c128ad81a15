#pragma once
// The SQL shell over one database file: statements ending with ";" and dot commands, read from a
// terminal with prompts and line editing, or from a script. TTabulaSession holds the open
// database; the functions below are the `tabula FILE`, `tabula FILE -c TEXT` and
// `tabula rebuild FILE` commands.

#include <memory>
#include <string>
#include <vector>

#include "engine/components/udb_database.h"
#include "engine/errors/udb_error.h"
#include "tools/tabula/tabula_commands.h"

namespace pgh {

class TTabulaSession {
  public:
    // exclusive: the connection shares the file with no other (schema changes need that).
    TTabulaSession(const std::string& path, TShellStreams io, bool exclusive = false);
    ~TTabulaSession();

    // Connects to the database; raises the engine's error when it cannot be opened, and 10121
    // naming the processes that hold the file open when an exclusive connection cannot be had.
    void Open();
    // Runs one dot command line; false on error (message already on Err).
    bool RunDotCommand(const std::string& line);
    // Runs SQL text as ExecSQL runs it, printing each SELECT's rows or "N rows affected"; false
    // on error.
    bool RunSql(const std::string& text);
    // Runs a whole script: dot command lines and statements ending with ";". Stops at the first
    // error unless keep_going; returns false when any part failed.
    bool RunScript(const std::string& text, bool keep_going);
    // One line of input: a dot command, or part of a statement that runs when a line ends with
    // ";". False when what ran failed.
    bool FeedLine(const std::string& line);
    // Runs a statement left without its ";" at the end of the input.
    bool FinishInput();
    bool Pending() const { return !pending_.empty(); }
    TUdbDataBase& DataBase() { return db_; }

  private:
    bool Fail(const std::string& message);
    // The error's message; for 10121 with the processes that hold the file open, when known.
    bool Fail(const EUdbDatabaseError& error);
    void PrintTables();
    void PrintSchema(const std::string& table);
    void PrintIndexes(const std::string& table);

    TShellStreams io_;
    std::string path_;
    TUdbDataBase db_;
    std::string pending_;  // lines of a statement not yet ended by ";"
};

// True when a statement of the text changes a schema in a way that needs an exclusive connection
// (ALTER, DROP, CREATE INDEX).
bool ScriptNeedsExclusive(const std::string& text);

int TabulaShell(const std::string& path, TShellStreams io, bool exclusive = false);
// A script whose statements need an exclusive connection gets one by itself when no other
// process has the file open.
int TabulaScript(const std::string& path, const std::string& text, TShellStreams io,
                 bool exclusive = false);
int TabulaRebuild(const std::string& path, TShellStreams io);

// Reads one line from a terminal with simple editing (left/right, home/end, backspace, delete,
// history with up/down); false at end of input.
bool ReadEditedLine(const std::string& prompt, std::string& line,
                    std::vector<std::string>& history);

}  // namespace pgh
