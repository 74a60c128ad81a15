#pragma once
// The records of the object model: a category's or article's child reference, the selection
// passed to the actions, and the entries of the collections.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/model/resource_interfaces.h"

namespace pgh {

// One child reference of a category or article.
struct TPghRes {
    std::int32_t ID = 0;
    TPghResPtr Res;
};

// A multi-selection, in selection order.
using TPghResArray = std::vector<TPghResPtr>;

// One entry of a bookmark or recently-added collection. Res is the resource the entry points
// to, or none.
struct TPghResReffer {
    std::int32_t ID = 0;  // the row of PghBookMark or PghRecentAdd
    std::u16string Name;
    DATE CreateTime = 0;
    DATE ModifyTime = 0;
    TPghResPtr Res;
};

// One entry of the icon collection.
struct TPghMiscReffer {
    std::int32_t ID = 0;
    std::u16string Name;
    DATE CreateTime = 0;
    DATE ModifyTime = 0;
};

}  // namespace pgh
