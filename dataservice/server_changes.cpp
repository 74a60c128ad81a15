// Adding records and changing columns.
#include <string>

#include "dataservice/data_provider_server.h"
#include "dataservice/statement_text.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/datetime/date_time.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

// Maps to the automation booleans VARIANT_TRUE (-1) and VARIANT_FALSE (0), not to 1 and 0.
VARIANT_BOOL Vb(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// Text fields of records and wide parameters in the system code page.
TFieldValue Text(BSTR text) {
    // The converted text is held in the TFieldValue as a std::string, which AddNewAttachment
    // relies on through std::get.
    return Utf16ToSystem(BstrView(text));
}

// Content that is not a byte array throws DISP_E_TYPEMISMATCH. The callers convert it before
// appending, so such a call adds nothing.
std::string Bytes(const VARIANT& content) {
    std::optional<std::string> bytes = VariantToBytes(content);
    if (!bytes) throw ComError(DISP_E_TYPEMISMATCH, "The content is not a byte array");
    return *bytes;
}

// An unknown code yields an empty table name inside the built statement instead of a null pointer
// in the string concatenation.
std::string Table(std::int32_t res_type) {
    const char* name = StatementTableName(res_type);
    return name ? name : "";
}

}  // namespace

// Every column change below funnels through here, and its result is the module's success flag for
// one statement.
bool TPghDataProviderServer::Execute(const std::string& sql) {
    return Module().ExecuteStatement(sql);
}

// CatID is zeroed before anything else, so a failed append leaves 0 behind. OldParentID and
// DisplayTemplete are not set here.
HRESULT TPghDataProviderServer::AddNewCategory(const TPghCategoryInfo& CatInfo, I4* CatID) {
    return ComCall([&] {
        *CatID = 0;
        const TColumnValue values[] = {
            {"Name", Text(CatInfo.Name)},
            {"CreateTime", double(CatInfo.CreateTime)},
            {"ModifyTime", double(CatInfo.ModifyTime)},
            {"IconID", std::int64_t(CatInfo.IconID)},
            {"Color", std::int64_t(CatInfo.Color)},
            {"Property", std::int64_t(CatInfo.Property_)},
            {"Password", Text(CatInfo.Password)},
            {"UpCatID", std::int64_t(CatInfo.ParentID)},
            {"Comment", Text(CatInfo.Comment)},
            {"SortType", std::int64_t(CatInfo.SortType)},
        };
        *CatID = Module().AppendRecord("PghCategory", values);
    });
}

// Unlike AddNewCategory, ArtID is never zeroed. The article text goes through Text into the blob
// column, so it is stored in the system code page.
HRESULT TPghDataProviderServer::AddNewArticle(const TPghArticleInfo& ArtInfo, BSTR Content,
                                              I4* ArtID) {
    return ComCall([&] {
        // The content is stored as it is given, without the envelope.
        const TColumnValue values[] = {
            {"UpCatID", std::int64_t(ArtInfo.ParentID)},
            {"Name", Text(ArtInfo.Name)},
            {"CreateTime", double(ArtInfo.CreateTime)},
            {"ModifyTime", double(ArtInfo.ModifyTime)},
            {"OriginalUrl", Text(ArtInfo.OriginalUrl)},
            {"Property", std::int64_t(ArtInfo.Property_)},
            {"Password", Text(ArtInfo.Password)},
            {"IconID", std::int64_t(ArtInfo.IconID)},
            {"Color", std::int64_t(ArtInfo.Color)},
            {"Comment", Text(ArtInfo.Comment)},
            {"ArtContent", Text(Content)},
        };
        // A zero ID from AppendRecord leaves *ArtID as the caller passed it.
        if (std::int32_t id = Module().AppendRecord("PghArticle", values)) *ArtID = id;
    });
}

