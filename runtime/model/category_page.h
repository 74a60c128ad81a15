#pragma once
// The HTML page of a category, made from a display template. Outside the section markers each
// template line is output once with the placeholders of the category and its parent replaced;
// between "<Article>" and "</Article>" (or "<Category>" and "</Category>", each alone on its
// line) each line is output once per article (subcategory), all copies of a line before the
// next line. Placeholders are replaced without regard to case; lines end with CR LF.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pgh {

struct TPageChild {
    std::int32_t ID = 0;
    std::int32_t IconID = 0;
    std::u16string Name;
};

struct TCategoryPageInput {
    std::u16string Template;
    std::int32_t ID = 0;  // the category's
    std::int32_t IconID = 0;
    std::u16string Name;
    std::int32_t ParentID = 0;
    std::vector<TPageChild> Categories;
    std::vector<TPageChild> Articles;
    // On the root page, category-section lines are output once more for the recycle bin.
    std::optional<TPageChild> RecycleBin;
};

// Lets pending events run once before each child's line (ProcessPendingEvents).
std::u16string GenerateCategoryPage(const TCategoryPageInput& Input);

}  // namespace pgh
