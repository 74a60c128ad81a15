/*
 * Builds the definitions of the engine's internal tables: a master table in a system or user
 * variant, an object ID reference table and a generator table. Each builder starts from
 * BuildTableDef with fixed fields and indexes, then sets the properties that call does not cover
 * and flags the result InternalTable. IsEngineTableName checks a name against all four table
 * names.
 */
#include "engine/tabledefs/system_tables.h"

#include "platform/text/ascii_case.h"

namespace pgh {

TTableDef MasterTableDef(bool system) {
    // The one flag picks both the name here and the ID below, so the system and user variants
    // never pair a name with the other's ID.
    TTableDef def = BuildTableDef(system ? kSystemMasterTable : kUserMasterTable,
                                  {{"AutoID", TFieldType::ftAutoInc, 0, false},
                                   {"Name", TFieldType::ftString, 40, false},
                                   {"TableDef", TFieldType::ftBlob, 0, false}},
                                  {{"ixName", "Name", ixPrimary | ixUnique | ixCaseInsensitive}});
    def.TableID = system ? kSystemMasterTableID : kUserMasterTableID;
    // OwnerFlag is derived from the chosen ID; an ID of 3, for example, gives 48.
    def.OwnerFlag = def.TableID * 16;
    def.DefaultBlobSize = kMasterBlobSize;
    def.InternalTable = true;
    return def;
}

TTableDef ObjectIdRefTableDef() {
    TTableDef def = BuildTableDef(kObjectIdRefTable,
                                  {{"ObjectID", TFieldType::ftInteger, 0, false},
                                   {"ObjectName", TFieldType::ftString, 40, false}},
                                  {{"ixObjectID", "ObjectID", ixUnique | ixCaseInsensitive},
                                   {"ixObjectName", "ObjectName", ixUnique | ixCaseInsensitive}});
    def.InternalTable = true;
    return def;
}

TTableDef GeneratorTableDef() {
    TTableDef def = BuildTableDef(kGeneratorTable,
                                  {{"GeneratorName", TFieldType::ftString, 20, false},
                                   {"GeneratorValue", TFieldType::ftInteger, 0, false},
                                   {"GeneratorStep", TFieldType::ftInteger, 0, false},
                                   {"GeneratorResetValue", TFieldType::ftInteger, 0, false}},
                                  {{"ixGenName", "GeneratorName", ixUnique | ixCaseInsensitive}});
    def.InternalTable = true;
    return def;
}

bool IsEngineTableName(const std::string& name) {
    // AsciiSameText makes the match ignore letter case, so either master variant, or the other two
    // names, matches in any case.
    for (const char* engine_table :
         {kUserMasterTable, kSystemMasterTable, kObjectIdRefTable, kGeneratorTable})
        if (AsciiSameText(name, engine_table)) return true;
    return false;
}

}  // namespace pgh
