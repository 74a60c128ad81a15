/*
 * Builds the data service's operations on the engine's database, query and table components. Every
 * write goes through the one writer table, which SelectWriterTable rebinds by table name; a batch
 * keeps one transaction open across those rebinds. Reads go through per-type read tables that
 * Reader opens on demand and ApplyFilter positions. Blob content passes through the content
 * envelope both ways, and text is cut to the field's width before it is assigned.
 */
#include "dataservice/data_provider_module.h"

#include <exception>

#include "dataservice/content_envelope.h"
#include "engine/records/open_table.h"
#include "engine/records/record_buffer.h"
#include "platform/system/event_pump.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

void LetEventsRun() {
    for (int i = 0; i < 3; ++i) ProcessPendingEvents();
}

std::vector<std::uint8_t> Bytes(std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// The longest start of text that fits `width` bytes without cutting a character of the system
// code page in two.
std::string FitText(const std::string& text, std::size_t width) {
    if (text.size() <= width) return text;
    const unsigned code_page = SystemCodePage();
    std::size_t end = 0;
    while (end < text.size()) {
        // A length of 0 from CharByteLength is taken as 1, so the loop always moves on. Example:
        // with width 5 and a two-byte character at bytes 4 and 5, end stops at 4 because next
        // would be 6.
        std::size_t next = end + std::max<std::size_t>(1, CharByteLength(code_page, text, end));
        if (next > width) break;
        end = next;
    }
    return text.substr(0, end);
}

}  // namespace

TDataProviderModule::TDataProviderModule() {
    database_.SetExclusive(false);
    database_.SetReadOnly(false);
    database_.SetDefaultSortOrder(TSortOrder::soANSI);
    database_.SetVersion("1.50.03");
    database_.SetLockRetryMaximum(10);
    database_.SetLockRetryInterval(200);
    query_.SetDataBase(&database_);
    writer_.SetDataBase(&database_);
    // Each type code gets its own read-only component, and only codes that ReadsByIdIndex accepts
    // are bound to the ID index.
    for (std::int32_t code = 0; code < kResTypeCount; ++code) {
        auto reader = std::make_unique<TReadTable>();
        reader->SetDataBase(&database_);
        reader->SetTableName(ReadTableName(code));
        reader->ReadOnly = true;
        if (ReadsByIdIndex(code)) reader->SetIndexName("ID");
        readers_[std::size_t(code)] = std::move(reader);
    }
}

TDataProviderModule::~TDataProviderModule() {
    // Disconnect can raise from Commit or Close, and the catch keeps that exception from leaving
    // the destructor.
    try {
        Disconnect();
    } catch (...) {
        // Nothing can be reported while the service goes away.
    }
}

void TDataProviderModule::Disconnect() {
    in_batch_ = false;
    // Any open transaction, a batch's included, is committed before Close, so disconnecting keeps
    // its writes.
    if (database_.Connected() && database_.InTransaction()) database_.Commit();
    database_.Close();
}

bool TDataProviderModule::BeginBatch() {
    try {
        if (!database_.InTransaction()) database_.StartTransaction();
    } catch (const std::exception&) {
        return false;
    }
    in_batch_ = true;
    return true;
}

bool TDataProviderModule::EndBatch(bool commit) {
    // The batch flag is cleared first, so a failed commit or rollback still ends the batch.
    in_batch_ = false;
    if (!database_.InTransaction()) return true;
    try {
        if (commit)
            database_.Commit();
        else
            database_.Rollback();
    } catch (const std::exception&) {
        // A failed commit has rolled the file back; the components read it afresh.
        database_.Close();
        return false;
    }
    return true;
}

bool TDataProviderModule::ExecuteStatement(const std::string& sql) {
    LetEventsRun();
    query_.Close();
    query_.SetSQL(sql);
    try {
        query_.ExecSQL();
        // rows_affected_ changes only when ExecSQL succeeds, so after a rejected statement
        // RowsAffected still reports the last accepted one.
        rows_affected_ = query_.RowsAffected();
    } catch (const std::exception&) {
        return false;
    }
    LetEventsRun();
    return true;
}

