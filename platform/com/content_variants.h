#pragma once
// The two array shapes that cross our interfaces inside variants:
//
// - Binary content: VT_ARRAY | VT_UI1, one dimension, lower bound 0, one element per byte. Empty
//   content is an array with no elements (not the empty variant).
// - ID lists: VT_ARRAY | VT_VARIANT with lower bound 0 and one element per row; each element is
//   itself a VT_ARRAY | VT_VARIANT with the single element 0 holding the row's ID (VT_I4). A list
//   with no rows is the empty variant, not an empty array.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"

namespace pgh {

// A byte-array variant holding a copy of the bytes.
Variant BytesToVariant(std::string_view bytes);
// The bytes of a byte array from its lower to its upper bound; nullopt when the value is not an
// array (an array of another element type gives its raw element bytes).
std::optional<std::string> VariantToBytes(const VARIANT& value);

// An ID list in the shape above (the empty variant for no IDs).
Variant IdListToVariant(const std::vector<std::int32_t>& ids);
// The IDs of an ID list in order; the empty variant gives none. nullopt when the value has
// another shape.
std::optional<std::vector<std::int32_t>> VariantToIdList(const VARIANT& value);

}  // namespace pgh
