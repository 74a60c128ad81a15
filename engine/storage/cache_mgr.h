#pragma once
// TCacheMgr: a set of whole pages of one database file held in memory, found by page address in
// constant time. TUdbFile owns two: the page cache (pages of cached stores) and the transaction
// cache (pages of uncached stores written inside a transaction). Used by one thread.
//
// Each page records the owner it was read or written for; a lookup for another owner treats a
// clean page as stale (the page was released and reused by another table) and drops it. Dirty
// pages are never replaced. When a new page is needed and the cache is full, the clean page used
// longest ago is replaced; only when every page is dirty does the cache grow past its capacity.
//
// Pages read with kAccessKeepHot (index nodes, map pages) are replaced after the others: while
// they take no more than three quarters of the capacity, a record or blob page goes first, so
// that reading many records does not push out the nodes every search walks through.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/storage/storage_layout.h"

namespace pgh {

class TCacheMgr {
  public:
    struct TCachedPage {
        uint32_t address = 0;
        uint32_t owner = 0;
        uint32_t flags = 0;  // access flags of the store the page belongs to
        bool dirty = false;
        bool hot = false;                   // flags hold kAccessKeepHot
        std::list<uint32_t>::iterator lru;  // position in the use order of its list
        // A page of the transaction cache that the transaction wrote only in part: its other
        // bytes belong to stores of other tables (the headers of several tables share a page),
        // which other connections may change meanwhile. `written` holds the byte ranges
        // [begin, end) this connection wrote, sorted and disjoint.
        bool partial = false;
        std::vector<std::pair<uint32_t, uint32_t>> written;
        std::array<uint8_t, kPageSize> data{};

        // Adds [begin, end) to the written ranges; a page written whole is no longer partial.
        void AddWritten(uint32_t begin, uint32_t end);
        // Copies the written bytes over `file`, the page's bytes as the file holds them now.
        void OverlayWritten(uint8_t* file) const;
    };

    explicit TCacheMgr(size_t capacity = 50) : capacity_(capacity) {}
    TCacheMgr(const TCacheMgr&) = delete;
    TCacheMgr& operator=(const TCacheMgr&) = delete;

    // Sets the number of pages kept; shrinks by dropping clean pages.
    void SetCapacity(size_t pages);
    size_t Capacity() const { return capacity_; }
    size_t Count() const { return pages_.size(); }

    // The page at address, stamped as just used; nullptr on a miss. A clean page held for
    // another owner is dropped and reported as a miss; a dirty one is handed out as it is.
    TCachedPage* Find(uint32_t address, uint32_t owner);
    // The page at address whatever its owner, without stamping it.
    TCachedPage* Peek(uint32_t address);
    // Adds a clean page (the address must not be cached), replacing the clean page used longest
    // ago when the cache is full. flags are the access flags of its store. Its bytes are zeros,
    // or (filled false) left for the caller, who fills all of them at once.
    TCachedPage* Insert(uint32_t address, uint32_t owner, uint32_t flags, bool zeroed = true);
    void MarkDirty(TCachedPage* page);
    void MarkClean(TCachedPage* page);
    void Erase(uint32_t address);
    // Drops every clean page of owner (pages the connection changed itself stay).
    void DropOwner(uint32_t owner);
    // Drops every dirty page.
    void DropDirty();
    void Clear();
    // Dirty pages in ascending address order.
    std::vector<TCachedPage*> DirtyPages() const;
    size_t DirtyCount() const { return dirty_lru_.size(); }
    // Up to count dirty pages, the ones used longest ago first.
    std::vector<TCachedPage*> OldestDirty(size_t count) const;
    // Drops clean pages, least recently used first, until the cache is within its capacity.
    void Trim();

  private:
    std::list<uint32_t>& LruOf(const TCachedPage& page) {
        return page.dirty ? dirty_lru_ : page.hot ? hot_lru_ : clean_lru_;
    }
    // Drops the clean page that should go next; false when every page is dirty.
    bool ReplaceOne();
    std::unique_ptr<TCachedPage> Take(uint32_t address);

    size_t capacity_;
    std::unordered_map<uint32_t, std::unique_ptr<TCachedPage>> pages_;
    std::list<uint32_t> clean_lru_;       // clean pages without kAccessKeepHot, least recent first
    std::list<uint32_t> hot_lru_;         // clean pages with kAccessKeepHot, least recent first
    std::list<uint32_t> dirty_lru_;       // dirty pages, least recent first
    std::unique_ptr<TCachedPage> spare_;  // the last page replaced, reused by the next Insert
};

}  // namespace pgh
