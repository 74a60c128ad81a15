#pragma once
// TNode: one node of an index tree held in memory, as a copy of its block in the index node
// store. A node is one 4096-byte block:
//
//   offset  width  content
//   0       4      1 for a leaf, 0 for an inner node
//   4       4      bytes of entries in use
//   8       4      next leaf (leaves only), 0 at the end of the chain
//   12      4      previous leaf (leaves only), 0 at the start
//   16      ..     entries in ascending key order, packed, each the index's key size
//
// A node is full when it has no room left for one more entry (used + key size + 16 >= node
// size) and under-full below half (used + 16 < node size / 2). Value type; not shared.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/index/key_format.h"
#include "engine/storage/storage_layout.h"

namespace pgh {

class TBaseIOInterface;

// Leaves the bytes of a node's buffer as they are when it grows: they are read or set at once.
template <typename T>
struct TNoInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = TNoInitAllocator<U>;
    };
    TNoInitAllocator() = default;
    template <typename U>
    TNoInitAllocator(const TNoInitAllocator<U>&) {}
    template <typename U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};
using TNodeBytes = std::vector<uint8_t, TNoInitAllocator<uint8_t>>;

inline constexpr int kNodeSize = 4096;
inline constexpr int kNodeLeafOffset = 0;
inline constexpr int kNodeUsedOffset = 4;
inline constexpr int kNodeNextOffset = 8;
inline constexpr int kNodePrevOffset = 12;
inline constexpr int kNodeHeaderSize = 16;
inline constexpr int kNodeMergeLimit = kNodeSize / 3;  // entries of two nodes merged into one
static_assert(kNodeMergeLimit == 1365);
static_assert(kNodePrevOffset + 4 == kNodeHeaderSize);

class TNode {
  public:
    TNode() = default;
    TNode(uint32_t address, int key_size, bool leaf);

    // Reads and checks the node at address. Raises 8581 on a malformed node.
    void Load(TBaseIOInterface& store, uint32_t address, int key_size);
    void Save(TBaseIOInterface& store) const;

    uint32_t Address() const { return address_; }
    void SetAddress(uint32_t address) { address_ = address; }
    bool IsLeaf() const { return GetLE32(bytes_.data() + kNodeLeafOffset) == 1; }
    void SetLeaf(bool leaf);
    int Used() const { return static_cast<int>(GetLE32(bytes_.data() + kNodeUsedOffset)); }
    int Count() const { return Used() / key_size_; }
    uint32_t Next() const { return GetLE32(bytes_.data() + kNodeNextOffset); }
    uint32_t Prev() const { return GetLE32(bytes_.data() + kNodePrevOffset); }
    void SetNext(uint32_t address);
    void SetPrev(uint32_t address);
    int KeySize() const { return key_size_; }

    const uint8_t* Entry(int i) const { return bytes_.data() + kNodeHeaderSize + i * key_size_; }
    uint8_t* Entry(int i) { return bytes_.data() + kNodeHeaderSize + i * key_size_; }
    uint32_t EntryCount(int i) const { return GetLE32(Entry(i) + kKeyCountOffset); }
    uint32_t EntryAddress(int i) const { return GetLE32(Entry(i) + kKeyAddressOffset); }
    void SetEntryCount(int i, uint32_t count);

    // Records below this node: entries of a leaf, the sum of the entry counts of an inner node.
    uint32_t RecordCount() const;
    // Inserts a copy of an entry at position i (entries from i move up).
    void InsertEntry(int i, const uint8_t* entry);
    void RemoveEntries(int i, int count);
    // Appends (or prepends) entries copied from other nodes.
    void AppendEntries(const uint8_t* entries, int count);
    void PrependEntries(const uint8_t* entries, int count);
    void Clear();

    bool IsFull() const { return Used() + key_size_ + kNodeHeaderSize >= kNodeSize; }
    bool IsUnderFull() const { return Used() + kNodeHeaderSize < kNodeSize / 2; }

    TNodeBytes& Bytes() { return bytes_; }
    const TNodeBytes& Bytes() const { return bytes_; }

  private:
    void SetUsed(int used);

    uint32_t address_ = 0;
    int key_size_ = 1;
    TNodeBytes bytes_;
};

// The entry of a child in its parent: the child's first key, its record count, its address.
void MakeParentEntry(const TNode& child, uint8_t* entry);

}  // namespace pgh
