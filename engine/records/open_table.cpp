/*
 * Ties a table definition to its record, blob and index stores and performs record changes on
 * them. For a disk table these are three TDiskIOInterface stores linked to a shared table header;
 * for a memory table they are the table's own stores. Every change runs through Change, which
 * takes the table's write lock, rereads the header, runs the work and writes the header back. It
 * does so inside a transaction of its own unless the caller already has one. Inside the caller's
 * transaction, and always for memory tables, undo_steps_ is set and each change takes back its own
 * partial work on failure. Readers take TReadLock and Refresh before consulting the indexes.
 */
#include "engine/records/open_table.h"

#include "engine/errors/udb_error.h"
#include "engine/records/tree_indexes.h"
#include "engine/storage/disk_io_interface.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/table_header.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TOpenTable";
// 255 fields of at most 2 + 512 bytes each behind the header and presence flags.
constexpr int kMaxRecordSize = kRecordHeaderSize + 255 + 255 * 514;
constexpr int kMaxBlobBlockSize = 65536;

// Same state, owner stamp and logical number mean the buffer still describes the record it was
// read from, even if field values have changed since.
bool SameIdentity(const TRecordBuffer& a, const TRecordBuffer& b) {
    return RecordState(a) == RecordState(b) && RecordOwner(a) == RecordOwner(b) &&
           RecordLogicalNo(a) == RecordLogicalNo(b);
}

}  // namespace

// Every store is cached; encryption adds the weak or strong crypt flag, and encNone falls through
// to cached only.
uint32_t StoreAccessFlags(TEncryptionLevel level) {
    switch (level) {
        case TEncryptionLevel::encWeak:
            return kAccessCached | kAccessWeakCrypt;
        case TEncryptionLevel::encStrong:
            return kAccessCached | kAccessStrongCrypt;
        case TEncryptionLevel::encNone:
            break;
    }
    return kAccessCached;
}

TOpenTable::TOpenTable(TDiskMgr& disk, TTableHeaderMgr& headers, const TTableDef& def)
    : def_(def), disk_(&disk), headers_(&headers) {
    // The header is opened first because the disk stores keep their free-list heads in it.
    header_ = headers.OpenTable(uint32_t(def.TableID));
    // A constructor that throws runs no destructor, so the header opened above is closed here
    // before the error goes on.
    try {
        SetupStores();
    } catch (...) {
        headers.CloseTable(header_);
        throw;
    }
}

TOpenTable::TOpenTable(TMemoryTableData& data) : def_(data.Def), memory_(&data) {
    SetupStores();
}

TOpenTable::~TOpenTable() {
    try {
        Close();
    } catch (...) {
        // A header that cannot be written on the way out has nowhere to report to.
    }
}

void TOpenTable::Close() {
    if (OnClose) {
        // The handler is taken out before it is called, so a Close reached again from inside it,
        // or from the destructor, does not call it twice.
        auto on_close = std::move(OnClose);
        OnClose = nullptr;
        on_close(this);
    }
    indexes_.reset();
    records_.Close();
    // The pointer is cleared before CloseTable, so a later Close does not close the header again
    // even if this call throws.
    if (header_ && headers_) {
        TTableHeader* header = header_;
        header_ = nullptr;
        headers_->CloseTable(header);
    }
    memory_ = nullptr;
    record_store_ = blob_store_ = node_store_ = nullptr;
}