bool TDataProviderModule::SelectWriterTable(const std::string& table) {
    // Names compare case-insensitively in ASCII, so the same name in another case reuses the open
    // writer without reopening it.
    if (AsciiLowerCase(writer_.TableName()) != AsciiLowerCase(table)) {
        if (writer_.Active() && in_batch_ && database_.InTransaction()) {
            // Inside a batch only the writer table closes: the connection and its transaction
            // stay, so the whole batch is one commit.
            writer_.Close();
        } else if (writer_.Active()) {
            if (database_.InTransaction()) database_.Commit();
            database_.Close();
        }
        writer_.SetTableName(table);
    } else if (writer_.Active()) {
        return true;
    }
    try {
        writer_.Open();
        // When a batch is on but the engine has no transaction, as after the connection was
        // closed, one is started so that the batch's writes stay inside a transaction.
        if (in_batch_ && !database_.InTransaction()) database_.StartTransaction();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void TDataProviderModule::Assign(TUdbTable& table, const TColumnValue& value) {
    TUdbField field = table.FieldByName(value.Column);
    // Only string fields given std::string text are cut; every other value goes to SetValue
    // unchanged.
    if (field.DataType() == TFieldType::ftString) {
        if (const auto* text = std::get_if<std::string>(&value.Value)) {
            const TInternalFieldDef* def = table.Def().FindField(value.Column);
            field.SetValue(FitText(*text, std::size_t(DeclaredFieldSize(*def))));
            return;
        }
    }
    field.SetValue(value.Value);
}

std::int32_t TDataProviderModule::AppendRecord(const std::string& table,
                                               std::span<const TColumnValue> values,
                                               const char* blob_column,
                                               std::string_view blob_content) {
    if (!SelectWriterTable(table)) return 0;
    // Append comes before the try, so a failed Append leaves nothing to cancel. From here on, any
    // failure cancels the half-built insert and returns 0.
    writer_.Append();
    try {
        for (const TColumnValue& value : values) Assign(writer_, value);
        // The content is wrapped first, so content over 200 bytes is stored deflated behind the
        // envelope header.
        if (blob_column) writer_.WriteBlob(blob_column, Bytes(WrapContent(blob_content)));
        writer_.Post();
        return std::int32_t(writer_.FieldByName("ID").AsInteger());
    } catch (const std::exception&) {
        writer_.Cancel();
        return 0;
    }
}

bool TDataProviderModule::GoToRow(TUdbTable& table, std::int32_t id) {
    // Filtering is turned off so that Locate and First see every row, not only the rows of an
    // earlier filter.
    table.SetFiltered(false);
    if (id > 0) return table.Locate("ID", {TFieldValue(std::int64_t(id))}, {});
    table.First();
    return !table.Eof();
}

bool TDataProviderModule::EditRecord(const std::string& table, std::int32_t id,
                                     std::span<const TColumnValue> values) {
    if (!SelectWriterTable(table) || !GoToRow(writer_, id)) return false;
    // Edit comes before the try, so its exception reaches the caller; EditBlob instead catches it
    // and returns false.
    writer_.Edit();
    try {
        for (const TColumnValue& value : values) Assign(writer_, value);
        writer_.Post();
        return true;
    } catch (const std::exception&) {
        writer_.Cancel();
        return false;
    }
}

bool TDataProviderModule::EditBlob(const std::string& table, std::int32_t id, const char* column,
                                   std::string_view content) {
    if (!SelectWriterTable(table) || !GoToRow(writer_, id)) return false;
    try {
        writer_.Edit();
    } catch (const std::exception&) {
        return false;
    }
    try {
        writer_.WriteBlob(column, Bytes(WrapContent(content)));
        writer_.Post();
        return true;
    } catch (const std::exception&) {
        writer_.Cancel();
        return false;
    }
}

void TDataProviderModule::ApplyFilter(TUdbTable& reader, const std::string& filter) {
    // A new filter text replaces the last read's while filtering stays on: the cursor then goes
    // straight to the first record passing it.
    if (filter.empty()) {
        // An empty filter turns filtering off and moves to the first row, so reads then see the
        // whole table.
        reader.SetFiltered(false);
        reader.First();
    } else if (reader.Filtered()) {
        reader.SetFilter(filter);
    } else {
        reader.SetFilter(filter);
        reader.SetFiltered(true);
    }
}

TDataProviderModule::TReadTable& TDataProviderModule::Reader(std::int32_t res_type) {
    // Callers must pass a code from 0 to kResTypeCount - 1, the range the constructor filled.
    TReadTable& reader = *readers_[std::size_t(res_type)];
    // Opening on demand brings a reader back after SelectWriterTable or EndBatch has closed the
    // connection.
    if (!reader.Active()) reader.Open();
    return reader;
}

std::optional<std::vector<TFieldValue>> TDataProviderModule::ReadFirst(
    std::int32_t res_type, const std::string& filter, std::span<const char* const> columns) {
    TUdbTable& reader = Reader(res_type);
    ApplyFilter(reader, filter);
    if (reader.Eof()) return std::nullopt;
    std::vector<TFieldValue> row;
    row.reserve(columns.size());
    for (const char* column : columns) {
        try {
            row.push_back(reader.FieldByName(column).Value());
        } catch (const std::exception&) {
            // A column that fails to read still takes a slot, so positions in row match positions
            // in columns.
            row.emplace_back();
        }
    }
    return row;
}

std::vector<std::int32_t> TDataProviderModule::ListIds(std::int32_t res_type,
                                                       const std::string& filter) {
    TUdbTable& reader = Reader(res_type);
    ApplyFilter(reader, filter);
    std::vector<std::int32_t> ids;
    const TInternalFieldDef* id_field = reader.Def().FindField("ID");
    // When the table has no ID field FieldByName raises, so id_field is never null in the loop
    // below.
    if (!id_field) reader.FieldByName("ID");  // raises the engine's "No such field"
    for (reader.First(); !reader.Eof(); reader.Next()) {
        TFieldValue id = reader.GetValue(*id_field);
        ids.push_back(std::int32_t(FieldValueAsNumber(id).value_or(0)));
    }
    return ids;
}

std::vector<TDataProviderModule::TRowStamp> TDataProviderModule::ListStamps(std::int32_t res_type) {
    TReadTable& reader = Reader(res_type);
    const TInternalFieldDef* id_field = reader.Def().FindField("ID");
    if (!id_field) reader.FieldByName("ID");  // raises the engine's "No such field"
    TOpenTable& table = reader.Table();
    // The read lock lasts through the refresh and the whole scan, so the address list and the
    // records come from one state.
    TOpenTable::TReadLock lock(table);
    table.Refresh();
    std::vector<TRowStamp> rows;
    TRecordBuffer record;
    for (std::uint32_t address : table.OrderedAddresses()) {
        // Addresses whose record cannot be read are skipped, as are rows whose ID is not a number.
        if (!table.ReadRecord(address, record)) continue;
        const auto id = FieldValueAsNumber(GetFieldValue(record, *id_field));
        if (!id) continue;
        // Example: address 0x10 with change count 3 gives the stamp 0x0000001000000003.
        rows.push_back(
            {std::int32_t(*id), (std::uint64_t(address) << 32) | RecordChangeCount(record)});
    }
    return rows;
}

std::optional<std::string> TDataProviderModule::ReadContent(std::int32_t res_type, std::int32_t id,
                                                            const char* column) {
    TUdbTable& reader = Reader(res_type);
    // The library has one row, whatever the ID.
    ApplyFilter(reader, res_type == 6 ? std::string() : "ID=" + std::to_string(id));
    if (reader.Eof()) return std::nullopt;
    std::vector<std::uint8_t> stored = reader.ReadBlob(column);
    // A stored value without the marker comes back unchanged; a damaged envelope raises
    // std::runtime_error out of ReadContent.
    return UnwrapContent(
        std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
}

}  // namespace pgh
