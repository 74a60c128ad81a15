#pragma once
// TTemporarySort: an in-memory list of keys sorted with an index's comparison, for the results
// of ORDER BY, GROUP BY and DISTINCT. Keys are appended (each with the record address it stands
// for), sorted once with quicksort, and then searched. Equal keys keep the order they were
// appended in. TTemporarySortManager owns the sorts of one statement by name. One thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/key_format.h"

namespace pgh {

class TTemporarySort {
  public:
    explicit TTemporarySort(const TKeyFormat& format);
    TTemporarySort(const TTemporarySort&) = delete;
    TTemporarySort& operator=(const TTemporarySort&) = delete;

    const TKeyFormat& Format() const { return format_; }
    // Appends a key (a full key of the format) for a record address.
    void AppendKey(const TKeyBuffer& key, uint32_t address);
    // The key of a record buffer, appended.
    void AppendRecord(std::span<const uint8_t> record, uint32_t address);
    void Sort();
    bool Sorted() const { return sorted_; }
    int Count() const { return static_cast<int>(addresses_.size()); }
    uint32_t Address(int i) const { return addresses_[static_cast<size_t>(order_[i])]; }
    const uint8_t* Key(int i) const;
    // Position of the first key equal to key (over its field count), -1 when none.
    int FindKey(const TKeyBuffer& key) const;
    // Position of the first key at or after key; Count() when every key is before it.
    int FindNearest(const TKeyBuffer& key) const;
    void Clear();

  private:
    int Compare(int a, int b) const;  // by key, then by append order
    void QuickSort(int low, int high);

    TKeyFormat format_;
    std::vector<uint8_t> keys_;  // KeySize bytes per appended key
    std::vector<uint32_t> addresses_;
    std::vector<int> order_;  // sorted position -> append position
    bool sorted_ = true;
};

class TTemporarySortManager {
  public:
    TTemporarySort& Add(std::string name, const TKeyFormat& format);
    TTemporarySort* Find(std::string_view name);
    void Remove(std::string_view name);
    void Clear() { sorts_.clear(); }

  private:
    std::vector<std::pair<std::string, std::unique_ptr<TTemporarySort>>> sorts_;
};

}  // namespace pgh
