#pragma once
// Schema changes of a table: adding an index, dropping one, and restructuring (new
// fields and indexes, records moved into the new layout). On a table of the file each runs
// inside the caller's transaction and is all or nothing through its rollback; an in-memory table
// is rebuilt beside the old one and swapped in; the caller (the connection) checks
// exclusive access and that the table is not open. Used by one thread.

#include <memory>
#include <string>
#include <vector>

#include "engine/schema/table_def.h"

namespace pgh {

class TDiskTableDefMgr;
struct TMemoryTableData;

// At most this many key fields per index (the hidden record-number field included) when a table
// is restructured.
inline constexpr int kMaxKeyFieldCount = 32;

// Adds the index to the stored definition and builds its tree from every live record. A unique
// index that two records would share raises 9729 "Index <name>".
void AddStoredIndex(TDiskTableDefMgr& manager, const std::string& table, const TIndexDef& index);

// Releases the index's nodes and removes it from the definition (WithoutIndex); the indexes
// behind it move one slot down in the table header.
void DeleteStoredIndex(TDiskTableDefMgr& manager, const std::string& table,
                       const std::string& index);

// The definition a table gets from new fields and indexes: laid out afresh, with the table's own
// properties kept and, for every field that takes the values of the old field of its name, that
// field's generator identifier. sources: per new field the old field whose values it takes
// (FieldIndex, -1 for none). Raises the layout's errors and, for an index,
// "The Index '%s' with fields '%s' has exceeded the maximum key size of %d" (9602) or
// "... maximum key field count of %d" (8581).
TTableDef BuildRestructuredDef(const TTableDef& old_def, const std::vector<TFieldDef>& fields,
                               const std::vector<TIndexDef>& indexes,
                               const std::vector<int>& sources);

// Moves every live record into the layout of new_def (values converted field by field, strings
// cut to their new size, blob chains kept where a blob stays a blob), rebuilds every index and
// stores the definition. A value that cannot be converted or a key two records would share
// raises the engine's error; the caller's rollback then leaves the table as it was.
void RestructureStoredTable(TDiskTableDefMgr& manager, const std::string& table,
                            const TTableDef& new_def, const std::vector<int>& sources);

// An in-memory table in the shape of new_def: new stores holding every record of data moved as
// RestructureStoredTable moves them, the counters kept. data is left as it was, so a failure
// changes nothing; the caller swaps the result in.
std::unique_ptr<TMemoryTableData> RestructureMemoryTable(TMemoryTableData& data,
                                                         const TTableDef& new_def,
                                                         const std::vector<int>& sources);

// Rebuilds every index of the table from its live records: the index pages are released and
// each index gets a new tree holding the key of every record found in the record store (so a
// damaged tree is replaced, not walked). Runs inside the caller's transaction under the table
// write lock. A key two records share in a unique index raises 8581 "Failed to add key to
// Index <name>"; the caller's rollback then leaves the table as it was.
void ReIndexStoredTable(TDiskTableDefMgr& manager, const std::string& table);
// The same for an in-memory table: its trees are emptied and filled again.
void ReIndexMemoryTable(TMemoryTableData& data);

// Sources that give every field the values it has (for a change of indexes only).
std::vector<int> SameFields(const TTableDef& def);
// The definition without one index: the indexes behind it move one sequence number down, and a
// table left without indexes gets the hidden record-number index. Raises 8581 "Index not found"
// (hidden indexes included) and "The primary index cannot be deleted".
TTableDef WithoutIndex(const TTableDef& def, const std::string& index);

}  // namespace pgh
