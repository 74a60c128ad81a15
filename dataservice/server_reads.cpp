// Reading a library: info records, content and ID lists.
#include <cmath>
#include <cstring>
#include <string>

#include "dataservice/data_provider_server.h"
#include "dataservice/interface/info_layout.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

// A stored value as a variant for a record field of this kind; the empty variant for null.
Variant FieldVariant(const TFieldValue& value, TInfoFieldKind kind) {
    // Stored text is in the system code page and is widened to UTF-16 before it goes into the
    // variant.
    if (const auto* text = std::get_if<std::string>(&value)) return Variant(SystemToUtf16(*text));
    // Stored integers are handed on as 32-bit variants whatever the field kind.
    if (const auto* i = std::get_if<std::int64_t>(&value)) return Variant(std::int32_t(*i));
    if (const auto* b = std::get_if<bool>(&value)) return Variant(*b);
    // Example for an integer field: a stored 45000.6 is rounded by nearbyint to 45001.
    if (const auto* d = std::get_if<double>(&value)) {
        // A date-time read into an integer field is rounded to whole days.
        if (kind == TInfoFieldKind::Int) return Variant(std::int32_t(std::nearbyint(*d)));
        // Any other field kind gets the value as a date variant.
        return Variant::Date(*d);
    }
    // Any alternative not matched above gives the empty variant.
    return Variant();
}

// Replaces the first "%d" of the format with the decimal ID, so "ID=%d" with 42 gives "ID=42";
// every caller's format contains "%d", and the ID is an integer, so only digits and a minus sign
// enter the filter.
std::string IdFilter(const char* format, std::int32_t id) {
    std::string text(format);
    text.replace(text.find("%d"), 2, std::to_string(id));
    return text;
}

}  // namespace

// Fills *out from the first row passing the filter: the record starts initial, and each field
// is filled in its own guard from the column of the same position (nullptr: left initial).
template <class T>
static void ReadInfo(TDataProviderModule& module, std::int32_t res_type, const std::string& filter,
                     std::initializer_list<const char*> columns, T* out) {
    // The whole record is zeroed first, so a missing row, a null value, a skipped column or a
    // failed conversion leaves that field zero.
    std::memset(static_cast<void*>(out), 0, sizeof(T));
    // The original names are kept, nullptr included, so the loop below can tell which positions
    // were asked to be skipped.
    std::vector<const char*> names(columns);
    std::vector<const char*> readable;
    // A nullptr becomes an empty column name rather than being dropped, so row positions stay
    // aligned with the record's field list.
    for (const char* name : names) readable.push_back(name ? name : "");
    // Only the first matching row is read; an empty optional means no row matched and the record
    // stays zeroed.
    std::optional<std::vector<TFieldValue>> row = module.ReadFirst(res_type, filter, readable);
    if (!row) return;
    // InfoFields<T> lists the record's fields in the same order as the column list, and the loop
    // stops at whichever of fields or row is shorter.
    std::span<const TInfoField> fields = InfoFields<T>();
    for (std::size_t i = 0; i < fields.size() && i < row->size(); ++i) {
        if (!names[i] || IsNull((*row)[i])) continue;
        try {
            // Each field is converted in its own try, so one bad value does not stop the remaining
            // fields from being filled.
            WriteInfoField(out, fields[i], FieldVariant((*row)[i], fields[i].Kind));
        } catch (const std::exception&) {
            // A field that cannot be converted stays initial.
        }
    }
}

// The library's own record is the first row of resource type 6, read with an empty filter.
HRESULT TPghDataProviderServer::GetLibraryInfo(TPghLibraryInfo* LibInfo) {
    return ComCall([&] {
        ReadInfo(Module(), 6, "",
                 {"Name", "Version", "Author", "CreateTime", "ModifyTime", "Comment", "Property",
                  "Password", "CompressType", "WithRecycleBin", "IconID", "SortType", "Color"},
                 LibInfo);
    });
}

HRESULT TPghDataProviderServer::GetCategoryInfo(I4 CatID, TPghCategoryInfo* CatInfo) {
    return ComCall([&] {
        // The library row has no parent column, so the eighth position is nullptr and the parent
        // field stays zero.
        if (CatID <= 0) {
            // The top level is the library itself.
            ReadInfo(Module(), 6, "",
                     {"Name", "CreateTime", "ModifyTime", "IconID", "Color", "Property",
                      "Password", nullptr, "Comment", "SortType"},
                     CatInfo);
            return;
        }
        // Otherwise the category row of type 1 with this ID is read, and its UpCatID fills the
        // parent field.
        ReadInfo(Module(), 1, IdFilter("ID=%d", CatID),
                 {"Name", "CreateTime", "ModifyTime", "IconID", "Color", "Property", "Password",
                  "UpCatID", "Comment", "SortType"},
                 CatInfo);
    });
}

