#pragma once
// TOpenTable: one table opened by a connection: its definition, its record, blob and index node
// stores, its indexes and the record changes (insert, update, delete, empty) with their checks.
// Owned by whoever opened it (a cursor, a maintenance step); used by one thread. Several open
// tables of one connection on the same table share its TTableHeader.
//
// Every change takes the table's write lock, re-reads the table header, and writes the header
// when done (so the change counter tells other connections that the table changed). Every
// change is all or nothing: outside a caller's transaction it runs in a transaction of its own,
// so a failure after the first write (a blob write, a key insert) is rolled back; inside the
// caller's transaction, and for in-memory tables, the change takes its own steps back (new blob
// values go to new chains until the change succeeded). A record is never left without its keys.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/index/index_manager.h"
#include "engine/records/blob_interface.h"
#include "engine/records/record_mgr.h"
#include "engine/records/table_indexes.h"
#include "engine/storage/memory_io_interface.h"

namespace pgh {

class TDiskMgr;
class TTableHeader;
class TTableHeaderMgr;

// The access flags of the record, blob and index stores of a table of the file: cached, and
// weakly or strongly enciphered by the table's encryption level.
uint32_t StoreAccessFlags(TEncryptionLevel level);

// The stores and counters of an in-memory table; they live as long as the table and are shared
// by every open of it.
struct TMemoryTableData {
    TTableDef Def;
    TMemoryIOInterface Records;
    TMemoryIOInterface Blobs;
    TMemoryIOInterface Nodes;
    uint32_t AutoIncVal = 0;
    uint32_t LogicalRecordNo = 0;
    TIndexRootSlots RootSlots;  // the index roots, as a file's table keeps them in its header
};

class TOpenTable {
  public:
    // A table of the file; the header comes from (and goes back to) its directory's manager.
    TOpenTable(TDiskMgr& disk, TTableHeaderMgr& headers, const TTableDef& def);
    // An in-memory table.
    explicit TOpenTable(TMemoryTableData& data);
    ~TOpenTable();
    TOpenTable(const TOpenTable&) = delete;
    TOpenTable& operator=(const TOpenTable&) = delete;

    // Gives the header back (written when this was its last open). Called by the destructor too.
    void Close();
    bool IsOpen() const { return record_store_ != nullptr && (header_ || memory_); }
    // Called once by Close (the connection keeps track of what is open).
    std::function<void(TOpenTable*)> OnClose;

    const TTableDef& Def() const { return def_; }
    uint32_t TableID() const { return uint32_t(def_.TableID); }
    bool IsMemory() const { return memory_ != nullptr; }
    TDiskMgr* Disk() { return disk_; }
    TTableHeader* Header() { return header_; }
    TMemoryTableData* MemoryData() { return memory_; }
    TRecordMgr& Records() { return records_; }
    TBlobInterface& BlobIO() { return blob_io_; }
    ITableIndexes& Indexes() { return *indexes_; }
    TBaseIOInterface& RecordStore() { return *record_store_; }
    TBaseIOInterface& BlobStore() { return *blob_store_; }
    TBaseIOInterface& NodeStore() { return *node_store_; }
    // Replaces the indexes (tests wrap them to make a step fail).
    void SetIndexes(std::unique_ptr<ITableIndexes> indexes) { indexes_ = std::move(indexes); }
    std::unique_ptr<ITableIndexes> TakeIndexes() { return std::move(indexes_); }

    // Re-reads the table header; when another connection changed the table, cached pages and
    // index buffers are dropped. Returns true in that case.
    bool Refresh();
    // Holds the table's read lock for a scope (nothing for tables in memory), waiting by the
    // lock retry rule (10249 while another connection holds the write lock).
    class TReadLock {
      public:
        explicit TReadLock(TOpenTable& table);
        ~TReadLock();
        TReadLock(const TReadLock&) = delete;
        TReadLock& operator=(const TReadLock&) = delete;

