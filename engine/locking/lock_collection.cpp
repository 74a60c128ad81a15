/*
 * Keeps one connection's held locks in a hash map by owner key, so each key has at most one lock
 * and Put replaces it.
 */
#include "engine/locking/lock_collection.h"

namespace pgh {

const TLockItem* TLockCollection::Find(uint32_t key) const {
    auto it = items_.find(key);
    // The pointer stays valid until that key is removed or the collection is cleared.
    return it == items_.end() ? nullptr : &it->second;
}

void TLockCollection::Put(const TLockItem& item) {
    items_[item.key] = item;
}

void TLockCollection::Remove(uint32_t key) {
    items_.erase(key);
}

std::vector<TLockItem> TLockCollection::Items() const {
    std::vector<TLockItem> result;
    result.reserve(items_.size());
    for (const auto& entry : items_) result.push_back(entry.second);
    return result;
}

}  // namespace pgh
