#pragma once
// TLockCollection: the locks one lock manager (one connection) holds, by owner key. Owned by its
// manager; used by the connection's thread only.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/locking/lock_regions.h"

namespace pgh {

// One held lock: the owner key (table identifier or record address), the locked bytes and the
// kind. A read lock on a table covers one byte of the table's region.
struct TLockItem {
    uint32_t key = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    TLockType kind = ltNone;
};

class TLockCollection {
  public:
    // The lock held for `key`, nullptr when none.
    const TLockItem* Find(uint32_t key) const;
    // Adds or replaces the lock of item.key.
    void Put(const TLockItem& item);
    void Remove(uint32_t key);
    void Clear() { items_.clear(); }
    std::size_t Count() const { return items_.size(); }
    // A copy of every held lock, in no particular order.
    std::vector<TLockItem> Items() const;

  private:
    std::unordered_map<uint32_t, TLockItem> items_;
};

}  // namespace pgh
