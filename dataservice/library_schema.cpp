/*
 * Builds new library files and maps resource type codes to table names. CreateLibraryDatabase
 * refuses a path that exists and picks the library name. It then creates the engine database,
 * opens it exclusively and lets FillLibrary create each table from LibrarySchema's field and index
 * definitions. FillLibrary then appends the library row and the recycle-bin category. If any step
 * throws, the database is closed, the partly written file is removed and the exception is
 * rethrown. ReadTableName and StatementTableName both index kTables by code, and ReadsByIdIndex
 * names the codes whose reads follow the ID index.
 */
#include "dataservice/library_schema.h"

#include <filesystem>
#include <vector>

#include "engine/components/udb_database.h"
#include "engine/components/udb_table.h"
#include "engine/errors/udb_error.h"
#include "platform/datetime/date_time.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

// Indexed by resource type code, so the order must match the code table in the header. For
// example, code 2 gives "PghAttachment" and code 6 gives "PghLib". LibrarySchema lists the tables
// in a different order, which only sets the order in which they are created.
constexpr const char* kTables[kResTypeCount] = {
    "PghArticle", "PghCategory", "PghAttachment", "PghArtTemplate", "PghIcon",
    "PghBookMark", "PghLib",     "PghRecentAdd",  "PghRecycleBin",
};

using FT = TFieldType;

// One table's creation definition: the name passed to the engine table, plus the field and index
// definitions copied into it before CreateTable.
struct TTableSchema {
    const char* Name;
    std::vector<TFieldDef> Fields;
    std::vector<TIndexDef> Indexes;
};

// Text widths: names and addresses take the engine's widest string (255 characters); the widths
// of attachment and bookmark fields are the declared ones every library has.
std::vector<TTableSchema> LibrarySchema() {
    // Every table gets this primary, unique index named "ID" over its "ID" field.
    const TIndexDef id{"ID", "ID", ixPrimary | ixUnique};
    // Makes a plain index (flags 0) named after the single field it covers.
    auto index = [](const char* field) { return TIndexDef{field, field, 0}; };
    return {
        {"PghLib",
         {{"ID", FT::ftAutoInc}, {"Name", FT::ftString, 255}, {"Version", FT::ftString, 20},
          {"Author", FT::ftString, 100}, {"CreateTime", FT::ftDateTime},
          {"ModifyTime", FT::ftDateTime}, {"Comment", FT::ftMemo}, {"Property", FT::ftInteger},
          {"Password", FT::ftString, 50}, {"CompressType", FT::ftInteger},
          {"WithRecycleBin", FT::ftBoolean}, {"IconID", FT::ftInteger},
          {"SortType", FT::ftInteger}, {"Color", FT::ftInteger}, {"DisplayTemplete", FT::ftBlob}},
         {id}},
        {"PghCategory",
         {{"ID", FT::ftAutoInc}, {"Name", FT::ftString, 255}, {"CreateTime", FT::ftDateTime},
          {"ModifyTime", FT::ftDateTime}, {"IconID", FT::ftInteger}, {"Color", FT::ftInteger},
          {"Property", FT::ftInteger}, {"Password", FT::ftString, 50},
          {"UpCatID", FT::ftInteger}, {"Comment", FT::ftMemo}, {"SortType", FT::ftInteger},
          {"OldParentID", FT::ftInteger}, {"DisplayTemplete", FT::ftBlob}},
         {id, index("UpCatID")}},
        {"PghArticle",
         {{"ID", FT::ftAutoInc}, {"UpCatID", FT::ftInteger}, {"Name", FT::ftString, 255},
          {"CreateTime", FT::ftDateTime}, {"ModifyTime", FT::ftDateTime},
          {"OriginalUrl", FT::ftString, 255}, {"Property", FT::ftInteger},
          {"Password", FT::ftString, 50}, {"IconID", FT::ftInteger}, {"Color", FT::ftInteger},
          {"Comment", FT::ftMemo}, {"ArtContent", FT::ftBlob}, {"OldParentID", FT::ftInteger}},
         {id, index("UpCatID")}},
        {"PghAttachment",
         {{"ID", FT::ftAutoInc, 0, true}, {"ArticleID", FT::ftInteger}, {"Name", FT::ftString, 100},
          {"CreateTime", FT::ftDateTime}, {"ModifyTime", FT::ftDateTime},
          {"Property", FT::ftInteger}, {"Password", FT::ftString, 20},
          {"FromArticle", FT::ftBoolean}, {"AtaContent", FT::ftBlob}, {"Comment", FT::ftMemo}},
         {id, index("Name"), index("ArticleID")}},
        {"PghIcon",
         {{"ID", FT::ftAutoInc}, {"Name", FT::ftString, 255}, {"IconContent", FT::ftBlob},
          {"Comment", FT::ftMemo}, {"Property", FT::ftInteger}},
         {id}},
        {"PghArtTemplate",
         {{"ID", FT::ftAutoInc}, {"Name", FT::ftString, 255}, {"TemplateContent", FT::ftBlob},
          {"Comment", FT::ftMemo}, {"Property", FT::ftInteger}},
         {id}},
        {"PghBookMark",
         {{"ID", FT::ftAutoInc, 0, true}, {"PghResourceID", FT::ftInteger, 0, true},
          {"Name", FT::ftString, 100}, {"PghResourceType", FT::ftSmallint},
          {"Property", FT::ftInteger}, {"AddDateTime", FT::ftDateTime}},
         {id, index("PghResourceID"), index("PghResourceType")}},
        {"PghRecentAdd",
         {{"ID", FT::ftAutoInc}, {"PghResourceID", FT::ftInteger},
          {"PghResourceType", FT::ftInteger}, {"AddDateTime", FT::ftDateTime}},
         {id, index("PghResourceType")}},
        {"PghRecycleBin",
         {{"ID", FT::ftAutoInc}, {"PghResourceID", FT::ftInteger, 0, true},
          {"PghResourceType", FT::ftSmallint, 0, true}, {"DeleteTime", FT::ftDateTime},
          {"SortType", FT::ftSmallint}},
         {id, index("PghResourceID"), index("PghResourceType")}},
    };
}