HRESULT TPghDataProviderServer::AddNewAttachment(const TPghAttachmentInfo& AttaInfo,
                                                 const VARIANT& Content, I4* AttaID) {
    return ComCall([&] {
        *AttaID = 0;
        // The name is converted once and reused for the stored column. The lookup condition is
        // built separately from the raw wide name.
        const std::string name = std::get<std::string>(Text(AttaInfo.Name));
        // The condition matches a row of the same article with the same name, e.g. "ArticleID=5
        // and Name=" followed by the SqlText form of the name.
        const std::string same = "ArticleID=" + std::to_string(AttaInfo.ParentID) +
                                 " and Name=" + SqlText(BstrView(AttaInfo.Name));
        const char* id_column = "ID";
        // Type 2 reads PghAttachment. A match means a duplicate, and the call returns success with
        // AttaID left at 0 rather than an error.
        if (Module().ReadFirst(2, same, {&id_column, 1})) return;  // the article has that name
        // Converted only after the duplicate check, so mismatched content fails only for a name
        // that is not yet taken.
        const std::string content = Bytes(Content);
        const TColumnValue values[] = {
            {"ArticleID", std::int64_t(AttaInfo.ParentID)},
            {"Name", name},
            {"CreateTime", double(AttaInfo.CreateTime)},
            {"ModifyTime", double(AttaInfo.ModifyTime)},
            {"Property", std::int64_t(AttaInfo.Property_)},
            {"Password", Text(AttaInfo.Password)},
            {"FromArticle", AttaInfo.FromArticle != VARIANT_FALSE},
            {"Comment", Text(AttaInfo.Comment)},
        };
        *AttaID = Module().AppendRecord("PghAttachment", values, "AtaContent", content);
    });
}

// The bytes are checked before the values are built, so wrong content fails before anything is
// appended. As with articles, IconID is written only for a nonzero ID.
HRESULT TPghDataProviderServer::AddNewIcon(const TPghIconInfo& IconInfo, const VARIANT& Content,
                                           I4* IconID) {
    return ComCall([&] {
        const std::string content = Bytes(Content);
        const TColumnValue values[] = {
            {"Name", Text(IconInfo.Name)},
            {"Comment", Text(IconInfo.Comment)},
            {"Property", std::int64_t(IconInfo.Property_)},
        };
        if (std::int32_t id = Module().AppendRecord("PghIcon", values, "IconContent", content))
            *IconID = id;
    });
}

// Only the resource ID and type are stored. AddDateTime is not set here, and RecentID stays as
// passed when the append yields 0.
HRESULT TPghDataProviderServer::AddRes2RecentAdd(I4 ResType, I4 ResID, I4* RecentID) {
    return ComCall([&] {
        const TColumnValue values[] = {
            {"PghResourceID", std::int64_t(ResID)},
            {"PghResourceType", std::int64_t(ResType)},
        };
        if (std::int32_t id = Module().AppendRecord("PghRecentAdd", values)) *RecentID = id;
    });
}

// AddDateTime is the moment of the call, and Property always starts at 0.
HRESULT TPghDataProviderServer::AddRes2BookMark(I4 ResType, I4 ResID, BSTR BmkName, I4* BmkID) {
    return ComCall([&] {
        *BmkID = 0;
        const TColumnValue values[] = {
            {"PghResourceID", std::int64_t(ResID)},
            {"Name", Text(BmkName)},
            {"PghResourceType", std::int64_t(ResType)},
            {"Property", std::int64_t(0)},
            {"AddDateTime", Now()},
        };
        *BmkID = Module().AppendRecord("PghBookMark", values);
    });
}

// ResType 0 with ResID 12 and "Color=3" gives "update PghArticle set Color=3 where ID=12". ResType
// 6, or a ResID of 0 for any type, instead updates PghLib with library_statement and no where
// clause, so every row of that table changes.
bool TPghDataProviderServer::ChangeColumn(I4 ResType, I4 ResID, const std::string& row_statement,
                                          const std::string& library_statement) {
    if (ResType != 6 && ResID != 0)
        return Execute("update " + Table(ResType) + " set " + row_statement +
                       " where ID=" + std::to_string(ResID));
    return Execute("update " + Table(6) + " set " + library_statement);
}

