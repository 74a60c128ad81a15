/*
 * Reads, checks, edits and writes the 4096-byte block of one index tree node. Load adopts the
 * address only after the leaf flag, the used byte count and every entry's length field have passed
 * their checks. The editing methods shift packed entries with memmove and change the used count
 * through SetUsed, which bounds it to the space after the header. MakeParentEntry derives a
 * parent's entry for a child from that child's first entry and record count.
 */
#include "engine/index/node.h"

#include <cstring>
#include <string>

#include "engine/errors/udb_error.h"
#include "engine/index/key_format.h"
#include "engine/storage/base_io_interface.h"
#include "engine/storage/storage_layout.h"

namespace pgh {

namespace {

// Every structural fault, even one found while editing a node, raises kErrInternal attributed to
// TNode.Load.
[[noreturn]] void Internal(std::string detail) {
    RaiseUdbError(kErrInternal, std::move(detail), "TNode", "TNode.Load");
}

}  // namespace

TNode::TNode(uint32_t address, int key_size, bool leaf)
    : address_(address), key_size_(key_size), bytes_(kNodeSize, 0) {
    // The buffer starts zero-filled, so a new node has no entries and no next or previous leaf.
    SetLeaf(leaf);
}

void TNode::Load(TBaseIOInterface& store, uint32_t address, int key_size) {
    if (address == 0) Internal("ReadPos is out of range: 0");
    address_ = 0;  // the node names its address only once its bytes have passed the checks
    key_size_ = key_size;
    bytes_.resize(kNodeSize);
    store.ReadBlock(address, kNodeSize, bytes_.data());
    const uint32_t leaf = GetLE32(bytes_.data() + kNodeLeafOffset);
    const uint32_t used = GetLE32(bytes_.data() + kNodeUsedOffset);
    // Only 0 and 1 are leaf flags; any other value means the block at address is not a node.
    if (leaf > 1) Internal("ReadPos is out of range: " + std::to_string(address));
    if (used > static_cast<uint32_t>(kNodeSize - kNodeHeaderSize)) Internal("Node is overfull");
    // Used must be a whole number of entries: with key size 40, 120 bytes is three entries and 130
    // raises.
    if (used % static_cast<uint32_t>(key_size) != 0)
        Internal("Invalid key size: " + std::to_string(used));
    // Count() can be trusted here because used has already been bounded and checked above.
    for (int i = 0; i < Count(); ++i)
        if (GetLE16(Entry(i) + kKeyLengthOffset) != key_size)
            Internal("Invalid key size: " + std::to_string(GetLE16(Entry(i))));
    address_ = address;
}

void TNode::Save(TBaseIOInterface& store) const {
    store.WriteBlock(address_, kNodeSize, bytes_.data());
}

void TNode::SetLeaf(bool leaf) {
    PutLE32(bytes_.data() + kNodeLeafOffset, leaf ? 1 : 0);
}

void TNode::SetUsed(int used) {
    // Used may range from 0 to 4080 bytes; with key size 40 that is at most 102 entries.
    if (used < 0 || used > kNodeSize - kNodeHeaderSize) Internal("Node is overfull");
    PutLE32(bytes_.data() + kNodeUsedOffset, static_cast<uint32_t>(used));
}

void TNode::SetNext(uint32_t address) {
    PutLE32(bytes_.data() + kNodeNextOffset, address);
}

void TNode::SetPrev(uint32_t address) {
    PutLE32(bytes_.data() + kNodePrevOffset, address);
}

void TNode::SetEntryCount(int i, uint32_t count) {
    PutLE32(Entry(i) + kKeyCountOffset, count);
}

uint32_t TNode::RecordCount() const {
    // An inner node sums its children's counts: entries counting 30 and 25 give 55.
    if (IsLeaf()) return static_cast<uint32_t>(Count());
    uint32_t total = 0;
    for (int i = 0; i < Count(); ++i) total += EntryCount(i);
    return total;
}

void TNode::InsertEntry(int i, const uint8_t* entry) {
    const int count = Count();
    if (i < 0 || i > count) Internal("Node cursor out of range");
    // The used count grows before any byte moves, so a full node raises with its entries
    // untouched.
    SetUsed(Used() + key_size_);
    std::memmove(Entry(i + 1), Entry(i), static_cast<size_t>((count - i) * key_size_));
    std::memcpy(Entry(i), entry, static_cast<size_t>(key_size_));
}

void TNode::RemoveEntries(int i, int count) {
    const int total = Count();
    if (i < 0 || count < 0 || i + count > total) Internal("Node cursor out of range");
    // The vacated tail slots are zeroed after the shift, so bytes past the used count stay zero.
    std::memmove(Entry(i), Entry(i + count), static_cast<size_t>((total - i - count) * key_size_));
    SetUsed(Used() - count * key_size_);
    std::memset(Entry(total - count), 0, static_cast<size_t>(count * key_size_));
}

void TNode::AppendEntries(const uint8_t* entries, int count) {
    const int total = Count();
    SetUsed(Used() + count * key_size_);
    std::memmove(Entry(total), entries, static_cast<size_t>(count * key_size_));
}

void TNode::PrependEntries(const uint8_t* entries, int count) {
    const int total = Count();
    SetUsed(Used() + count * key_size_);
    // The existing entries move up by count slots first, freeing the front for the copied ones.
    std::memmove(Entry(count), Entry(0), static_cast<size_t>(total * key_size_));
    std::memmove(Entry(0), entries, static_cast<size_t>(count * key_size_));
}

void TNode::Clear() {
    // Zeroes everything from the used count onward, including the leaf links, but keeps the leaf
    // flag.
    std::memset(bytes_.data() + kNodeUsedOffset, 0, bytes_.size() - kNodeUsedOffset);
}

void MakeParentEntry(const TNode& child, uint8_t* entry) {
    if (child.Count() == 0) Internal("Node is empty");
    std::memcpy(entry, child.Entry(0), static_cast<size_t>(child.KeySize()));
    // The key data comes from the child's first entry; the header fields are then replaced. A leaf
    // with 30 entries gives the parent entry a count of 30.
    PutLE16(entry + kKeyLengthOffset, static_cast<uint16_t>(child.KeySize()));
    PutLE32(entry + kKeyCountOffset, child.RecordCount());
    PutLE32(entry + kKeyAddressOffset, child.Address());
}

}  // namespace pgh
