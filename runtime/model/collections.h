/*
 * Declares the collection class templates as three layers. TCollectionRoot answers the
 * root-resource calls from two hooks, CollectionName and TypeCode. TResCollectionImpl and
 * TMiscCollectionImpl add a vector of entries and implement the interface calls through Do* hooks.
 * TPghBookMark, TPghRecentlyAdd and TPghIcon fill those hooks with service calls. The public
 * methods in the templates reach the service through these hooks, apart from the name and time
 * setters, which call it through TypeCode.
 */
#pragma once
// The flat collections of a library, created by the library on first request.
//
// TResCollectionImpl<I> (TPghBookMark, TPghRecentlyAdd): entries that point to categories and
// articles. It keeps no loaded state: every counted or keyed access reads all entries again
// (one service call per entry plus one look-up per resource); access by index does not, so
// callers take the count first and then walk the indices.
//
// TMiscCollectionImpl<I> (TPghIcon): rows with picture content, read once on first access and
// kept in step in memory afterwards.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/model/collection_interfaces.h"
#include "runtime/model/library_object.h"
#include "runtime/model/resource_records.h"

namespace pgh {

// The IPghRootResource side of a collection: fixed values of its kind, an icon of IconID and
// a "pagehoard://" address below the library's; the setters do nothing.
template <class I, std::int32_t IconID>
class TCollectionRoot : public TLibraryObject<I> {
  public:
    // The type code comes from the concrete class's TypeCode.
    std::int32_t GetResType() override { return TypeCode(); }
    // The same name forms the last segment of GetResUrl.
    std::u16string GetName() override { return std::u16string(CollectionName()); }
    void SetName(std::u16string_view) override {}
    std::u16string GetComment() override { return {}; }
    void SetComment(std::u16string_view) override {}
    std::int32_t GetIconID() override { return IconID; }
    void SetIconID(std::int32_t) override {}
    TColor GetColor() override { return 0; }
    void SetColor(TColor) override {}
    std::u16string GetResUrl() override;
    // The visit address is the same as the resource address.
    std::u16string GetVisitUrl() override { return GetResUrl(); }
    void SetProperty(std::int32_t) override {}
    std::int32_t GetProperty() override { return 0; }
    // The tag is kept in this object and not written to the service.
    std::int32_t GetTag() override { return tag_; }
    void SetTag(std::int32_t Tag) override { tag_ = Tag; }

  protected:
    explicit TCollectionRoot(TPghLibrary* Library) : TLibraryObject<I>(Library) {}

    virtual std::u16string_view CollectionName() const = 0;
    virtual std::int32_t TypeCode() const = 0;

  private:
    std::int32_t tag_ = 0;
};

// Both entry collections use icon 2.
template <class I>
class TResCollectionImpl : public TCollectionRoot<I, 2> {
  public:
    // IPghResCollection
    ComPtr<IPghLibrary> GetPghLibrary() override { return ComPtr<IPghLibrary>(this->Lib()); }
    // Only the in-memory vector is cleared; the next reloading call reads the entries from the
    // service again.
    void ClearAllResLinks() override { entries_.clear(); }
    void SetResName(std::int32_t Key, std::u16string_view Name) override;
    std::u16string GetResName(std::int32_t Key) override;
    DATE GetCreateTime(std::int32_t Key) override;
    void SetModifyTime(std::int32_t Key, DATE Time) override;
    DATE GetModifyTime(std::int32_t Key) override;
    std::int32_t Add(std::u16string_view Name, std::u16string_view Comment, std::int32_t Flags,
                     IPghBaseResource* Res) override;
    bool Delete(std::int32_t Key) override;
    void Reload() override { DoReload(); }
    TPghResPtr GetRes(std::int32_t Key) override;
    TPghResPtr GetResByIndex(std::int32_t Index) override;
    std::int32_t GetBookMarkIDByIndex(std::int32_t Index) override;
    std::int32_t GetResCount() override;

  protected:
    struct TEntry {
        std::int32_t ID;
        std::u16string Name;
        DATE CreateTime;
        DATE ModifyTime;
        IPghBaseResource* Res;  // kept alive by Owner; may be null
        TOwnerRef<TModelNode> Owner;
    };

    explicit TResCollectionImpl(TPghLibrary* Library) : TCollectionRoot<I, 2>(Library) {}

    // The new entry's ID (negative: nothing added).
    virtual std::int32_t DoAdd(std::u16string_view Name, IPghBaseResource* Res) = 0;
    virtual bool DoDelete(std::int32_t Key) = 0;
    // DoReload must empty entries_ and refill it through AppendEntry, as both final classes do.
    virtual void DoReload() = 0;

    void AppendEntry(std::int32_t ID, std::u16string Name, DATE CreateTime, DATE ModifyTime,
                     const TPghResPtr& Res);
    // The returned pointer stays valid only until the vector next changes, for example on a
    // reload.
    TEntry* Find(std::int32_t Key);