HRESULT TPghDataProviderServer::ChangeResourceColor(I4 ResType, I4 ResID, I4 Color,
                                                    VBOOL* RetValue) {
    return ComCall([&] {
        // The same assignment serves both a resource row and the library row.
        const std::string set = "Color=" + std::to_string(Color);
        *RetValue = Vb(ChangeColumn(ResType, ResID, set, set));
    });
}

HRESULT TPghDataProviderServer::ChangeResourceIcon(I4 ResType, I4 ResID, I4 IconID,
                                                   VBOOL* RetValue) {
    return ComCall([&] {
        const std::string set = "IconID=" + std::to_string(IconID);
        *RetValue = Vb(ChangeColumn(ResType, ResID, set, set + " "));
    });
}

HRESULT TPghDataProviderServer::ChangeResourceSortType(I4 ResType, I4 ResID, I4 SortType,
                                                       VBOOL* RetValue) {
    return ComCall([&] {
        // Only categories and the library have a sort order; RetValue is left alone otherwise.
        if (ResType != 1 && ResType != 6) return;
        const std::string set = "SortType=" + std::to_string(SortType);
        *RetValue = Vb(ChangeColumn(ResType, ResID, set, set + " "));
    });
}

HRESULT TPghDataProviderServer::ChangeResourceName(I4 ResType, I4 ResID, BSTR ResName,
                                                   VBOOL* RetValue) {
    return ComCall([&] {
        // The row statement writes the column as Name, while the library statement writes it as
        // [Name].
        const std::string value = SqlText(BstrView(ResName));
        *RetValue = Vb(ChangeColumn(ResType, ResID, "Name=" + value, "[Name]=" + value));
    });
}

HRESULT TPghDataProviderServer::ChangeResourceProperty(I4 ResType, I4 ResID, I4 ResProperty,
                                                       VBOOL* RetValue) {
    return ComCall([&] {
        const std::string set = "Property=" + std::to_string(ResProperty);
        *RetValue = Vb(ChangeColumn(ResType, ResID, set, set));
    });
}

HRESULT TPghDataProviderServer::ChangeResourcePassword(I4 ResType, I4 ResID, BSTR Password,
                                                       VBOOL* RetValue) {
    return ComCall([&] {
        const std::string set = "Password=" + SqlText(BstrView(Password));
        *RetValue = Vb(ChangeColumn(ResType, ResID, set, set));
    });
}

HRESULT TPghDataProviderServer::ChangeResourceModifytime(I4 ResType, I4 ResID, DATE ModifyTime,
                                                         VBOOL* RetValue) {
    return ComCall([&] {
        // SqlTime turns the DATE into statement text.
        const std::string set = "ModifyTime=" + SqlTime(ModifyTime);
        *RetValue = Vb(ChangeColumn(ResType, ResID, set, set));
    });
}

HRESULT TPghDataProviderServer::ChangeResourceComment(I4 ResType, I4 ResID, BSTR Comment,
                                                      VBOOL* RetValue) {
    return ComCall([&] {
        const std::string set = "Comment=" + SqlText(BstrView(Comment));
        *RetValue = Vb(ChangeColumn(ResType, ResID, set, set));
    });
}

// Only articles have OriginalUrl, so no type code is taken.
HRESULT TPghDataProviderServer::ChangeArticleOriginalUrl(I4 ArtID, BSTR NewUrl, VBOOL* RetValue) {
    return ComCall([&] {
        *RetValue = Vb(Execute("update PghArticle set OriginalUrl =" + SqlText(BstrView(NewUrl)) +
                               " where ID=" + std::to_string(ArtID)));
    });
}

