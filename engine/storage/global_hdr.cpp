/*
 * Bounds-checked access to the 32-bit little-endian fields of the in-memory global header. The
 * dirty flag is set only when a stored value actually changes, and cleared by Load.
 */
#include "engine/storage/global_hdr.h"

#include <cstring>

#include "engine/errors/udb_error.h"
#include "engine/storage/storage_layout.h"
#include "engine/storage/storage_messages.h"

namespace pgh {

namespace {
void CheckOffset(uint32_t offset) {
    // The limit leaves room for all 4 bytes, so 124 is the last accepted offset and 125 is
    // rejected.
    if (offset > kGlobalHdrSize - 4)
        RaiseUdbError(kErrInternal, storemsg::kGlobalHeaderOffset, "TGlobalHdr",
                      "TGlobalHdr.GetItem");
}
}  // namespace

uint32_t TGlobalHdr::GetItem(uint32_t offset) const {
    CheckOffset(offset);
    return GetLE32(bytes_.data() + offset);
}

void TGlobalHdr::SetItem(uint32_t offset, uint32_t value) {
    CheckOffset(offset);
    if (GetLE32(bytes_.data() + offset) == value) return;
    PutLE32(bytes_.data() + offset, value);
    dirty_ = true;
}

void TGlobalHdr::Load(const uint8_t* bytes) {
    std::memcpy(bytes_.data(), bytes, kGlobalHdrSize);
    dirty_ = false;
}

}  // namespace pgh
