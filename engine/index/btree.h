#pragma once
// TBTree: one index as a B+ tree of TNode blocks in an index node store, with a cursor.
//
// Leaves hold one entry per record (key, record address); inner nodes hold one entry per child
// (the child's first key, the number of records below it, the child's address). Leaves are
// chained both ways in key order. Every key in a tree is unique (indexes that are not unique carry
// the logical record number as their last key field), so an entry is found by its key alone.
//
// The root never moves: a root that splits hands its entries to a new node and becomes the inner
// node above the two halves; a root left with one child takes over the child's entries. The depth
// (1 for a lone leaf) changes only then; OnDepthChanged tells the owner so it can store it.
//
// The cursor is a leaf position plus a copy of the entry it stands on. It survives changes of the
// tree: a cursor whose entry moved is found again by its key, and one whose entry was deleted
// stands between the neighbours of the old key. The leaf under the cursor is kept in memory and
// read again only after a change: this tree's own, another tree's of the table (the shared
// change stamp), or one announced with Invalidate. Owned by one TIndexItem; one thread.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/index/change_stamp.h"
#include "engine/index/key_format.h"
#include "engine/index/node.h"

namespace pgh {

class TBaseIOInterface;

class TBTree {
  public:
    TBTree(TBaseIOInterface& store, const TKeyFormat& format);
    TBTree(const TBTree&) = delete;
    TBTree& operator=(const TBTree&) = delete;

    // The tree whose root is at root (an existing tree).
    void Attach(uint32_t root, uint16_t depth);
    // Allocates an empty leaf as a new root (a new or emptied index); returns its address.
    uint32_t Create();
    // Releases every node but the root and makes the root an empty leaf.
    void Empty();
    // Releases every node, the root included.
    void Drop();
    uint32_t Root() const { return root_; }
    uint16_t Depth() const { return depth_; }
    std::function<void(uint16_t)> OnDepthChanged;

    // Adds a key for a record. Returns false, changing nothing, when an equal key is already
    // there (keys are unique in every index).
    bool Insert(const TKeyBuffer& key, uint32_t address);
    // Removes the entry with this key and address. Returns false when there is none.
    bool Delete(const TKeyBuffer& key, uint32_t address);
    // The address of the first entry whose key compares equal to key (over its field count), 0
    // when none. Leaves the cursor alone.
    uint32_t FindEqual(const TKeyBuffer& key);
    // True when the entry with this key and address is in the tree.
    bool Contains(const TKeyBuffer& key, uint32_t address);

    // Cursor. Search places it on the first entry equal to key (ksEQ), the first entry greater
    // or equal (ksGE) or the last entry less or equal (ksLE). Without such an entry it is left at
    // the end (ksGE) or the beginning (ksLE); a ksEQ search that finds no equal key stands on the
    // first greater entry (or at the end) and returns false. Returns whether the cursor stands on
    // the entry asked for.
    bool Search(const TKeyBuffer& key, TKeySearchType kind);
    bool First();
    bool Last();
    void SetToBegin();  // before the first entry
    void SetToEnd();    // after the last entry
    // Moves one entry; false (and the cursor at the end or the beginning) when there is none.
    bool NextKey();
    bool PriorKey();
    bool IsBOF() const { return state_ == kBOF; }
    bool IsEOF() const { return state_ == kEOF; }
    bool OnEntry() const { return state_ == kOnEntry; }
    uint32_t CurrentAddress() const;
    // The current entry (MaximumKeySize bytes); empty when the cursor is not on an entry.
    const std::vector<uint8_t>& CurrentEntry() const { return current_; }
    // Drops what the cursor knows about node contents (the table changed under it).
    void Invalidate() {
        stale_ = true;
        ++epoch_;
    }
    // Shares a change counter with the other trees of the table (see change_stamp.h).
    void SetChangeStamp(TChangeStamp stamp) { stamp_ = std::move(stamp); }