// Sets UpCatID, which the schema gives only to PghCategory and PghArticle. The statement's table
// comes from Table(ResType).
HRESULT TPghDataProviderServer::MoveResource2Category(I4 ResType, I4 ResID, I4 CatID,
                                                      VBOOL* RetValue) {
    return ComCall([&] {
        *RetValue = Vb(Execute("update " + Table(ResType) + " set UpCatID=" +
                               std::to_string(CatID) + " where ID=" + std::to_string(ResID)));
    });
}

// The whole ArtContent blob is replaced with the text in the system code page, and the result is
// EditBlob's success flag.
HRESULT TPghDataProviderServer::ChangeArticleContent(I4 ArtID, BSTR Content, VBOOL* RetValue) {
    return ComCall([&] {
        *RetValue = Vb(Module().EditBlob("PghArticle", ArtID, "ArtContent",
                                         Utf16ToSystem(BstrView(Content))));
    });
}

HRESULT TPghDataProviderServer::ChangeDisplayTemplete(I4 ResType, I4 ResID, BSTR DisplayTemplate,
                                                      VBOOL* RetValue) {
    return ComCall([&] {
        *RetValue = VARIANT_FALSE;
        // Only PghCategory and PghLib have a DisplayTemplete column, so other types return with
        // RetValue already false.
        if (ResType != 1 && ResType != 6) return;
        *RetValue = Vb(Module().EditBlob(Table(ResType), ResID,
                                         "DisplayTemplete",
                                         Utf16ToSystem(BstrView(DisplayTemplate))));
    });
}

HRESULT TPghDataProviderServer::EncryResource(I4 ResType, I4 ResID, BSTR Password,
                                              VBOOL* RetValue) {
    return ComCall([&] {
        *RetValue = VARIANT_FALSE;
        // A code outside 0 to 8 returns with RetValue false and no write.
        if (!StatementTableName(ResType)) return;
        const char* column = "Property";
        std::int64_t property = 0;
        // A ResID of 0 or less uses an empty condition, so the first row of the type's table is
        // read instead of one by ID.
        std::optional<std::vector<TFieldValue>> row = Module().ReadFirst(
            ResType, ResID > 0 ? "ID=" + std::to_string(ResID) : std::string(), {&column, 1});
        // Keeps the existing flags and adds kPropertyEncrypted: 0x40 becomes 0x42. A missing row
        // or a non-numeric value counts as 0, giving 0x2.
        if (row) property = std::int64_t(FieldValueAsNumber(row->front()).value_or(0));
        const TColumnValue values[] = {
            {"Property", std::int64_t(property | kPropertyEncrypted)},
            {"Password", Text(Password)},
        };
        *RetValue = Vb(Module().EditRecord(Table(ResType), ResID, values));
    });
}

// The results of EditRecord are ignored here and in ChangeLibraryCompressType. Only a thrown error
// reaches the caller, through ComCall.
HRESULT TPghDataProviderServer::ChangeLibraryAuthor(BSTR Value) {
    return ComCall([&] {
        const TColumnValue values[] = {{"Author", Text(Value)}};
        Module().EditRecord("PghLib", 0, values);
    });
}

HRESULT TPghDataProviderServer::ChangeLibraryCompressType(I4 Value) {
    return ComCall([&] {
        const TColumnValue values[] = {{"CompressType", std::int64_t(Value)}};
        Module().EditRecord("PghLib", 0, values);
    });
}

HRESULT TPghDataProviderServer::ChangeLibraryWithRecycleBin(VBOOL WithRecycleBin,
                                                            VBOOL* RetValue) {
    return ComCall([&] {
        // Any non-zero VBOOL counts as true.
        const TColumnValue values[] = {{"WithRecycleBin", WithRecycleBin != VARIANT_FALSE}};
        *RetValue = Vb(Module().EditRecord("PghLib", 0, values));
    });
}

}  // namespace pgh
