/*
 * Lock bookkeeping held only in memory, with no file locking: table locks are (table, kind) pairs
 * and record locks are a list of addresses. SetTableLock keeps the numerically larger of the held
 * and requested kind, so a table's kind never drops until it is released. Record locks always
 * report kLockWrite, and SetRecordLock ignores its second argument.
 */
#include "engine/storage/disk_locks.h"

#include <algorithm>

namespace pgh {

void TNoDiskLocks::SetTableLock(uint32_t table, int kind) {
    for (auto& [t, k] : tables_) {
        if (t == table) {
            k = std::max(k, kind);
            return;
        }
    }
    tables_.emplace_back(table, kind);
}

void TNoDiskLocks::ReleaseTableLock(uint32_t table) {
    std::erase_if(tables_, [&](const auto& e) { return e.first == table; });
}

int TNoDiskLocks::QueryTableLockStatus(uint32_t table) {
    for (const auto& [t, k] : tables_)
        if (t == table) return k;
    return kLockNone;
}

void TNoDiskLocks::SetRecordLock(uint32_t address, uint32_t) {
    if (!QueryRecordLockStatus(address)) records_.push_back(address);
}

void TNoDiskLocks::ReleaseRecordLock(uint32_t address) {
    std::erase(records_, address);
}

int TNoDiskLocks::QueryRecordLockStatus(uint32_t address) {
    return std::find(records_.begin(), records_.end(), address) != records_.end() ? kLockWrite
                                                                                  : kLockNone;
}

// Every held table lock becomes kLockWrite; record locks are left as they are.
void TNoDiskLocks::UpgradeReadLocks() {
    for (auto& [t, k] : tables_) k = kLockWrite;
}

void TNoDiskLocks::ReleaseAllLocks() {
    tables_.clear();
    records_.clear();
}

}  // namespace pgh
