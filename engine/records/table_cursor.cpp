/*
 * Browses and edits one table in the order of an index. Navigation rebuilds the list of record
 * addresses for the current index and reads records by their position in that list into buffer_.
 * The cursor is in Browse, Insert or Edit: navigation and Delete need Browse, field writes need
 * Insert or Edit, and Post or Cancel return to Browse. Edit takes a record lock when the table has
 * a disk manager, and the table's blob manager is reset whenever the cursor lands on another
 * record.
 */
#include "engine/records/table_cursor.h"

#include <algorithm>

#include "engine/errors/udb_error.h"
#include "engine/storage/disk_mgr.h"

namespace pgh {

namespace {
constexpr const char* kComponent = "TUdbTable";
}

TTableCursor::TTableCursor(std::unique_ptr<TOpenTable> table) : table_(std::move(table)) {
    buffer_ = NewRecordBuffer(Def());
}

TTableCursor::~TTableCursor() {
    // A destructor must not throw, so failures while releasing the lock are swallowed.
    try {
        ReleaseRecordLock();
    } catch (...) {
    }
}

void TTableCursor::SetIndexName(const std::string& name) {
    RequireBrowse("SetIndexName");
    if (!name.empty() && !Def().FindIndex(name))
        RaiseUdbError(kErrNoSuchIndex, name, kComponent, "SetIndexName");
    index_name_ = name;
    // After the index changes there is no current record until a navigation call.
    address_ = 0;
}

void TTableCursor::RequireBrowse(const char* operation) const {
    if (state_ != TState::Browse)
        RaiseUdbError(kErrInternal, "The cursor is editing a record", kComponent, operation);
}

const TInternalFieldDef& TTableCursor::Field(const std::string& name) const {
    const TInternalFieldDef* field = Def().FindField(name);
    if (!field) RaiseUdbError(kErrNoSuchField, name, kComponent, "FieldByName");
    return *field;
}

// Tries entries from position onward, skipping any address whose ReadRecord returns false. Running
// past the end leaves address_ 0 and an all-null buffer.
void TTableCursor::Load(size_t position) {
    for (position_ = position; position_ < order_.size(); ++position_) {
        if (table_->ReadRecord(order_[position_], buffer_)) {
            address_ = order_[position_];
            table_->Records().Blobs().Reset();
            return;
        }
    }
    address_ = 0;
    buffer_ = NewRecordBuffer(Def());
}

bool TTableCursor::First() {
    RequireBrowse("First");
    order_ = table_->OrderedAddresses(index_name_);
    Load(0);
    return !Eof();
}

bool TTableCursor::Last() {
    RequireBrowse("Last");
    order_ = table_->OrderedAddresses(index_name_);
    // Walks backwards; i-- > 0 stops after index 0 without wrapping, so with 3 entries it tries 2,
    // 1, 0.
    for (size_t i = order_.size(); i-- > 0;) {
        if (table_->ReadRecord(order_[i], buffer_)) {
            position_ = i;
            address_ = order_[i];
            table_->Records().Blobs().Reset();
            return true;
        }
    }
    address_ = 0;
    return false;
}

bool TTableCursor::Next() {
    RequireBrowse("Next");
    if (address_ == 0) return false;
    // order_ is not rebuilt here; it comes from the last First, Last or GotoAddress.
    Load(position_ + 1);
    return !Eof();
}

bool TTableCursor::Prior() {
    RequireBrowse("Prior");
    if (address_ == 0) return false;
    // Starts at position_ - 1; at position 0 the loop does nothing and the cursor stays where it
    // is.
    for (size_t i = position_; i-- > 0;) {
        if (table_->ReadRecord(order_[i], buffer_)) {
            position_ = i;
            address_ = order_[i];
            table_->Records().Blobs().Reset();
            return true;
        }
    }
    return false;
}

bool TTableCursor::GotoAddress(uint32_t address) {
    RequireBrowse("GotoAddress");
    order_ = table_->OrderedAddresses(index_name_);
    auto it = std::find(order_.begin(), order_.end(), address);
    if (it == order_.end()) {
        address_ = 0;
        return false;
    }
    Load(size_t(it - order_.begin()));
    // Load may skip an unreadable target and land on a later record, so success means landing on
    // the requested address itself.
    return address_ == address;
}

TFieldValue TTableCursor::FieldValue(const std::string& name) {
    const TInternalFieldDef& field = Field(name);
    if (IsBlobFieldType(field.DataType)) {
        std::vector<uint8_t> bytes = BlobValue(name);
        // An empty blob reads as null.
        if (bytes.empty()) return {};
        return std::string(bytes.begin(), bytes.end());
    }
    return GetFieldValue(buffer_, field);
}

void TTableCursor::SetFieldValue(const std::string& name, const TFieldValue& value) {
    if (state_ == TState::Browse)
        RaiseUdbError(kErrInternal, "The record is not being edited", kComponent, "SetFieldValue");
    const TInternalFieldDef& field = Field(name);
    if (IsBlobFieldType(field.DataType)) {
        // A blob stores the value's text form; if the conversion yields no string, an empty blob
        // is stored.
        TFieldValue text = ConvertFieldValue(value, TFieldType::ftString);
        std::vector<uint8_t> bytes;
        if (auto* s = std::get_if<std::string>(&text)) bytes.assign(s->begin(), s->end());
        SetBlobValue(name, bytes);
        return;
    }
    pgh::SetFieldValue(buffer_, field, value);
}

std::vector<uint8_t> TTableCursor::BlobValue(const std::string& name) {
    const TInternalFieldDef& field = Field(name);
    if (!IsBlobFieldType(field.DataType))
        RaiseUdbError(kErrInternal, "Unable to use this method to access non-blob fields",
                      kComponent, "BlobValue");
    TBlob& blob = table_->Records().Blobs().Blob(size_t(field.FieldIndex));
    if (blob.State == TBlob::TState::NotLoaded) {
        // While inserting there is no stored record yet, so the blob starts empty instead of being
        // read.
        blob.Stream =
            state_ == TState::Insert ? std::vector<uint8_t>{} : table_->ReadBlob(buffer_, field);
        blob.State = TBlob::TState::Loaded;
    }
    return blob.Stream;
}

void TTableCursor::SetBlobValue(const std::string& name, const std::vector<uint8_t>& value) {
    if (state_ == TState::Browse)
        RaiseUdbError(kErrInternal, "The record is not being edited", kComponent, "SetBlobValue");
    const TInternalFieldDef& field = Field(name);
    if (!IsBlobFieldType(field.DataType))
        RaiseUdbError(kErrInternal, "Unable to use this method to access non-blob fields",
                      kComponent, "SetBlobValue");
    TBlob& blob = table_->Records().Blobs().Blob(size_t(field.FieldIndex));
    blob.Stream = value;
    blob.State = TBlob::TState::Modified;
}

void TTableCursor::Append() {
    RequireBrowse("Append");
    // Starts from an all-null record, while address_ keeps the previous record for Cancel to
    // return to.
    buffer_ = NewRecordBuffer(Def());
    table_->Records().Blobs().Reset();
    state_ = TState::Insert;
}

void TTableCursor::Edit() {
    RequireBrowse("Edit");
    if (address_ == 0) RaiseUdbError(kErrRecordNotFound, "", kComponent, "Edit");
    if (TDiskMgr* disk = table_->Disk()) {
        disk->SetRecordLock(address_, table_->TableID());
        // locked_ tells ReleaseRecordLock what to free; it stays 0 when there is no disk manager.
        locked_ = address_;
    }
    // The record as read is kept and later passed to UpdateRecord beside the edited buffer.
    original_ = buffer_;
    state_ = TState::Edit;
}

void TTableCursor::ReleaseRecordLock() {
    if (locked_ == 0) return;
    uint32_t address = locked_;
    // Cleared before the release call, so a release that throws is not attempted again by the
    // destructor.
    locked_ = 0;
    if (TDiskMgr* disk = table_->Disk(); disk && disk->IsOpen()) disk->ReleaseRecordLock(address);
}

void TTableCursor::Post() {
    if (state_ == TState::Insert) {
        uint32_t address = table_->InsertRecord(buffer_, table_->Records().Blobs());
        state_ = TState::Browse;
        // The order is rebuilt and the cursor moves to the newly inserted record.
        GotoAddress(address);
    } else if (state_ == TState::Edit) {
        table_->UpdateRecord(address_, original_, buffer_, table_->Records().Blobs());
        state_ = TState::Browse;
        // The state changes only after UpdateRecord returns, so a failing update leaves the cursor
        // in Edit and still holding its lock.
        ReleaseRecordLock();
        table_->ReadRecord(address_, buffer_);
    }
}

void TTableCursor::Cancel() {
    if (state_ == TState::Browse) return;
    state_ = TState::Browse;
    ReleaseRecordLock();
    table_->Records().Blobs().Reset();
    // Rereads the current record to drop the edits; if there was none or the read fails, the
    // cursor has no current record.
    if (address_ == 0 || !table_->ReadRecord(address_, buffer_)) address_ = 0;
}

bool TTableCursor::Delete() {
    RequireBrowse("Delete");
    if (address_ == 0) RaiseUdbError(kErrRecordNotFound, "", kComponent, "Delete");
    bool deleted = table_->DeleteRecord(address_, &buffer_);
    Load(position_ + 1);
    return deleted;
}

void TTableCursor::EmptyTable() {
    RequireBrowse("EmptyTable");
    // Emptying is refused while the disk manager has an active transaction.
    if (TDiskMgr* disk = table_->Disk(); disk && disk->IsTransactionActive())
        RaiseUdbError(kErrTransactionActive, "", kComponent, "EmptyTable");
    table_->EmptyTable();
    First();
}

}  // namespace pgh
