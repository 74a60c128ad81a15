/*
 * Copies every live record of the source's record store into the target by walking the store's
 * blocks instead of an index. Each target field is filled from the source field with the same
 * name, converted to the target type. Blob values are read from the source and handed to the
 * target as modified blobs, and each row is posted with its auto-increment value kept. Both tables
 * hold the write lock throughout, and target writes run in a TTargetTransaction that is restarted
 * every 100 blocks. Only failed inserts count as errors; field conversion failures are logged but
 * not counted.
 */
#include "engine/records/raw_copy.h"

#include "engine/errors/db_logger.h"
#include "engine/errors/udb_error.h"
#include "engine/records/open_table.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/table_header.h"

namespace pgh {

namespace {

constexpr const char* kOperation = "CopyRawTableData";

void Log(const std::string& text) {
    TDBLogger::Instance().Log(kOperation, text);
}

// A transaction of the target's database, when it has a file.
class TTargetTransaction {
  public:
    explicit TTargetTransaction(TDiskMgr* disk) : disk_(disk) { Start(); }
    // Rolls back only a transaction this object started that is still active, as when an exception
    // leaves CopyRawTableData before its final Commit. A failing rollback is swallowed so the
    // destructor never throws.
    ~TTargetTransaction() {
        if (disk_ && own_ && disk_->IsTransactionActive()) {
            try {
                disk_->DiskRollback();
            } catch (...) {
            }
        }
    }
    void Commit() {
        if (disk_ && own_ && disk_->IsTransactionActive()) disk_->DiskCommit();
    }
    // Under a transaction the caller already had, own_ stays false, so both Commit and Start do
    // nothing and the caller's transaction covers the whole copy.
    void Restart() {
        Commit();
        Start();
    }

