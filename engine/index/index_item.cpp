/*
 * Wraps one TBTree and its key format as an index with an optional key range. start_ and end_
 * limit what First, Last, NextKey and PriorKey stop on, and counts and record numbers are measured
 * inside that range. Searches, inserts and deletes go straight to the tree and ignore the range.
 * The listing methods save the tree cursor, walk the tree, then restore it, so the caller keeps
 * its position.
 */
#include "engine/index/index_item.h"

#include <algorithm>

namespace pgh {

TIndexItem::TIndexItem(const TTableDef& def, const TInternalIndexDef& index,
                       TBaseIOInterface& store, unsigned code_page)
    : def_(index), format_(def, index, code_page), tree_(store, format_) {}

void TIndexItem::SetStringCompare(TSortOrder order, unsigned code_page) {
    format_.SetSortOrder(order);
    format_.SetCodePage(code_page);
    // A new sort order changes how keys compare, so the tree must drop what its cursor knows of
    // node contents.
    tree_.Invalidate();
}

TKeyBuffer TIndexItem::CreateKeyBuffer(std::span<const uint8_t> record) const {
    return format_.BuildFromRecord(record);
}

TKeyBuffer TIndexItem::CreateTempKeyBuffer(std::span<const uint8_t> search_record,
                                           int field_count) const {
    return format_.BuildSearchKey(search_record, field_count);
}

int TIndexItem::CompareKeyBuffers(const TKeyBuffer& a, const TKeyBuffer& b) const {
    return format_.Compare(a, b.data());
}

bool TIndexItem::FullIndexSearch(const TKeyBuffer& key, TKeySearchType kind) {
    return tree_.Search(key, kind);
}

bool TIndexItem::PartialIndexSearch(const TKeyBuffer& key, TKeySearchType kind) {
    return tree_.Search(key, kind);
}

bool TIndexItem::InsertKey(const TKeyBuffer& key, uint32_t address) {
    return tree_.Insert(key, address);
}

bool TIndexItem::DeleteKey(const TKeyBuffer& key, uint32_t address) {
    return tree_.Delete(key, address);
}

// Without a start bound every entry passes; otherwise the entry must not compare below start_.
bool TIndexItem::AfterStart(const uint8_t* entry) const {
    return !start_ || format_.Compare(*start_, entry) <= 0;
}

bool TIndexItem::BeforeEnd(const uint8_t* entry) const {
    return !end_ || format_.Compare(*end_, entry) >= 0;
}

bool TIndexItem::First() {
    const bool on = start_ ? tree_.Search(*start_, TKeySearchType::ksGE) : tree_.First();
    // A first entry already past end_ means the range is empty; the cursor goes to the end, not
    // left on an entry outside the range.
    if (on && !BeforeEnd(tree_.CurrentEntry().data())) {
        tree_.SetToEnd();
        return false;
    }
    if (!on) tree_.SetToEnd();
    return on;
}

bool TIndexItem::Last() {
    const bool on = end_ ? tree_.Search(*end_, TKeySearchType::ksLE) : tree_.Last();
    if (on && !AfterStart(tree_.CurrentEntry().data())) {
        tree_.SetToBegin();
        return false;
    }
    if (!on) tree_.SetToBegin();
    return on;
}

void TIndexItem::SetToBegin() {
    tree_.SetToBegin();
}

void TIndexItem::SetToEnd() {
    tree_.SetToEnd();
}

bool TIndexItem::NextKey() {
    // From before the beginning, the next entry must be the first one in range, which only First
    // finds.
    if (tree_.IsBOF()) return First();
    if (!tree_.NextKey()) return false;
    if (!BeforeEnd(tree_.CurrentEntry().data())) {
        tree_.SetToEnd();
        return false;
    }
    return true;
}

bool TIndexItem::PriorKey() {
    if (tree_.IsEOF()) return Last();
    if (!tree_.PriorKey()) return false;
    if (!AfterStart(tree_.CurrentEntry().data())) {
        tree_.SetToBegin();
        return false;
    }
    return true;
}

int TIndexItem::MoveBy(int n) {
    int moved = 0;
    // Returns the signed number of steps actually taken, fewer when a range end is reached.
    for (; n > 0 && NextKey(); --n) ++moved;
    for (; n < 0 && PriorKey(); ++n) --moved;
    return moved;
}

void TIndexItem::RangeBounds(uint32_t& first, uint32_t& last) {
    // Example: entries 10,20,30,40, start 20, end 30. CountBefore(20,false)=1 gives first=2;
    // CountBefore(30,true)=3 gives last=3.
    first = start_ ? tree_.CountBefore(*start_, false) + 1 : 1;
    last = end_ ? tree_.CountBefore(*end_, true) : tree_.RecordCount();
}

uint32_t TIndexItem::GetRecordCount() {
    if (!HasRange()) return tree_.RecordCount();
    uint32_t first = 0, last = 0;
    RangeBounds(first, last);
    // An empty range leaves last below first (say first 3, last 2), so the count is 0, never a
    // wrapped unsigned difference.
    return last >= first ? last - first + 1 : 0;
}

uint32_t TIndexItem::GetRecordNo() {
    const uint32_t n = tree_.GetRecordNo();
    if (n == 0 || !start_) return n;
    // Tree numbers count from the first entry of the whole index; subtracting the entries below
    // start_ makes them count from the range start, so tree number 2 with one entry below start_
    // becomes 1.
    const uint32_t before = tree_.CountBefore(*start_, false);
    return n > before ? n - before : 0;
}

bool TIndexItem::SetRecordNo(uint32_t n) {
    uint32_t first = 0, last = 0;
    RangeBounds(first, last);
    // n counts from 1 within the range; first + n - 1 is the tree's number for that entry.
    if (n < 1 || first + n - 1 > last) return false;
    return tree_.SetRecordNo(first + n - 1);
}

bool TIndexItem::ListMatchingRecords(const TKeyBuffer* low, bool low_inclusive,
                                     const TKeyBuffer* high, bool high_inclusive,
                                     std::vector<uint32_t>& out, std::size_t limit) {
    out.clear();
    const TBTree::TCursor saved = tree_.SaveCursor();
    bool on = low ? tree_.Search(*low, TKeySearchType::ksGE) : tree_.First();
    // ksGE stands on the first entry equal to low, so an exclusive bound steps past every equal
    // entry.
    if (low && !low_inclusive)
        while (on && format_.Compare(*low, tree_.CurrentEntry().data()) == 0) on = tree_.NextKey();
    bool within = true;
    while (on) {
        if (high) {
            const int c = format_.Compare(*high, tree_.CurrentEntry().data());
            if (c < 0 || (c == 0 && !high_inclusive)) break;
        }
        // One more entry in range past the limit makes the result false, marking the list
        // incomplete.
        if (out.size() == limit) {
            within = false;
            break;
        }
        out.push_back(tree_.CurrentAddress());
        on = tree_.NextKey();
    }
    tree_.RestoreCursor(saved);
    // The result is in address order, not key order.
    std::sort(out.begin(), out.end());
    return within;
}

void TIndexItem::ListReadAheadRecords(int count, bool forward, std::vector<uint32_t>& out) {
    out.clear();
    const TBTree::TCursor saved = tree_.SaveCursor();
    for (int i = 0; i < count; ++i) {
        // The range-aware NextKey and PriorKey are used, so read-ahead stops at the range bounds.
        if (!(forward ? NextKey() : PriorKey())) break;
        out.push_back(tree_.CurrentAddress());
    }
    tree_.RestoreCursor(saved);
}

void TIndexItem::SetRange(const TKeyBuffer* start, const TKeyBuffer* end) {
    start_.reset();
    end_.reset();
    if (start) start_ = *start;
    if (end) end_ = *end;
    // Before the first entry, the next NextKey runs First and lands on the new start.
    tree_.SetToBegin();
}

void TIndexItem::CancelRange() {
    start_.reset();
    end_.reset();
}

void TIndexItem::CreateIndex() {
    tree_.Create();
}

void TIndexItem::EmptyIndex() {
    tree_.Empty();
}

void TIndexItem::DeleteIndex() {
    tree_.Drop();
}

}  // namespace pgh
