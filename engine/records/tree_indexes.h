#pragma once
// TTreeIndexes: the indexes of an open table as B+ trees in its index node store, through the
// table's index manager. The roots and depths live in the table header (kept by the manager).

#include "engine/index/index_manager.h"
#include "engine/records/table_indexes.h"

namespace pgh {

class TOpenTable;

class TTreeIndexes : public ITableIndexes {
  public:
    // Opens the indexes; a table without roots yet (a new table) gets empty trees.
    explicit TTreeIndexes(TOpenTable& table);

    std::string FindKeyViolation(std::span<const uint8_t> record, uint32_t address) override;
    void InsertKeys(std::span<const uint8_t> record, uint32_t address) override;
    void DeleteKeys(std::span<const uint8_t> record, uint32_t address) override;
    void UpdateKeys(std::span<const uint8_t> old_record, std::span<const uint8_t> new_record,
                    uint32_t address) override;
    std::string FindMissingKey(std::span<const uint8_t> record, uint32_t address) override;
    void CreateIndexes() override;
    void Reload() override;
    std::vector<uint32_t> OrderedAddresses(std::string_view index_name) override;
    uint32_t RecordCount() override;

    TIndexManager& Manager() { return manager_; }

  private:
    // The index of that name (empty: the first); raises 9997 for one the table does not have.
    TIndexItem& OrderItem(std::string_view index_name);

    TIndexManager manager_;
};

}  // namespace pgh
