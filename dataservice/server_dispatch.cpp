// Late binding: every operation by name with its dispatch identifier. Out values are written to
// by-reference arguments where the caller passed them, and the last out value is the result.
#include "dataservice/data_provider_server.h"
#include "platform/com/error_info.h"

namespace pgh {
namespace {

using I4 = std::int32_t;

// Writes an out value when the caller passed a by-reference argument there; returns the value.
Variant Out(DispArgs& a, std::size_t i, Variant value) {
    // A position beyond the passed arguments means there is nothing to write into, so the value is
    // only returned.
    if (a.size() > i) {
        try {
            a.SetOut(i, value);
        } catch (const DispArgError&) {
            // Passed by value: the caller takes the result instead.
        }
    }
    return value;
}

Variant Bool(VARIANT_BOOL b) {
    return Variant(b != VARIANT_FALSE);
}

// Wraps the BSTR in a VT_BSTR VARIANT for Variant::Adopt. A null BSTR gives a VT_BSTR holding
// null.
Variant Take(BSTR s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = s;
    return Variant::Adopt(&v);
}

Variant TakeVariant(VARIANT v) {
    return Variant::Adopt(&v);
}

// InfoToVariant must run before FreeInfo, so the record's fields are read before they are
// released.
template <class T>
Variant TakeInfo(T& info) {
    Variant v = InfoToVariant(info);
    FreeInfo(info);
    return v;
}

}  // namespace

// The table is built on the first call and cached in members_, and later calls return it
// unchanged. Every entry captures this, so the table belongs to this object.
const DispatchTable& TPghDataProviderServer::Members() {
    if (members_) return *members_;
    // Reads argument i as a boolean and maps it to VARIANT_TRUE or VARIANT_FALSE for the COM
    // methods.
    auto vb = [](DispArgs& a, std::size_t i) { return a.Bool(i) ? VARIANT_TRUE : VARIANT_FALSE; };
    // (ResType, ResID, value; out RetValue) operations.
    auto change_int = [this](HRESULT (TPghDataProviderServer::*op)(I4, I4, I4, VARIANT_BOOL*)) {
        return [this, op](DispArgs& a) {
            VARIANT_BOOL r = VARIANT_FALSE;
            ComCheck((this->*op)(a.Int(0), a.Int(1), a.Int(2), &r));
            return Out(a, 3, Bool(r));
        };
    };
    auto change_text = [this](HRESULT (TPghDataProviderServer::*op)(I4, I4, BSTR, VARIANT_BOOL*)) {
        return [this, op](DispArgs& a) {
            // The wide argument is held in a Bstr for the length of the call, and text.Get() lends
            // it to the method.
            Bstr text(a.Wide(2));
            VARIANT_BOOL r = VARIANT_FALSE;
            ComCheck((this->*op)(a.Int(0), a.Int(1), text.Get(), &r));
            return Out(a, 3, Bool(r));
        };
    };
    // (ID; out RetValue) and (ResType, ResID; out RetValue) operations.
    auto id_op = [this](HRESULT (TPghDataProviderServer::*op)(I4, VARIANT_BOOL*)) {
        return [this, op](DispArgs& a) {
            VARIANT_BOOL r = VARIANT_FALSE;
            ComCheck((this->*op)(a.Int(0), &r));
            return Out(a, 1, Bool(r));
        };
    };
    auto res_op = [this](HRESULT (TPghDataProviderServer::*op)(I4, I4, VARIANT_BOOL*)) {
        return [this, op](DispArgs& a) {
            VARIANT_BOOL r = VARIANT_FALSE;
            ComCheck((this->*op)(a.Int(0), a.Int(1), &r));
            return Out(a, 2, Bool(r));
        };
    };
    // Lists and contents: (n integer arguments; out variant).
    auto list1 = [this](HRESULT (TPghDataProviderServer::*op)(I4, VARIANT*)) {
        return [this, op](DispArgs& a) {
            VARIANT v;
            ComCheck((this->*op)(a.Int(0), &v));
            return Out(a, 1, TakeVariant(v));
        };
    };
    auto list2 = [this](HRESULT (TPghDataProviderServer::*op)(I4, I4, VARIANT*)) {
        return [this, op](DispArgs& a) {
            VARIANT v;
            ComCheck((this->*op)(a.Int(0), a.Int(1), &v));
            return Out(a, 2, TakeVariant(v));
        };
    };
    // Records read by ID.
    auto info = [this]<class T>(HRESULT (TPghDataProviderServer::*op)(I4, T*)) {
        return [this, op](DispArgs& a) {
            T record{};
            ComCheck((this->*op)(a.Int(0), &record));
            return Out(a, 1, TakeInfo(record));
        };
    };
    using S = TPghDataProviderServer;
    constexpr USHORT kGet = DISPATCH_PROPERTYGET;
    // The dispatch identifiers run from 201 to 260 with gaps and not in list order. Each name is
    // bound to its identifier here.
    members_ = std::make_unique<DispatchTable>(std::vector<DispMember>{
        {"AddRes2BookMark", 201,
         [this](DispArgs& a) {
             Bstr name(a.Wide(2));
             I4 id = 0;
             ComCheck(AddRes2BookMark(a.Int(0), a.Int(1), name.Get(), &id));
             return Out(a, 3, Variant(id));
         }},
        {"AddNewCategory", 202,
         [this](DispArgs& a) {
             TInfo<TPghCategoryInfo> record;
             // The record argument arrives as a variant and is unpacked into the held record
             // before the call.
             VariantToInfo(a.Value(0), *record);
             I4 id = 0;
             ComCheck(AddNewCategory(*record, &id));
             return Out(a, 1, Variant(id));
         }},
        {"AddNewArticle", 203,
         [this](DispArgs& a) {
             TInfo<TPghArticleInfo> record;
             VariantToInfo(a.Value(0), *record);
             Bstr text(a.Wide(1));
             I4 id = 0;
             ComCheck(AddNewArticle(*record, text.Get(), &id));
             return Out(a, 2, Variant(id));
         }},
        {"AddNewAttachment", 204,
         [this](DispArgs& a) {
             TInfo<TPghAttachmentInfo> record;
             VariantToInfo(a.Value(0), *record);
             I4 id = 0;
             ComCheck(AddNewAttachment(*record, a.Value(1), &id));
             return Out(a, 2, Variant(id));
         }},
        {"AddNewIcon", 205,
         [this](DispArgs& a) {
             TInfo<TPghIconInfo> record;
             VariantToInfo(a.Value(0), *record);
             I4 id = 0;
             ComCheck(AddNewIcon(*record, a.Value(1), &id));
             return Out(a, 2, Variant(id));
         }},
        {"AddRes2RecentAdd", 206,
         [this](DispArgs& a) {
             I4 id = 0;
             ComCheck(AddRes2RecentAdd(a.Int(0), a.Int(1), &id));
             return Out(a, 2, Variant(id));
         }},
        {"ChangeResourceColor", 208, change_int(&S::ChangeResourceColor)},
        {"ChangeResourceIcon", 209, change_int(&S::ChangeResourceIcon)},
        {"ChangeResourceSortType", 210, change_int(&S::ChangeResourceSortType)},
        {"ChangeResourceName", 211, change_text(&S::ChangeResourceName)},
        {"ChangeResourceProperty", 212, change_int(&S::ChangeResourceProperty)},
        {"ChangeResourcePassword", 213, change_text(&S::ChangeResourcePassword)},
        {"ChangeResourceModifytime", 214,
         [this](DispArgs& a) {
             VARIANT_BOOL r = VARIANT_FALSE;
             ComCheck(ChangeResourceModifytime(a.Int(0), a.Int(1), a.Double(2), &r));
             return Out(a, 3, Bool(r));
         }},
        {"ChangeResourceComment", 215, change_text(&S::ChangeResourceComment)},
        {"ChangeArticleOriginalUrl", 216,
         [this](DispArgs& a) {
             Bstr url(a.Wide(1));
             VARIANT_BOOL r = VARIANT_FALSE;
             ComCheck(ChangeArticleOriginalUrl(a.Int(0), url.Get(), &r));
             return Out(a, 2, Bool(r));
         }},
        {"ChangeLibraryAuthor", 250,
         [this](DispArgs& a) {
             Bstr text(a.Wide(0));
             ComCheck(ChangeLibraryAuthor(text.Get()));
             return Variant();
         }},
        {"ChangeLibraryCompressType", 249,
         [this](DispArgs& a) {
             ComCheck(ChangeLibraryCompressType(a.Int(0)));
             return Variant();
         }},
        {"ChangeLibraryWithRecycleBin", 245,
         [this, vb](DispArgs& a) {
             VARIANT_BOOL r = VARIANT_FALSE;
             ComCheck(ChangeLibraryWithRecycleBin(vb(a, 0), &r));
             return Out(a, 1, Bool(r));
         }},
        {"ChangeArticleContent", 243,
         [this](DispArgs& a) {
             Bstr text(a.Wide(1));
             VARIANT_BOOL r = VARIANT_FALSE;
             ComCheck(ChangeArticleContent(a.Int(0), text.Get(), &r));
             return Out(a, 2, Bool(r));
         }},
        {"ChangeDisplayTemplete", 255, change_text(&S::ChangeDisplayTemplete)},
        {"Connect", 217,
         [this, vb](DispArgs& a) {
             Bstr file(a.Wide(0));
             VARIANT_BOOL r = VARIANT_FALSE;
             ComCheck(Connect(file.Get(), vb(a, 1), &r));
             return Out(a, 2, Bool(r));
         }},
        {"DisConnect", 218,
         [this](DispArgs&) {
             ComCheck(DisConnect());
             return Variant();
         }},
        {"DeleteResource", 219, res_op(&S::DeleteResource)},
        {"DeleteResourceToRecycleBin", 247,
         [this](DispArgs& a) {
             VARIANT_BOOL r = VARIANT_FALSE;
             // The method's extra integer out value is discarded, and only the boolean reaches the
             // late-bound caller.
             I4 unused = 0;
             ComCheck(DeleteResourceToRecycleBin(a.Int(0), a.Int(1), &unused, &r));
             return Out(a, 3, Bool(r));
         }},
        {"EmptyRecycleBin", 246,
         [this](DispArgs&) {
             ComCheck(EmptyRecycleBin());
             return Variant();
         }},
        {"RestoreAllRecycleBin", 256,
         [this](DispArgs& a) {
             VARIANT_BOOL r = VARIANT_FALSE;
             ComCheck(RestoreAllRecycleBin(&r));
             // There are no inputs, so the out flag sits at position 0.
             return Out(a, 0, Bool(r));
         }},
        {"EncryResource", 220, change_text(&S::EncryResource)},
        {"GetAllResources", 221, list1(&S::GetAllResources)},
        {"GetCategoryResources", 222, list2(&S::GetCategoryResources)},
        {"GetArticleResources", 223, list2(&S::GetArticleResources)},
        {"GetRecyclebinResources", 226, list1(&S::GetRecyclebinResources)},
        {"GetBookMarkResources", 225,
         [this](DispArgs& a) {
             VARIANT v;
             ComCheck(GetBookMarkResources(&v));
             return Out(a, 0, TakeVariant(v));
         }},
        {"GetRecentAddResources", 232, list1(&S::GetRecentAddResources)},
        {"GetLibraryInfo", 207,
         [this](DispArgs& a) {
             TPghLibraryInfo record{};
             ComCheck(GetLibraryInfo(&record));
             return Out(a, 0, TakeInfo(record));
         }},
        {"GetCategoryInfo", 224, info(&S::GetCategoryInfo)},
        {"GetArticleInfo", 227, info(&S::GetArticleInfo)},
        {"GetAttachmentInfo", 228, info(&S::GetAttachmentInfo)},
        {"GetIconInfo", 229, info(&S::GetIconInfo)},
        {"GetArticleContent", 240,
         [this](DispArgs& a) {
             BSTR text = nullptr;
             ComCheck(GetArticleContent(a.Int(0), &text));
             return Out(a, 1, Take(text));
         }},
        {"GetAttachmentContent", 241, list1(&S::GetAttachmentContent)},
        {"GetIconContent", 242, list1(&S::GetIconContent)},
        {"GetBookMarkResInfo", 230, info(&S::GetBookMarkResInfo)},
        {"GetRecyclebinResInfo", 231, info(&S::GetRecyclebinResInfo)},
        {"GetIconResources", 233,
         [this](DispArgs& a) {
             VARIANT v;
             ComCheck(GetIconResources(&v));
             return Out(a, 0, TakeVariant(v));
         }},
        {"GetRecentAddResInfo", 234, info(&S::GetRecentAddResInfo)},
        {"GetDisplayTemplete", 254,
         [this](DispArgs& a) {
             BSTR text = nullptr;
             ComCheck(GetDisplayTemplete(a.Int(0), a.Int(1), &text));
             return Out(a, 2, Take(text));
         }},
        {"MoveResource2Category", 235, change_int(&S::MoveResource2Category)},
        {"RemoveResourceFromBookMark", 236, id_op(&S::RemoveResourceFromBookMark)},
        {"RemoveResourceFromRecycleBin", 237, id_op(&S::RemoveResourceFromRecycleBin)},
        {"RemoveResourceFromRecentAdd", 238, id_op(&S::RemoveResourceFromRecentAdd)},
        {"ReBuildLibrary", 239,
         [this](DispArgs& a) {
             Bstr file(a.Wide(0));
             ComPtr<IPghDatabaseRebuildProgress> progress;
             // The progress callback is optional. Only a VT_UNKNOWN argument is used, and any
             // other type means no progress reports.
             Variant callback = a.Value(1);
             IUnknown* unknown = callback.vt == VT_UNKNOWN ? callback.punkVal : nullptr;
             // A callback object without the progress interface fails the whole call before the
             // rebuild starts.
             if (unknown)
                 ComCheck(unknown->QueryInterface(IPghDatabaseRebuildProgress::kIid,
                                                  progress.ReleaseAndGetVoidAddress()));
             VARIANT_BOOL r = VARIANT_FALSE;
             ComCheck(ReBuildLibrary(file.Get(), progress.Get(), &r));
             return Out(a, 2, Bool(r));
         }},
        {"DataFileName", 244,
         [this](DispArgs&) {
             BSTR text = nullptr;
             ComCheck(Get_DataFileName(&text));
             return Take(text);
         },
         kGet},
        {"DataFileDirectory", 253,
         [this](DispArgs&) {
             BSTR text = nullptr;
             ComCheck(Get_DataFileDirectory(&text));
             return Take(text);
         },
         kGet},
        {"ReCallResource", 248, res_op(&S::ReCallResource)},
        {"GetResOldParent", 251,
         [this](DispArgs& a) {
             I4 parent = 0;
             ComCheck(GetResOldParent(a.Int(0), a.Int(1), &parent));
             return Out(a, 2, Variant(parent));
         }},
        {"ReadOnly_", 252,
         [this](DispArgs&) {
             VARIANT_BOOL r = VARIANT_FALSE;
             ComCheck(Get_ReadOnly_(&r));
             return Bool(r);
         },
         kGet},
        {"Connected", 257,
         [this](DispArgs&) {
             VARIANT_BOOL r = VARIANT_FALSE;
             ComCheck(Get_Connected(&r));
             return Bool(r);
         },
         kGet},
        {"GetResourceStamps", 258, list1(&S::GetResourceStamps)},
        {"BeginBatch", 259,
         [this](DispArgs& a) {
             VARIANT_BOOL r = VARIANT_FALSE;
             ComCheck(BeginBatch(&r));
             return Out(a, 0, Bool(r));
         }},
        {"EndBatch", 260,
         [this, vb](DispArgs& a) {
             VARIANT_BOOL r = VARIANT_FALSE;
             ComCheck(EndBatch(vb(a, 0), &r));
             return Out(a, 1, Bool(r));
         }},
    });
    // The same table is returned on each call after the first.
    return *members_;
}

}  // namespace pgh
