/*
 * Keeps cached pages by address, each owned by pages_ and linked into one LRU list through its lru
 * iterator: the list LruOf picks when inserted or cleaned, and dirty_lru_ after MarkDirty. Insert
 * evicts through ReplaceOne once the map reaches capacity; the victim is the front of clean_lru_
 * or hot_lru_ and is kept in spare_ for the next Insert to reuse. Dirty pages leave the map only
 * through MarkClean followed by eviction, Erase, Clear or DropDirty. Partial pages record which
 * byte ranges were written.
 */
#include "engine/storage/cache_mgr.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace pgh {

void TCacheMgr::SetCapacity(size_t pages) {
    capacity_ = pages;
    // Shrinking evicts at once.
    Trim();
}

TCacheMgr::TCachedPage* TCacheMgr::Find(uint32_t address, uint32_t owner) {
    auto it = pages_.find(address);
    if (it == pages_.end()) return nullptr;
    TCachedPage* page = it->second.get();
    // A clean page cached for another owner counts as a miss and is dropped; a dirty one is not
    // dropped but changes owner.
    if (page->owner != owner) {
        if (!page->dirty) {
            Erase(address);
            return nullptr;
        }
        page->owner = owner;
    }
    std::list<uint32_t>& lru = LruOf(*page);
    // A hit moves the page to the back, the most recently used end, of its list.
    lru.splice(lru.end(), lru, page->lru);
    return page;
}

TCacheMgr::TCachedPage* TCacheMgr::Peek(uint32_t address) {
    auto it = pages_.find(address);
    // No owner check and no move in the list.
    return it == pages_.end() ? nullptr : it->second.get();
}

bool TCacheMgr::ReplaceOne() {
    std::list<uint32_t>* victims = &clean_lru_;
    // Victims come from the clean list unless it is empty or hot pages pass three quarters of
    // capacity: with capacity 100, 76 hot pages give 304 > 300. Returns false when both lists are
    // empty, as when every page is dirty.
    if (clean_lru_.empty() || hot_lru_.size() * 4 > capacity_ * 3) victims = &hot_lru_;
    if (victims->empty()) victims = &clean_lru_;
    if (victims->empty()) return false;
    // The front is the least recently used; the evicted page replaces any earlier spare.
    spare_ = Take(victims->front());
    return true;
}

std::unique_ptr<TCacheMgr::TCachedPage> TCacheMgr::Take(uint32_t address) {
    auto it = pages_.find(address);
    if (it == pages_.end()) return nullptr;
    std::unique_ptr<TCachedPage> page = std::move(it->second);
    LruOf(*page).erase(page->lru);
    pages_.erase(it);
    return page;
}

TCacheMgr::TCachedPage* TCacheMgr::Insert(uint32_t address, uint32_t owner, uint32_t flags,
                                          bool zeroed) {
    // When nothing can be evicted the map grows past capacity.
    if (pages_.size() >= capacity_) ReplaceOne();
    std::unique_ptr<TCachedPage> page = std::move(spare_);
    if (!page)
        page = std::make_unique<TCachedPage>();
    else if (zeroed)
        page->data.fill(0);
    page->address = address;
    page->owner = owner;
    page->flags = flags;
    page->dirty = false;
    page->hot = (flags & kAccessKeepHot) != 0;
    page->partial = false;
    page->written.clear();
    std::list<uint32_t>& lru = LruOf(*page);
    page->lru = lru.insert(lru.end(), address);
    TCachedPage* raw = page.get();
    pages_.emplace(address, std::move(page));
    return raw;
}

void TCacheMgr::TCachedPage::AddWritten(uint32_t begin, uint32_t end) {
    // Ranges are half-open, sorted and disjoint, kept only for partial pages: adding [100, 200) to
    // [0, 100) and [200, 300) gives [0, 300).
    if (!partial || begin >= end) return;
    auto at = std::lower_bound(written.begin(), written.end(), std::make_pair(begin, end));
    at = written.insert(at, {begin, end});
    // Joins the new range with its neighbours where they touch or overlap.
    if (at != written.begin() && std::prev(at)->second >= at->first) --at;
    auto next = std::next(at);
    while (next != written.end() && next->first <= at->second) {
        at->second = std::max(at->second, next->second);
        next = written.erase(next);
    }
    // Once the ranges cover the whole page it is no longer partial.
    if (written.size() == 1 && written.front() == std::make_pair(0u, kPageSize)) {
        partial = false;
        written.clear();
    }
}

void TCacheMgr::TCachedPage::OverlayWritten(uint8_t* file) const {
    // Copies only the written ranges over the file's bytes, so unwritten bytes keep the file's
    // content; file must hold kPageSize bytes.
    for (const auto& [begin, end] : written)
        std::memcpy(file + begin, data.data() + begin, end - begin);
}

void TCacheMgr::MarkDirty(TCachedPage* page) {
    if (page->dirty) return;
    LruOf(*page).erase(page->lru);
    page->dirty = true;
    // Appended at the back; OldestDirty reads from the front.
    page->lru = dirty_lru_.insert(dirty_lru_.end(), page->address);
}

void TCacheMgr::MarkClean(TCachedPage* page) {
    if (!page->dirty) return;
    dirty_lru_.erase(page->lru);
    page->dirty = false;
    // hot is derived again from the flags before the page rejoins the list LruOf picks.
    page->hot = (page->flags & kAccessKeepHot) != 0;
    std::list<uint32_t>& lru = LruOf(*page);
    page->lru = lru.insert(lru.end(), page->address);
}

void TCacheMgr::Erase(uint32_t address) {
    Take(address);
}

void TCacheMgr::DropOwner(uint32_t owner) {
    for (auto it = pages_.begin(); it != pages_.end();) {
        // Dirty pages of the owner stay.
        if (it->second->owner == owner && !it->second->dirty) {
            LruOf(*it->second).erase(it->second->lru);
            it = pages_.erase(it);
        } else {
            ++it;
        }
    }
}

void TCacheMgr::DropDirty() {
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (it->second->dirty)
            it = pages_.erase(it);
        else
            ++it;
    }
    // Dirty pages are discarded unwritten, so their list is emptied as a whole.
    dirty_lru_.clear();
}

void TCacheMgr::Clear() {
    pages_.clear();
    clean_lru_.clear();
    hot_lru_.clear();
    dirty_lru_.clear();
    spare_.reset();
}

std::vector<TCacheMgr::TCachedPage*> TCacheMgr::DirtyPages() const {
    std::vector<TCachedPage*> out;
    for (const auto& [address, page] : pages_)
        if (page->dirty) out.push_back(page.get());
    std::sort(out.begin(), out.end(),
              [](const TCachedPage* a, const TCachedPage* b) { return a->address < b->address; });
    return out;
}

std::vector<TCacheMgr::TCachedPage*> TCacheMgr::OldestDirty(size_t count) const {
    std::vector<TCachedPage*> out;
    for (auto it = dirty_lru_.begin(); it != dirty_lru_.end() && out.size() < count; ++it)
        out.push_back(pages_.at(*it).get());
    return out;
}

void TCacheMgr::Trim() {
    // Stops when nothing can be evicted, leaving the cache above capacity; each eviction replaces
    // spare_, so only the last evicted page is kept.
    while (pages_.size() > capacity_ && ReplaceOne()) {
    }
}

}  // namespace pgh
