/*
 * Adapts the table's index manager to the ITableIndexes interface the record layer uses. Most
 * calls pass straight through. The optional results of the two key checks become an empty string
 * when there is nothing to report. The constructor opens the manager over whichever store holds
 * the roots. OrderItem resolves an index name for both listing and counting, raising the
 * no-such-index error for a name the table does not have.
 */
#include "engine/records/tree_indexes.h"

#include "engine/errors/udb_error.h"
#include "engine/records/open_table.h"

namespace pgh {

TTreeIndexes::TTreeIndexes(TOpenTable& table) {
    // A memory table keeps its index roots in the root slots of its memory data; any other table
    // keeps them in its header, so the manager is opened over whichever one holds them.
    if (TMemoryTableData* memory = table.MemoryData())
        manager_.Open(table.Def(), table.NodeStore(), memory->RootSlots);
    else
        manager_.Open(table.Def(), table.NodeStore(), table.Header());
}

std::string TTreeIndexes::FindKeyViolation(std::span<const uint8_t> record, uint32_t address) {
    return manager_.FindKeyViolation(record, address).value_or(std::string());
}

void TTreeIndexes::InsertKeys(std::span<const uint8_t> record, uint32_t address) {
    manager_.InsertKeys(record, address);
}

void TTreeIndexes::DeleteKeys(std::span<const uint8_t> record, uint32_t address) {
    manager_.DeleteKeys(record, address);
}

void TTreeIndexes::UpdateKeys(std::span<const uint8_t> old_record,
                              std::span<const uint8_t> new_record, uint32_t address) {
    manager_.UpdateKeys(old_record, new_record, address);
}

std::string TTreeIndexes::FindMissingKey(std::span<const uint8_t> record, uint32_t address) {
    return manager_.FindMissingKey(record, address).value_or(std::string());
}

void TTreeIndexes::CreateIndexes() {
    manager_.CreateIndexes();
}

void TTreeIndexes::Reload() {
    // The headers are reread before the cached nodes are dropped, so the cache is cleared under
    // the reloaded roots rather than the stale ones.
    manager_.ReadIndexHeaders();
    manager_.InvalidateInternalBuffers();
}

TIndexItem& TTreeIndexes::OrderItem(std::string_view index_name) {
    TIndexItem* item = nullptr;
    // An empty name means the first index; a table with no indexes leaves item null and so raises
    // the same error as an unknown name.
    if (index_name.empty()) {
        if (manager_.Count() > 0) item = &manager_.Item(0);
    } else {
        item = manager_.FindIndex(index_name);
    }
    if (!item)
        RaiseUdbError(kErrNoSuchIndex, std::string(index_name), "TUdbTable",
                      "TUdbTable.SetIndexName");
    return *item;
}

uint32_t TTreeIndexes::RecordCount() {
    // The trees count the records under each node: the root tells the total.
    return OrderItem({}).GetRecordCount();
}

std::vector<uint32_t> TTreeIndexes::OrderedAddresses(std::string_view index_name) {
    TIndexItem* item = &OrderItem(index_name);
    std::vector<uint32_t> addresses;
    // Walks the index from its first key to its last, taking one record address per key; an empty
    // index gives an empty vector.
    for (bool ok = item->First(); ok; ok = item->NextKey())
        addresses.push_back(item->GetRecordAddress());
    return addresses;
}

}  // namespace pgh
