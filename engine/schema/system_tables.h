#pragma once
// The tables every database holds besides its user tables.
//
// Master tables hold one row per table definition (AutoID, Name, TableDef with the definition
// text of table_def_text.h): "$MSTRTBLUSER" (identifier 1024) for user tables and
// "$MSTRTBLSYSTEM" (1025) for internal tables, whose names begin with "$". Both live in the
// system directory and are described by the fixed definition below, not by a row anywhere.
// Internal tables: "$SYSTBL_OBJECTIDREF" (a row per user table) and "$SYSTBL_INTGENERATOR"
// (named counters).

#include <string>

#include "engine/schema/table_def.h"

namespace pgh {

inline constexpr const char* kUserMasterTable = "$MSTRTBLUSER";
inline constexpr const char* kSystemMasterTable = "$MSTRTBLSYSTEM";
inline constexpr const char* kObjectIdRefTable = "$SYSTBL_OBJECTIDREF";
inline constexpr const char* kGeneratorTable = "$SYSTBL_INTGENERATOR";
// The user, group and privilege tables of a database with users (security mode 2).
inline constexpr const char* kSecGroupsTable = "$SYSTBL_SECGROUPS";
inline constexpr const char* kSecUsersTable = "$SYSTBL_SECUSERS";
inline constexpr const char* kSecObjPrivTable = "$SYSTBL_SECOBJPRIV";
inline constexpr const char* kSecSysPrivTable = "$SYSTBL_SECSYSPRIV";
inline constexpr int kUserMasterTableID = 1024;
inline constexpr int kSystemMasterTableID = 1025;
inline constexpr int kMasterBlobSize = 1024;

// The fixed definition of a master table, with its identifier filled in; the master tables of
// an encrypted database are strongly enciphered.
TTableDef MasterTableDef(bool system, bool encrypted = false);
// The definitions of the internal tables, without identifiers.
TTableDef ObjectIdRefTableDef();
TTableDef GeneratorTableDef();
TTableDef SecGroupsTableDef();
TTableDef SecUsersTableDef();
TTableDef SecObjPrivTableDef();
TTableDef SecSysPrivTableDef();

// True for a name of one of the engine's own tables above (compared without regard to case).
bool IsEngineTableName(const std::string& name);
// Internal tables are the ones whose names begin with "$".
inline bool IsInternalTableName(const std::string& name) {
    return !name.empty() && name[0] == '$';
}

}  // namespace pgh
