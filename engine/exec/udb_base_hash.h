#pragma once
// TUdbBaseHash: the hash table of a hash join, built once over the inner table of one join
// equality: key bytes -> record position. With n records it has 2 x (n + 10) buckets and room
// for n + 10 entries (it grows past that only for more). The hash of a key starts at 0 and takes
// each byte in turn: h = rotl32(h, 2) XOR byte; the bucket is h modulo the bucket count; entries
// of a bucket are chained, newest first. Keys are compared whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pgh {

class TUdbBaseHash {
  public:
    explicit TUdbBaseHash(std::size_t records);

    static std::uint32_t Hash(std::string_view key);
    std::size_t BucketCount() const { return buckets_.size(); }
    std::size_t Capacity() const { return capacity_; }
    std::size_t Count() const { return entries_.size(); }

    void Add(std::string_view key, std::uint32_t value);
    // Appends the values of every entry with an equal key, newest first.
    void Find(std::string_view key, std::vector<std::uint32_t>& out) const;

  private:
    struct TEntry {
        std::string Key;
        std::uint32_t Value;
        std::int32_t Next;  // next entry of the bucket, -1 at the end
    };
    std::vector<std::int32_t> buckets_;  // first entry of each bucket, -1 when empty
    std::vector<TEntry> entries_;
    std::size_t capacity_;
};

}  // namespace pgh
