#pragma once
// TChildList: the in-memory list of one kind of child of a category or an article, in the
// order the children were listed or added. Look-ups by ID and by name are answered from
// indexes, so that resolving addresses in a category of many children does not walk the list
// for every call; the name index is rebuilt when the list or any resource's name changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/model/model_object.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh {

// Bumped whenever any resource's cached name changes, so that name indexes know to rebuild.
void NoteResourceNameChanged();

class TChildList {
  public:
    struct TEntry {
        std::int32_t ID;
        IPghBaseResource* Res;  // kept alive by Owner
        TOwnerRef<TModelNode> Owner;
    };

    TChildList() = default;
    TChildList(const TChildList&) = delete;
    TChildList& operator=(const TChildList&) = delete;

    std::size_t Size() const { return entries_.size(); }
    const TEntry& operator[](std::size_t i) const { return entries_[i]; }

    // Res must be one of the library's model objects.
    void Append(std::int32_t ID, IPghBaseResource* Res);
    // Removes the entry of this object; false when it is not listed.
    bool Remove(IPghBaseResource* Res);
    bool Contains(IPghBaseResource* Res) const;
    void Clear();

    // The first child with this ID / with this name (ASCII letters compared without case).
    IPghBaseResource* FindByID(std::int32_t ID);
    IPghBaseResource* FindByName(std::u16string_view Name);

  private:
    std::vector<TEntry> entries_;
    std::unordered_map<std::int32_t, std::size_t> by_id_;  // valid when ids_valid_
    bool ids_valid_ = true;
    std::unordered_map<std::u16string, std::size_t> by_name_;  // valid at names_generation_
    std::uint64_t names_generation_ = 0;
    bool names_valid_ = false;
};

}  // namespace pgh
