#include "engine/storage/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pgh {

TPosixFileIO::~TPosixFileIO() {
    if (fd_ >= 0) ::close(fd_);
}

long TPosixFileIO::ReadAt(uint64_t offset, void* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, length - done,
                            static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return long(done);
}

long TPosixFileIO::WriteAt(uint64_t offset, const void* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(fd_, static_cast<const char*>(data) + done, length - done,
                             static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done ? long(done) : -1;
        done += size_t(n);
    }
    return long(done);
}

int64_t TPosixFileIO::Size() {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool TPosixFileIO::Sync() {
    return ::fsync(fd_) == 0;
}

bool TPosixFileIO::Truncate(uint64_t size) {
    int rc;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace pgh