// Accepted bounds: a record of at least its header and at most kMaxRecordSize bytes, a blob block
// larger than its 8-byte header and at most 64 KiB, and a positive table identifier.
void TOpenTable::SetupStores() {
    // A definition read from a damaged file must not make the stores allocate nonsense.
    if (def_.RecordSize < kRecordHeaderSize || def_.RecordSize > kMaxRecordSize ||
        def_.DefaultBlobSize <= int(kBlobBlockHeaderSize) ||
        def_.DefaultBlobSize > kMaxBlobBlockSize || def_.TableID <= 0)
        RaiseUdbError(kErrInternal, "Internal error - the table definition could not be read",
                      kComponent, "TOpenTable.Open");
    // A memory table brings its own stores; a disk table gets three new ones owned by this object.
    if (memory_) {
        record_store_ = &memory_->Records;
        blob_store_ = &memory_->Blobs;
        node_store_ = &memory_->Nodes;
    } else {
        auto records = std::make_unique<TDiskIOInterface>();
        // Record and blob stores keep their free-list heads in the table header; index pages use a
        // free list global to the database file.
        records->SetFirstEmptyHeader(header_, kTHRecordFirstEmpty);
        records->SetUsage(kPageKindRecord);
        auto blobs = std::make_unique<TDiskIOInterface>();
        blobs->SetFirstEmptyHeader(header_, kTHBlobFirstEmpty);
        blobs->SetUsage(kPageKindBlob);
        auto nodes = std::make_unique<TDiskIOInterface>();
        nodes->SetGlobalFirstEmptyOffset(kGHIndexesFirstEmpty);
        nodes->SetUsage(kPageKindIndex);
        for (TDiskIOInterface* store : {records.get(), blobs.get(), nodes.get()}) {
            store->SetDiskMgr(disk_);
            store->SetTableID(TableID());
            store->SetAccessFlags(StoreAccessFlags(def_.EncryptionLevel));
        }
        // Index pages are kept hot in the cache in addition to the flags shared by all three
        // stores.
        nodes->SetAccessFlags(nodes->AccessFlags() | kAccessKeepHot);
        own_records_ = std::move(records);
        own_blobs_ = std::move(blobs);
        own_nodes_ = std::move(nodes);
        record_store_ = own_records_.get();
        blob_store_ = own_blobs_.get();
        node_store_ = own_nodes_.get();
    }
    record_store_->SetBlockSize(uint32_t(def_.RecordSize));
    blob_store_->SetBlockSize(uint32_t(def_.DefaultBlobSize));
    node_store_->SetBlockSize(uint32_t(kIndexPageSize));
    record_store_->SetTableID(TableID());
    blob_store_->SetTableID(TableID());
    node_store_->SetTableID(TableID());
    // Block sizes and the table identifier are set on either kind of store before it is opened.
    record_store_->Open();
    blob_store_->Open();
    node_store_->Open();

    // The record and blob layers are wired only after the stores are open. Indexes come last,
    // since they read the table through this object.
    records_.Open(record_store_);
    records_.SetRecordSize(uint32_t(def_.RecordSize));
    records_.Blobs().SetFieldCount(def_.InternalFields.size());
    blob_io_.SetIOInterface(blob_store_);
    blob_io_.SetBlobBlockSize(uint32_t(def_.DefaultBlobSize));
    blob_io_.SetUseCompression(def_.BlobCompression);
    indexes_ = MakeTableIndexes(*this);
    // A new table's indexes got their first trees just now; their roots go to the file at once,
    // before any re-read of the header could lose them.
    if (header_ && header_->Dirty()) header_->WriteHeader();
    // The header's change counter at open; a later difference shows a change made through another
    // open of the table.
    if (header_) seen_change_ = header_->ModifiedFlag();
}

// Disk tables keep the counters in the header, memory tables in their data, and a closed table
// reports 0.
uint32_t TOpenTable::AutoIncValue() const {
    return header_ ? header_->RecordAutoIncVal() : (memory_ ? memory_->AutoIncVal : 0);
}

uint32_t TOpenTable::LogicalRecordNo() const {
    return header_ ? header_->LogicalRecordNo() : (memory_ ? memory_->LogicalRecordNo : 0);
}

// On a closed table the value is dropped.
void TOpenTable::SetAutoIncValue(uint32_t value) {
    if (header_)
        header_->SetRecordAutoIncVal(value);
    else if (memory_)
        memory_->AutoIncVal = value;
}

void TOpenTable::SetLogicalRecordNo(uint32_t value) {
    if (header_)
        header_->SetLogicalRecordNo(value);
    else if (memory_)
        memory_->LogicalRecordNo = value;
}

// Rereads the header and reports whether the table moved since this open last looked. When it did,
// the index trees are reloaded.
bool TOpenTable::Refresh() {
    if (!header_) return false;
    bool moved = header_->ReadHeader();
    // Another open of the table in this connection shares the header: its writes show only in
    // the change counter this open saw last.
    if (header_->ModifiedFlag() != seen_change_) moved = true;
    seen_change_ = header_->ModifiedFlag();
    if (moved) ++changes_seen_;
    if (moved && indexes_) indexes_->Reload();
    return moved;
}