    uint32_t RecordCount();
    // Positions in key order, from 1. GetRecordNo is 0 when the cursor is not on an entry.
    uint32_t GetRecordNo();
    // Places the cursor on entry number n (from 1); false when out of range.
    bool SetRecordNo(uint32_t n);
    // The number of entries below key (inclusive: not above it), over the key's field count.
    uint32_t CountBefore(const TKeyBuffer& key, bool inclusive);

    // The cursor as a value, to walk the tree and come back.
    struct TCursor {
        int state;
        uint32_t leaf;
        int pos;
        std::vector<uint8_t> current;
    };
    TCursor SaveCursor() const;
    void RestoreCursor(const TCursor& cursor);

    // Every node of the tree (root first, then level by level).
    std::vector<uint32_t> ListNodes();
    // Walks the whole tree and checks it: entries ordered and well formed, leaf chain links
    // consistent, inner counts and first keys right, every leaf at the same depth. Returns an
    // empty string when all is well, else a description of the first fault.
    std::string Verify();
    // All record addresses in key order (for checks and rebuilds).
    std::vector<uint32_t> AllAddresses();

  private:
    enum State { kBOF, kOnEntry, kEOF };
    struct PathItem {
        TNode node;
        int index = 0;  // entry followed (inner) or found (leaf)
    };

    void LoadNode(TNode& node, uint32_t address) const;
    // Descends to a leaf: at each inner node the last entry whose key is below key (strict) or
    // not above it; the first entry when there is none.
    void Descend(const TKeyBuffer& key, bool strict, std::vector<PathItem>& path);
    // Position in a leaf of the first entry >= key (> key when after).
    int LowerBound(const TNode& leaf, const TKeyBuffer& key, bool after) const;
    // The path to the entry with key and address; false when it is absent.
    bool FindExact(const TKeyBuffer& key, uint32_t address, std::vector<PathItem>& path);
    void Split(TNode& node, TNode& right);
    void SplitUpwards(std::vector<PathItem>& path);
    void RebalanceUpwards(std::vector<PathItem>& path);
    void CollapseRoot();
    void Unlink(const TNode& leaf);
    void SetDepth(uint16_t depth);
    void ReleaseNode(uint32_t address);
    void Place(const TNode& leaf, int index);
    void Changed();  // this tree was changed
    void Relocate(int& index, bool& exact);
    // Places the cursor on entry index of leaf, following the chain past either end.
    // from_current: moving on from the current entry (the next leaf must continue the order).
    bool StepForward(TNode& leaf, int index, bool from_current);
    bool StepBack(TNode& leaf, int index, bool from_current);
    std::string VerifyNode(uint32_t address, int level, uint32_t* count,
                           std::vector<uint32_t>& leaves, int& leaf_level);

    TBaseIOInterface& store_;
    const TKeyFormat& format_;
    uint32_t root_ = 0;
    uint16_t depth_ = 1;
    int state_ = kBOF;
    uint32_t leaf_ = 0;             // leaf of the current entry
    int pos_ = 0;                   // its index in the leaf
    std::vector<uint8_t> current_;  // copy of the current entry
    TNode leaf_node_;               // the leaf of the current entry, as last read
    // The path of the searches that keep nothing of it. While the tree is unchanged (the same
    // epoch_ and change stamp) its nodes are still the store's, and a search that passes the
    // same node again uses it without reading it.
    std::vector<PathItem> search_path_;
    uint64_t epoch_ = 0;  // moves with every change and invalidation of this tree
    uint64_t search_path_epoch_ = ~uint64_t(0);
    uint64_t search_path_stamp_ = 0;
    bool stale_ = true;            // leaf_/pos_ may no longer match current_
    TChangeStamp stamp_;           // bumped by every change of any tree of the table
    uint64_t seen_ = 0;            // its value when leaf_node_ was read
    std::set<uint32_t> verified_;  // nodes met by the running Verify
};

}  // namespace pgh
