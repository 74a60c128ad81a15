#pragma once
// The property records of library resources as they cross IPghDataProviderServer. Each record
// is laid out without padding: every field follows the previous one directly, text is a BSTR
// (8 bytes), dates are doubles, integers 32-bit and booleans 16-bit (VARIANT_BOOL, true = -1).
// Both sides of the interface use exactly these layouts; the offsets are checked below.
//
// Ownership: a record filled by the service (an out value) owns its strings; the caller frees
// them with FreeInfo, or holds the record in a TInfo<> that does so. A record passed in is only
// read during the call.
//
//   TPghLibraryInfo      0 Name, 8 Version, 16 Author, 24 CreateTime, 32 ModifyTime, 40 Comment,
//                        48 Property_, 52 Password, 60 CompressType, 64 WithRecycleBin,
//                        66 IconID, 70 SortType, 74 Color; 78 bytes
//   TPghCategoryInfo     0 Name, 8 CreateTime, 16 ModifyTime, 24 IconID, 28 Color, 32 Property_,
//                        36 Password, 44 ParentID, 48 Comment, 56 SortType; 60 bytes
//   TPghArticleInfo      0 Name, 8 CreateTime, 16 ModifyTime, 24 OriginalUrl, 32 Property_,
//                        36 Password, 44 IconID, 48 Color, 52 Comment, 60 ParentID; 64 bytes
//   TPghAttachmentInfo   0 Name, 8 CreateTime, 16 ModifyTime, 24 Property_, 28 Password,
//                        36 FromArticle, 38 Comment, 46 ParentID; 50 bytes
//   TPghIconInfo         0 Name, 8 Comment, 16 Property_; 20 bytes
//   TPghBookMarkInfo     0 Name, 8 CreateTime, 16 ModifyTime, 24 ResID, 28 ResType; 32 bytes
//   TPghRecycleResInfo   0 ResType, 4 ResID, 8 DeleteTime; 16 bytes
//   TPghRecentAddResInfo 0 ResType, 4 ResID, 8 AddDateTime (whole days); 12 bytes

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace pgh {

#pragma pack(push, 1)

struct TPghLibraryInfo {
    BSTR Name;
    BSTR Version;
    BSTR Author;
    DATE CreateTime;
    DATE ModifyTime;
    BSTR Comment;
    std::int32_t Property_;
    BSTR Password;
    std::int32_t CompressType;
    VARIANT_BOOL WithRecycleBin;
    std::int32_t IconID;
    std::int32_t SortType;
    std::int32_t Color;
};

struct TPghCategoryInfo {
    BSTR Name;
    DATE CreateTime;
    DATE ModifyTime;
    std::int32_t IconID;
    std::int32_t Color;
    std::int32_t Property_;
    BSTR Password;
    std::int32_t ParentID;
    BSTR Comment;
    std::int32_t SortType;
};

struct TPghArticleInfo {
    BSTR Name;
    DATE CreateTime;
    DATE ModifyTime;
    BSTR OriginalUrl;
    std::int32_t Property_;
    BSTR Password;
    std::int32_t IconID;
    std::int32_t Color;
    BSTR Comment;
    std::int32_t ParentID;
};

struct TPghAttachmentInfo {
    BSTR Name;
    DATE CreateTime;
    DATE ModifyTime;
    std::int32_t Property_;
    BSTR Password;
    VARIANT_BOOL FromArticle;
    BSTR Comment;
    std::int32_t ParentID;
};

struct TPghIconInfo {
    BSTR Name;
    BSTR Comment;
    std::int32_t Property_;
};

struct TPghBookMarkInfo {
    BSTR Name;
    DATE CreateTime;
    DATE ModifyTime;
    std::int32_t ResID;
    std::int32_t ResType;
};

struct TPghRecycleResInfo {
    std::int32_t ResType;
    std::int32_t ResID;
    DATE DeleteTime;
};

struct TPghRecentAddResInfo {
    std::int32_t ResType;
    std::int32_t ResID;
    std::int32_t AddDateTime;
};

#pragma pack(pop)

static_assert(sizeof(TPghLibraryInfo) == 78 && offsetof(TPghLibraryInfo, Password) == 52 &&
              offsetof(TPghLibraryInfo, WithRecycleBin) == 64 &&
              offsetof(TPghLibraryInfo, Color) == 74);
static_assert(sizeof(TPghCategoryInfo) == 60 && offsetof(TPghCategoryInfo, ParentID) == 44 &&
              offsetof(TPghCategoryInfo, SortType) == 56);
static_assert(sizeof(TPghArticleInfo) == 64 && offsetof(TPghArticleInfo, Password) == 36 &&
              offsetof(TPghArticleInfo, ParentID) == 60);
static_assert(sizeof(TPghAttachmentInfo) == 50 && offsetof(TPghAttachmentInfo, FromArticle) == 36 &&
              offsetof(TPghAttachmentInfo, Comment) == 38 &&
              offsetof(TPghAttachmentInfo, ParentID) == 46);
static_assert(sizeof(TPghIconInfo) == 20 && offsetof(TPghIconInfo, Property_) == 16);
static_assert(sizeof(TPghBookMarkInfo) == 32 && offsetof(TPghBookMarkInfo, ResType) == 28);
static_assert(sizeof(TPghRecycleResInfo) == 16 && offsetof(TPghRecycleResInfo, DeleteTime) == 8);
static_assert(sizeof(TPghRecentAddResInfo) == 12);

// Frees the record's strings and sets every field to its initial value (empty texts, zero
// numbers, false). A zero-filled record is initial already.
void FreeInfo(TPghLibraryInfo& info);
void FreeInfo(TPghCategoryInfo& info);
void FreeInfo(TPghArticleInfo& info);
void FreeInfo(TPghAttachmentInfo& info);
void FreeInfo(TPghIconInfo& info);
void FreeInfo(TPghBookMarkInfo& info);
void FreeInfo(TPghRecycleResInfo& info);
void FreeInfo(TPghRecentAddResInfo& info);

// A record that owns its strings: starts initial, frees them when it goes. Use Out() to let a
// call fill it (its old strings are freed first).
template <class T>
class TInfo {
  public:
    TInfo() : value_{} {}
    ~TInfo() { FreeInfo(value_); }
    TInfo(const TInfo&) = delete;
    TInfo& operator=(const TInfo&) = delete;
    TInfo(TInfo&& other) noexcept : value_(other.value_) { other.value_ = T{}; }
    TInfo& operator=(TInfo&& other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }

    T* Out() {
        FreeInfo(value_);
        return &value_;
    }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }
    T& operator*() { return value_; }
    const T& operator*() const { return value_; }

  private:
    T value_;
};

