/*
 * Hands out one counter per table key from a static map of weak references guarded by a mutex, so
 * a counter lives only while some tree holds it.
 */
#include "engine/index/change_stamp.h"

#include <map>
#include <mutex>

namespace pgh {

TChangeStamp AcquireChangeStamp(const void* table_key) {
    static std::mutex mutex;
    static std::map<const void*, std::weak_ptr<std::atomic<uint64_t>>> stamps;
    std::lock_guard<std::mutex> lock(mutex);
    // Drops expired slots so that keys of closed tables do not pile up.
    std::erase_if(stamps, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<std::atomic<uint64_t>>& slot = stamps[table_key];
    TChangeStamp stamp = slot.lock();
    if (!stamp) {
        stamp = std::make_shared<std::atomic<uint64_t>>(0);
        slot = stamp;
    }
    return stamp;
}

}  // namespace pgh
