/*
 * Collects fixed-size keys in one flat byte buffer with a parallel list of record addresses, then
 * sorts only a vector of append positions instead of moving key bytes. Key and Address map a
 * sorted position through that vector. Sort must follow the last append; FindNearest and FindKey
 * raise until it has run. The manager keeps named sorts, matching names case-insensitively in
 * ASCII, and adding a name replaces any sort already under it.
 */
#include "engine/index/temporary_sort.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "engine/errors/udb_error.h"
#include "engine/storage/storage_layout.h"
#include "platform/text/ascii_case.h"

namespace pgh {

TTemporarySort::TTemporarySort(const TKeyFormat& format) : format_(format) {}

void TTemporarySort::AppendKey(const TKeyBuffer& key, uint32_t address) {
    // The size must be exact because Key() finds a key by multiplying its append position by the
    // key size.
    if (static_cast<int>(key.bytes.size()) != format_.KeySize())
        RaiseUdbError(kErrInternal, "Invalid key size: " + std::to_string(key.bytes.size()),
                      "TTemporarySort", "TTemporarySort.AppendKey");
    keys_.insert(keys_.end(), key.bytes.begin(), key.bytes.end());
    addresses_.push_back(address);
    // Each new key starts at its own append position; any append clears the sorted state.
    order_.push_back(static_cast<int>(order_.size()));
    sorted_ = false;
}

void TTemporarySort::AppendRecord(std::span<const uint8_t> record, uint32_t address) {
    AppendKey(format_.BuildFromRecord(record), address);
}

const uint8_t* TTemporarySort::Key(int i) const {
    // With key size 40 and order_[0] == 3, sorted position 0 reads the bytes at offset 120.
    return keys_.data() + static_cast<size_t>(order_[static_cast<size_t>(i)]) *
                              static_cast<size_t>(format_.KeySize());
}

int TTemporarySort::Compare(int a, int b) const {
    const size_t size = static_cast<size_t>(format_.KeySize());
    const int r =
        format_.Compare(keys_.data() + static_cast<size_t>(a) * size,
                        keys_.data() + static_cast<size_t>(b) * size, format_.FieldCount());
    // Ties fall back to append position, which keeps equal keys in append order even though
    // quicksort is not stable.
    return r ? r : (a < b ? -1 : (a > b ? 1 : 0));
}

// Quicksort over order_ with a median-of-three pivot; the smaller part is sorted by recursion and
// the larger one by the loop, so the stack stays logarithmic.
void TTemporarySort::QuickSort(int low, int high) {
    // Ranges of 17 or fewer entries are left to the insertion sort below.
    while (high - low > 16) {
        const int mid = low + (high - low) / 2;
        if (Compare(order_[mid], order_[low]) < 0) std::swap(order_[mid], order_[low]);
        if (Compare(order_[high], order_[low]) < 0) std::swap(order_[high], order_[low]);
        if (Compare(order_[high], order_[mid]) < 0) std::swap(order_[high], order_[mid]);
        // The pivot is held as an append position because the slot at mid may be swapped during
        // partitioning.
        const int pivot = order_[mid];
        int i = low, j = high;
        while (i <= j) {
            while (Compare(order_[i], pivot) < 0) ++i;
            while (Compare(order_[j], pivot) > 0) --j;
            if (i <= j) std::swap(order_[i++], order_[j--]);
        }
        // Recursing into the smaller part keeps the stack depth logarithmic.
        if (j - low < high - i) {
            QuickSort(low, j);
            low = i;
        } else {
            QuickSort(i, high);
            high = j;
        }
    }
    for (int i = low + 1; i <= high; ++i) {
        const int value = order_[i];
        int j = i - 1;
        while (j >= low && Compare(order_[j], value) > 0) {
            order_[j + 1] = order_[j];
            --j;
        }
        order_[j + 1] = value;
    }
}

void TTemporarySort::Sort() {
    if (!order_.empty()) QuickSort(0, static_cast<int>(order_.size()) - 1);
    sorted_ = true;
}

int TTemporarySort::FindNearest(const TKeyBuffer& key) const {
    if (!sorted_)
        RaiseUdbError(kErrInternal, "Cursor is out of range", "TTemporarySort",
                      "TTemporarySort.Find");
    // Finds the first position whose key is not before the search key: keys 10, 20, 20, 30 give 1
    // for 20 and 4 for 35.
    int low = 0, high = Count();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (format_.Compare(key, Key(mid)) > 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int TTemporarySort::FindKey(const TKeyBuffer& key) const {
    const int i = FindNearest(key);
    // Equality covers only the search key's field count, so a shorter key matches the first key
    // sharing its prefix.
    return i < Count() && format_.Compare(key, Key(i)) == 0 ? i : -1;
}

void TTemporarySort::Clear() {
    keys_.clear();
    addresses_.clear();
    order_.clear();
    // An empty list counts as sorted, so searches on it return Count() or -1 instead of raising.
    sorted_ = true;
}

TTemporarySort& TTemporarySortManager::Add(std::string name, const TKeyFormat& format) {
    // Removing first keeps at most one sort per name.
    Remove(name);
    sorts_.emplace_back(std::move(name), std::make_unique<TTemporarySort>(format));
    return *sorts_.back().second;
}

TTemporarySort* TTemporarySortManager::Find(std::string_view name) {
    for (auto& [sort_name, sort] : sorts_)
        if (AsciiSameText(sort_name, name)) return sort.get();
    return nullptr;
}

void TTemporarySortManager::Remove(std::string_view name) {
    std::erase_if(sorts_, [&](const auto& entry) { return AsciiSameText(entry.first, name); });
}

}  // namespace pgh
