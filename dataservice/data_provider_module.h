#pragma once
// TDataProviderModule: the engine components of one library data service and the helpers every
// operation is built on. It owns the database component, one query component for statements,
// the writer table (the only writable table component, bound to whichever table is written) and
// one read-only table component per resource type code. Owned by its TPghDataProviderServer;
// used by the thread that created it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataservice/library_schema.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_query.h"
#include "engine/components/udb_table.h"

namespace pgh {

struct TColumnValue {
    const char* Column;
    TFieldValue Value;
};

class TDataProviderModule {
  public:
    TDataProviderModule();
    ~TDataProviderModule();
    TDataProviderModule(const TDataProviderModule&) = delete;
    TDataProviderModule& operator=(const TDataProviderModule&) = delete;

    TUdbDataBase& Database() { return database_; }

    // Commits an active transaction, then closes the connection (ending a batch).
    void Disconnect();

    // A batch: the writes until EndBatch in one transaction (see IPghDataProviderServer). False
    // when the connection cannot be opened or the engine refuses the transaction.
    bool BeginBatch();
    // Commits (or rolls back) the batch's transaction; false when that failed.
    bool EndBatch(bool commit);

    // Runs one statement, letting pending events run three times before and after it. False
    // when the engine rejects it. RowsAffected tells what the last accepted statement changed.
    bool ExecuteStatement(const std::string& sql);
    int RowsAffected() const { return rows_affected_; }

    // Binds the writer table to `table` and opens it. Switching from another open table closes
    // the whole connection first (the read components reopen on their next use), except inside
    // a batch, where only the writer table closes and the batch's transaction goes on. False
    // when the table cannot be opened.
    bool SelectWriterTable(const std::string& table);

    // Appends a record with the values (and, when blob_column is set, the blob holding
    // `blob_content` in the content envelope). Returns the ID the engine gave the posted record,
    // or 0 when the writer table could not be selected, a value could not be assigned or the
    // post failed (the insert is then cancelled). Raises what Append itself raises.
    std::int32_t AppendRecord(const std::string& table, std::span<const TColumnValue> values,
                              const char* blob_column = nullptr,
                              std::string_view blob_content = {});

    // Edits the row with that ID (the first row when id is not above 0) and posts the values.
    // False when there is no such row, a value cannot be assigned or the post fails (the edit
    // is then cancelled). Raises what Edit itself raises.
    bool EditRecord(const std::string& table, std::int32_t id,
                    std::span<const TColumnValue> values);
    // As EditRecord for one blob column, written through the content envelope; false also when
    // the row cannot be put into edit mode.
    bool EditBlob(const std::string& table, std::int32_t id, const char* column,
                  std::string_view content);

    // The values of the columns of the first row of the type's table passing the filter text;
    // nullopt when none passes. A column that cannot be read is null.
    std::optional<std::vector<TFieldValue>> ReadFirst(std::int32_t res_type,
                                                      const std::string& filter,
                                                      std::span<const char* const> columns);
    // The IDs of the rows passing the filter text (every row when it is empty), in table order.
    std::vector<std::int32_t> ListIds(std::int32_t res_type, const std::string& filter);
    // The expanded content of the blob column of the row with that ID (of the first row for the
    // library); nullopt when there is no such row.
    std::optional<std::string> ReadContent(std::int32_t res_type, std::int32_t id,
                                           const char* column);
    // The ID and change stamp of every row of the type's table, read from the record headers
    // alone (no field but ID is decoded and no blob is read). The stamp is the record's address
    // in the high 32 bits and its change count in the low 32: any post to the row changes it.
    struct TRowStamp {
        std::int32_t ID;
        std::uint64_t Stamp;
    };
    std::vector<TRowStamp> ListStamps(std::int32_t res_type);

  private:
    // A read component that lets the module look at its open table's record headers.
    class TReadTable : public TUdbTable {
      public:
        using TUdbTable::Table;
    };
    // The read component of a type code, open.
    TReadTable& Reader(std::int32_t res_type);
    // Puts the read component on the first row passing the filter text (every row when empty).
    static void ApplyFilter(TUdbTable& reader, const std::string& filter);
    // Assigns the value to the field, cutting text to the field's width at a character border.
    void Assign(TUdbTable& table, const TColumnValue& value);
    // Makes the row with that ID current (the first row when id is not above 0).
    bool GoToRow(TUdbTable& table, std::int32_t id);

    TUdbDataBase database_;
    TUdbQuery query_;
    TUdbTable writer_;
    std::array<std::unique_ptr<TReadTable>, kResTypeCount> readers_;
    int rows_affected_ = 0;
    bool in_batch_ = false;
};

}  // namespace pgh
