/*
 * Ties a dataset to one named table of its database's connection. DoOpen attaches the connection's
 * open table and resolves the current index, and DoClose releases any table lock and detaches it.
 * AddIndex, DeleteIndex, RestructureTable and ReIndex all go through ChangeTable, which closes the
 * dataset, runs the change on the connection and reopens it. Creating, emptying, deleting and
 * rebuilding act on the table by name through the database and its connection. Table locks go to
 * the disk manager of the attached table.
 */
#include "engine/components/udb_table.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "engine/components/field_list.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_master_link.h"
#include "engine/connection/database_connection.h"
#include "engine/connection/database_maintenance.h"
#include "engine/errors/udb_error.h"
#include "engine/exec/open_table_adapter.h"
#include "engine/exec/query_executor.h"
#include "engine/index/index_manager.h"
#include "engine/records/open_table.h"
#include "engine/records/tree_indexes.h"
#include "engine/sql/parser_engine.h"
#include "engine/storage/disk_locks.h"
#include "engine/storage/disk_mgr.h"
#include "platform/text/ascii_case.h"

namespace pgh {
namespace {

constexpr const char* kComponent = "TUdbTable";

}  // namespace

TUdbTable::TUdbTable() = default;

// Close can throw while releasing a lock or detaching, and a destructor must not let that escape,
// so any error is dropped here.
TUdbTable::~TUdbTable() {
    try {
        Close();
    } catch (...) {
    }
}

// DoOpen and the by-name operations read the name, so changing it under an open dataset is
// refused.
void TUdbTable::SetTableName(const std::string& name) {
    if (Active())
        RaiseUdbError(kErrInternal, "Cannot perform this operation on an open dataset", kComponent,
                      "SetTableName");
    table_name_ = name;
}

void TUdbTable::SetIndexName(const std::string& name) {
    // On an open table the name is checked against the stored definition before it is taken, and
    // an empty name is always accepted. After the switch the table moves to its first record in
    // the new order.
    if (Active()) {
        if (!name.empty() && !Table().Def().FindIndex(name))
            RaiseUdbError(kErrNoSuchIndex, name, kComponent, "SetIndexName");
        current_index_ = name;
        // The master link's range was on the former index.
        if (master_link_) master_link_->Invalidate();
        First();
        return;
    }
    // When closed, the name is only stored and checked at the next Open. The field list is cleared
    // so that DoOpen uses this name instead of resolving one from fields.
    current_index_ = name;
    index_field_names_.clear();
}

void TUdbTable::SetIndexFieldNames(const std::string& fields) {
    index_field_names_ = fields;
    // Reopening lets DoOpen pick the index that matches the new list. On a closed table the list
    // waits for Open.
    if (Active()) {
        DoClose();
        DoOpen();
        First();
    }
}

const TTableDef& TUdbTable::Def() const {
    if (!HasTable())
        RaiseUdbError(kErrInternal, "Cannot perform this operation on a closed dataset", kComponent,
                      "Def");
    return Table().Def();
}

bool TUdbTable::Exists() {
    if (!database_) RaiseUdbError(kErrNoEngine, "", kComponent, "Exists");
    // Reads the stored definition instead of opening the table, so the connection tracks no open
    // table for the check.
    return database_->Connection().FindTableDef(table_name_, Memory).has_value();
}

void TUdbTable::DoOpen() {
    TDatabaseConnection& connection = database_->Connection();
    // The table is attached before the index is resolved, so each failing check below detaches it
    // before raising and leaves the dataset closed.
    AttachTable(connection.OpenTable(table_name_, Memory));
    const TTableDef& def = Table().Def();
    // The field list wins over the index name. The first visible index whose leading key fields
    // equal the listed fields, in order and compared case-insensitively in ASCII, is taken. For
    // example, "Name;City" matches an index keyed Name, City, Zip, but not one keyed City, Name or
    // only Name.
    if (!index_field_names_.empty()) {
        std::vector<std::string> wanted = SplitFieldList(index_field_names_);
        std::string found;
        bool any = false;
        for (const TInternalIndexDef& index : def.InternalIndexDefs) {
            if (index.Hidden) continue;
            std::vector<const TKeyFieldItem*> keys = def.KeyFieldsOf(index.IndexName);
            if (keys.size() < wanted.size()) continue;
            bool match = true;
            for (size_t i = 0; i < wanted.size() && match; ++i)
                match = AsciiSameText(keys[i]->FieldName, wanted[i]);
            if (match) {
                found = index.IndexName;
                any = true;
                break;
            }
        }
        if (!any) {
            DetachTable();
            RaiseUdbError(kErrNoSuchIndex, index_field_names_, kComponent, "Open");
        }
        current_index_ = found;
    } else if (!current_index_.empty() && !def.FindIndex(current_index_)) {
        // A named index missing from the stored definition fails Open in the same way.
        std::string name = current_index_;
        DetachTable();
        RaiseUdbError(kErrNoSuchIndex, name, kComponent, "Open");
    }
    // The master link starts over on each open.
    if (master_link_) master_link_->Reset();
    if (!StoreDefs) {
        FieldDefs = DeclaredFields(def);
        IndexDefs = DeclaredIndexes(def);
    }
}

void TUdbTable::DoClose() {
    // The lock is released before detaching, because UnlockTable reaches the disk manager through
    // the attached table.
    if (locked_table_) UnlockTable();
    DetachTable();
}

int TUdbTable::RebuildTable() {
    if (!database_) RaiseUdbError(kErrNoEngine, "", kComponent, "RebuildTable");
    TDatabaseConnection& connection = database_->Connection();
    // In-memory connections skip the exclusive requirement. The dataset and every statement table
    // are closed so the rebuild runs with the table closed, and the dataset is reopened only if it
    // was open before.
    if (!connection.IsMemory() && !connection.Exclusive())
        RaiseUdbError(kErrNeedsExclusive, "", kComponent, "RebuildTable");
    bool was_active = Active();
    if (was_active) Close();
    database_->CloseStatementTables();
    int failed = pgh::RebuildTable(connection, table_name_);
    if (was_active) Open();
    return failed;
}

void TUdbTable::ChangeTable(const char* operation,
                            const std::function<void(TDatabaseConnection&)>& work) {
    if (!database_ || !database_->Connected())
        RaiseUdbError(kErrNoEngine, "", kComponent, operation);
    TDatabaseConnection& connection = database_->Connection();
    if (connection.InTransaction()) RaiseUdbError(kErrTransactionActive, "", kComponent, operation);
    // Only a table of the file needs an exclusive connection. A table with Memory set, or any
    // table of an in-memory connection, does not.
    if (!Memory && !connection.IsMemory() && !connection.Exclusive())
        RaiseUdbError(kErrNeedsExclusive, "", kComponent, operation);
    const bool was_active = Active();
    if (was_active) Close();
    database_->CloseStatementTables();
    // The work's error is held instead of thrown, so the dataset is still reopened when the change
    // fails.
    std::exception_ptr error;
    try {
        work(connection);
    } catch (...) {
        error = std::current_exception();
    }
    if (was_active) {
        // If the change removed the current index, its name is cleared so that reopening uses no
        // named index instead of failing in DoOpen.
        std::optional<TTableDef> def = connection.FindTableDef(table_name_, Memory);
        if (def && !current_index_.empty() && !def->FindIndex(current_index_))
            current_index_.clear();
        try {
            Open();
        } catch (...) {
            // A reopen failure is raised only when the work itself succeeded; otherwise the work's
            // error is the one rethrown below.
            if (!error) throw;
        }
    }
    if (error) std::rethrow_exception(error);
}

void TUdbTable::AddIndex(const std::string& name, const std::string& fields, unsigned options,
                         const std::string& desc_fields, const std::string& case_ins_fields) {
    // ChangeTable runs the lambda before it returns, so capturing this local by reference is
    // enough.
    const TIndexDef index{name, fields, options, desc_fields, case_ins_fields};
    ChangeTable("AddIndex", [&](TDatabaseConnection& connection) {
        connection.AddIndex(table_name_, index, Memory);
    });
}

void TUdbTable::DeleteIndex(const std::string& name) {
    ChangeTable("DeleteIndex", [&](TDatabaseConnection& connection) {
        connection.DeleteIndex(table_name_, name, Memory);
    });
}

void TUdbTable::RestructureTable(const std::vector<TFieldDef>& fields,
                                 const std::vector<TIndexDef>& indexes) {
    ChangeTable("RestructureTable", [&](TDatabaseConnection& connection) {
        // A field takes the values of the old field of its name; a new one starts empty.
        std::optional<TTableDef> old_def = connection.FindTableDef(table_name_, Memory);
        if (!old_def) RaiseUdbError(kErrNoSuchTable, table_name_, kComponent, "RestructureTable");
        std::vector<std::string> sources;
        // Each new field is sourced from the old field of the same name, or from an empty name,
        // which means a new empty field. For example, old fields Id, Name and new fields Id,
        // Title, Name give sources "Id", "", "Name".
        for (const TFieldDef& field : fields)
            sources.push_back(old_def->FindField(field.Name) ? field.Name : std::string());
        connection.RestructureTable(table_name_, fields, indexes, sources, Memory);
    });
    // These are assigned only after ChangeTable returns without error, so a failed change leaves
    // the declared defs as they were.
    FieldDefs = fields;
    IndexDefs = indexes;
}

void TUdbTable::ReIndex() {
    ChangeTable("ReIndex",
                [&](TDatabaseConnection& connection) { connection.ReIndex(table_name_, Memory); });
}

void TUdbTable::LockTable(TLockType type) {
    RequireActive("LockTable");
    TDiskMgr* disk = Table().Disk();
    // Without a disk manager, or while a lock is already held, the call does nothing. A second
    // call with the other lock type therefore keeps the first lock.
    if (!disk || locked_table_) return;
    disk->SetTableLock(Table().TableID(), type == TLockType::ltWriteLock ? kLockWrite : kLockRead);
    locked_table_ = true;
}

void TUdbTable::UnlockTable() {
    if (!locked_table_ || !HasTable()) return;
    // The flag is cleared first, so a closed disk manager or a failing release still leaves the
    // dataset counted as unlocked.
    locked_table_ = false;
    if (TDiskMgr* disk = Table().Disk(); disk && disk->IsOpen())
        disk->ReleaseTableLock(Table().TableID());
}

void TUdbTable::CreateTable() {
    if (Active())
        RaiseUdbError(kErrInternal, "Cannot perform this operation on an open dataset", kComponent,
                      "CreateTable");
    if (!database_) RaiseUdbError(kErrNoEngine, "", kComponent, "CreateTable");
    TDatabaseConnection& connection = database_->Connection();
    if (connection.InTransaction())
        RaiseUdbError(kErrTransactionActive, "", kComponent, "CreateTable");
    // The table is built from the declared FieldDefs and IndexDefs together with these dataset
    // settings.
    TTableOptions options;
    options.Memory = Memory;
    options.DefaultBlobSize = DefaultBlobSize;
    options.BlobCompression = BlobCompression;
    options.EncryptionLevel = EncryptionLevel;
    connection.CreateTable(table_name_, FieldDefs, IndexDefs, options);
}

void TUdbTable::EmptyTable() {
    if (!database_) RaiseUdbError(kErrNoEngine, "", kComponent, "EmptyTable");
    if (database_->InTransaction())
        RaiseUdbError(kErrTransactionActive, "", kComponent, "EmptyTable");
    bool was_active = Active();
    // A closed table is opened just for the emptying and closed again afterwards. A pending edit
    // or insert is cancelled first, so no unposted record survives the emptying.
    if (!was_active) Open();
    if (state_ != TDataSetState::dsBrowse) Cancel();
    Table().EmptyTable();
    First();
    if (!was_active) Close();
}

void TUdbTable::DeleteTable() {
    // Closing first keeps this dataset's own open table from making the connection report the
    // table as in use.
    if (Active()) Close();
    if (!database_) RaiseUdbError(kErrNoEngine, "", kComponent, "DeleteTable");
    database_->DeleteTable(table_name_, Memory);
}

}  // namespace pgh