// Expects db to be created and open. It creates every table first, so the two rows appended
// afterwards land in existing tables.
void FillLibrary(TUdbDataBase& db, const std::string& name) {
    // Each table object is bound to db, named, given its definitions and then created, in that
    // order.
    for (const TTableSchema& schema : LibrarySchema()) {
        TUdbTable table;
        table.SetDataBase(&db);
        table.SetTableName(schema.Name);
        table.FieldDefs = schema.Fields;
        table.IndexDefs = schema.Indexes;
        table.CreateTable();
    }
    // One timestamp, so the library row and the recycle-bin category share the same creation and
    // modification times.
    const double now = Now();
    TUdbTable lib;
    lib.SetDataBase(&db);
    lib.SetTableName("PghLib");
    lib.Open();
    lib.Append();
    lib.FieldByName("Name").SetAsString(name);
    lib.FieldByName("Version").SetAsString(kLibraryFormatVersion);
    lib.FieldByName("CreateTime").SetAsDateTime(now);
    lib.FieldByName("ModifyTime").SetAsDateTime(now);
    // These integer columns are set explicitly to 0 rather than left unset.
    for (const char* zero : {"Property", "CompressType", "IconID", "SortType", "Color"})
        lib.FieldByName(zero).SetAsInteger(0);
    lib.FieldByName("WithRecycleBin").SetAsBoolean(true);
    lib.Post();
    lib.Close();

    TUdbTable categories;
    categories.SetDataBase(&db);
    categories.SetTableName("PghCategory");
    categories.Open();
    categories.Append();
    // The constant is UTF-8, and the stored name is converted to the system code page like every
    // other text field.
    categories.FieldByName("Name").SetAsString(Utf8ToSystem(kRecycleBinName));
    categories.FieldByName("CreateTime").SetAsDateTime(now);
    categories.FieldByName("ModifyTime").SetAsDateTime(now);
    for (const char* zero : {"UpCatID", "Property", "IconID", "Color", "SortType", "OldParentID"})
        categories.FieldByName(zero).SetAsInteger(0);
    categories.Post();
    // The category table was just created empty, so its first appended row is expected to take ID
    // 1 from the autoincrement field. The service compares against kRecycleBinCategoryID. Any
    // other ID raises here, and CreateLibraryDatabase then deletes the file.
    if (categories.FieldByName("ID").AsInteger() != kRecycleBinCategoryID)
        RaiseUdbError(kErrInternal, "The recycle bin did not get the category ID 1",
                      "PghDataProvider", "CreateLibrary");
    categories.Close();
}

}  // namespace

// The bounds check makes negative codes and codes of 9 and above return nullptr instead of reading
// outside kTables.
const char* ReadTableName(std::int32_t res_type) {
    return res_type >= 0 && res_type < kResTypeCount ? kTables[res_type] : nullptr;
}

// Uses the same table for every code as a read does.
const char* StatementTableName(std::int32_t res_type) {
    return ReadTableName(res_type);
}

// Codes 2, 5, 6 and 8 name attachments, bookmarks, the library and recycle-bin entries in the
// header's table. Every other code reads in insertion order.
bool ReadsByIdIndex(std::int32_t res_type) {
    return res_type == 2 || res_type == 5 || res_type == 6 || res_type == 8;
}

void CreateLibraryDatabase(const std::string& path, const std::string& name) {
    std::error_code ec;
    // The error-code overload does not throw. If the check itself fails, it returns false and
    // creation goes on, so CreateDatabase reports any real problem.
    if (std::filesystem::exists(path, ec))
        RaiseUdbError(kErrInternal, "The file already exists: " + path, "PghDataProvider",
                      "CreateLibrary");
    // Example: the path "libs/notes.pgh" with an empty name gives the library name "notes",
    // converted to the system code page. A non-empty name is used as given.
    const std::string library_name =
        name.empty() ? Utf8ToSystem(std::filesystem::path(path).stem().string()) : name;
    TUdbDataBase db;
    db.SetDataBaseName(path);
    try {
        db.CreateDatabase();
        // The database is opened exclusively before it is filled.
        db.SetExclusive(true);
        db.Open();
        FillLibrary(db, library_name);
        db.Close();
    } catch (...) {
        db.Close();
        std::filesystem::remove(path, ec);
        throw;
    }
}

}  // namespace pgh
