#pragma once
// IUdbFileIO: the one interface through which the engine touches a database file's bytes.
// TUdbFile owns one; tests wrap it (see TUdbFile::SetIOWrapper) to fail the Nth write or to
// watch what reaches the file. Positioned reads and writes only, so no seek state is shared.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pgh {

class IUdbFileIO {
  public:
    virtual ~IUdbFileIO() = default;
    // Both return the number of bytes transferred, or -1 with errno set.
    virtual long ReadAt(uint64_t offset, void* buffer, size_t length) = 0;
    virtual long WriteAt(uint64_t offset, const void* data, size_t length) = 0;
    // The current size of the file, or -1 with errno set.
    virtual int64_t Size() = 0;
    // Pushes the operating system's buffers to the disk.
    virtual bool Sync() = 0;
};

// The plain file on a descriptor that it owns and closes.
class TPosixFileIO : public IUdbFileIO {
  public:
    explicit TPosixFileIO(int fd) : fd_(fd) {}
    ~TPosixFileIO() override;
    TPosixFileIO(const TPosixFileIO&) = delete;
    TPosixFileIO& operator=(const TPosixFileIO&) = delete;

    long ReadAt(uint64_t offset, void* buffer, size_t length) override;
    long WriteAt(uint64_t offset, const void* data, size_t length) override;
    int64_t Size() override;
    bool Sync() override;

  private:
    int fd_;
};

}  // namespace pgh
