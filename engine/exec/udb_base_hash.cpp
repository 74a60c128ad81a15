/*
 * Chained hashing in two flat vectors: Add appends each entry and makes it its bucket's head,
 * linking the old head as Next, so Find walks a bucket newest first, comparing keys whole.
 */
#include "engine/exec/udb_base_hash.h"

namespace pgh {

TUdbBaseHash::TUdbBaseHash(std::size_t records)
    : buckets_(2 * (records + 10), -1), capacity_(records + 10) {
    entries_.reserve(capacity_);
}

std::uint32_t TUdbBaseHash::Hash(std::string_view key) {
    std::uint32_t h = 0;
    // Key "AB": 0 XOR 65 = 65, then rotl(65, 2) = 260, XOR 66 = 326.
    for (unsigned char byte : key) h = ((h << 2) | (h >> 30)) ^ byte;
    return h;
}

void TUdbBaseHash::Add(std::string_view key, std::uint32_t value) {
    std::size_t bucket = Hash(key) % buckets_.size();
    entries_.push_back(TEntry{std::string(key), value, buckets_[bucket]});
    buckets_[bucket] = std::int32_t(entries_.size() - 1);
}

void TUdbBaseHash::Find(std::string_view key, std::vector<std::uint32_t>& out) const {
    for (std::int32_t e = buckets_[Hash(key) % buckets_.size()]; e >= 0; e = entries_[e].Next)
        if (entries_[e].Key == key) out.push_back(entries_[e].Value);
}

}  // namespace pgh
