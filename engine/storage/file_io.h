#pragma once
// IUdbFileIO: the one interface through which the engine touches the bytes of a database file
// and of its rollback journal (rollback_journal.h). TUdbFile owns one for the database and makes
// one for each journal it writes; tests wrap them (see TUdbFile::SetIOWrapper) to fail the Nth
// write, to stop at it, or to watch what reaches the file. Positioned reads and writes only, so
// no seek state is shared.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/shared_open.h"

namespace pgh {

class IUdbFileIO {
  public:
    virtual ~IUdbFileIO() = default;
    // Both return the number of bytes transferred, or -1 with errno set.
    virtual long ReadAt(uint64_t offset, void* buffer, size_t length) = 0;
    virtual long WriteAt(uint64_t offset, const void* data, size_t length) = 0;
    // The current size of the file, or -1 with errno set.
    virtual int64_t Size() = 0;
    // Pushes the operating system's buffers of the file's data, and of the size it needs to be
    // read back, to the disk.
    virtual bool Sync() = 0;
    // Cuts (or extends) the file to size bytes; false with errno set on failure.
    virtual bool Truncate(uint64_t size) = 0;
    // count consecutive pieces of piece bytes from offset on into (or from) separate buffers, at
    // most kMaxPieces; the number of bytes transferred, or -1 with errno set. By default one
    // ReadAt or WriteAt per piece, so wrappers that watch single calls see every piece.
    static constexpr size_t kMaxPieces = 64;
    virtual long ReadPiecesAt(uint64_t offset, uint8_t* const* buffers, size_t count, size_t piece);
    virtual long WritePiecesAt(uint64_t offset, const uint8_t* const* data, size_t count,
                               size_t piece);
    // The descriptor of the file underneath, -1 when there is none (tests that simulate a power
    // loss open the file once more through it).
    virtual int Descriptor() const { return -1; }
};

// Makes a new directory entry beside path (or its removal, or a rename to path) durable.
void SyncFolderOf(const std::string& path);

// The plain file on a descriptor that it owns and closes.
class TPosixFileIO : public IUdbFileIO {
  public:
    explicit TPosixFileIO(int fd) : fd_(fd) {}
    ~TPosixFileIO() override;
    TPosixFileIO(const TPosixFileIO&) = delete;
    TPosixFileIO& operator=(const TPosixFileIO&) = delete;

    long ReadAt(uint64_t offset, void* buffer, size_t length) override;
    long WriteAt(uint64_t offset, const void* data, size_t length) override;
    // One system call for all pieces where the system allows.
    long ReadPiecesAt(uint64_t offset, uint8_t* const* buffers, size_t count,
                      size_t piece) override;
    long WritePiecesAt(uint64_t offset, const uint8_t* const* data, size_t count,
                       size_t piece) override;
    int64_t Size() override;
    bool Sync() override;
    bool Truncate(uint64_t size) override;
    int Descriptor() const override { return fd_; }
    // Gives up ownership of the descriptor.
    int ReleaseDescriptor() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// A file opened with a share mode (platform/files/shared_open.h); closing it ends the share.
class TSharedFileIO : public IUdbFileIO {
  public:
    explicit TSharedFileIO(SharedFile file) : file_(std::move(file)), io_(file_.fd()) {}
    ~TSharedFileIO() override { (void)io_.ReleaseDescriptor(); }

    long ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return io_.ReadAt(offset, buffer, length);
    }
    long WriteAt(uint64_t offset, const void* data, size_t length) override {
        return io_.WriteAt(offset, data, length);
    }
    long ReadPiecesAt(uint64_t offset, uint8_t* const* buffers, size_t count,
                      size_t piece) override {
        return io_.ReadPiecesAt(offset, buffers, count, piece);
    }
    long WritePiecesAt(uint64_t offset, const uint8_t* const* data, size_t count,
                       size_t piece) override {
        return io_.WritePiecesAt(offset, data, count, piece);
    }
    int64_t Size() override { return io_.Size(); }
    bool Sync() override { return io_.Sync(); }
    bool Truncate(uint64_t size) override { return io_.Truncate(size); }
    int Descriptor() const override { return io_.Descriptor(); }

  private:
    SharedFile file_;
    TPosixFileIO io_;  // borrows file_'s descriptor
};

}  // namespace pgh
