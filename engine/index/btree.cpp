#include "engine/index/btree.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>

#include "engine/errors/udb_error.h"
#include "engine/storage/base_io_interface.h"
#include "engine/storage/storage_layout.h"

namespace pgh {

namespace {

constexpr int kMaxDepth = 64;  // far beyond any real tree; stops a walk through a damaged one

[[noreturn]] void Internal(std::string detail, const char* operation) {
    RaiseUdbError(kErrInternal, std::move(detail), "TBTree", operation);
}

}  // namespace

TBTree::TBTree(TBaseIOInterface& store, const TKeyFormat& format)
    : store_(store), format_(format) {}

void TBTree::Attach(uint32_t root, uint16_t depth) {
    if (root != root_) {
        state_ = kBOF;
        current_.clear();
    }
    root_ = root;
    depth_ = depth;
    stale_ = true;
    ++epoch_;
}

uint32_t TBTree::Create() {
    TNode node(0, format_.KeySize(), true);
    root_ = store_.AllocateNewAddress(kNodeSize, node.Bytes().data());
    depth_ = 0;
    SetDepth(1);
    SetToBegin();
    Changed();
    return root_;
}

void TBTree::Empty() {
    if (root_ == 0) return;
    for (uint32_t address : ListNodes())
        if (address != root_) ReleaseNode(address);
    TNode node(root_, format_.KeySize(), true);
    node.Save(store_);
    SetDepth(1);
    SetToBegin();
    Changed();
}

void TBTree::Drop() {
    if (root_ == 0) return;
    for (uint32_t address : ListNodes()) ReleaseNode(address);
    root_ = 0;
    SetToBegin();
    Changed();
}

void TBTree::SetDepth(uint16_t depth) {
    if (depth == depth_) return;
    depth_ = depth;
    if (OnDepthChanged) OnDepthChanged(depth);
}

void TBTree::ReleaseNode(uint32_t address) {
    store_.ReleaseBlock(address, kNodeSize);
}

void TBTree::LoadNode(TNode& node, uint32_t address) const {
    node.Load(store_, address, format_.KeySize());
}

void TBTree::Descend(const TKeyBuffer& key, bool strict, std::vector<PathItem>& path) {
    if (root_ == 0) Internal("Index not found", "TBTree.Search");
    // The nodes already in path keep their buffers for the levels they are loaded again.
    const bool searching = &path == &search_path_;
    const uint64_t stamp = stamp_ ? stamp_->load() : 0;
    const bool reuse = searching && search_path_epoch_ == epoch_ && search_path_stamp_ == stamp;
    if (searching) search_path_epoch_ = ~uint64_t(0);  // until this descent is complete
    size_t depth = 0;
    uint32_t address = root_;
    for (;;) {
        if (static_cast<int>(depth) >= kMaxDepth)
            Internal("Cursor is out of range", "TBTree.Search");
        if (depth == path.size()) path.emplace_back();
        PathItem& item = path[depth++];
        item.index = 0;
        if (!reuse || item.node.Address() != address || item.node.Bytes().size() != kNodeSize)
            LoadNode(item.node, address);
        if (item.node.IsLeaf()) break;
        const int count = item.node.Count();
        if (count == 0) Internal("Node is empty", "TBTree.Search");
        // The last entry whose key is below (strict) or not above the search key.
        int low = 0, high = count;
        while (low < high) {
            const int mid = (low + high) / 2;
            const int c = format_.Compare(key, item.node.Entry(mid));
            if (strict ? c > 0 : c >= 0)
                low = mid + 1;
            else
                high = mid;
        }
        item.index = low > 0 ? low - 1 : 0;
        address = item.node.EntryAddress(item.index);
        if (address == 0) Internal("Address of 0 return from successful search", "TBTree.Search");
    }
    path.resize(depth);
    if (searching) {
        search_path_epoch_ = epoch_;
        search_path_stamp_ = stamp;
    }
    if (static_cast<int>(path.size()) != depth_ && path.size() <= 0xFFFF)
        SetDepth(static_cast<uint16_t>(path.size()));
}

int TBTree::LowerBound(const TNode& leaf, const TKeyBuffer& key, bool after) const {
    int low = 0, high = leaf.Count();
    while (low < high) {
        const int mid = (low + high) / 2;
        const int c = format_.Compare(key, leaf.Entry(mid));
        if (after ? c >= 0 : c > 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void TBTree::Place(const TNode& leaf, int index) {
    if (index < 0 || index >= leaf.Count()) Internal("Node cursor out of range", "TBTree");
    if (&leaf != &leaf_node_) leaf_node_ = leaf;
    leaf_ = leaf.Address();
    pos_ = index;
    current_.assign(leaf.Entry(index), leaf.Entry(index) + format_.KeySize());
    state_ = kOnEntry;
    stale_ = false;
    if (stamp_) seen_ = stamp_->load();
}

void TBTree::Changed() {
    stale_ = true;
    ++epoch_;
    if (stamp_) ++*stamp_;
}

void TBTree::SetToBegin() {
    state_ = kBOF;
    current_.clear();
}

void TBTree::SetToEnd() {
    state_ = kEOF;
    current_.clear();
}

uint32_t TBTree::CurrentAddress() const {
    return state_ == kOnEntry ? GetLE32(current_.data() + kKeyAddressOffset) : 0;
}

// Only a root leaf can be empty, and keys rise along the chain: a hop that breaks either rule is
// damage (it would otherwise let a walk run around a loop of links for ever).
bool TBTree::StepForward(TNode& leaf, int index, bool from_current) {
    if (index < leaf.Count()) {
        Place(leaf, index);
        return true;
    }
    const uint32_t next = leaf.Next();
    if (next == 0) {
        SetToEnd();
        return false;
    }
    LoadNode(leaf, next);
    if (!leaf.IsLeaf() || leaf.Count() == 0) Internal("Node is empty", "TBTree.NextKey");
    if (from_current && format_.Compare(leaf.Entry(0), current_.data(), format_.FieldCount()) <= 0)
        Internal("Cursor is out of range", "TBTree.NextKey");
    Place(leaf, 0);
    return true;
}

bool TBTree::StepBack(TNode& leaf, int index, bool from_current) {
    if (index >= 0) {
        Place(leaf, index);
        return true;
    }
    const uint32_t prev = leaf.Prev();
    if (prev == 0) {
        SetToBegin();
        return false;
    }
    LoadNode(leaf, prev);
    if (!leaf.IsLeaf() || leaf.Count() == 0) Internal("Node is empty", "TBTree.PriorKey");
    const int last = leaf.Count() - 1;
    if (from_current &&
        format_.Compare(leaf.Entry(last), current_.data(), format_.FieldCount()) >= 0)
        Internal("Cursor is out of range", "TBTree.PriorKey");
    Place(leaf, last);
    return true;
}

bool TBTree::Search(const TKeyBuffer& key, TKeySearchType kind) {
    std::vector<PathItem>& path = search_path_;
    if (kind == TKeySearchType::ksLE) {
        Descend(key, false, path);
        TNode& leaf = path.back().node;
        return StepBack(leaf, LowerBound(leaf, key, true) - 1, false);
    }
    Descend(key, true, path);
    TNode& leaf = path.back().node;
    if (!StepForward(leaf, LowerBound(leaf, key, false), false)) return false;
    return kind == TKeySearchType::ksGE || format_.Compare(key, current_.data()) == 0;
}

bool TBTree::First() {
    if (root_ == 0) Internal("Index not found", "TBTree.First");
    TNode node;
    uint32_t address = root_;
    for (int level = 0;; ++level) {
        if (level >= kMaxDepth) Internal("Cursor is out of range", "TBTree.First");
        LoadNode(node, address);
        if (node.IsLeaf()) break;
        if (node.Count() == 0) Internal("Node is empty", "TBTree.First");
        address = node.EntryAddress(0);
    }
    return StepForward(node, 0, false);
}

bool TBTree::Last() {
    if (root_ == 0) Internal("Index not found", "TBTree.Last");
    TNode node;
    uint32_t address = root_;
    for (int level = 0;; ++level) {
        if (level >= kMaxDepth) Internal("Cursor is out of range", "TBTree.Last");
        LoadNode(node, address);
        if (node.IsLeaf()) break;
        if (node.Count() == 0) Internal("Node is empty", "TBTree.Last");
        address = node.EntryAddress(node.Count() - 1);
    }
    return StepBack(node, node.Count() - 1, false);
}

// Finds the cursor's entry again and loads its leaf into leaf_node_. index is the position of
// the first entry at or after the current key; exact tells whether that is the current entry.
// While nothing changed (not stale) the leaf in memory is still the one in the store.
void TBTree::Relocate(int& index, bool& exact) {
    if (stamp_ && stamp_->load() != seen_) stale_ = true;
    if (!stale_) {
        index = pos_;
        exact = true;
        return;
    }
    TKeyBuffer key;
    key.bytes = current_;
    key.field_count = format_.FieldCount();
    std::vector<PathItem>& path = search_path_;
    Descend(key, true, path);
    std::swap(leaf_node_, path.back().node);
    search_path_epoch_ = ~uint64_t(0);  // its last node is now the former leaf, maybe stale
    index = LowerBound(leaf_node_, key, false);
    if (index >= leaf_node_.Count() && leaf_node_.Next() != 0) {
        // The first entry at or after the key starts the next leaf.
        const uint32_t next = leaf_node_.Next();
        LoadNode(leaf_node_, next);
        index = 0;
    }
    exact = index < leaf_node_.Count() &&
            std::memcmp(leaf_node_.Entry(index), current_.data(), current_.size()) == 0;
}

bool TBTree::NextKey() {
    if (state_ == kBOF) return First();
    if (state_ == kEOF) return false;
    int index = 0;
    bool exact = false;
    Relocate(index, exact);
    return StepForward(leaf_node_, exact ? index + 1 : index, true);
}

bool TBTree::PriorKey() {
    if (state_ == kEOF) return Last();
    if (state_ == kBOF) return false;
    int index = 0;
    bool exact = false;
    Relocate(index, exact);
    return StepBack(leaf_node_, index - 1, true);
}

TBTree::TCursor TBTree::SaveCursor() const {
    return TCursor{state_, leaf_, pos_, current_};
}

void TBTree::RestoreCursor(const TCursor& cursor) {
    state_ = cursor.state;
    leaf_ = cursor.leaf;
    pos_ = cursor.pos;
    current_ = cursor.current;
    stale_ = true;  // the leaf in memory may be another one now
}

uint32_t TBTree::RecordCount() {
    if (root_ == 0) Internal("Index not found", "TBTree.RecordCount");
    TNode root;
    LoadNode(root, root_);
    return root.RecordCount();
}

uint32_t TBTree::CountBefore(const TKeyBuffer& key, bool inclusive) {
    std::vector<PathItem> path;
    Descend(key, !inclusive, path);
    uint32_t total = 0;
    for (size_t level = 0; level + 1 < path.size(); ++level)
        for (int i = 0; i < path[level].index; ++i) total += path[level].node.EntryCount(i);
    return total + static_cast<uint32_t>(LowerBound(path.back().node, key, inclusive));
}

uint32_t TBTree::GetRecordNo() {
    if (state_ != kOnEntry) return 0;
    int index = 0;
    bool exact = false;
    Relocate(index, exact);
    if (!exact) return 0;
    TKeyBuffer key;
    key.bytes = current_;
    key.field_count = format_.FieldCount();
    return CountBefore(key, false) + 1;
}

bool TBTree::SetRecordNo(uint32_t n) {
    if (n < 1 || n > RecordCount()) return false;
    uint32_t remaining = n - 1;
    TNode node;
    uint32_t address = root_;
    for (int level = 0;; ++level) {
        if (level >= kMaxDepth) Internal("Cursor is out of range", "TBTree.SetRecordNo");
        LoadNode(node, address);
        if (node.IsLeaf()) break;
        int i = 0;
        while (i < node.Count() && remaining >= node.EntryCount(i))
            remaining -= node.EntryCount(i++);
        if (i == node.Count()) Internal("Cursor is out of range", "TBTree.SetRecordNo");
        address = node.EntryAddress(i);
    }
    if (remaining >= static_cast<uint32_t>(node.Count()))
        Internal("Cursor is out of range", "TBTree.SetRecordNo");
    Place(node, static_cast<int>(remaining));
    return true;
}

uint32_t TBTree::FindEqual(const TKeyBuffer& key) {
    std::vector<PathItem>& path = search_path_;
    Descend(key, true, path);
    TNode& leaf = path.back().node;
    int index = LowerBound(leaf, key, false);
    if (index >= leaf.Count()) {
        if (leaf.Next() == 0) return 0;
        const uint32_t next = leaf.Next();
        LoadNode(leaf, next);
        index = 0;
        if (leaf.Count() == 0) return 0;
    }
    return format_.Compare(key, leaf.Entry(index)) == 0 ? leaf.EntryAddress(index) : 0;
}

bool TBTree::FindExact(const TKeyBuffer& key, uint32_t address, std::vector<PathItem>& path) {
    // Keys are unique, so the entry lies in the subtree of the last inner entry not above it.
    Descend(key, false, path);
    PathItem& item = path.back();
    for (int i = LowerBound(item.node, key, false); i < item.node.Count(); ++i) {
        if (format_.Compare(key, item.node.Entry(i)) != 0) break;
        if (item.node.EntryAddress(i) == address) {
            item.index = i;
            return true;
        }
    }
    return false;
}

bool TBTree::Contains(const TKeyBuffer& key, uint32_t address) {
    return FindExact(key, address, search_path_);
}

bool TBTree::Insert(const TKeyBuffer& key, uint32_t address) {
    if (static_cast<int>(key.bytes.size()) != format_.KeySize())
        Internal("Invalid key size: " + std::to_string(key.bytes.size()), "TBTree.Insert");
    TKeyBuffer full = key;
    full.field_count = format_.FieldCount();
    full.range_end.clear();
    // The search for a duplicate key that comes before an insert passed the same nodes: while
    // the tree is unchanged the descent takes them from the search path instead of reading them.
    std::vector<PathItem>& path = search_path_;
    Descend(full, false, path);
    // From here nodes may be written before anything can fail: no later search may trust them.
    ++epoch_;
    search_path_epoch_ = ~uint64_t(0);
    TNode& leaf = path.back().node;
    const int index = LowerBound(leaf, full, false);
    if (index < leaf.Count() && format_.Compare(full, leaf.Entry(index)) == 0) return false;
    std::vector<uint8_t> entry = key.bytes;
    PutLE16(entry.data() + kKeyLengthOffset, static_cast<uint16_t>(format_.KeySize()));
    PutLE32(entry.data() + kKeyCountOffset, 0);
    PutLE32(entry.data() + kKeyAddressOffset, address);
    leaf.InsertEntry(index, entry.data());
    path.back().index = index;
    Changed();
    SplitUpwards(path);
    // SplitUpwards wrote every node of the path as it now stands, so the next search (the
    // duplicate check of the next insert) may take them again while nothing else changes.
    search_path_epoch_ = epoch_;
    search_path_stamp_ = stamp_ ? stamp_->load() : 0;
    return true;
}

// Splits node at its middle byte position: the upper entries go to a new node, linked into the
// leaf chain after it. Both are written; right receives the new node.
void TBTree::Split(TNode& node, TNode& right) {
    const int count = node.Count();
    const int keep = (count + 1) / 2;
    right = TNode(0, format_.KeySize(), node.IsLeaf());
    right.AppendEntries(node.Entry(keep), count - keep);
    node.RemoveEntries(keep, count - keep);
    if (node.IsLeaf()) {
        right.SetPrev(node.Address());
        right.SetNext(node.Next());
    }
    right.SetAddress(store_.AllocateNewAddress(kNodeSize, right.Bytes().data()));
    if (node.IsLeaf()) {
        if (right.Next() != 0) {
            TNode after;
            LoadNode(after, right.Next());
            after.SetPrev(right.Address());
            after.Save(store_);
        }
        node.SetNext(right.Address());
    }
    node.Save(store_);
}

void TBTree::SplitUpwards(std::vector<PathItem>& path) {
    std::vector<uint8_t> entry(static_cast<size_t>(format_.KeySize()));
    for (int level = static_cast<int>(path.size()) - 1; level >= 0; --level) {
        TNode& node = path[static_cast<size_t>(level)].node;
        if (level == 0) {
            if (!node.IsFull()) {
                node.Save(store_);
                break;
            }
            // The root keeps its address: its entries move to a new node, which is split, and
            // the root becomes the inner node above the two halves.
            TNode left = node;
            left.SetPrev(0);
            left.SetNext(0);
            left.SetAddress(store_.AllocateNewAddress(kNodeSize, left.Bytes().data()));
            TNode right;
            Split(left, right);
            node.Clear();
            node.SetLeaf(false);
            MakeParentEntry(left, entry.data());
            node.AppendEntries(entry.data(), 1);
            MakeParentEntry(right, entry.data());
            node.AppendEntries(entry.data(), 1);
            node.Save(store_);
            if (depth_ < 0xFFFF) SetDepth(static_cast<uint16_t>(depth_ + 1));
            break;
        }
        PathItem& parent = path[static_cast<size_t>(level - 1)];
        if (node.IsFull()) {
            TNode right;
            Split(node, right);
            MakeParentEntry(right, entry.data());
            parent.node.InsertEntry(parent.index + 1, entry.data());
        } else {
            node.Save(store_);
        }
        MakeParentEntry(node, parent.node.Entry(parent.index));
    }
}

bool TBTree::Delete(const TKeyBuffer& key, uint32_t address) {
    ++epoch_;  // nodes may be written before anything can fail
    TKeyBuffer full = key;
    full.field_count = format_.FieldCount();
    full.range_end.clear();
    std::vector<PathItem> path;
    if (!FindExact(full, address, path)) return false;
    path.back().node.RemoveEntries(path.back().index, 1);
    Changed();
    RebalanceUpwards(path);
    CollapseRoot();
    return true;
}

void TBTree::Unlink(const TNode& leaf) {
    if (leaf.Prev() != 0) {
        TNode before;
        LoadNode(before, leaf.Prev());
        before.SetNext(leaf.Next());
        before.Save(store_);
    }
    if (leaf.Next() != 0) {
        TNode after;
        LoadNode(after, leaf.Next());
        after.SetPrev(leaf.Prev());
        after.Save(store_);
    }
}

// After an entry left the leaf at the end of path, walks back up to the root. At each level, a
// node that is not the root, whose parent has more than one entry and which is under-full takes
// the neighbour before it when that one has fewer records than the one after, else the one after
// (the only one at either end). Two nodes using at most a third of a node together merge into
// the node (the neighbour's block is released and its parent entry removed, so the parent is
// looked at next); otherwise entries move across so the first of the two ends at the entry
// boundary in the middle of their combined entries (nothing moves when both use the same). The
// parent entry of every changed node gets its first key and record count. A node left without
// entries (possible only under a parent with one entry) is taken out of the tree.
void TBTree::RebalanceUpwards(std::vector<PathItem>& path) {
    for (int level = static_cast<int>(path.size()) - 1; level >= 0; --level) {
        TNode& node = path[static_cast<size_t>(level)].node;
        if (level == 0) {
            if (!node.IsLeaf() && node.Count() == 0) {
                node.Clear();
                node.SetLeaf(true);
                SetDepth(1);
            }
            node.Save(store_);
            break;
        }
        PathItem& parent = path[static_cast<size_t>(level - 1)];
        int at = parent.index;
        if (parent.node.Count() > 1 && node.IsUnderFull()) {
            // The neighbour with fewer records, before or after.
            int other;
            if (at == 0)
                other = 1;
            else if (at == parent.node.Count() - 1)
                other = at - 1;
            else
                other = parent.node.EntryCount(at - 1) < parent.node.EntryCount(at + 1) ? at - 1
                                                                                        : at + 1;
            TNode neighbour;
            LoadNode(neighbour, parent.node.EntryAddress(other));
            const bool before = other < at;
            if (node.Used() + neighbour.Used() <= kNodeMergeLimit) {
                if (before) {
                    node.PrependEntries(neighbour.Entry(0), neighbour.Count());
                    if (node.IsLeaf()) {
                        node.SetPrev(neighbour.Prev());
                        if (neighbour.Prev() != 0) {
                            TNode far;
                            LoadNode(far, neighbour.Prev());
                            far.SetNext(node.Address());
                            far.Save(store_);
                        }
                    }
                } else {
                    node.AppendEntries(neighbour.Entry(0), neighbour.Count());
                    if (node.IsLeaf()) {
                        node.SetNext(neighbour.Next());
                        if (neighbour.Next() != 0) {
                            TNode far;
                            LoadNode(far, neighbour.Next());
                            far.SetPrev(node.Address());
                            far.Save(store_);
                        }
                    }
                }
                ReleaseNode(neighbour.Address());
                parent.node.RemoveEntries(other, 1);
                if (before) --at;
                parent.index = at;
            } else if (node.Used() != neighbour.Used()) {
                // Even out: the first of the two ends at the entry boundary in the middle of
                // their combined entries.
                TNode& first = before ? neighbour : node;
                TNode& second = before ? node : neighbour;
                const int total = first.Count() + second.Count();
                const int target = total / 2;
                if (first.Count() > target) {
                    const int move = first.Count() - target;
                    second.PrependEntries(first.Entry(target), move);
                    first.RemoveEntries(target, move);
                } else if (first.Count() < target) {
                    const int move = target - first.Count();
                    first.AppendEntries(second.Entry(0), move);
                    second.RemoveEntries(0, move);
                }
                neighbour.Save(store_);
                MakeParentEntry(neighbour, parent.node.Entry(other));
            }
        }
        if (node.Count() == 0) {
            // Only a node whose parent has a single entry can be left empty (the rules above
            // refill any other); it leaves the tree instead of staying behind as an empty node.
            if (node.IsLeaf()) Unlink(node);
            ReleaseNode(node.Address());
            parent.node.RemoveEntries(at, 1);
            continue;
        }
        node.Save(store_);
        MakeParentEntry(node, parent.node.Entry(at));
    }
}

// A root with a single child takes over the child's entries (and the depth drops by one), as
// long as that leaves it with a single child again.
void TBTree::CollapseRoot() {
    for (int guard = 0; guard < kMaxDepth; ++guard) {
        TNode root;
        LoadNode(root, root_);
        if (root.IsLeaf() || root.Count() != 1) return;
        TNode child;
        LoadNode(child, root.EntryAddress(0));
        const uint32_t child_address = child.Address();
        child.SetAddress(root_);
        if (child.IsLeaf()) {
            child.SetPrev(0);
            child.SetNext(0);
        }
        child.Save(store_);
        ReleaseNode(child_address);
        if (depth_ > 1) SetDepth(static_cast<uint16_t>(depth_ - 1));
    }
}

std::vector<uint32_t> TBTree::ListNodes() {
    std::vector<uint32_t> nodes;
    if (root_ == 0) return nodes;
    std::set<uint32_t> seen;
    std::deque<std::pair<uint32_t, int>> queue{{root_, 0}};
    while (!queue.empty()) {
        auto [address, level] = queue.front();
        queue.pop_front();
        if (!seen.insert(address).second || level >= kMaxDepth) continue;
        nodes.push_back(address);
        TNode node;
        LoadNode(node, address);
        if (node.IsLeaf()) continue;
        for (int i = 0; i < node.Count(); ++i) queue.emplace_back(node.EntryAddress(i), level + 1);
    }
    return nodes;
}

std::vector<uint32_t> TBTree::AllAddresses() {
    std::vector<uint32_t> out;
    TCursor saved = SaveCursor();
    for (bool on = First(); on; on = NextKey()) out.push_back(CurrentAddress());
    RestoreCursor(saved);
    return out;
}

std::string TBTree::VerifyNode(uint32_t address, int level, uint32_t* count,
                               std::vector<uint32_t>& leaves, int& leaf_level) {
    if (level >= kMaxDepth) return "tree deeper than " + std::to_string(kMaxDepth);
    if (!verified_.insert(address).second)
        return "node " + std::to_string(address) + " reached twice";
    TNode node;
    try {
        LoadNode(node, address);
    } catch (const EUdbDatabaseError& e) {
        return "node " + std::to_string(address) + ": " + e.Detail();
    }
    const std::string where = "node " + std::to_string(address) + ": ";
    const int n = format_.FieldCount();
    for (int i = 0; i < node.Count(); ++i) {
        if (!format_.EntryValid(node.Entry(i)))
            return where + "malformed entry " + std::to_string(i);
        if (i > 0 && format_.Compare(node.Entry(i - 1), node.Entry(i), n) >= 0)
            return where + "entries out of order at " + std::to_string(i);
    }
    if (node.IsLeaf()) {
        if (leaf_level < 0) leaf_level = level;
        if (leaf_level != level) return where + "leaf at another depth";
        if (level > 0 && node.Count() == 0) return where + "empty leaf";
        for (int i = 0; i < node.Count(); ++i)
            if (node.EntryCount(i) != 0) return where + "leaf entry with a count";
        leaves.push_back(address);
        *count = static_cast<uint32_t>(node.Count());
        return {};
    }
    if (node.Count() == 0) return where + "empty inner node";
    if (level == 0 && node.Count() < 2) return where + "root with a single child";
    *count = 0;
    for (int i = 0; i < node.Count(); ++i) {
        uint32_t below = 0;
        std::string fault = VerifyNode(node.EntryAddress(i), level + 1, &below, leaves, leaf_level);
        if (!fault.empty()) return fault;
        if (below != node.EntryCount(i))
            return where + "entry " + std::to_string(i) + " counts " +
                   std::to_string(node.EntryCount(i)) + " records, its child holds " +
                   std::to_string(below);
        TNode child;
        LoadNode(child, node.EntryAddress(i));
        if (std::memcmp(child.Entry(0) + kKeyDataStart, node.Entry(i) + kKeyDataStart,
                        static_cast<size_t>(format_.KeySize() - kKeyDataStart)) != 0)
            return where + "entry " + std::to_string(i) + " is not its child's first key";
        *count += below;
    }
    return {};
}

std::string TBTree::Verify() {
    if (root_ == 0) return "no root";
    std::vector<uint32_t> leaves;
    uint32_t count = 0;
    int leaf_level = -1;
    verified_.clear();
    std::string fault = VerifyNode(root_, 0, &count, leaves, leaf_level);
    if (!fault.empty()) return fault;
    if (leaf_level + 1 != depth_)
        return "depth " + std::to_string(depth_) + " but leaves at level " +
               std::to_string(leaf_level);
    // The chain runs through the leaves in tree order, both ways, and stays ordered.
    std::vector<uint8_t> last;
    for (size_t i = 0; i < leaves.size(); ++i) {
        TNode leaf;
        LoadNode(leaf, leaves[i]);
        const uint32_t prev = i ? leaves[i - 1] : 0;
        const uint32_t next = i + 1 < leaves.size() ? leaves[i + 1] : 0;
        if (leaf.Prev() != prev || leaf.Next() != next)
            return "leaf " + std::to_string(leaves[i]) + ": chain links " +
                   std::to_string(leaf.Prev()) + "/" + std::to_string(leaf.Next()) + ", expected " +
                   std::to_string(prev) + "/" + std::to_string(next);
        if (leaf.Count() == 0) continue;
        if (!last.empty() && format_.Compare(last.data(), leaf.Entry(0), format_.FieldCount()) >= 0)
            return "leaf " + std::to_string(leaves[i]) + ": out of order with the leaf before";
        last.assign(leaf.Entry(leaf.Count() - 1), leaf.Entry(leaf.Count() - 1) + format_.KeySize());
    }
    return {};
}

}  // namespace pgh
