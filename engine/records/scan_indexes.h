#pragma once
// TScanIndexes: the key rules of a table's indexes answered by reading the record store, with no
// trees at all. Key violations and index order come from comparing the key fields of the live
// records; inserting and deleting keys have nothing to store. Used for tables whose index trees
// are not available to this connection.

#include <functional>

#include "engine/records/record_buffer.h"
#include "engine/records/table_indexes.h"

namespace pgh {

class TBaseIOInterface;

class TScanIndexes : public ITableIndexes {
  public:
    TScanIndexes(const TTableDef& def, TBaseIOInterface& records) : def_(def), records_(records) {}

    std::string FindKeyViolation(std::span<const uint8_t> record, uint32_t address) override;
    void InsertKeys(std::span<const uint8_t>, uint32_t) override {}
    void DeleteKeys(std::span<const uint8_t>, uint32_t) override {}
    void UpdateKeys(std::span<const uint8_t>, std::span<const uint8_t>, uint32_t) override {}
    std::string FindMissingKey(std::span<const uint8_t>, uint32_t) override { return {}; }
    void CreateIndexes() override {}
    void Reload() override {}
    std::vector<uint32_t> OrderedAddresses(std::string_view index_name) override;

  private:
    // Every live record of the table with its address.
    std::vector<std::pair<uint32_t, TRecordBuffer>> LiveRecords();
    int CompareKeys(const TInternalIndexDef& index, std::span<const uint8_t> a,
                    std::span<const uint8_t> b) const;

    const TTableDef& def_;
    TBaseIOInterface& records_;
};

}  // namespace pgh