void TOpenTable::Change(const char* operation, const std::function<void()>& work) {
    if (!IsOpen()) RaiseUdbError(kErrInternal, "The table is not open", kComponent, operation);
    // A memory table has no transaction to roll it back, so the work runs with undo_steps_ set.
    if (!header_) {
        undo_steps_ = true;
        work();
        return;
    }
    // own means this call starts and ends the transaction. Inside a caller's transaction the work
    // must undo its own steps on failure, because rolling back is left to the caller.
    const bool own = !disk_->IsTransactionActive();
    undo_steps_ = !own;
    if (own) disk_->DiskStartTransaction();
    try {
        // Taking the write lock before Refresh means the header and indexes are reread only once
        // other connections can no longer change them.
        disk_->SetTableLock(TableID(), kLockWrite);
        Refresh();
        work();
        // Written after every change, so the change counter moves and other connections drop
        // their cached pages of the table.
        header_->WriteHeader();
        seen_change_ = header_->ModifiedFlag();
        // Inside a caller's transaction only the table lock is released here; the commit stays
        // with the caller.
        if (own)
            disk_->DiskCommit();
        else
            disk_->ReleaseTableLock(TableID());
    } catch (...) {
        if (own) {
            try {
                disk_->DiskRollback();
            } catch (...) {
                // The change's own error is the one to report.
            }
            try {
                // After the rollback the index trees are reloaded, since those held in memory may
                // still contain the failed change.
                if (indexes_) indexes_->Reload();
            } catch (...) {
            }
        } else {
            try {
                // The steps were taken back through the header; keep what it says now.
                if (header_->Dirty()) header_->WriteHeader();
                seen_change_ = header_->ModifiedFlag();
                disk_->ReleaseTableLock(TableID());
            } catch (...) {
            }
        }
        throw;
    }
}

bool TOpenTable::ReadRecord(uint32_t address, TRecordBuffer& record) {
    if (!IsOpen())
        RaiseUdbError(kErrInternal, "The table is not open", kComponent, "TOpenTable.ReadRecord");
    // An address of 0, or one the record store does not accept, yields a zeroed buffer and false
    // instead of a read.
    if (address == 0 || !record_store_->CheckBlockAddressValid(address)) {
        record.assign(size_t(def_.RecordSize), 0);
        return false;
    }
    records_.ReadRecord(address, record, false);
    // A read slot counts only if it holds a live record stamped for this table.
    return IsLiveRecordOf(record, TableID());
}

std::vector<uint8_t> TOpenTable::ReadBlob(const TRecordBuffer& record,
                                          const TInternalFieldDef& field) {
    return blob_io_.ReadValue(field.FieldName, GetBlobRef(record, field));
}

// Unmodified blob fields keep the old reference; modified ones are written. new_chains collects
// chains made here, so a failed change can free them; replaced collects old chains to be freed
// only after success.
void TOpenTable::WriteBlobs(TRecordBuffer& record, TBlobMgr& blobs, const TRecordBuffer* old,
                            std::vector<uint32_t>& new_chains, std::vector<uint32_t>& replaced) {
    for (const TInternalFieldDef& field : def_.InternalFields) {
        if (!IsBlobFieldType(field.DataType)) continue;
        TBlobRef previous = old ? GetBlobRef(*old, field) : TBlobRef{};
        TBlob& blob = blobs.Blob(size_t(field.FieldIndex));
        if (blob.State != TBlob::TState::Modified) {
            SetBlobRef(record, field, previous);  // a new record shares no chain
            continue;
        }
        TBlobRef ref;
        if (undo_steps_) {
            // Without a transaction of its own the change must be able to take itself back:
            // the new value goes to a new chain and the old chain is freed only on success.
            ref = blob_io_.WriteValue(field.FieldName, blob.Stream, {});
            if (previous.FirstAddress) replaced.push_back(previous.FirstAddress);
        } else {
            ref = blob_io_.WriteValue(field.FieldName, blob.Stream, previous);
        }
        // A chain rewritten in place keeps its head and is not new; a head that differs from the
        // previous one is.
        if (ref.FirstAddress && ref.FirstAddress != previous.FirstAddress)
            new_chains.push_back(ref.FirstAddress);
        SetBlobRef(record, field, ref);
    }
}

void TOpenTable::Undo(const std::function<void()>& steps) {
    try {
        steps();
    } catch (...) {
        // The failure that made the undo necessary is the one to report.
    }
}

