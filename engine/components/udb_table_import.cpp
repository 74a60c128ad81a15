// TUdbTable::ImportData: copying the records of another dataset into the table.

#include <algorithm>
#include <exception>

#include "engine/components/udb_database.h"
#include "engine/components/udb_table.h"
#include "engine/connection/database_connection.h"
#include "engine/errors/udb_error.h"
#include "engine/records/open_table.h"

namespace pgh {
namespace {

constexpr const char* kComponent = "TUdbTable";

struct TImportAborted {};

}  // namespace

int TUdbTable::ImportData(TUdbDataSet& source) {
    // Importing from itself would append to the table while iterating over it, so it is refused.
    if (&source == this)
        RaiseUdbError(kErrInternal, "A table cannot import its own records", kComponent,
                      "ImportData");
    if (!database_) RaiseUdbError(kErrNoEngine, "", kComponent, "ImportData");
    if (ReadOnly)
        RaiseUdbError(kErrInternal, "Cannot modify a read-only dataset", kComponent, "ImportData");
    const bool was_active = Active();
    // Each dataset that is closed is opened here and closed again at the end. Pending states on
    // either are ended first: set-key is cancelled, anything else is posted.
    if (!was_active) Open();
    const bool source_was_active = source.Active();
    int count = 0;
    std::exception_ptr error;
    try {
        if (State() == TDataSetState::dsSetKey) Cancel();
        if (State() != TDataSetState::dsBrowse) Post();
        if (!source_was_active) source.Open();
        if (source.State() == TDataSetState::dsSetKey) source.Cancel();
        if (source.State() != TDataSetState::dsBrowse) source.Post();

        // Source fields with a field of the same name here; the counter is always assigned.
        struct TPair {
            TUdbField from;
            const TInternalFieldDef* to;
        };
        std::vector<TPair> pairs;
        // Source fields pair by name with the table's visible, non-auto-increment fields.
        // Unmatched fields on either side are left out.
        for (int i = 0; i < source.FieldCount(); ++i) {
            TUdbField from = source.Fields(i);
            const TInternalFieldDef* to = Def().FindField(from.FieldName());
            if (!to || to->Hidden || to->DataType == TFieldType::ftAutoInc) continue;
            pairs.push_back({from, to});
        }

        // The source's position is saved and restored after the copy, because iterating moves it.
        const TUdbBookmark source_mark = source.GetBookmark();
        const uint32_t total = source.RecordCount();
        TDatabaseConnection& connection = database_->Connection();
        // The file's own transaction makes the import all or nothing; inside a transaction
        // already running, and for in-memory tables, the records added are deleted again.
        const bool own_transaction =
            !Memory && !connection.IsMemory() && !connection.InTransaction();
        std::vector<uint32_t> added;
        if (own_transaction) connection.StartTransaction();
        try {
            int last_percent = -1;
            for (source.First(); !source.Eof(); source.Next()) {
                Append();
                for (const TPair& pair : pairs) {
                    TFieldValue value = pair.from.Value();
                    // A null source value is not written, which leaves the appended record's own
                    // value for that field.
                    if (!pgh::IsNull(value)) SetValue(*pair.to, value);
                }
                Post();
                // A post the error handler gave up on ends the import.
                if (State() != TDataSetState::dsBrowse) throw TImportAborted{};
                // The addresses of added records are kept so they can be deleted, newest first,
                // when there is no own transaction to roll back.
                added.push_back(GetBookmark().Address);
                ++count;
                // The percentage is computed in 64 bits and capped at 100. With 3 source records
                // the reports are 33, 66 and 100, and a count of 0 reports 100. OnUpdateProgress
                // runs only when the percentage changes.
                const int percent =
                    total ? int(std::min<uint64_t>(100, uint64_t(count) * 100 / total)) : 100;
                if (percent != last_percent) {
                    last_percent = percent;
                    bool abort = false;
                    if (OnUpdateProgress) OnUpdateProgress(percent, abort);
                    if (abort) throw TImportAborted{};
                }
            }
            if (own_transaction) connection.Commit();
        } catch (...) {
            std::exception_ptr failure = std::current_exception();
            try {
                if (State() != TDataSetState::dsBrowse) Cancel();
                if (own_transaction) {
                    connection.Rollback();
                    database_->CloseStatementTables();
                } else {
                    for (auto it = added.rbegin(); it != added.rend(); ++it)
                        Table().DeleteRecord(*it, nullptr);
                }
                count = 0;
                First();
            } catch (...) {
                // The failure of the import is the one to report.
            }
            try {
                // Rethrowing sorts the failure. An abort ends the import with 0 returned and no
                // error; any other failure goes to the outer handler.
                std::rethrow_exception(failure);
            } catch (const TImportAborted&) {
                count = 0;
            }
        }
        if (source.Active()) {
            // An address of 0 counts as no saved position, and then the source returns to its
            // first record.
            if (source_mark.Address != 0 && source.BookmarkValid(source_mark))
                source.GotoBookmark(source_mark);
            else
                source.First();
        }
    } catch (...) {
        error = std::current_exception();
    }
    try {
        // An error from closing is reported only when nothing failed earlier.
        if (!source_was_active) source.Close();
        if (!was_active) Close();
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    if (error) std::rethrow_exception(error);
    return count;
}

}  // namespace pgh
