#pragma once
// The fixed texts that the connection layer puts into its errors' details, byte for byte as
// callers and logs know them. Code branches on error codes, never on these texts.

namespace pgh::connmsg {

// 10501 on every write of a file whose locale-sorted text indexes were built with another
// collation (another ICU version or collation locale): their order on disk is not the order this
// machine compares in, so a write would put keys in the wrong place.
inline constexpr const char* kCollationChanged =
    "The text indexes of this database were sorted by another collation version; rebuild the "
    "database (tabula rebuild) before changing it";

}  // namespace pgh::connmsg
