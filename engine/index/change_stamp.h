#pragma once
// A change counter shared by every tree of one table in this process, so that a cursor notices
// when another index manager of the same table (another dataset of the connection) changed the
// nodes under it. Trees of a table opened with the same key (its shared table header, or its node
// store for an in-memory table) share one counter while any of them is open. Changes made by
// other connections are announced through the table header's change counter instead
// (TIndexManager::InvalidateInternalBuffers).
//
// Thread safety: AcquireChangeStamp may be called from any thread; the counter is atomic.

#include <atomic>
#include <cstdint>
#include <memory>

namespace pgh {

using TChangeStamp = std::shared_ptr<std::atomic<uint64_t>>;

TChangeStamp AcquireChangeStamp(const void* table_key);

}  // namespace pgh
