/*
 * Positioned file access for the storage engine. The interface's default piece transfers make one
 * ReadAt or WriteAt call per piece. The descriptor-backed class retries pread, pwrite, preadv and
 * pwritev across interruptions and short transfers until the whole length has moved. One helper
 * runs the vectored loop for both directions by taking the system call as a lambda. The class also
 * reports the size, syncs data, truncates, and closes its descriptor on destruction; a free
 * function syncs the directory that holds a path.
 */
#include "engine/storage/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pgh {

// Pieces lie end to end, so piece i starts at offset + i * piece. After a failure, the bytes
// already moved are returned, so -1 means nothing moved. A short piece ends the loop. Example:
// count 3, piece 4096, second read returns 100 gives 4196.
long IUdbFileIO::ReadPiecesAt(uint64_t offset, uint8_t* const* buffers, size_t count,
                              size_t piece) {
    long done = 0;
    for (size_t i = 0; i < count; ++i) {
        long n = ReadAt(offset + i * piece, buffers[i], piece);
        if (n < 0) return done ? done : -1;
        done += n;
        if (size_t(n) != piece) break;
    }
    return done;
}

long IUdbFileIO::WritePiecesAt(uint64_t offset, const uint8_t* const* data, size_t count,
                               size_t piece) {
    long done = 0;
    for (size_t i = 0; i < count; ++i) {
        // Follows the same contract as ReadPiecesAt, with one WriteAt per piece.
        long n = WriteAt(offset + i * piece, data[i], piece);
        if (n < 0) return done ? done : -1;
        done += n;
        if (size_t(n) != piece) break;
    }
    return done;
}

namespace {

// Runs preadv or pwritev until every piece is transferred, the file ends (reads) or an error.
template <typename TCall>
long TransferPieces(uint64_t offset, uint8_t* const* buffers, size_t count, size_t piece,
                    TCall call) {
    iovec vectors[IUdbFileIO::kMaxPieces];
    // The count is capped so the fixed array of kMaxPieces vectors is never overrun; pieces beyond
    // the cap are not transferred.
    count = std::min(count, IUdbFileIO::kMaxPieces);
    for (size_t i = 0; i < count; ++i) vectors[i] = {buffers[i], piece};
    size_t first = 0, done = 0, total = count * piece;
    while (done < total) {
        // Resumes at the first unfinished vector and at offset + done, because the kernel may move
        // fewer bytes than asked.
        ssize_t n = call(vectors + first, int(count - first), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? long(done) : -1;
        if (n == 0) break;
        done += size_t(n);
        // Step over the pieces transferred whole and into the one transferred in part.
        size_t left = size_t(n);
        while (first < count && left >= vectors[first].iov_len) left -= vectors[first++].iov_len;
        // After the skip, left is the number of bytes already moved inside the piece that was
        // transferred in part. Example: piece 4096 and n 5000 give first 1 and left 904, so that
        // vector now starts 904 bytes in and holds 3192.
        if (first < count) {
            vectors[first].iov_base = static_cast<char*>(vectors[first].iov_base) + left;
            vectors[first].iov_len -= left;
        }
    }
    return long(done);
}

}  // namespace

long TPosixFileIO::ReadPiecesAt(uint64_t offset, uint8_t* const* buffers, size_t count,
                                size_t piece) {
    return TransferPieces(offset, buffers, count, piece,
                          [this](iovec* v, int n, off_t at) { return ::preadv(fd_, v, n, at); });
}

long TPosixFileIO::WritePiecesAt(uint64_t offset, const uint8_t* const* data, size_t count,
                                 size_t piece) {
    // iovec's base pointer is non-const, so the data pointers are cast; pwritev only reads them.
    return TransferPieces(offset, const_cast<uint8_t* const*>(data), count, piece,
                          [this](iovec* v, int n, off_t at) { return ::pwritev(fd_, v, n, at); });
}

TPosixFileIO::~TPosixFileIO() {
    // ReleaseDescriptor sets fd_ to -1, so a descriptor given away is not closed here.
    if (fd_ >= 0) ::close(fd_);
}

long TPosixFileIO::ReadAt(uint64_t offset, void* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, length - done,
                            static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // End of file returns the short count.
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
        // A zero-byte write is handled like a failure, since retrying it would loop without
        // progress; any bytes already written are still reported.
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
    // The data and what is needed to read it back (the size); times of change need not wait.
    return ::fdatasync(fd_) == 0;
}

// Keeps the path up to and including the last slash, so "db/a.udb" gives "db/". A name without a
// slash uses ".". If the folder cannot be opened, nothing happens.
void SyncFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

bool TPosixFileIO::Truncate(uint64_t size) {
    int rc;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace pgh
