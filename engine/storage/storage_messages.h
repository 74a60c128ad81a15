#pragma once
// The fixed texts that the storage layer puts into its errors' details, byte for byte as callers
// and logs know them, shown after the code text. The texts of failed file reads, writes and
// syncs, which locking shares, are in errors/io_messages.h. Code branches on error codes
// (udb_error.h), never on these texts.

namespace pgh::storemsg {

// Recovery of a commit that did not finish (rollback_journal.h).
// The detail of error 10501 when a hot journal stops a connection that cannot write the file
// (it has the read-only attribute, or this process may not open it for writing).
inline constexpr const char* kJournalNeedsWriter =
    "A commit that did not finish must be recovered by a connection that can write the "
    "database file";
// The detail of error 8708 when a connection's commit finds that another connection died in the
// middle of its commit while this transaction ran: the transaction may have read pages of that
// half-written commit, so it is refused (and is to be rolled back and repeated) once the
// journal has been replayed.
inline constexpr const char* kCrashedCommitUndone =
    "A commit of another connection did not finish and has been undone; repeat the transaction";
// 9217, followed by the journal's path.
inline constexpr const char* kJournalNotDeleted = "The rollback journal could not be deleted: ";
// 9217 when the private file for the spilled pages of a large transaction cannot be made.
inline constexpr const char* kSpillFileNotMade =
    "Unable to make a file for the pages of a large transaction";

// The file (8581 unless said otherwise).
inline constexpr const char* kFileSizeUnknown = "Unable to get file size";
inline constexpr const char* kCryptKeyOnOpenFile = "Cannot set Crypt key on an opened file";
inline constexpr const char* kCryptKeyNotSet = "Crypt key not set before opening";
// 8451.
inline constexpr const char* kFileTooShort = "The database file is too short";
// 12041, followed by the file's format version.
inline constexpr const char* kDiskFormatIs = "Current database disk format is ";

// Map pages and blocks (8581; 8451 for an invalid block address, followed by the address).
inline constexpr const char* kMapFlagsCorrupted = "Error in setting map flags - mapping corrupted";
inline constexpr const char* kIllegalMapPageAddress = "Illegal map page address";
inline constexpr const char* kMapPageNumberInvalid = "Map Page pageno invalid";
inline constexpr const char* kMapPageAddressInvalid = "Map Page address invalid";
inline constexpr const char* kBlockAddressInvalid = "Block address is invalid: ";
inline constexpr const char* kBlockRequestTooSmall = "Block request sizes < block size";
inline constexpr const char* kEmptySegmentInvalid = "Empty segment found is invalid";
inline constexpr const char* kFirstEmptyNotSet = "DiskIOInterface - non global first empty not set";
inline constexpr const char* kHeaderMapperNotSet =
    "Base address of table header mapper has not been set";
inline constexpr const char* kBlockSizeNotSet = "Unable to initialize header - size not set";

// Headers (8581; 8451 for a directory entry or a header block that is not what it should be).
inline constexpr const char* kGlobalHeaderOffset = "DB Header. Item offset is out of range";
inline constexpr const char* kTableHeaderOffset = "Table header: The offset value is out of range";
inline constexpr const char* kTableIdNotFound = "The TableID could not be found: ";

}  // namespace pgh::storemsg