uint32_t TOpenTable::InsertRecord(TRecordBuffer& record, TBlobMgr& blobs, bool keep_auto_inc,
                                  bool keep_blob_refs) {
    // The buffer must be exactly the table's record size, since header and fields are written into
    // it in place.
    if (record.size() != size_t(def_.RecordSize))
        RaiseUdbError(kErrInternal, "Record buffer does not match the table", kComponent,
                      "TOpenTable.InsertRecord");
    uint32_t address = 0;
    Change("TOpenTable.InsertRecord", [&] {
        // Counter 41 without keep_auto_inc: the field gets 42 and the counter becomes 42. With
        // keep_auto_inc, a kept value of 100 raises the counter to 100, while a kept 7 leaves it
        // at 41. The counter is saved only after record and keys are in.
        uint32_t counter = AutoIncValue();
        if (const TInternalFieldDef* autoinc = def_.AutoIncField()) {
            if (!keep_auto_inc) {
                ++counter;
                SetFieldValue(record, *autoinc, int64_t(int32_t(counter)));
            } else {
                TFieldValue kept = GetFieldValue(record, *autoinc);
                if (auto* v = std::get_if<int64_t>(&kept); v && *v > 0 && uint32_t(*v) > counter)
                    counter = uint32_t(*v);
            }
        }
        // One above the table's last logical number; like the counter, it is saved only once the
        // insert has succeeded.
        const uint32_t logical = LogicalRecordNo() + 1;
        SetRecordHeader(record, kRecordLive, RecordOwnerStamp(TableID()), logical, 0);
        // Keys are checked before anything is written, so a violation needs no undo.
        std::string violation = indexes_->FindKeyViolation(record, 0);
        if (!violation.empty())
            RaiseUdbError(kErrKeyViolation, "Index " + violation, kComponent,
                          "TOpenTable.InsertRecord");
        std::vector<uint32_t> new_chains, replaced;
        try {
            // A copy, because WriteBlobs rewrites the references in record itself; unmodified blob
            // fields then keep the references the caller put there.
            const TRecordBuffer kept = keep_blob_refs ? record : TRecordBuffer();
            WriteBlobs(record, blobs, keep_blob_refs ? &kept : nullptr, new_chains, replaced);
            address = records_.AddRecord(record);
            indexes_->InsertKeys(record, address);
        } catch (...) {
            if (undo_steps_) {
                // Without a transaction of its own the insert takes itself back: the added record
                // is deleted, its new chains are freed, and no address is reported.
                Undo([&] {
                    if (address) records_.DeleteRecord(address);
                    for (uint32_t chain : new_chains) blob_io_.DeleteBlob(chain);
                });
                address = 0;
            }
            throw;
        }
        SetAutoIncValue(counter);
        SetLogicalRecordNo(logical);
    });
    // Reached only after a successful change; on failure the pending blob values stay in blobs.
    blobs.Reset();
    return address;
}

void TOpenTable::UpdateRecord(uint32_t address, const TRecordBuffer& original,
                              TRecordBuffer& record, TBlobMgr& blobs) {
    // original must hold at least a record header, since its identity and change count are
    // compared.
    if (address == 0 || original.size() < size_t(kRecordHeaderSize))
        RaiseUdbError(kErrRecordNotFound, "", kComponent, "TOpenTable.UpdateRecord");
    if (record.size() != size_t(def_.RecordSize))
        RaiseUdbError(kErrInternal, "Record buffer does not match the table", kComponent,
                      "TOpenTable.UpdateRecord");
    Change("TOpenTable.UpdateRecord", [&] {
        TRecordBuffer stored;
        // The stored record must be live, be the same record as original, and have the same change
        // count. If another connection moved it from count 3 to 4, an original read at 3 fails
        // with kErrRecordChanged.
        bool live = ReadRecord(address, stored);
        if (!live || !SameIdentity(stored, original) ||
            RecordChangeCount(stored) != RecordChangeCount(original))
            RaiseUdbError(kErrRecordChanged, "", kComponent, "TOpenTable.UpdateRecord");
        // The new buffer takes the stored identity and count for the key check. The count then
        // moves one up, 3 to 4, before anything is written.
        SetRecordHeader(record, kRecordLive, RecordOwner(stored), RecordLogicalNo(stored),
                        RecordChangeCount(stored));
        std::string violation = indexes_->FindKeyViolation(record, address);
        if (!violation.empty())
            RaiseUdbError(kErrKeyViolation, "Index " + violation, kComponent,
                          "TOpenTable.UpdateRecord");
        SetRecordChangeCount(record, RecordChangeCount(stored) + 1);
        std::vector<uint32_t> new_chains, replaced;
        bool written = false;
        try {
            WriteBlobs(record, blobs, &stored, new_chains, replaced);
            records_.UpdateRecord(address, record);
            written = true;
            indexes_->UpdateKeys(stored, record, address);
        } catch (...) {
            if (undo_steps_) {
                Undo([&] {
                    // Only a record that was already overwritten is put back, from the stored
                    // copy.
                    if (written) records_.UpdateRecord(address, stored);
                    for (uint32_t chain : new_chains) blob_io_.DeleteBlob(chain);
                });
            }
            throw;
        }
        // Old chains replaced by new ones are freed only now, once record and keys point at the
        // new chains.
        for (uint32_t chain : replaced) blob_io_.DeleteBlob(chain);
    });
    blobs.Reset();
}

