/*
 * Keeps one kind of child in a vector, together with two hash indexes that map IDs and lowercased
 * names to positions in it. Append extends the ID index in place, while Remove and Clear discard
 * it. The name index is rebuilt on the next FindByName whenever the list changed or the global
 * name generation has moved past the one it was built at.
 */
#include "runtime/model/child_list.h"

#include <algorithm>

#include "platform/text/ascii_case.h"

namespace pgh {

namespace {
// This starts at 1 while each list starts at 0, so every list's first name look-up builds its
// index.
std::uint64_t g_names_generation = 1;  // the user-interface thread only
}

void NoteResourceNameChanged() {
    ++g_names_generation;
}

void TChildList::Append(std::int32_t ID, IPghBaseResource* Res) {
    entries_.push_back(TEntry{ID, Res, TOwnerRef<TModelNode>(ModelNodeOf(Res))});
    // emplace leaves an existing key alone, which gives the same answer a rebuild in FindByID
    // would give.
    if (ids_valid_) by_id_.emplace(ID, entries_.size() - 1);  // keeps the first of equal IDs
    names_valid_ = false;
}

bool TChildList::Remove(IPghBaseResource* Res) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [Res](const TEntry& e) { return e.Res == Res; });
    if (it == entries_.end()) return false;
    // Moving the entry out keeps its Owner until return, so the resource is released only after
    // the erase.
    TEntry gone = std::move(*it);  // released after the list is consistent again
    entries_.erase(it);
    ids_valid_ = false;
    names_valid_ = false;
    // Erasing shifts later positions, so the stored indexes are stale until FindByID rebuilds
    // them.
    by_id_.clear();
    return true;
}

bool TChildList::Contains(IPghBaseResource* Res) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [Res](const TEntry& e) { return e.Res == Res; });
}

void TChildList::Clear() {
    // The old entries are released when `gone` is destroyed, after the list is already empty.
    std::vector<TEntry> gone;
    gone.swap(entries_);
    by_id_.clear();
    ids_valid_ = true;
    names_valid_ = false;
}

IPghBaseResource* TChildList::FindByID(std::int32_t ID) {
    if (!ids_valid_) {
        by_id_.clear();
        for (std::size_t i = 0; i < entries_.size(); ++i) by_id_.emplace(entries_[i].ID, i);
        ids_valid_ = true;
    }
    auto it = by_id_.find(ID);
    return it == by_id_.end() ? nullptr : entries_[it->second].Res;
}

IPghBaseResource* TChildList::FindByName(std::u16string_view Name) {
    if (!names_valid_ || names_generation_ != g_names_generation) {
        by_name_.clear();
        for (std::size_t i = 0; i < entries_.size(); ++i)
            by_name_.emplace(AsciiLowerCase(entries_[i].Res->GetName()), i);
        names_generation_ = g_names_generation;
        names_valid_ = true;
    }
    auto it = by_name_.find(AsciiLowerCase(Name));
    return it == by_name_.end() ? nullptr : entries_[it->second].Res;
}

}  // namespace pgh
