/*
 * Moves binary content between standard streams and byte-array variants, buffering it as one byte
 * string and leaving the variant conversion to BytesToVariant and VariantToBytes.
 */
#include "runtime/services/stream_variant.h"

#include <iterator>
#include <optional>
#include <string>

#include "platform/com/content_variants.h"

namespace pgh {

Variant StreamToVariant(std::istream& Stream) {
    // Earlier failure flags are reset first, since seekg does nothing on a stream that is in a
    // failed state.
    Stream.clear();
    Stream.seekg(0);
    Stream.clear();  // a stream that cannot seek is read from where it stands
    std::string bytes{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
    return BytesToVariant(bytes);
}

bool VariantToStream(const VARIANT& V, std::ostream& Stream) {
    std::optional<std::string> bytes = VariantToBytes(V);
    if (!bytes) return false;
    Stream.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    return static_cast<bool>(Stream);
}

}  // namespace pgh