    std::vector<TEntry> entries_;
};

class TPghBookMark final : public TResCollectionImpl<IPghBookmark> {
  public:
    explicit TPghBookMark(TPghLibrary* Library) : TResCollectionImpl(Library) {}

  private:
    std::u16string_view CollectionName() const override { return u"BookMark"; }
    std::int32_t TypeCode() const override { return kResTypeBookMark; }
    std::int32_t DoAdd(std::u16string_view Name, IPghBaseResource* Res) override;
    bool DoDelete(std::int32_t Key) override;
    void DoReload() override;
};

class TPghRecentlyAdd final : public TResCollectionImpl<IPghRecentlyAdd> {
  public:
    explicit TPghRecentlyAdd(TPghLibrary* Library) : TResCollectionImpl(Library) {}

  private:
    std::u16string_view CollectionName() const override { return u"Recent"; }
    std::int32_t TypeCode() const override { return kResTypeRecentAdd; }
    std::int32_t DoAdd(std::u16string_view Name, IPghBaseResource* Res) override;
    bool DoDelete(std::int32_t Key) override;
    void DoReload() override;
};

template <class I>
class TMiscCollectionImpl : public TCollectionRoot<I, 0> {
  public:
    // IPghMiscCollection
    void ClearAllResources() override { entries_.clear(); }
    ComPtr<IPghLibrary> GetPghLibrary() override { return ComPtr<IPghLibrary>(this->Lib()); }
    void SetResName(std::int32_t ID, std::u16string_view Name) override;
    std::u16string GetResName(std::int32_t ID) override;
    DATE GetCreateTime(std::int32_t ID) override;
    // The creation time cannot be changed; this setter does nothing.
    void SetCreateTime(std::int32_t, DATE) override {}
    void SetModifyTime(std::int32_t ID, DATE Time) override;
    DATE GetModifyTime(std::int32_t ID) override;
    // Content is read from the service on every call and is not cached.
    Variant GetContent(std::int32_t ID) override { return DoGetContent(ID); }
    std::int32_t GetResCount() override;
    bool Delete(std::int32_t ID) override;
    std::int32_t GetResIDByIndex(std::int32_t Index) override;
    void Reload() override;
    bool Add(std::u16string_view Name, std::u16string_view Comment, std::int32_t Flags,
             const VARIANT& Content) override;
    std::int32_t GetCurrentItemID() override { return current_item_; }
    // The current item is only stored here; no service call is made.
    void SetCurrentItemID(std::int32_t ID) override { current_item_ = ID; }

  protected:
    explicit TMiscCollectionImpl(TPghLibrary* Library) : TCollectionRoot<I, 0>(Library) {}

    virtual std::vector<std::int32_t> DoListIDs() = 0;
    virtual std::u16string DoReadName(std::int32_t ID) = 0;
    virtual std::int32_t DoAdd(std::u16string_view Name, std::u16string_view Comment,
                               std::int32_t Flags, const VARIANT& Content) = 0;
    virtual bool DoDelete(std::int32_t ID) = 0;
    virtual Variant DoGetContent(std::int32_t ID) = 0;

    void EnsureLoaded() {
        // The first access of any kind loads the rows, and later accesses use the vector.
        if (!loaded_) Reload();
    }
    TPghMiscReffer* Find(std::int32_t ID);

    // Each row holds its ID, name, creation time and modification time, in the order the brace
    // initialisers in Reload and Add fill them.
    std::vector<TPghMiscReffer> entries_;
    bool loaded_ = false;
    std::int32_t current_item_ = 0;
};

class TPghIcon final : public TMiscCollectionImpl<IPghIcon> {
  public:
    explicit TPghIcon(TPghLibrary* Library) : TMiscCollectionImpl(Library) {}

  private:
    std::u16string_view CollectionName() const override { return u"Icon"; }
    std::int32_t TypeCode() const override { return kResTypeIcon; }
    std::vector<std::int32_t> DoListIDs() override;
    std::u16string DoReadName(std::int32_t ID) override;
    std::int32_t DoAdd(std::u16string_view Name, std::u16string_view Comment, std::int32_t Flags,
                       const VARIANT& Content) override;
    bool DoDelete(std::int32_t ID) override;
    Variant DoGetContent(std::int32_t ID) override;
};

extern template class TCollectionRoot<IPghBookmark, 2>;
extern template class TCollectionRoot<IPghRecentlyAdd, 2>;
extern template class TCollectionRoot<IPghIcon, 0>;
extern template class TResCollectionImpl<IPghBookmark>;
extern template class TResCollectionImpl<IPghRecentlyAdd>;
extern template class TMiscCollectionImpl<IPghIcon>;

}  // namespace pgh
