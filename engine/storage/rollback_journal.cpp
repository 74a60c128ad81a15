/*
 * Writes and reads the rollback journal file beside a database. TJournalWriter creates it with a
 * checksummed header and appends one checksummed record per old page at a running offset. Seal
 * then syncs the file and its folder before the database is written, and Remove deletes the
 * journal afterwards. TJournalReader::Read accepts a journal only when its exact size and every
 * check value are right. BelongsTo matches it to the database's definition block and size, and
 * Replay copies the old pages back, cuts appended pages off and syncs.
 */
#include "engine/storage/rollback_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/errors/io_messages.h"
#include "engine/errors/udb_error.h"
#include "engine/storage/db_definition.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TRollbackJournal";
constexpr uint8_t kMagic[8] = {'P', 'G', 'H', 'J', 'R', 'N', 'L', 0};
constexpr uint32_t kHeaderCheckOffset = 44;

uint32_t Crc(const uint8_t* data, size_t length) {
    // zlib's CRC-32 started from its own initial value, so stored checks are plain CRC-32 of the
    // bytes covered.
    return uint32_t(crc32(crc32(0, nullptr, 0), data, uInt(length)));
}

bool ReadAll(IUdbFileIO& io, uint64_t offset, void* buffer, size_t length) {
    // A short read counts as a failure, just like an error return.
    return io.ReadAt(offset, buffer, length) == long(length);
}

}  // namespace

std::string JournalPath(const std::string& database_path) {
    return database_path + "-journal";
}

TJournalWriter::TJournalWriter(std::string database_path, TOpenIO wrap)
    : path_(JournalPath(database_path)), wrap_(std::move(wrap)) {}

TJournalWriter::~TJournalWriter() = default;

void TJournalWriter::Begin(const TJournalHeader& header) {
    // O_TRUNC drops whatever an earlier file of that name held, so records only ever follow this
    // header.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        RaiseUdbError(kErrCannotOpenFile,
                      iomsg::kOpenFailed + std::string(std::strerror(errno)) + " (" + path_ + ")",
                      kComponent, "TJournalWriter.Begin");
    }
    std::unique_ptr<IUdbFileIO> io = std::make_unique<TPosixFileIO>(fd);
    io_ = wrap_ ? wrap_(std::move(io)) : std::move(io);
    written_ = 0;
    // Zero-initialized so the reserved bytes 36-43 are written as zero and are covered by the
    // header CRC.
    uint8_t bytes[kJournalHeaderSize] = {};
    std::memcpy(bytes, kMagic, sizeof kMagic);
    PutLE32(bytes + 8, kJournalVersion);
    PutLE32(bytes + 12, kPageSize);
    PutLE32(bytes + 16, header.SizeBefore);
    PutLE32(bytes + 20, header.SizeAfter);
    PutLE32(bytes + 24, header.RecordCount);
    PutLE32(bytes + 28, header.DefinitionBefore);
    PutLE32(bytes + 32, header.DefinitionAfter);
    PutLE32(bytes + kHeaderCheckOffset, Crc(bytes, kHeaderCheckOffset));
    Write(bytes, sizeof bytes);
}

void TJournalWriter::AddPage(uint32_t address, const uint8_t* old_bytes) {
    uint8_t record[kJournalRecordSize];
    PutLE32(record, address);
    std::memcpy(record + 4, old_bytes, kPageSize);
    // The CRC covers the address as well as the page, so a record whose address was torn fails its
    // check too.
    PutLE32(record + 4 + kPageSize, Crc(record, 4 + kPageSize));
    Write(record, sizeof record);
}

void TJournalWriter::Write(const void* data, size_t length) {
    // Writes go at written_, which advances only after a full write, so records sit back to back
    // after the 48-byte header.
    if (io_->WriteAt(written_, data, length) != long(length)) {
        RaiseUdbError(kErrDiskIO, iomsg::kWriteIncomplete, kComponent, "TJournalWriter.Write");
    }
    written_ += length;
}

void TJournalWriter::Seal() {
    if (!io_->Sync())
        RaiseUdbError(kErrDiskIO, iomsg::kFlushFailed, kComponent, "TJournalWriter.Seal");
    // Syncing the folder makes the journal's directory entry durable as well, so after a power
    // loss the hot journal is still found.
    SyncFolderOf(path_);
}

bool TJournalWriter::Remove() {
    bool removed = ::unlink(path_.c_str()) == 0 || errno == ENOENT;
    // When unlinking fails, a zero-byte file is shorter than the header and Read reports it
    // kInvalid, so it is never replayed.
    if (!removed && io_ && io_->Truncate(0)) {
        (void)io_->Sync();
        removed = true;  // an empty journal is never hot
    }
    // Closes the journal's descriptor whatever the outcome.
    io_.reset();
    if (removed) SyncFolderOf(path_);
    return removed;
}

TJournalReader::TJournalReader(std::string database_path) : path_(JournalPath(database_path)) {}

