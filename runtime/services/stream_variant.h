#pragma once
// Binary content between streams and byte-array variants (VT_ARRAY | VT_UI1, lower bound 0),
// the shape in which content crosses our interfaces.

#include <istream>
#include <ostream>

#include "platform/com/variant.h"

namespace pgh {

// A byte array holding the whole stream, read from position 0 (from where it stands when the
// stream cannot seek); an empty stream gives an array with no elements. The stream is left at
// its end.
Variant StreamToVariant(std::istream& Stream);

// Writes the array's elements from its lower to its upper bound at the stream's current
// position. False when V is not an array or the stream fails.
bool VariantToStream(const VARIANT& V, std::ostream& Stream);

}  // namespace pgh
