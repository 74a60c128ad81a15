#include "runtime/model/model_object.h"

namespace pgh {

namespace {
std::size_t g_live = 0;  // the user-interface thread only
}

std::size_t LiveModelObjectCount() {
    return g_live;
}

void model_detail::CountModelObject(int Delta) {
    g_live += Delta;
}

}  // namespace pgh