TJournalReader::TState TJournalReader::Read() {
    records_.clear();
    header_ = {};
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a file that does not exist is kMissing; any other open failure is treated as kInvalid.
    if (fd < 0) return errno == ENOENT ? TState::kMissing : TState::kInvalid;
    TPosixFileIO io(fd);
    int64_t size = io.Size();
    uint8_t bytes[kJournalHeaderSize];
    if (size < int64_t(kJournalHeaderSize) || !ReadAll(io, 0, bytes, sizeof bytes))
        return TState::kInvalid;
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0 || GetLE32(bytes + 8) != kJournalVersion ||
        GetLE32(bytes + 12) != kPageSize ||
        GetLE32(bytes + kHeaderCheckOffset) != Crc(bytes, kHeaderCheckOffset))
        return TState::kInvalid;
    TJournalHeader header;
    header.SizeBefore = GetLE32(bytes + 16);
    header.SizeAfter = GetLE32(bytes + 20);
    header.RecordCount = GetLE32(bytes + 24);
    header.DefinitionBefore = GetLE32(bytes + 28);
    header.DefinitionAfter = GetLE32(bytes + 32);
    const uint64_t records_size = uint64_t(header.RecordCount) * kJournalRecordSize;
    // The size must match exactly: with 3 records it is 48 + 3 * 4104 = 12360 bytes, so a journal
    // cut off mid-record, or one with extra bytes, is kInvalid.
    if (uint64_t(size) != kJournalHeaderSize + records_size) return TState::kInvalid;
    std::vector<uint8_t> records(records_size);
    if (!ReadAll(io, kJournalHeaderSize, records.data(), records.size())) return TState::kInvalid;
    for (uint64_t off = 0; off < records_size; off += kJournalRecordSize) {
        const uint8_t* record = records.data() + off;
        uint32_t address = GetLE32(record);
        // Every record is checked before any is kept: its address must be page-aligned and below
        // SizeBefore, which Replay relies on when it subtracts.
        if (GetLE32(record + 4 + kPageSize) != Crc(record, 4 + kPageSize) ||
            address % kPageSize != 0 || address >= header.SizeBefore)
            return TState::kInvalid;
    }
    // header_ and records_ are set only here; every earlier return leaves them as cleared at the
    // top.
    header_ = header;
    records_ = std::move(records);
    return TState::kValid;
}

bool TJournalReader::HoldsPage(uint32_t address) const {
    for (size_t off = 0; off < records_.size(); off += kJournalRecordSize)
        if (GetLE32(records_.data() + off) == address) return true;
    return false;
}

bool TJournalReader::BelongsTo(IUdbFileIO& db) const {
    int64_t size = db.Size();
    if (size < int64_t(header_.SizeBefore)) return false;
    // The upper bound applies only when the commit grew the file; otherwise only the lower bound
    // is checked.
    if (header_.SizeAfter > header_.SizeBefore && size > int64_t(header_.SizeAfter)) return false;
    uint8_t definition[kDBDefSize] = {};
    if (size < int64_t(kDBDefSize) || !ReadAll(db, kDBDefAddress, definition, kDBDefSize))
        return false;
    uint32_t check = GetLE32(definition + kDBDefCheckOffset);
    // Either check value shows the database in its state before the commit or after it.
    if (check == header_.DefinitionBefore || check == header_.DefinitionAfter) return true;
    // A page 0 torn by a power loss: the journal holds what it was.
    TDBDefinition decoded;
    return !TDBDefinition::Decode(definition, &decoded) && HoldsPage(kDBDefAddress);
}

void TJournalReader::Replay(IUdbFileIO& db) const {
    for (size_t off = 0; off < records_.size(); off += kJournalRecordSize) {
        const uint8_t* record = records_.data() + off;
        uint32_t address = GetLE32(record);
        // A page that straddles the old end of file is written only up to that end: with
        // SizeBefore 10000 and address 8192, 1808 bytes go back.
        size_t length = std::min<size_t>(kPageSize, header_.SizeBefore - address);
        if (db.WriteAt(address, record + 4, length) != long(length)) {
            RaiseUdbError(kErrDiskIO, iomsg::kWriteIncomplete, kComponent, "TJournalReader.Replay");
        }
    }
    int64_t size = db.Size();
    // Cuts only when the commit grew the file and the file is still longer than it was before.
    if (header_.SizeAfter > header_.SizeBefore && size > int64_t(header_.SizeBefore) &&
        !db.Truncate(header_.SizeBefore)) {
        RaiseUdbError(kErrDiskIO, iomsg::kWriteIncomplete, kComponent, "TJournalReader.Replay");
    }
    if (!db.Sync())
        RaiseUdbError(kErrDiskIO, iomsg::kFlushFailed, kComponent, "TJournalReader.Replay");
}

bool TJournalReader::Remove() const {
    bool removed = ::unlink(path_.c_str()) == 0 || errno == ENOENT;
    if (removed) SyncFolderOf(path_);
    return removed;
}

}  // namespace pgh
