#pragma once
// The engine's one error type. Every engine failure is an EUdbDatabaseError carrying a numeric
// code from the engine's code table, the code's text, an optional detail and the name of the
// component that raised it. Raise through RaiseUdbError so the engine log sees every raise.

#include <stdexcept>
#include <string>
#include <string_view>

namespace pgh {

// The engine's error codes, named after their texts (the code table of udb_error.cpp).
enum TUdbErrorCode : int {
    kErrTargetExists = 1,           // A copy's target exists (no text: the message is the path)
    kErrCannotOpenFile = 8449,      // Cannot open the requested file
    kErrSystemFileIO = 8450,        // I/O error on a system file
    kErrCorruption = 8451,          // Data structure corruption
    kErrInternal = 8581,            // There was an unexpected internal error in the database engine
    kErrCannotCreateFile = 8582,    // The database file could not be created
    kErrRecordChanged = 8708,       // Record Deleted/Key Modified
    kErrRecordNotFound = 8710,      // Record was not found
    kErrCorruptHeader = 8961,       // Corrupt Header
    kErrDiskIO = 9217,              // Disk read failure
    kErrFileCopyFailed = 9344,      // File copy failed
    kErrTooManyClients = 9486,      // Too many clients
    kErrFieldCount = 9492,          // None or too many Fields in Table Create
    kErrFileSizeLimit = 9600,       // The database file size limit has been reached
    kErrTableLimit = 9601,          // The database table limit has been reached
    kErrKeyTooLarge = 9602,         // Key size too large
    kErrTooManyIndexes = 9604,      // Too many indexes
    kErrFieldLength = 9606,         // The field length is invalid
    kErrSQL = 9645,                 // SQL Error
    kErrSubqueryRows = 9650,        // Single row result set returned multiple rows
    kErrSubqueryColumns = 9656,     // Subquery result set returned multiple columns
    kErrKeyViolation = 9729,        // Key violation
    kErrFileNotFound = 9988,        // File not found
    kErrNoSuchIndex = 9997,         // Index does not exist
    kErrFieldType = 10000,          // Invalid field type
    kErrInvalidLogin = 10015,       // Invalid password/username given
    kErrNoSuchTable = 10024,        // No such table
    kErrBadUserOrPassword = 10036,  // Bad user name or password
    kErrFieldName = 10038,          // Invalid field name
    kErrReservedName = 10041,       // Name is reserved
    kErrTableDelete = 10053,        // Invalid table delete request
    kErrTimeValue = 10058,          // Invalid time value
    kErrDateValue = 10059,          // Invalid date value
    kErrNoEngine = 10112,           // There is no connection to a database engine
    kErrNoSuchField = 10116,        // No such field
    kErrDatabaseName = 10118,       // Database name is invalid
    kErrConnected = 10120,          // Cannot perform this operation on a connected database
    kErrNeedsExclusive = 10121,  // Cannot perform this operation without exclusive database access
    kErrTransactionActive = 10122,  // Cannot perform this operation while a transaction is active
    kErrNotEditable = 10123,        // The requested object cannot be edited
    kErrGeneratorName = 10125,      // The generator name is invalid
    kErrNoLock = 10248,             // This operation cannot be performed without a prior lock
    kErrLockTimeout = 10249,  // The requested lock could not be obtained. The request timed out
    kErrTransactionAlreadyActive = 10256,  // Transaction already active
    kErrNoTransaction = 10257,             // There are no active transactions
    kErrReadOnly = 10501,                  // Database is read-only
    kErrNoPrivilege = 10624,    // You do not have the privilege/s required to perform this function
    kErrNotApplicable = 10756,  // Operation not applicable
    kErrTableType = 10766,      // The requested operation cannot be performed on this table type
    kErrInMemory = 10880,    // The requested operation cannot be performed on an in-memory database
    kErrNoSuchFile = 11010,  // No such file or directory
    kErrHigherLevel = 12041,  // Higher database level required
    kErrTableExists = 13060,  // Table already exists
};

class EUdbDatabaseError : public std::runtime_error {
  public:
    // The message is "The Tabula database engine raised an error\r\n %s (error code #%d) - %s"
    // with a detail, "The Tabula database engine raised an error\r\n (error code #%d). %s"
    // without one.
    EUdbDatabaseError(int code, std::string detail, std::string component = {});

    int ErrorCode() const { return code_; }
    const std::string& CodeText() const { return code_text_; }
    const std::string& Detail() const { return detail_; }
    const std::string& Component() const { return component_; }

  private:
    int code_;
    std::string code_text_;
    std::string detail_;
    std::string component_;
};

// The text of a code, "Error code unknown" for a code the table does not hold.
const char* UdbErrorCodeText(int code);

// Formats the message of an error as the engine shows it.
std::string FormatUdbErrorMessage(int code, const std::string& detail);

// Writes the raise to the engine log under `operation` (such as "TDiskMgr.Open") and throws.
[[noreturn]] void RaiseUdbError(int code, std::string detail = {}, std::string_view component = {},
                                std::string_view operation = {});

}  // namespace pgh
