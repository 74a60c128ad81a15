#pragma once
// ITableIndexes: what the record layer needs from the indexes of an open table. The index
// manager of the table stands behind it; tests wrap it to make a step fail.
//
// Record buffers are the stored record bytes of the table.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pgh {

class ITableIndexes {
  public:
    virtual ~ITableIndexes() = default;

    // The name of the first unique or primary index holding the record's key for a record other
    // than `address` (0 for a new record); empty when there is none.
    virtual std::string FindKeyViolation(std::span<const uint8_t> record, uint32_t address) = 0;
    // Each either changes every index or none, and raises code 8581 when it fails.
    virtual void InsertKeys(std::span<const uint8_t> record, uint32_t address) = 0;
    virtual void DeleteKeys(std::span<const uint8_t> record, uint32_t address) = 0;
    virtual void UpdateKeys(std::span<const uint8_t> old_record,
                            std::span<const uint8_t> new_record, uint32_t address) = 0;
    // The name of the first index that does not hold the record's key for `address`; empty when
    // every index does.
    virtual std::string FindMissingKey(std::span<const uint8_t> record, uint32_t address) = 0;
    // A new empty tree for every index (the table's pages were released).
    virtual void CreateIndexes() = 0;
    // The table changed under the indexes (another connection, a rollback): reload the roots
    // and forget cached nodes.
    virtual void Reload() = 0;
    // The addresses of the table's records in the order of an index (empty name: the first
    // index); raises 9997 for an index the table does not have.
    virtual std::vector<uint32_t> OrderedAddresses(std::string_view index_name) = 0;
    // How many records the first index holds, as OrderedAddresses({}).size() but without
    // listing them where the indexes keep counts.
    virtual uint32_t RecordCount() { return uint32_t(OrderedAddresses({}).size()); }
};

}  // namespace pgh
