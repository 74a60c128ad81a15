#pragma once
// The fixed texts of file input/output failures that storage and locking both put into their
// errors' details, byte for byte as callers and logs know them. Code branches on error codes
// (udb_error.h), never on these texts.

namespace pgh::iomsg {

// 9217 when fewer bytes were read or written than asked for.
inline constexpr const char* kReadIncomplete = "Unable to complete file read operation";
inline constexpr const char* kWriteIncomplete = "Unable to complete file write operation";
// 9217 when a sync of the file failed.
inline constexpr const char* kFlushFailed = "The file buffers could not be flushed";
// 8449, followed by the system's text of the failure.
inline constexpr const char* kOpenFailed = "Unable to open file. Error type of: ";

}  // namespace pgh::iomsg
