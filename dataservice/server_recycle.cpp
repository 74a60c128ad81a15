// Deleting, recycling and restoring resources, and the list entries of bookmarks, recently added
// resources and the recycle-bin list.
#include <string>

#include "dataservice/data_provider_server.h"
#include "dataservice/statement_text.h"
#include "platform/com/error_info.h"
#include "platform/datetime/date_time.h"

namespace pgh {
namespace {

VARIANT_BOOL Vb(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// A type without a statement table name gives an empty table name.
std::string Table(std::int32_t res_type) {
    const char* name = StatementTableName(res_type);
    return name ? name : "";
}

std::string Id(std::int32_t id) {
    return std::to_string(id);
}

}  // namespace

// Only the resource's own row is deleted; RetValue is the result of Execute.
HRESULT TPghDataProviderServer::DeleteResource(I4 ResType, I4 ResID, VBOOL* RetValue) {
    return ComCall(
        [&] { *RetValue = Vb(Execute("delete from " + Table(ResType) + " where ID=" + Id(ResID))); });
}

// Moves the resource under kRecycleBinCategoryID and stamps ModifyTime; the unnamed RecycleID
// output is never written.
HRESULT TPghDataProviderServer::DeleteResourceToRecycleBin(I4 ResType, I4 ResID, I4*,
                                                           VBOOL* RetValue) {
    // The old parent is copied before UpCatID changes; no recycle-bin list entry is made, so
    // RecycleID is left alone.
    return ComCall([&] {
        *RetValue = Vb(Execute("update " + Table(ResType) + " set OldParentID=UpCatID,UpCatID=" +
                               Id(kRecycleBinCategoryID) + ",ModifyTime=" + SqlTime(Now()) +
                               " where ID=" + Id(ResID)));
    });
}

HRESULT TPghDataProviderServer::EmptyRecycleBin() {
    // Only the direct children of the recycle bin go; theirs stay until the next rebuild.
    return ComCall([&] {
        // Categories are deleted before articles; neither result is checked and nothing is
        // reported.
        Execute("delete from PghCategory where UpCatID=" + Id(kRecycleBinCategoryID));
        Execute("delete from PghArticle where UpCatID=" + Id(kRecycleBinCategoryID));
    });
}

HRESULT TPghDataProviderServer::RestoreAllRecycleBin(VBOOL* RetValue) {
    return ComCall([&] {
        // One SET clause serves both tables, moving every direct child of the recycle bin back to
        // its OldParentID.
        const std::string set = " set UpCatID=OldParentID, ModifyTime=" + SqlTime(Now()) +
                                "  where UpCatID=" + Id(kRecycleBinCategoryID);
        // The category update's result is ignored; RetValue reflects only the article update.
        Execute("update PghCategory" + set);
        *RetValue = Vb(Execute("update PghArticle" + set));
    });
}

// Moves a single resource back under its OldParentID, whether or not it is in the recycle bin.
HRESULT TPghDataProviderServer::ReCallResource(I4 ResType, I4 ResID, VBOOL* RetValue) {
    return ComCall([&] {
        *RetValue = Vb(Execute("update " + Table(ResType) + " set UpCatID=OldParentID, ModifyTime=" +
                               SqlTime(Now()) + " where ID=" + Id(ResID)));
    });
}

HRESULT TPghDataProviderServer::RemoveResourceFromBookMark(I4 BmkID, VBOOL* RetValue) {
    return ComCall([&] { *RetValue = Vb(Execute("Delete from PghBookMark where ID=" + Id(BmkID))); });
}

HRESULT TPghDataProviderServer::RemoveResourceFromRecentAdd(I4 RecentID, VBOOL* RetValue) {
    return ComCall(
        [&] { *RetValue = Vb(Execute("delete from PghRecentAdd where ID=" + Id(RecentID))); });
}

HRESULT TPghDataProviderServer::RemoveResourceFromRecycleBin(I4 RecyID, VBOOL* RetValue) {
    return ComCall([&] {
        *RetValue = VARIANT_FALSE;
        const char* const entry_columns[] = {"PghResourceType", "PghResourceID"};
        // The entry is read first to learn which resource it names.
        auto entry = Module().ReadFirst(8, "ID=" + Id(RecyID), entry_columns);
        if (!entry) return;  // no such entry: nothing is removed
        const auto res_type = std::int32_t(FieldValueAsNumber((*entry)[0]).value_or(0));
        const auto res_id = std::int32_t(FieldValueAsNumber((*entry)[1]).value_or(0));
        // Deletes by resource rather than by entry ID, so any other entries for the same resource
        // go too; if this fails, RetValue stays false.
        if (!Execute("Delete from PghRecycleBin where PghResourceID=" + Id(res_id) +
                     " and PghResourceType=" + Id(res_type)))
            return;
        // The resource leaves the recycle bin: its recycle flag is cleared.
        const char* property_column = "Property";
        // If the type has no table name or no row matches, property stays 0 and the update writes
        // 0.
        std::int64_t property = 0;
        // Only the kPropertyRecycled bits are cleared, and the result is narrowed to 32 bits for
        // the statement.
        if (StatementTableName(res_type))
            if (auto row = Module().ReadFirst(res_type, "ID=" + Id(res_id), {&property_column, 1}))
                property = std::int64_t(FieldValueAsNumber(row->front()).value_or(0));
        *RetValue = Vb(Execute("update " + Table(res_type) + " set Property=" +
                               Id(std::int32_t(property & ~std::int64_t(kPropertyRecycled))) +
                               " where ID=" + Id(res_id)));
    });
}

}  // namespace pgh
