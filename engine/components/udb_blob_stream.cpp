/*
 * Keeps one blob field's bytes in memory for a stream the dataset makes. Reads, seeks, writes and
 * truncation all work on that copy; writing or truncating marks it dirty, and Flush then hands the
 * whole copy to the dataset's WriteBlob. A read stream is built with no dataset, so it is detached
 * from the start. A write stream flushes once more when destroyed and takes itself out of the
 * dataset's stream list.
 */
#include "engine/components/udb_blob_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/errors/udb_error.h"

namespace pgh {
namespace {

constexpr const char* kComponent = "TUdbBlobStream";

}  // namespace

TUdbBlobStream::TUdbBlobStream(TUdbDataSet& dataset, std::string field, TBlobStreamMode mode,
                               std::vector<uint8_t> data)
    : dataset_(mode == TBlobStreamMode::bmRead ? nullptr : &dataset),
      field_(std::move(field)),
      mode_(mode),
      data_(std::move(data)) {}

TUdbBlobStream::~TUdbBlobStream() {
    if (!dataset_) return;
    try {
        Flush();
    } catch (...) {
        // A destructor cannot report; the value stays as last handed over.
    }
    auto& streams = dataset_->streams_;
    streams.erase(std::remove(streams.begin(), streams.end(), this), streams.end());
}

void TUdbBlobStream::RequireWritable(const char* operation) const {
    if (mode_ == TBlobStreamMode::bmRead)
        RaiseUdbError(kErrInternal, "The blob stream is open for reading only", kComponent,
                      operation);
    if (!dataset_)
        RaiseUdbError(kErrInternal, "Dataset not in edit or insert mode", kComponent, operation);
}

size_t TUdbBlobStream::Read(void* buffer, size_t count) {
    if (position_ >= data_.size() || count == 0) return 0;
    size_t n = std::min<uint64_t>(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

size_t TUdbBlobStream::Write(const void* buffer, size_t count) {
    RequireWritable("Write");
    if (count == 0) return 0;
    // A position past the end, which Seek allows, leaves a zero-filled gap. For example, with size
    // 10 and position 15, writing 2 bytes grows the data to 17, and bytes 10 to 14 are zero.
    if (position_ + count > data_.size()) data_.resize(size_t(position_ + count));
    std::memcpy(data_.data() + position_, buffer, count);
    position_ += count;
    dirty_ = true;
    return count;
}

uint64_t TUdbBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0
                   : origin == TSeekOrigin::soCurrent ? int64_t(position_)
                                                      : int64_t(data_.size());
    // Only results before zero are refused; seeking past the end is allowed, and Read there
    // returns 0.
    if (offset < 0 && -offset > base)
        RaiseUdbError(kErrInternal, "Seek before the start of a blob stream", kComponent, "Seek");
    position_ = uint64_t(base + offset);
    return position_;
}

void TUdbBlobStream::Truncate() {
    RequireWritable("Truncate");
    if (position_ < data_.size()) {
        data_.resize(size_t(position_));
        dirty_ = true;
    }
}

void TUdbBlobStream::Flush() {
    if (!dataset_ || !dirty_) return;
    dataset_->WriteBlob(field_, data_);
    dirty_ = false;
}

}  // namespace pgh