// The article row of type 0 with this ID; its last column, UpCatID, is the containing category.
HRESULT TPghDataProviderServer::GetArticleInfo(I4 ArtID, TPghArticleInfo* ArtInfo) {
    return ComCall([&] {
        ReadInfo(Module(), 0, IdFilter("ID=%d", ArtID),
                 {"Name", "CreateTime", "ModifyTime", "OriginalUrl", "Property", "Password",
                  "IconID", "Color", "Comment", "UpCatID"},
                 ArtInfo);
    });
}

// The attachment row of type 2; ArticleID, in the last position, ties it to its article.
HRESULT TPghDataProviderServer::GetAttachmentInfo(I4 AttaID, TPghAttachmentInfo* AttaInfo) {
    return ComCall([&] {
        ReadInfo(Module(), 2, IdFilter("ID=%d", AttaID),
                 {"Name", "CreateTime", "ModifyTime", "Property", "Password", "FromArticle",
                  "Comment", "ArticleID"},
                 AttaInfo);
    });
}

HRESULT TPghDataProviderServer::GetIconInfo(I4 IconID, TPghIconInfo* IconInfo) {
    return ComCall([&] {
        ReadInfo(Module(), 4, IdFilter("ID = %d", IconID), {"Name", "Comment", "Property"},
                 IconInfo);
    });
}

HRESULT TPghDataProviderServer::GetBookMarkResInfo(I4 BmkID, TPghBookMarkInfo* BmkInfo) {
    return ComCall([&] {
        // The entry has one time: it is both the creation and the modification time.
        ReadInfo(Module(), 5, IdFilter("ID=%d", BmkID),
                 {"Name", "AddDateTime", "AddDateTime", "PghResourceID", "PghResourceType"},
                 BmkInfo);
    });
}

HRESULT TPghDataProviderServer::GetRecyclebinResInfo(I4 RecyID, TPghRecycleResInfo* RecyInfo) {
    return ComCall([&] {
        ReadInfo(Module(), 8, IdFilter("ID=%d", RecyID),
                 {"PghResourceType", "PghResourceID", "DeleteTime"}, RecyInfo);
    });
}

HRESULT TPghDataProviderServer::GetRecentAddResInfo(I4 RecentID,
                                                    TPghRecentAddResInfo* RecentInfo) {
    return ComCall([&] {
        ReadInfo(Module(), 7, IdFilter("ID=%d", RecentID),
                 {"PghResourceType", "PghResourceID", "AddDateTime"}, RecentInfo);
    });
}

// OldParent is 0 when ReadTableName rejects the type, when no row matches, or when the value is
// not numeric.
HRESULT TPghDataProviderServer::GetResOldParent(I4 ResType, I4 ResID, I4* OldParent) {
    return ComCall([&] {
        *OldParent = 0;
        if (!ReadTableName(ResType)) return;
        const char* column = "OldParentID";
        std::optional<std::vector<TFieldValue>> row =
            Module().ReadFirst(ResType, IdFilter("ID=%d", ResID), {&column, 1});
        // front() is the single requested column; its number is truncated to 32 bits.
        if (row) *OldParent = std::int32_t(FieldValueAsNumber(row->front()).value_or(0));
    });
}

HRESULT TPghDataProviderServer::GetArticleContent(I4 ArtID, BSTR* Content) {
    return ComCall([&] {
        *Content = nullptr;
        // A missing content value is converted as empty text.
        std::optional<std::string> content = Module().ReadContent(0, ArtID, "ArtContent");
        *Content = BstrFromWide(SystemToUtf16(content.value_or("")));
    });
}

HRESULT TPghDataProviderServer::GetAttachmentContent(I4 AttaID, VARIANT* Content) {
    return ComCall([&] {
        VariantInit(Content);
        // When there is no content, Content stays the empty variant set by VariantInit.
        std::optional<std::string> content = Module().ReadContent(2, AttaID, "AtaContent");
        // Detach hands the variant's data over to the caller.
        if (content) *Content = BytesToVariant(*content).Detach();
    });
}

