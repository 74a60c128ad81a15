#pragma once
// The tables of a library and the resource type codes that name them, and the making of a new
// library file.
//
//   code  resource               table
//   0     article                PghArticle
//   1     category               PghCategory       (ID 1 is the recycle bin)
//   2     attachment             PghAttachment
//   3     article template       PghArtTemplate
//   4     icon                   PghIcon
//   5     bookmark entry         PghBookMark
//   6     the library itself     PghLib            (one row, the first)
//   7     recently-added entry   PghRecentAdd
//   8     recycle-bin list entry PghRecycleBin

#include <cstdint>
#include <string>

namespace pgh {

inline constexpr int kResTypeCount = 9;
inline constexpr std::int32_t kRecycleBinCategoryID = 1;
inline constexpr std::int32_t kPropertyEncrypted = 0x2;
inline constexpr std::int32_t kPropertyRecycled = 0x40;
inline constexpr const char* kLibraryFormatVersion = "2.0";
// The recycle-bin category's name (UTF-8; stored in the system code page).
inline constexpr const char* kRecycleBinName = "回收站";

// The table a record read uses for a type code; nullptr for a code outside 0 to 8.
const char* ReadTableName(std::int32_t res_type);
// The table a statement names for a type code: every code of 0 to 8 (7 included, so that
// recently-added entries can be renamed and re-timed); nullptr otherwise.
const char* StatementTableName(std::int32_t res_type);
// Whether the read component of the table walks its "ID" index rather than insertion order.
bool ReadsByIdIndex(std::int32_t res_type);

// Creates a new library file at path (which must not exist): the nine tables with their fields
// and indexes, the library row named `name` (system code page; the file name without its
// extension when empty) and the recycle-bin category. Raises the engine's errors; a file it
// began is removed again when it fails.
void CreateLibraryDatabase(const std::string& path, const std::string& name);

}  // namespace pgh
