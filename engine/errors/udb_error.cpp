/*
 * Maps engine error codes to their texts, builds the message of an engine error and raises it.
 * RaiseUdbError first writes the raise to TDBLogger and then throws EUdbDatabaseError. The
 * exception's what() text comes from FormatUdbErrorMessage, while the code, code text, detail and
 * component are kept as separate members for callers that need them one by one.
 */
#include "engine/errors/udb_error.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "engine/errors/db_logger.h"

namespace pgh {

namespace {

// One row of the code table: a code and its fixed text.
struct CodeEntry {
    int code;
    const char* text;
};

// Every code the engine raises, sorted by code. The texts are the engine's own, byte for byte
// (note the trailing blank of 9729).
constexpr std::array kCodes = std::to_array<CodeEntry>({
    {8449, "Cannot open the requested file"},
    {8450, "I/O error on a system file"},
    {8451, "Data structure corruption"},
    {8581, "There was an unexpected internal error in the database engine"},
    {8582, "The database file could not be created"},
    {8708, "Record Deleted/Key Modified"},
    {8710, "Record was not found"},
    {8961, "Corrupt Header"},
    {9217, "Disk read failure"},
    {9344, "File copy failed"},
    {9486, "Too many clients"},
    {9492, "None or too many Fields in Table Create"},
    {9600, "The database file size limit has been reached"},
    {9601, "The database table limit has been reached"},
    {9602, "Key size too large"},
    {9604, "Too many indexes"},
    {9606, "The field length is invalid"},
    {9645, "SQL Error"},
    {9650, "Single row result set returned multiple rows"},
    {9656, "Subquery result set returned multiple columns"},
    {9729, "Key violation "},
    {9988, "File not found"},
    {9997, "Index does not exist"},
    {10000, "Invalid field type"},
    {10015, "Invalid password/username given"},
    {10024, "No such table"},
    {10036, "Bad user name or password"},
    {10038, "Invalid field name"},
    {10041, "Name is reserved"},
    {10053, "Invalid table delete request"},
    {10058, "Invalid time value"},
    {10059, "Invalid date value"},
    {10112, "There is no connection to a database engine"},
    {10116, "No such field"},
    {10118, "Database name is invalid"},
    {10120, "Cannot perform this operation on a connected database"},
    {10121, "Cannot perform this operation without exclusive database access"},
    {10122, "Cannot perform this operation while a transaction is active"},
    {10123, "The requested object cannot be edited"},
    {10125, "The generator name is invalid"},
    {10248, "This operation cannot be performed without a prior lock"},
    {10249, "The requested lock could not be obtained. The request timed out"},
    {10256, "Transaction already active"},
    {10257, "There are no active transactions"},
    {10501, "Database is read-only"},
    {10624, "You do not have the privilege/s required to perform this function"},
    {10756, "Operation not applicable"},
    {10766, "The requested operation cannot be performed on this table type"},
    {10880, "The requested operation cannot be performed on an in-memory database"},
    {11010, "No such file or directory"},
    {12041, "Higher database level required"},
    {13060, "Table already exists"},
});

// The order is checked at compile time because UdbErrorCodeText searches the table by binary
// search, which is only correct on a sorted table. A code added out of order stops the build.
static_assert(std::is_sorted(kCodes.begin(), kCodes.end(),
                             [](const CodeEntry& a, const CodeEntry& b) { return a.code < b.code; }));

}  // namespace

const char* UdbErrorCodeText(int code) {
    // lower_bound finds the first entry whose code is not below the one asked for, and only an
    // exact match returns its text. 8582 finds its own row, while 8583 lands on 8708 and gives
    // "Error code unknown".
    auto it = std::lower_bound(kCodes.begin(), kCodes.end(), code,
                               [](const CodeEntry& e, int c) { return e.code < c; });
    return it != kCodes.end() && it->code == code ? it->text : "Error code unknown";
}

std::string FormatUdbErrorMessage(int code, const std::string& detail) {
    // The second line of the message starts after CR LF and a leading blank.
    std::string message = "The Tabula database engine raised an error\r\n ";
    // With a detail, code 9217 and detail X give "Disk read failure (error code #9217) - X".
    // Without one, they give "(error code #9217). Disk read failure". The two forms differ in
    // order and punctuation, so callers that match texts see both.
    if (!detail.empty()) {
        message += UdbErrorCodeText(code);
        message += " (error code #" + std::to_string(code) + ") - " + detail;
    } else {
        message += "(error code #" + std::to_string(code) + "). " + UdbErrorCodeText(code);
    }
    return message;
}

EUdbDatabaseError::EUdbDatabaseError(int code, std::string detail, std::string component)
    : std::runtime_error(FormatUdbErrorMessage(code, detail)),
      code_(code),
      code_text_(UdbErrorCodeText(code)),
      detail_(std::move(detail)),
      component_(std::move(component)) {}

void RaiseUdbError(int code, std::string detail, std::string_view component,
                   std::string_view operation) {
    // Logging comes before the throw, so every raise is in the log even when a caller catches it
    // and carries on. detail is used here before it is moved into the exception.
    TDBLogger::Instance().LogError(operation, component, code, UdbErrorCodeText(code), detail);
    throw EUdbDatabaseError(code, std::move(detail), std::string(component));
}

}  // namespace pgh