      private:
        TOpenTable& table_;
        bool held_ = false;
    };
    // Refresh under the table's read lock (waiting by the lock retry rule: 10249 while another
    // connection holds the write lock).
    bool RefreshUnderReadLock();
    // How often Refresh has found the table changed by another connection or another open of
    // it: a view of the table taken when this differed is stale.
    uint64_t ChangesSeen() const { return changes_seen_; }
    // Whether another open of the table in this connection changed it since this open last
    // looked (their header is shared, so no read is needed to tell).
    bool ChangedHere() const;
    // Reads the record at address; false when the block holds no live record of this table.
    bool ReadRecord(uint32_t address, TRecordBuffer& record);
    std::vector<uint8_t> ReadBlob(const TRecordBuffer& record, const TInternalFieldDef& field);

    // Inserts record (its header is filled here) with the modified blob values of blobs and
    // returns its address. The auto-increment field gets the next counter value; with
    // keep_auto_inc (the raw copy) it keeps its value and the counter rises to it. Raises 9729
    // "Index <name>" before anything is written. With keep_blob_refs (restructuring, which moves
    // records with their blob chains) blob fields whose value is not modified in blobs keep the
    // reference the record already holds.
    uint32_t InsertRecord(TRecordBuffer& record, TBlobMgr& blobs, bool keep_auto_inc = false,
                          bool keep_blob_refs = false);
    // Writes record over the record at address, which must still be `original` (the record the
    // edit started from), else 8708. Raises 9729 for a key another record holds.
    void UpdateRecord(uint32_t address, const TRecordBuffer& original, TRecordBuffer& record,
                      TBlobMgr& blobs);
    // Deletes the record at address. With expected, a record that is no longer that record is
    // left alone and false is returned. Raises 8708 "Index <name>" when an index lacks its key.
    bool DeleteRecord(uint32_t address, const TRecordBuffer* expected);
    // Releases every page of the table, resets the record number counter (not the
    // auto-increment counter) and creates new empty indexes.
    void EmptyTable();

    uint32_t AutoIncValue() const;
    uint32_t NextAutoIncValue() const { return AutoIncValue() + 1; }
    uint32_t LogicalRecordNo() const;
    std::vector<uint32_t> OrderedAddresses(const std::string& index_name = {});
    uint32_t RecordCount();
    // A bookmark (record address, logical record number) is valid while the record at that
    // address is live and still carries that number.
    bool CheckBookMarkValid(uint32_t address, uint32_t logical_no);

  private:
    void SetupStores();
    void SetAutoIncValue(uint32_t value);
    void SetLogicalRecordNo(uint32_t value);
    // Runs a change under the table write lock, in a transaction of its own when none is active.
    void Change(const char* operation, const std::function<void()>& work);
    // Writes the modified blobs and puts their references into record. new_chains gets the
    // chains written afresh, replaced the old chains to free once the change succeeded.
    void WriteBlobs(TRecordBuffer& record, TBlobMgr& blobs, const TRecordBuffer* old,
                    std::vector<uint32_t>& new_chains, std::vector<uint32_t>& replaced);
    void Undo(const std::function<void()>& steps);

    TTableDef def_;
    TDiskMgr* disk_ = nullptr;
    TTableHeaderMgr* headers_ = nullptr;
    TTableHeader* header_ = nullptr;
    TMemoryTableData* memory_ = nullptr;
    std::unique_ptr<TBaseIOInterface> own_records_, own_blobs_, own_nodes_;
    TBaseIOInterface* record_store_ = nullptr;
    TBaseIOInterface* blob_store_ = nullptr;
    TBaseIOInterface* node_store_ = nullptr;
    TRecordMgr records_;
    TBlobInterface blob_io_;
    std::unique_ptr<ITableIndexes> indexes_;
    uint32_t seen_change_ = 0;   // the header's change counter as this open last knew it
    uint64_t changes_seen_ = 0;  // how often Refresh found the table changed elsewhere
    bool undo_steps_ = false;    // the running change has no transaction of its own to roll back
};

// Makes the indexes of an open table.
std::unique_ptr<ITableIndexes> MakeTableIndexes(TOpenTable& table);

}  // namespace pgh
