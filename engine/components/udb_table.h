#pragma once
// TUdbTable: the dataset over one named table of a database (TUdbBaseTable with the table's
// declared fields and indexes): opening it by name, creating, emptying, deleting and rebuilding
// it, schema changes, table locks, master/detail and importing records. One thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/udb_base_table.h"

namespace pgh {

class TDatabaseConnection;
class TUdbMasterLink;

class TUdbTable : public TUdbBaseTable {
  public:
    using TProgressEvent = std::function<void(int percent, bool& abort)>;

    TUdbTable();
    ~TUdbTable() override;

    const std::string& TableName() const { return table_name_; }
    void SetTableName(const std::string& name);
    const std::string& IndexName() const { return current_index_; }
    void SetIndexName(const std::string& name);
    // Fields separated by ";": the first index whose leading fields they are.
    void SetIndexFieldNames(const std::string& fields);
    bool Memory = false;
    int DefaultBlobSize = 512;
    bool BlobCompression = false;
    // How CreateTable enciphers the table's pages: encWeak and encStrong need a database with
    // UseEncryption (10766) and a table of the file (10880).
    TEncryptionLevel EncryptionLevel = TEncryptionLevel::encNone;
    std::vector<TFieldDef> FieldDefs;
    std::vector<TIndexDef> IndexDefs;

    // The table's stored definition (after Open).
    const TTableDef& Def() const;
    bool Exists();
    void CreateTable();
    void EmptyTable();
    void DeleteTable();
    // Needs an exclusive connection (10121); returns the number of records that failed.
    int RebuildTable();
    // Schema changes and re-indexing of the table, each all or nothing. They need a connected
    // database (10112), no active transaction (10122), an exclusive connection for a table of the
    // file (10121) and no other dataset of the connection with the table open; an open table is
    // closed for the change and opened again afterwards (on its first index when its current
    // index is gone).
    void AddIndex(const std::string& name, const std::string& fields, unsigned options,
                  const std::string& desc_fields = {}, const std::string& case_ins_fields = {});
    void DeleteIndex(const std::string& name);
    // The table gets the given fields and indexes; a field takes the values of the field of its
    // name. FieldDefs and IndexDefs become the new ones.
    void RestructureTable(const std::vector<TFieldDef>& fields,
                          const std::vector<TIndexDef>& indexes);
    // Rebuilds every index from the table's records.
    void ReIndex();
    // Holds the table's read or write lock for this connection until UnlockTable (waiting by
    // the database's lock retry rule); Locked tells whether it is held.
    enum class TLockType { ltReadLock, ltWriteLock };
    void LockTable(TLockType type);
    void UnlockTable();
    bool Locked() const { return locked_table_; }

    // Without StoreDefs, opening the table sets FieldDefs and IndexDefs to the table's stored
    // fields and indexes; with it they stay as declared.
    bool StoreDefs = false;
    std::string Version() const;
    void SetVersion(const std::string&) {}

    // Master/detail: while MasterSource is set and active, the table shows only the records
    // whose leading fields of the current index equal the master's current values of
    // MasterFields (names separated by ";", in key order), following the master as it moves;
    // nothing while the master has no record. A record appended gets those values. The link
    // sets the table's range (a range set by hand holds until the master moves). A master
    // must not follow the table itself (8581).
    TUdbDataSet* MasterSource() const;
    void SetMasterSource(TUdbDataSet* master);
    const std::string& MasterFields() const;
    void SetMasterFields(const std::string& fields);

    // Copies every record of source into the table, all or nothing: fields matched by name (the
    // table's fields that the source lacks stay null, source fields the table lacks are
    // skipped, the auto-increment field is assigned as on any insert). OnUpdateProgress reports
    // the percentage done; its abort stops the import and leaves the table as it was (0 is
    // returned). Returns the number of records added.
    int ImportData(TUdbDataSet& source);
    TProgressEvent OnUpdateProgress;

    // Navigation runs BeforeScroll first (the outermost move only), then moves (after following
    // the master when it moved), then works out the calculated fields and tells the datasets
    // that follow this one.
    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    bool Locate(const std::string& fields, const std::vector<TFieldValue>& values,
                TLocateOptions options) override;
    void GotoBookmark(const TUdbBookmark& bookmark) override;
    void FindNearest(const std::vector<TFieldValue>& values) override;
    uint32_t RecordCount() override;
    int RecNo() override;
    TFieldValue GetValue(const TInternalFieldDef& field) override;

  protected:
    void DoOpen() override;
    void DoClose() override;
    void InitNewRecord() override;

  private:
    friend class TUdbMasterLink;
    void Scrolling(const std::function<void()>& move);
    // Follows the master when it moved; true when the table was moved.
    bool FollowMaster();
    TUdbMasterLink& Link();

    // Runs a schema change with the checks above, the table closed meanwhile.
    void ChangeTable(const char* operation, const std::function<void(TDatabaseConnection&)>& work);

    std::string table_name_;
    std::string index_field_names_;
    bool locked_table_ = false;
    int scroll_depth_ = 0;
    std::unique_ptr<TUdbMasterLink> master_link_;  // made when a master is first set
};

}  // namespace pgh