  private:
    void Start() {
        if (!disk_) return;
        // A transaction already active at the first Start belongs to the caller and is never
        // committed or rolled back here; once own_ is true it stays true across restarts.
        own_ = !disk_->IsTransactionActive() || own_;
        if (!disk_->IsTransactionActive()) disk_->DiskStartTransaction();
    }
    TDiskMgr* disk_;
    bool own_ = false;
};

}  // namespace

int CopyRawTableData(TOpenTable& source, TOpenTable& target, const TRawCopyProgress& progress,
                     const std::string& log_directory, bool* aborted) {
    if (aborted) *aborted = false;
    const TTableDef& sdef = source.Def();
    const TTableDef& tdef = target.Def();
    // The write lock keeps other connections from changing the source during the walk, and Refresh
    // drops cached pages left stale by them. In-memory tables have neither disk nor header and
    // skip both steps.
    if (source.Disk()) source.Disk()->SetTableLock(source.TableID(), kLockWrite);
    if (source.Header()) source.Refresh();
    std::vector<uint32_t> blocks = source.Records().ListBlocks();
    Log("Found " + std::to_string(blocks.size()) +
        " records (including unallocated and deleted records)");
    Log("Importing data - field mapping...");
    std::vector<const TInternalFieldDef*> mapping;
    // mapping runs parallel to tdef.InternalFields. A null entry means the source has no field of
    // that name, and that target field stays as NewRecordBuffer made it: zeroed, with its null
    // flag clear.
    for (const TInternalFieldDef& field : tdef.InternalFields) {
        const TInternalFieldDef* from = sdef.FindField(field.FieldName);
        mapping.push_back(from);
        Log("  " + field.FieldName + " <- " + (from ? from->FieldName : std::string("(none)")));
    }

    int errors = 0;
    int copied = 0;
    int last_percent = -1;
    TTargetTransaction transaction(target.Disk());
    if (target.Disk()) target.Disk()->SetTableLock(target.TableID(), kLockWrite);
    TRecordBuffer record;
    // Blob slots are indexed by target field position, the same index f used in the loop below.
    TBlobMgr blobs;
    blobs.SetFieldCount(tdef.InternalFields.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Only state 1 with this table's owner stamp is a record; a damaged block is skipped.
        if (source.ReadRecord(blocks[i], record)) {
            // number is the 1-based block position, not a count of live records, so logged numbers
            // skip deleted and unallocated blocks.
            const int number = int(i) + 1;
            TRecordBuffer row = NewRecordBuffer(tdef);
            // Cleared for each record so no blob value of the previous row is posted again.
            blobs.Reset();
            for (size_t f = 0; f < tdef.InternalFields.size(); ++f) {
                const TInternalFieldDef& to = tdef.InternalFields[f];
                const TInternalFieldDef* from = mapping[f];
                if (!from) continue;
                try {
                    if (IsBlobFieldType(to.DataType) || IsBlobFieldType(from->DataType)) {
                        std::vector<uint8_t> bytes;
                        if (IsBlobFieldType(from->DataType)) {
                            bytes = source.ReadBlob(record, *from);
                        } else {
                            // A null source value stays null through ConvertFieldValue, so bytes
                            // stays empty and the target receives an empty blob or an empty,
                            // non-null string.
                            TFieldValue v = ConvertFieldValue(GetFieldValue(record, *from),
                                                              TFieldType::ftString);
                            if (auto* s = std::get_if<std::string>(&v))
                                bytes.assign(s->begin(), s->end());
                        }
                        if (IsBlobFieldType(to.DataType)) {
                            TBlob& blob = blobs.Blob(f);
                            blob.Stream = std::move(bytes);
                            blob.State = TBlob::TState::Modified;
                        } else {
                            // The blob bytes become a string that SetFieldValue converts to the
                            // target type. Text longer than the field raises and is logged below.
                            SetFieldValue(row, to, std::string(bytes.begin(), bytes.end()));
                        }
                    } else {
                        SetFieldValue(row, to, GetFieldValue(record, *from));
                    }
                } catch (const std::exception& e) {
                    // The failed field keeps its earlier content and the row is still posted, so
                    // this failure is not counted in errors.
                    Log("Record " + std::to_string(number) + ": Error converting " +
                        from->FieldName + " (" + FieldTypeName(from->DataType) + ") to " +
                        to.FieldName + " (" + FieldTypeName(to.DataType) +
                        ")). Message: " + e.what());
                }
            }
            try {
                // keep_auto_inc is true, so copied auto-increment values stay as they were and the
                // target's counter rises to the highest one.
                target.InsertRecord(row, blobs, true);
                ++copied;
            } catch (const std::exception& e) {
                Log("Record " + std::to_string(number) + ": Data post exception - " + e.what());
                ++errors;
                // Key and conversion failures are found before the record is written.
            }
        }
        // Counts blocks, not copied records. With 250 blocks, restarts follow blocks 100 and 200,
        // and the final Commit covers blocks 201 to 250. No restart follows the last block.
        if ((i + 1) % 100 == 0 && i + 1 < blocks.size()) transaction.Restart();
        bool abort = false;
        // Whole percent over blocks: with 250 blocks, the first two blocks give 0 and the third
        // gives 1. The handler runs only when the value changes, at most 101 times. With no blocks
        // the loop never runs, so there is no division by zero.
        int percent = int((i + 1) * 100 / blocks.size());
        if (percent != last_percent) {
            last_percent = percent;
            if (progress) progress(percent, abort);
        }
        // Breaking still reaches the Commit below, so rows posted before the abort are kept.
        if (abort) {
            if (aborted) *aborted = true;
            break;
        }
    }
    transaction.Commit();
    if (target.Disk()) target.Disk()->ReleaseTableLock(target.TableID());
    if (source.Disk()) source.Disk()->ReleaseTableLock(source.TableID());
    Log("Records Copied " + std::to_string(copied));
    Log("Copying record data - Done");
    // The file name is appended directly, so log_directory must already end with a path separator.
    if (!log_directory.empty()) TDBLogger::Instance().SaveToFile(log_directory + "dblog.txt");
    return errors;
}

}  // namespace pgh