HRESULT TPghDataProviderServer::GetIconContent(I4 IconID, VARIANT* Content) {
    return ComCall([&] {
        VariantInit(Content);
        std::optional<std::string> content = Module().ReadContent(4, IconID, "IconContent");
        if (content) *Content = BytesToVariant(*content).Detach();
    });
}

HRESULT TPghDataProviderServer::GetDisplayTemplete(I4 ResType, I4 ResID, BSTR* Template) {
    return ComCall([&] {
        *Template = nullptr;
        std::optional<std::string> content;
        // Only categories (1) and the library (6) are read for a display template; any other type
        // gets empty text.
        if (ResType == 1 || ResType == 6) content = Module().ReadContent(ResType, ResID, "DisplayTemplete");
        *Template = BstrFromWide(SystemToUtf16(content.value_or("")));
    });
}

HRESULT TPghDataProviderServer::GetAllResources(I4 ResType, VARIANT* IDs) {
    return ComCall([&] {
        VariantInit(IDs);
        // A type that ReadTableName rejects gets an empty variant rather than an error.
        if (!ReadTableName(ResType)) return;
        *IDs = IdListToVariant(Module().ListIds(ResType, "")).Detach();
    });
}

// Each row is packed as 12 little-endian bytes, 4 for the ID and then 8 for the stamp: ID 5 with
// stamp 258 gives 05 00 00 00 02 01 00 00 00 00 00 00.
HRESULT TPghDataProviderServer::GetResourceStamps(I4 ResType, VARIANT* Stamps) {
    return ComCall([&] {
        VariantInit(Stamps);
        if (!ReadTableName(ResType)) return;
        std::string bytes;
        for (const auto& row : Module().ListStamps(ResType)) {
            char entry[12];
            // The ID is shifted as unsigned, so a negative ID keeps its two's-complement bytes.
            for (int i = 0; i < 4; ++i) entry[i] = char(std::uint32_t(row.ID) >> (8 * i));
            for (int i = 0; i < 8; ++i) entry[4 + i] = char(row.Stamp >> (8 * i));
            bytes.append(entry, sizeof entry);
        }
        *Stamps = BytesToVariant(bytes).Detach();
    });
}

// Lists the IDs of this type whose UpCatID equals CatID.
HRESULT TPghDataProviderServer::GetCategoryResources(I4 CatID, I4 ResType, VARIANT* IDs) {
    return ComCall([&] {
        VariantInit(IDs);
        if (!ReadTableName(ResType)) return;
        *IDs = IdListToVariant(Module().ListIds(ResType, IdFilter("UpCatID=%d", CatID))).Detach();
    });
}

HRESULT TPghDataProviderServer::GetArticleResources(I4 ArtID, I4 ResType, VARIANT* IDs) {
    return ComCall([&] {
        VariantInit(IDs);
        // Only attachments (type 2) belong to an article; any other type gets an empty variant.
        if (ResType != 2) return;
        *IDs = IdListToVariant(Module().ListIds(2, IdFilter("ArticleID = %d", ArtID))).Detach();
    });
}

// Lists every bookmark entry ID of type 5, with no filter.
HRESULT TPghDataProviderServer::GetBookMarkResources(VARIANT* BmkInfo) {
    return ComCall([&] {
        VariantInit(BmkInfo);
        *BmkInfo = IdListToVariant(Module().ListIds(5, "")).Detach();
    });
}

// The IDs returned are those of recently-added entries (type 7) for the given resource type, not
// the resources' own IDs.
HRESULT TPghDataProviderServer::GetRecentAddResources(I4 ResType, VARIANT* IDs) {
    return ComCall([&] {
        VariantInit(IDs);
        *IDs = IdListToVariant(Module().ListIds(7, IdFilter("PghResourceType = %d", ResType)))
                   .Detach();
    });
}

// The IDs returned are those of recycle-bin entries (type 8) whose PghResourceType matches.
HRESULT TPghDataProviderServer::GetRecyclebinResources(I4 ResType, VARIANT* IDs) {
    return ComCall([&] {
        VariantInit(IDs);
        *IDs = IdListToVariant(Module().ListIds(8, IdFilter("PghResourceType=%d", ResType)))
                   .Detach();
    });
}

HRESULT TPghDataProviderServer::GetIconResources(VARIANT* IDs) {
    // Icons are listed with GetAllResources(4); this list is always empty.
    return ComCall([&] { VariantInit(IDs); });
}

}  // namespace pgh
