#pragma once
// TUdbBlobStream: a stream over one blob field of a dataset's current record, made by
// TUdbDataSet::CreateBlobStream. A read stream holds the value as it was read (once per record);
// a write stream collects the new value, which the dataset takes when the record is posted (or
// when the stream is destroyed first). Once the record is posted or cancelled, or the dataset
// closes, the stream is cut off: reading still sees its bytes, writing raises. Used by the
// dataset's thread; owned by the caller.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/components/udb_dataset.h"

namespace pgh {

class TUdbBlobStream {
  public:
    enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

    ~TUdbBlobStream();
    TUdbBlobStream(const TUdbBlobStream&) = delete;
    TUdbBlobStream& operator=(const TUdbBlobStream&) = delete;

    TBlobStreamMode Mode() const { return mode_; }
    const std::string& FieldName() const { return field_; }
    uint64_t Size() const { return data_.size(); }
    uint64_t Position() const { return position_; }
    // Reads up to count bytes at the position; returns how many were read.
    size_t Read(void* buffer, size_t count);
    // Writes at the position, growing the stream as needed; raises 8581 on a read stream or one
    // that was cut off.
    size_t Write(const void* buffer, size_t count);
    // Returns the new position; a position before the start raises 8581.
    uint64_t Seek(int64_t offset, TSeekOrigin origin);
    // Cuts the stream at the position (write modes only).
    void Truncate();
    // The whole contents.
    const std::vector<uint8_t>& Bytes() const { return data_; }
    bool Attached() const { return dataset_ != nullptr; }

  private:
    friend class TUdbDataSet;
    TUdbBlobStream(TUdbDataSet& dataset, std::string field, TBlobStreamMode mode,
                   std::vector<uint8_t> data);
    void RequireWritable(const char* operation) const;
    // Hands the contents to the record when they changed since the last hand-over.
    void Flush();
    void Detach() { dataset_ = nullptr; }

    TUdbDataSet* dataset_;  // null once cut off
    std::string field_;
    TBlobStreamMode mode_;
    std::vector<uint8_t> data_;
    uint64_t position_ = 0;
    bool dirty_ = false;
};

}  // namespace pgh
