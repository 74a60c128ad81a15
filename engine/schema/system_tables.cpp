/*
 * Builds the fixed definitions of the engine's own tables through BuildTableDef and then marks
 * each one internal. Only the master tables also get an identifier, an owner flag, a default blob
 * size and, when asked, strong encryption. Each call builds a fresh definition, and BuildTableDef
 * draws a random generator identifier for every field. So two calls for the same table do not give
 * identical definitions. IsEngineTableName recognizes the eight names below regardless of case.
 */
#include "engine/schema/system_tables.h"

#include "platform/text/ascii_case.h"

namespace pgh {

TTableDef MasterTableDef(bool system, bool encrypted) {
    // The name index is primary, unique and case-insensitive, so two definitions whose names
    // differ only in case cannot both be stored. Because it is unique, LayOutIndex appends no
    // hidden record-number key field to it.
    TTableDef def = BuildTableDef(system ? kSystemMasterTable : kUserMasterTable,
                                  {{"AutoID", TFieldType::ftAutoInc, 0, false},
                                   {"Name", TFieldType::ftString, 40, false},
                                   {"TableDef", TFieldType::ftBlob, 0, false}},
                                  {{"ixName", "Name", ixPrimary | ixUnique | ixCaseInsensitive}});
    def.TableID = system ? kSystemMasterTableID : kUserMasterTableID;
    // The owner flag is the identifier times 16: 1024 gives 16384 for the user master table and
    // 1025 gives 16400 for the system master table.
    def.OwnerFlag = def.TableID * 16;
    def.DefaultBlobSize = kMasterBlobSize;
    def.InternalTable = true;
    // Only the strong level is ever set here; without encryption the level stays at whatever a
    // fresh TTableDef holds.
    if (encrypted) def.EncryptionLevel = TEncryptionLevel::encStrong;
    return def;
}

TTableDef ObjectIdRefTableDef() {
    // Both indexes are unique and neither is primary, so each has exactly one key field and no
    // hidden record-number field.
    TTableDef def = BuildTableDef(kObjectIdRefTable,
                                  {{"ObjectID", TFieldType::ftInteger, 0, false},
                                   {"ObjectName", TFieldType::ftString, 40, false}},
                                  {{"ixObjectID", "ObjectID", ixUnique | ixCaseInsensitive},
                                   {"ixObjectName", "ObjectName", ixUnique | ixCaseInsensitive}});
    def.InternalTable = true;
    return def;
}

TTableDef GeneratorTableDef() {
    // One unique index on the 20-character name; the value, step and reset value are plain
    // integers that no index covers.
    TTableDef def = BuildTableDef(kGeneratorTable,
                                  {{"GeneratorName", TFieldType::ftString, 20, false},
                                   {"GeneratorValue", TFieldType::ftInteger, 0, false},
                                   {"GeneratorStep", TFieldType::ftInteger, 0, false},
                                   {"GeneratorResetValue", TFieldType::ftInteger, 0, false}},
                                  {{"ixGenName", "GeneratorName", ixUnique | ixCaseInsensitive}});
    def.InternalTable = true;
    return def;
}

TTableDef SecGroupsTableDef() {
    TTableDef def = BuildTableDef(kSecGroupsTable,
                                  {{"GroupID", TFieldType::ftAutoInc, 0, false},
                                   {"GroupName", TFieldType::ftString, 30, false}},
                                  {{"ixGroupName", "GroupName", ixUnique | ixCaseInsensitive},
                                   {"ixGroupID", "GroupID", ixUnique | ixCaseInsensitive}});
    def.InternalTable = true;
    return def;
}

TTableDef SecUsersTableDef() {
    // ixGroupUsers is a compound key split on ";" into GroupID then UserName. It and ixPasswordAge
    // are not unique, so LayOutIndex appends the hidden logical record number as their last key
    // field. Only ixUserName stays a single-field key.
    TTableDef def = BuildTableDef(kSecUsersTable,
                                  {{"UserID", TFieldType::ftAutoInc, 0, false},
                                   {"UserName", TFieldType::ftString, 30, false},
                                   {"Pwd0", TFieldType::ftInteger, 0, false},
                                   {"Pwd1", TFieldType::ftInteger, 0, false},
                                   {"Pwd2", TFieldType::ftInteger, 0, false},
                                   {"Pwd3", TFieldType::ftInteger, 0, false},
                                   {"Pwd4", TFieldType::ftInteger, 0, false},
                                   {"GroupID", TFieldType::ftInteger, 0, false},
                                   {"DateCreated", TFieldType::ftDateTime, 0, false},
                                   {"DateLastModified", TFieldType::ftDateTime, 0, false},
                                   {"DateLastPWordChange", TFieldType::ftDateTime, 0, false}},
                                  {{"ixUserName", "UserName", ixUnique | ixCaseInsensitive},
                                   {"ixGroupUsers", "GroupID;UserName", ixCaseInsensitive},
                                   {"ixPasswordAge", "DateLastPWordChange", ixCaseInsensitive}});
    def.InternalTable = true;
    return def;
}

TTableDef SecObjPrivTableDef() {
    // The field is declared as "AllFields" because BuildTableDef refuses "ALL" through
    // IsReservedName. It is renamed only in the finished definition. No index of this table uses
    // it, so no key field carries the old name.
    TTableDef def = BuildTableDef(
        kSecObjPrivTable,
        {{"GroupID", TFieldType::ftInteger, 0, false},
         {"ObjectType", TFieldType::ftInteger, 0, false},
         {"ObjectID", TFieldType::ftInteger, 0, false},
         {"PrivilegeID", TFieldType::ftInteger, 0, false},
         {"AllFields", TFieldType::ftBoolean, 0, false},
         {"FieldsShort", TFieldType::ftString, 100, false},
         {"FieldsLong", TFieldType::ftMemo, 0, false},
         {"GrantOption", TFieldType::ftBoolean, 0, false}},
        {{"ixGroupPriv", "GroupID;ObjectType;ObjectID;PrivilegeID", ixUnique | ixCaseInsensitive}});
    // "ALL" is a name user tables may not have (it is an SQL word); this table of the engine's
    // own has it all the same.
    for (TInternalFieldDef& field : def.InternalFields)
        if (field.FieldName == "AllFields") field.FieldName = "ALL";
    def.InternalTable = true;
    return def;
}

TTableDef SecSysPrivTableDef() {
    // The privilege index is a unique compound key of two integers, so no record-number field is
    // appended.
    TTableDef def =
        BuildTableDef(kSecSysPrivTable,
                      {{"GroupID", TFieldType::ftInteger, 0, false},
                       {"PrivilegeID", TFieldType::ftInteger, 0, false},
                       {"GrantOption", TFieldType::ftBoolean, 0, false}},
                      {{"ixGroupPriv", "GroupID;PrivilegeID", ixUnique | ixCaseInsensitive}});
    def.InternalTable = true;
    return def;
}

bool IsEngineTableName(const std::string& name) {
    // The list holds both master tables and the six internal tables; IsInternalTableName, by
    // contrast, accepts any name beginning with "$", including ones not listed here.
    for (const char* engine_table :
         {kUserMasterTable, kSystemMasterTable, kObjectIdRefTable, kGeneratorTable, kSecGroupsTable,
          kSecUsersTable, kSecObjPrivTable, kSecSysPrivTable})
        if (AsciiSameText(name, engine_table)) return true;
    return false;
}

}  // namespace pgh
