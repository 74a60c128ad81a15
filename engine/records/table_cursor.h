#pragma once
// TTableCursor: an engine-internal cursor over one open table: walks the records in the order of
// an index, reads and writes fields of the current record and inserts, updates and deletes. The
// dataset components build on the same open-table operations. Used by one thread.
//
// The cursor takes a snapshot of the index order on First and Last; Next and Prior move within
// it, skipping records that are gone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/records/open_table.h"

namespace pgh {

class TTableCursor {
  public:
    enum class TState { Browse, Edit, Insert };

    explicit TTableCursor(std::unique_ptr<TOpenTable> table);
    ~TTableCursor();
    TTableCursor(const TTableCursor&) = delete;
    TTableCursor& operator=(const TTableCursor&) = delete;

    TOpenTable& Table() { return *table_; }
    const TTableDef& Def() const { return table_->Def(); }
    TState State() const { return state_; }

    // Empty: the first index.
    void SetIndexName(const std::string& name);
    bool First();
    bool Last();
    bool Next();
    bool Prior();
    // True when the cursor stands on no record.
    bool Eof() const { return address_ == 0; }
    uint32_t RecordAddress() const { return address_; }
    // Moves to the record at address (false when it is not a live record).
    bool GotoAddress(uint32_t address);
    uint32_t RecordCount() { return table_->RecordCount(); }

    // Field access on the current (or edited) record; unknown names raise 10116.
    TFieldValue FieldValue(const std::string& name);
    void SetFieldValue(const std::string& name, const TFieldValue& value);
    std::vector<uint8_t> BlobValue(const std::string& name);
    void SetBlobValue(const std::string& name, const std::vector<uint8_t>& value);
    // The record bytes of the current (or edited) record.
    const TRecordBuffer& Buffer() const { return buffer_; }

    void Append();
    // Takes the record lock of the current record.
    void Edit();
    // Inserts or updates; on failure the cursor stays in its editing state.
    void Post();
    void Cancel();
    // Deletes the current record and moves to the next one; false when another connection had
    // already replaced it.
    bool Delete();
    // Refused inside a transaction (10122).
    void EmptyTable();

  private:
    const TInternalFieldDef& Field(const std::string& name) const;
    void Load(size_t position);
    void ReleaseRecordLock();
    void RequireBrowse(const char* operation) const;

    std::unique_ptr<TOpenTable> table_;
    std::string index_name_;
    std::vector<uint32_t> order_;
    size_t position_ = 0;
    uint32_t address_ = 0;
    TState state_ = TState::Browse;
    TRecordBuffer buffer_;    // the current record, or the record being edited
    TRecordBuffer original_;  // the record an edit started from
    uint32_t locked_ = 0;     // address whose record lock is held
};

}  // namespace pgh
