#pragma once
// TRecordMgr: the record store of an open table, and the blob values of the record it works on.
// Owned by the open table; borrows the store; used by one thread. It keeps a copy of the last
// record read or written, so that an edit can be checked against what was read.

#include <cstdint>
#include <vector>

#include "engine/records/record_buffer.h"

namespace pgh {

class TBaseIOInterface;

// One blob field's value of the current record.
struct TBlob {
    enum class TState { NotLoaded, Loaded, Modified };
    TState State = TState::NotLoaded;
    std::vector<uint8_t> Stream;
};

// The blobs of the current record, one per field of the table (non-blob fields stay unused).
class TBlobMgr {
  public:
    void SetFieldCount(size_t count) { blobs_.assign(count, TBlob{}); }
    TBlob& Blob(size_t field_index) { return blobs_.at(field_index); }
    // Drops every loaded or modified value (another record, a re-read, a delete).
    void Reset() {
        for (TBlob& blob : blobs_) blob = TBlob{};
    }
    bool AnyModified() const {
        for (const TBlob& blob : blobs_)
            if (blob.State == TBlob::TState::Modified) return true;
        return false;
    }

  private:
    std::vector<TBlob> blobs_;
};

class TRecordMgr {
  public:
    TRecordMgr() = default;
    TRecordMgr(const TRecordMgr&) = delete;
    TRecordMgr& operator=(const TRecordMgr&) = delete;

    void Open(TBaseIOInterface* store) { store_ = store; }
    void Close();
    void SetRecordSize(uint32_t size) { record_size_ = size; }
    uint32_t RecordSize() const { return record_size_; }

    uint32_t AddRecord(const TRecordBuffer& record);
    // Reads the block at address; with keep_copy the manager remembers it.
    void ReadRecord(uint32_t address, TRecordBuffer& record, bool keep_copy);
    void UpdateRecord(uint32_t address, const TRecordBuffer& record);
    void DeleteRecord(uint32_t address);
    // The copy kept by the last read or write.
    void RestoreBufferFromInternalBuffer(TRecordBuffer& record) const { record = copy_; }
    const TRecordBuffer& InternalBuffer() const { return copy_; }
    TBlobMgr& Blobs() { return blobs_; }
    // Every block of the store, free or live, in file order.
    std::vector<uint32_t> ListBlocks();

  private:
    void Check(const TRecordBuffer& record, const char* operation) const;

    TBaseIOInterface* store_ = nullptr;
    uint32_t record_size_ = 0;
    TRecordBuffer copy_;
    TBlobMgr blobs_;
};

}  // namespace pgh