// Late binding: a record crosses IDispatch as a variant array (lower bound 0) of its fields in
// field order (texts as strings, dates as dates, integers as 32-bit integers, booleans as
// booleans). The readers take such an array back into a record (whose old strings are freed);
// they raise ComError(DISP_E_TYPEMISMATCH) for a value of another shape.
Variant InfoToVariant(const TPghLibraryInfo& info);
Variant InfoToVariant(const TPghCategoryInfo& info);
Variant InfoToVariant(const TPghArticleInfo& info);
Variant InfoToVariant(const TPghAttachmentInfo& info);
Variant InfoToVariant(const TPghIconInfo& info);
Variant InfoToVariant(const TPghBookMarkInfo& info);
Variant InfoToVariant(const TPghRecycleResInfo& info);
Variant InfoToVariant(const TPghRecentAddResInfo& info);
void VariantToInfo(const VARIANT& value, TPghLibraryInfo& info);
void VariantToInfo(const VARIANT& value, TPghCategoryInfo& info);
void VariantToInfo(const VARIANT& value, TPghArticleInfo& info);
void VariantToInfo(const VARIANT& value, TPghAttachmentInfo& info);
void VariantToInfo(const VARIANT& value, TPghIconInfo& info);
void VariantToInfo(const VARIANT& value, TPghBookMarkInfo& info);
void VariantToInfo(const VARIANT& value, TPghRecycleResInfo& info);
void VariantToInfo(const VARIANT& value, TPghRecentAddResInfo& info);

}  // namespace pgh
