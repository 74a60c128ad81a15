#pragma once
// The raw record copy that the table and database rebuilds use: every live record found in the
// pages of the source table's record store is inserted into the target table, fields matched by
// name, so that it works even when the source's indexes are damaged.

#include <functional>
#include <string>

namespace pgh {

class TOpenTable;

// percent: whole-number progress over the source blocks; setting abort stops after the current
// block (the records copied so far are committed).
using TRawCopyProgress = std::function<void(int percent, bool& abort)>;

// Copies the live records of source into target inside transactions of the target database
// (committed every 100 source blocks and at the end), keeping auto-increment values. Logs its
// steps to the engine log and saves the log as "dblog.txt" in log_directory (when not empty).
// Returns the number of records that could not be posted; *aborted (when given) tells whether
// the progress handler stopped the copy.
int CopyRawTableData(TOpenTable& source, TOpenTable& target, const TRawCopyProgress& progress,
                     const std::string& log_directory, bool* aborted = nullptr);

}  // namespace pgh
