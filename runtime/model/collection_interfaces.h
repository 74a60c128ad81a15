#pragma once
// The flat collections of a library: the entry collections (bookmarks and recently added, whose
// entries point to categories and articles) and the row collection of icons. Slot order is
// binding, as for the resource interfaces (resource_interfaces.h), and failures raise
// exceptions the same way.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/model/resource_interfaces.h"

namespace pgh {

// Entries are keyed by entry ID (the row of PghBookMark or PghRecentAdd).
struct IPghResCollection : IPghRootResource {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F11}");
    using ComBase = IPghRootResource;

    virtual ComPtr<IPghLibrary> GetPghLibrary() = 0;
    virtual void ClearAllResLinks() = 0;
    virtual void SetResName(std::int32_t Key, std::u16string_view Name) = 0;
    virtual std::u16string GetResName(std::int32_t Key) = 0;
    virtual DATE GetCreateTime(std::int32_t Key) = 0;
    virtual void SetModifyTime(std::int32_t Key, DATE Time) = 0;
    virtual DATE GetModifyTime(std::int32_t Key) = 0;
    // The new entry's ID, 0 when nothing was added.
    virtual std::int32_t Add(std::u16string_view Name, std::u16string_view Comment,
                             std::int32_t Flags, IPghBaseResource* Res) = 0;
    virtual bool Delete(std::int32_t Key) = 0;
    virtual void Reload() = 0;
    virtual TPghResPtr GetRes(std::int32_t Key) = 0;
    virtual TPghResPtr GetResByIndex(std::int32_t Index) = 0;
    virtual std::int32_t GetBookMarkIDByIndex(std::int32_t Index) = 0;
    virtual std::int32_t GetResCount() = 0;
};

struct IPghBookmark : IPghResCollection {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F12}");
    using ComBase = IPghResCollection;
};

struct IPghRecentlyAdd : IPghResCollection {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F13}");
    using ComBase = IPghResCollection;
};

// Entries are keyed by row ID.
struct IPghMiscCollection : IPghRootResource {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F14}");
    using ComBase = IPghRootResource;

    virtual void ClearAllResources() = 0;
    virtual ComPtr<IPghLibrary> GetPghLibrary() = 0;
    virtual void SetResName(std::int32_t ID, std::u16string_view Name) = 0;
    virtual std::u16string GetResName(std::int32_t ID) = 0;
    virtual DATE GetCreateTime(std::int32_t ID) = 0;
    virtual void SetCreateTime(std::int32_t ID, DATE Time) = 0;
    virtual void SetModifyTime(std::int32_t ID, DATE Time) = 0;
    virtual DATE GetModifyTime(std::int32_t ID) = 0;
    virtual Variant GetContent(std::int32_t ID) = 0;  // a byte array
    virtual std::int32_t GetResCount() = 0;
    virtual bool Delete(std::int32_t ID) = 0;
    virtual std::int32_t GetResIDByIndex(std::int32_t Index) = 0;  // -1 when out of range
    virtual void Reload() = 0;
    virtual bool Add(std::u16string_view Name, std::u16string_view Comment, std::int32_t Flags,
                     const VARIANT& Content) = 0;
    virtual std::int32_t GetCurrentItemID() = 0;
    virtual void SetCurrentItemID(std::int32_t ID) = 0;
};

struct IPghIcon : IPghMiscCollection {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F15}");
    using ComBase = IPghMiscCollection;
};

}  // namespace pgh
