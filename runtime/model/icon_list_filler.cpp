/*
 * Keeps one process-wide filler pointer in a function-local static that starts null, so reading
 * before any install gives nullptr.
 */
#include "runtime/model/icon_list_filler.h"

namespace pgh {

namespace {
TIconListFiller& Installed() {
    static TIconListFiller filler = nullptr;
    return filler;
}
}  // namespace

void InstallIconListFiller(TIconListFiller Filler) {
    Installed() = Filler;
}

TIconListFiller InstalledIconListFiller() {
    return Installed();
}

}  // namespace pgh
