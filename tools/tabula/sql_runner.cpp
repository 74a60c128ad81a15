#include "tools/tabula/sql_runner.h"

#include "engine/errors/udb_error.h"

namespace pgh {

void RunSqlText(TUdbDataBase&, const std::string&, std::ostream&) {
    RaiseUdbError(9645, "SQL statements cannot be run: this build has no query execution", "tabula",
                  "RunSql");
}

}  // namespace pgh
