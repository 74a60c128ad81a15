/*
 * Deletes a resource and everything below it, bottom up: an attachment through its article, an
 * article after its attachments, a category after its subcategories and articles.
 * DropDanglingBookmarks separately removes bookmarks whose target no longer resolves.
 */
#include "tools/pagehoard/purge.h"

#include <vector>

#include "runtime/model/collection_interfaces.h"

namespace pgh::cli {

namespace {

// Collects the children of one kind before any is deleted, so the deletions do not shift the
// indexes being walked; null entries are skipped.
std::vector<TPghResPtr> Children(IPghBaseResource* res, std::int32_t kind) {
    std::vector<TPghResPtr> children;
    const std::int32_t count = res->GetResCount(kind);
    for (std::int32_t i = 0; i < count; ++i)
        if (TPghResPtr child = res->GetSubResourceByIndex(kind, i)) children.push_back(child);
    return children;
}

}  // namespace

bool PurgeWithContents(IPghResMgrActions* Actions, IPghBaseResource* Res) {
    const std::int32_t type = Res->GetResType();
    // An attachment is removed by its article; one with no parent fails.
    if (type == kResTypeAttachment) {
        TPghResPtr article = Res->GetParent();
        return article && article.Query<IPghArticle>()->DeleteAttachment(
                              TPghResPtr(Res).Query<IPghAttachment>().Get());
    }
    bool ok = true;
    if (type == kResTypeArticle) {
        for (const TPghResPtr& attachment : Children(Res, kResTypeAttachment))
            ok = PurgeWithContents(Actions, attachment.Get()) && ok;
    } else {
        for (std::int32_t kind : {kResTypeCategory, kResTypeArticle})
            for (const TPghResPtr& child : Children(Res, kind))
                ok = PurgeWithContents(Actions, child.Get()) && ok;
    }
    // A category whose contents could not all go stays, so nothing is left without a parent.
    return ok && Actions->Delete({TPghResPtr(Res)}, false) == 1;
}

void DropDanglingBookmarks(IPghLibrary* Library) {
    ComPtr<IPghBookmark> marks = Library->GetBookMark();
    marks->Reload();
    std::vector<std::int32_t> dangling;
    for (std::int32_t i = 0, n = marks->GetResCount(); i < n; ++i) {
        const std::int32_t id = marks->GetBookMarkIDByIndex(i);
        if (!marks->GetRes(id)) dangling.push_back(id);
    }
    for (std::int32_t id : dangling) marks->Delete(id);
}

}  // namespace pgh::cli
