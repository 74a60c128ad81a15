/*
 * Checks the library's rows against each other through the data service, kind by kind: categories,
 * articles, attachments, then bookmarks. The IDs of categories and articles are kept in sets, so
 * each later kind can look up the row its parent or target names. Each record's info is fetched by
 * ID, and every failing COM call throws through ComCheck instead of becoming a problem line.
 * Problems are returned as text lines in the order found; nothing in the library is changed.
 */
#include "tools/pagehoard/library_check.h"

#include <set>

#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh::cli {

namespace {

// A failed HRESULT throws. A variant that VariantToIdList cannot read gives an empty list, so that
// kind is checked as having no rows.
std::vector<std::int32_t> Ids(HRESULT hr, const Variant& list) {
    ComCheck(hr);
    return VariantToIdList(list).value_or(std::vector<std::int32_t>{});
}

std::vector<std::int32_t> AllIds(IPghDataProviderServer* service, std::int32_t type) {
    Variant list;
    HRESULT hr = service->GetAllResources(type, &list);
    return Ids(hr, list);
}

std::string Id(std::int32_t id) {
    return std::to_string(id);
}

}  // namespace

std::vector<std::string> CheckLibraryConsistency(IPghDataProviderServer* Service) {
    std::vector<std::string> problems;
    const std::vector<std::int32_t> category_ids = AllIds(Service, kResTypeCategory);
    const std::set<std::int32_t> categories(category_ids.begin(), category_ids.end());
    for (std::int32_t id : category_ids) {
        TInfo<TPghCategoryInfo> info;
        ComCheck(Service->GetCategoryInfo(id, info.Out()));
        // The records are packed: their fields are copied before they bind to references.
        const std::int32_t parent = info->ParentID;
        // Only a positive parent is looked up. For example, category 5 with parent 7 is reported
        // when no category 7 exists, while a parent of 0 or below is not.
        if (parent == id)
            problems.push_back("category " + Id(id) + " is its own parent");
        else if (parent > 0 && !categories.count(parent))
            problems.push_back("category " + Id(id) + ": its parent category " + Id(parent) +
                               " does not exist");
    }
    const std::vector<std::int32_t> article_ids = AllIds(Service, kResTypeArticle);
    const std::set<std::int32_t> articles(article_ids.begin(), article_ids.end());
    for (std::int32_t id : article_ids) {
        TInfo<TPghArticleInfo> info;
        ComCheck(Service->GetArticleInfo(id, info.Out()));
        const std::int32_t parent = info->ParentID;
        // The root ID is tested before the set lookup, so an article at the top level gets its own
        // message instead of "does not exist".
        if (parent == kRootCategoryID)
            problems.push_back("article " + Id(id) +
                               " lies at the top level, outside any category");
        else if (!categories.count(parent))
            problems.push_back("article " + Id(id) + ": its category " + Id(parent) +
                               " does not exist");
    }
    for (std::int32_t id : AllIds(Service, kResTypeAttachment)) {
        TInfo<TPghAttachmentInfo> info;
        ComCheck(Service->GetAttachmentInfo(id, info.Out()));
        const std::int32_t parent = info->ParentID;
        // An attachment's parent must be one of the articles listed above.
        if (!articles.count(parent))
            problems.push_back("attachment " + Id(id) + ": its article " + Id(parent) +
                               " does not exist");
    }
    Variant marks;
    HRESULT hr = Service->GetBookMarkResources(&marks);
    for (std::int32_t id : Ids(hr, marks)) {
        TInfo<TPghBookMarkInfo> info;
        ComCheck(Service->GetBookMarkResInfo(id, info.Out()));
        const std::int32_t type = info->ResType, res = info->ResID;
        // Only bookmarks of categories and articles are checked; bookmarks of any other type pass.
        if ((type == kResTypeCategory && !categories.count(res)) ||
            (type == kResTypeArticle && !articles.count(res)))
            problems.push_back("bookmark " + Id(id) + ": its " +
                               (type == kResTypeArticle ? "article " : "category ") + Id(res) +
                               " does not exist");
    }
    return problems;
}

}  // namespace pgh::cli
