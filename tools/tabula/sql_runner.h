#pragma once
// Runs SQL text against a database as ExecSQL runs it and writes what the shell shows: for a
// SELECT a header line of column names and one line per row, values separated by one tab; for
// any other statement "N rows affected".

#include <iosfwd>
#include <string>

namespace pgh {

class TUdbDataBase;

void RunSqlText(TUdbDataBase& db, const std::string& text, std::ostream& out);

}  // namespace pgh
