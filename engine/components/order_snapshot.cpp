/*
 * Holds a cursor's index order as a vector of record addresses, with a valid flag and the index,
 * change count and filter key it was taken at. Take replaces it, and Fits decides whether it still
 * serves. The cursor's own edits queue through NoteOwnChange, are drained oldest first by
 * TakePending, and are patched in with Remove and InsertAt. Invalidate keeps the addresses
 * readable; Clear drops them as well.
 */
#include "engine/components/order_snapshot.h"

#include <algorithm>

namespace pgh {

bool TOrderSnapshot::Fits(const std::string& index, uint64_t changes,
                          const std::optional<std::string>& active_filter) const {
    // A snapshot of the whole order serves any filter; one of a filter's records only that one.
    const bool filter_fits =
        filter_key_.empty() || (active_filter && *active_filter == filter_key_);
    // The change count must match exactly, so any other count makes a valid snapshot unfit.
    return valid_ && index_ == index && changes_ == changes && filter_fits;
}

void TOrderSnapshot::Take(std::vector<uint32_t> addresses, const std::string& index,
                          uint64_t changes, std::string filter_key) {
    addresses_ = std::move(addresses);
    index_ = index;
    changes_ = changes;
    filter_key_ = std::move(filter_key);
    pending_.clear();
    valid_ = true;
}

void TOrderSnapshot::Invalidate() {
    valid_ = false;
    pending_.clear();
}

void TOrderSnapshot::Clear() {
    Invalidate();
    addresses_.clear();
    filter_key_.clear();
}

std::optional<size_t> TOrderSnapshot::Find(uint32_t address) const {
    auto it = std::find(addresses_.begin(), addresses_.end(), address);
    if (it == addresses_.end()) return std::nullopt;
    return size_t(it - addresses_.begin());
}

size_t TOrderSnapshot::LowerBound(const std::function<std::optional<int>(uint32_t)>& compare,
                                  bool after) const {
    size_t low = 0, high = addresses_.size();
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        // A record gone since the snapshot counts as below the key; walks skip it anyway.
        int c = compare(addresses_[mid]).value_or(1);
        // With after, equal keys also push low right, so the result lies past the run of equals.
        // For record keys 1,2,2,3 and key 2, the result is 1 without after and 3 with it.
        if (after ? c >= 0 : c > 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void TOrderSnapshot::NoteOwnChange(uint32_t address, bool present, bool existed, size_t hint) {
    if (!valid_) return;
    // The change that would overflow is dropped together with the whole snapshot, so at most
    // kMaxPendingChanges changes ever wait.
    if (pending_.size() >= kMaxPendingChanges) {
        Invalidate();
        return;
    }
    pending_.push_back({address, present, existed, hint});
}

std::vector<TOrderSnapshot::TOwnChange> TOrderSnapshot::TakePending() {
    std::vector<TOwnChange> changes;
    changes.swap(pending_);
    return changes;
}

void TOrderSnapshot::Remove(const TOwnChange& change) {
    // The hint is used only when the address still stands there. Otherwise a linear search finds
    // the address, and an address the snapshot lacks is left alone.
    if (change.Hint < addresses_.size() && addresses_[change.Hint] == change.Address) {
        addresses_.erase(addresses_.begin() + std::ptrdiff_t(change.Hint));
    } else if (std::optional<size_t> at = Find(change.Address)) {
        addresses_.erase(addresses_.begin() + std::ptrdiff_t(*at));
    }
}

void TOrderSnapshot::InsertAt(size_t position, uint32_t address) {
    addresses_.insert(addresses_.begin() + std::ptrdiff_t(position), address);
}

}  // namespace pgh
