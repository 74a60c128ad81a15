#include "engine/storage/cache_mgr.h"

#include <algorithm>

namespace pgh {

void TCacheMgr::SetCapacity(size_t pages) {
    capacity_ = pages;
    Trim();
}

TCacheMgr::TCachedPage* TCacheMgr::Find(uint32_t address, uint32_t owner) {
    auto it = pages_.find(address);
    if (it == pages_.end()) return nullptr;
    TCachedPage* page = it->second.get();
    if (page->owner != owner) {
        if (!page->dirty) {
            Erase(address);
            return nullptr;
        }
        page->owner = owner;
    }
    if (!page->dirty) clean_lru_.splice(clean_lru_.end(), clean_lru_, page->lru);
    return page;
}

TCacheMgr::TCachedPage* TCacheMgr::Peek(uint32_t address) {
    auto it = pages_.find(address);
    return it == pages_.end() ? nullptr : it->second.get();
}

TCacheMgr::TCachedPage* TCacheMgr::Insert(uint32_t address, uint32_t owner) {
    if (pages_.size() >= capacity_ && !clean_lru_.empty()) Erase(clean_lru_.front());
    auto page = std::make_unique<TCachedPage>();
    page->address = address;
    page->owner = owner;
    page->lru = clean_lru_.insert(clean_lru_.end(), address);
    TCachedPage* raw = page.get();
    pages_.emplace(address, std::move(page));
    return raw;
}

void TCacheMgr::MarkDirty(TCachedPage* page) {
    if (page->dirty) return;
    clean_lru_.erase(page->lru);
    page->dirty = true;
}

void TCacheMgr::MarkClean(TCachedPage* page) {
    if (!page->dirty) return;
    page->dirty = false;
    page->lru = clean_lru_.insert(clean_lru_.end(), page->address);
}

void TCacheMgr::Erase(uint32_t address) {
    auto it = pages_.find(address);
    if (it == pages_.end()) return;
    if (!it->second->dirty) clean_lru_.erase(it->second->lru);
    pages_.erase(it);
}

void TCacheMgr::DropOwner(uint32_t owner) {
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (it->second->owner == owner && !it->second->dirty) {
            clean_lru_.erase(it->second->lru);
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
}

void TCacheMgr::Clear() {
    pages_.clear();
    clean_lru_.clear();
}

std::vector<TCacheMgr::TCachedPage*> TCacheMgr::DirtyPages() const {
    std::vector<TCachedPage*> out;
    for (const auto& [address, page] : pages_)
        if (page->dirty) out.push_back(page.get());
    std::sort(out.begin(), out.end(),
              [](const TCachedPage* a, const TCachedPage* b) { return a->address < b->address; });
    return out;
}

void TCacheMgr::Trim() {
    while (pages_.size() > capacity_ && !clean_lru_.empty()) Erase(clean_lru_.front());
}

}  // namespace pgh
