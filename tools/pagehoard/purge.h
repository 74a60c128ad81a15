#pragma once
// Deleting for good. The data service deletes exactly the rows it is told to: the contents of a
// deleted category, the attachments of a deleted article and the bookmarks of either would stay
// behind as orphans until the next rebuild, and the check would report them. The tool therefore
// deletes a resource's contents first, bottom up, and then the bookmarks that point nowhere.

#include "runtime/model/res_mgr_actions_interface.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh::cli {

// Deletes Res (a category, article or attachment) with everything below it. False when the
// library refused one of the deletions (what was deleted before stays deleted).
bool PurgeWithContents(IPghResMgrActions* Actions, IPghBaseResource* Res);

// Removes the bookmarks whose category or article no longer exists.
void DropDanglingBookmarks(IPghLibrary* Library);

}  // namespace pgh::cli