// With expected set, a record that is gone or is no longer the same record is skipped and false is
// returned; without it, a missing record raises.
bool TOpenTable::DeleteRecord(uint32_t address, const TRecordBuffer* expected) {
    bool deleted = false;
    Change("TOpenTable.DeleteRecord", [&] {
        TRecordBuffer stored;
        bool live = ReadRecord(address, stored);
        if (expected) {
            if (!live || expected->size() < size_t(kRecordHeaderSize) ||
                !SameIdentity(stored, *expected))
                return;
        } else if (!live) {
            RaiseUdbError(kErrRecordNotFound, "", kComponent, "TOpenTable.DeleteRecord");
        }
        // Every key of the record must be found in its index before anything is removed; a missing
        // key raises kErrRecordChanged.
        std::string missing = indexes_->FindMissingKey(stored, address);
        if (!missing.empty())
            RaiseUdbError(kErrRecordChanged, "Index " + missing, kComponent,
                          "TOpenTable.DeleteRecord");
        // Without a transaction of its own the keys go first: a record whose keys could not all
        // be removed stays whole.
        if (undo_steps_) indexes_->DeleteKeys(stored, address);
        records_.DeleteRecord(address);
        for (const TInternalFieldDef& field : def_.InternalFields)
            if (IsBlobFieldType(field.DataType))
                blob_io_.DeleteBlob(GetBlobRef(stored, field).FirstAddress);
        // Inside a transaction of its own the keys go last, since any failure is rolled back
        // whole.
        if (!undo_steps_) indexes_->DeleteKeys(stored, address);
        deleted = true;
    });
    return deleted;
}

// Drops every page the table owns under THeaderLock, then resets the free-list heads and the
// logical number and builds fresh empty indexes.
void TOpenTable::EmptyTable() {
    Change("TOpenTable.EmptyTable", [&] {
        if (header_) {
            THeaderLock lock(*disk_, true);
            disk_->DeleteOwnedPages(TableID(), 0, false);
            lock.Release();
            header_->SetRecordFirstEmpty(0);
            header_->SetBlobFirstEmpty(0);
        } else {
            memory_->Records.Empty();
            memory_->Blobs.Empty();
            memory_->Nodes.Empty();
        }
        SetLogicalRecordNo(0);
        indexes_->CreateIndexes();
    });
    records_.Blobs().Reset();
}

// True when the header's counter has moved since this open last saw it, for example through
// another open of the table in this connection.
bool TOpenTable::ChangedHere() const {
    return header_ && header_->ModifiedFlag() != seen_change_;
}

// Holds the table's read lock for its lifetime; a memory table takes none.
TOpenTable::TReadLock::TReadLock(TOpenTable& table) : table_(table) {
    if (!table_.header_) return;
    table_.disk_->SetTableLock(table_.TableID(), kLockRead);
    held_ = true;
}

TOpenTable::TReadLock::~TReadLock() {
    if (!held_) return;
    try {
        table_.disk_->ReleaseTableLock(table_.TableID());
    } catch (...) {
        // The lock goes with the connection at the latest; the work's own outcome stands.
    }
}

bool TOpenTable::RefreshUnderReadLock() {
    TReadLock lock(*this);
    // Rereading under the read lock keeps writers from changing the header during the reread.
    return Refresh();
}

std::vector<uint32_t> TOpenTable::OrderedAddresses(const std::string& index_name) {
    if (!IsOpen())
        RaiseUdbError(kErrInternal, "The table is not open", kComponent,
                      "TOpenTable.OrderedAddresses");
    // Refresh under the read lock first, so the order reflects writes of other connections.
    TReadLock lock(*this);
    Refresh();
    return indexes_->OrderedAddresses(index_name);
}

// A bookmark is an address plus a logical number. When a record is deleted and its slot reused by
// a later insert, the new record has a higher logical number, so the old bookmark no longer
// matches.
bool TOpenTable::CheckBookMarkValid(uint32_t address, uint32_t logical_no) {
    TRecordBuffer record;
    return ReadRecord(address, record) && RecordLogicalNo(record) == logical_no;
}

uint32_t TOpenTable::RecordCount() {
    if (!IsOpen())
        RaiseUdbError(kErrInternal, "The table is not open", kComponent, "TOpenTable.RecordCount");
    TReadLock lock(*this);
    // Refresh under the read lock first, so the count reflects writes of other connections.
    Refresh();
    return indexes_->RecordCount();
}

// The index implementation SetupStores builds for each open table.
std::unique_ptr<ITableIndexes> MakeTableIndexes(TOpenTable& table) {
    return std::make_unique<TTreeIndexes>(table);
}

}  // namespace pgh
