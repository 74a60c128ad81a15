/*
 * Supplies the fixtures the SQL parser tests share: the statements the library service runs and an
 * in-memory schema resolver. TFakeSchema fills a map from table name to field list in its
 * constructor and afterwards only answers const lookups, so one instance can serve many parses.
 * Most library tables begin with the same seven fields, so their own fields start at index 7, and
 * the tests' expected field indexes depend on this order. GetTableFields matches table names
 * ignoring ASCII case, which is what lets lowercase statements bind.
 */
#pragma once
// A fake schema for the SQL parser tests: the library tables with their field types. Date texts
// are read by the system's formats (the defaults, in a test's fresh home).

#include <map>
#include <string>
#include <vector>

#include "engine/sql/sql_resolver.h"
#include "platform/text/ascii_case.h"

namespace pgh::testing {

// Every statement the library data service runs, filled in as it fills them.
inline const char* const kLibraryServiceStatements[] = {
    "insert into PghRecentAdd(PghResourceID,PghResourceType) values(12,0)",
    "insert into PghBookMark(PghResourceID,Name,PghResourceType,Property,AddDateTime) "
    "values(7,'My page',0,2,'2026-3-4 10:11:12')",
    "update PghCategory set Color=255 where ID=3",
    "update PghLib set Color=255",
    "update PghArticle set IconID=4 ",
    "update PghLib set IconID=4 where ID=1",
    "update PghCategory set SortType=2 ",
    "update PghCategory set SortType=2 where ID=9",
    "update PghArticle set Name='A title' where ID=5",
    "update PghLib set [Name]='Library'",
    "update PghAttachment set Property=64 where ID=5",
    "update PghLib set Property=0",
    "update PghArticle set Password='secret' where ID=5",
    "update PghLib set Password=''",
    "update PghArticle set ModifyTime='2026-12-12 21:30:00' where ID=5",
    "update PghLib set ModifyTime='2026-12-12'",
    "update PghIcon set Comment='a comment' where ID=5",
    "update PghLib set Comment='a comment'",
    "update PghArticle set OriginalUrl ='http://example.com/a?b=c' where ID=5",
    "update PghArticle set UpCatID=3 where ID=5",
    "delete from PghBookMark where ID=5",
    "update PghCategory set OldParentID=UpCatID,UpCatID=1,ModifyTime='2026-1-2 3:04:05' "
    "where ID=5",
    "delete from PghArticle where UpCatID=5",
    "delete from PghCategory where UpCatID=5",
    "update PghArticle set UpCatID=OldParentID, ModifyTime='2026-1-2 3:04:05'  where UpCatID=5",
    "update PghCategory set UpCatID=OldParentID, ModifyTime='2026-1-2'  where UpCatID=5",
    "Delete from PghBookMark where ID=5",
    "delete from PghRecentAdd where ID=5",
    "Delete from PghRecycleBin where PghResourceID=5 and PghResourceType=1",
    "delete from pgharticle where upcatid not in (select id from pghcategory)",
    "update pghcategory set upcatid=0  where upcatid = id",
    "delete from pghattachment where articleid not in (select id from pgharticle)",
    "delete from pghbookmark where pghresourceid not in (select id from pghcategory) and "
    "pghresourcetype=1",
    "delete from pghbookmark where pghresourceid not in (select id from pgharticle) and "
    "pghresourcetype=0",
    "delete from pghcategory where upcatid not in (select id from pghcategory) and upcatid>0",
};

// The resolver the parser asks for a table's field list; only GetTableFields is overridden here,
// so date and time conversion keeps the base behaviour unless a test derives again.
class TFakeSchema : public IUdbSQLSchemaResolver {
  public:
    // Read-only view of the whole table map, keyed by the exact spelling used here.
    const std::map<std::string, std::vector<TFieldDef>>& Tables() const { return tables_; }

    TFakeSchema() {
        using FT = TFieldType;
        // Puts the seven shared fields, ID through Comment at indexes 0 to 6, before a table's own
        // fields; in PghCategory UpCatID therefore lands at 9.
        auto common = [](std::vector<TFieldDef> extra) {
            std::vector<TFieldDef> fields = {
                {"ID", FT::ftAutoInc, 0, true},           {"Name", FT::ftString, 100, false},
                {"CreateTime", FT::ftDateTime, 0, false}, {"ModifyTime", FT::ftDateTime, 0, false},
                {"Property", FT::ftInteger, 0, false},    {"Password", FT::ftString, 20, false},
                {"Comment", FT::ftMemo, 0, false}};
            fields.insert(fields.end(), extra.begin(), extra.end());
            return fields;
        };
        tables_["PghLib"] = common({{"Version", FT::ftString, 20},
                                    {"Author", FT::ftString, 50},
                                    {"CompressType", FT::ftInteger},
                                    {"WithRecycleBin", FT::ftBoolean},
                                    {"IconID", FT::ftInteger},
                                    {"SortType", FT::ftInteger},
                                    {"Color", FT::ftInteger},
                                    {"DisplayTemplete", FT::ftBlob}});
        tables_["PghCategory"] = common({{"IconID", FT::ftInteger},
                                         {"Color", FT::ftInteger},
                                         {"UpCatID", FT::ftInteger},
                                         {"SortType", FT::ftInteger},
                                         {"OldParentID", FT::ftInteger},
                                         {"DisplayTemplete", FT::ftBlob}});
        tables_["PghArticle"] = common({{"UpCatID", FT::ftInteger},
                                        {"OriginalUrl", FT::ftString, 255},
                                        {"IconID", FT::ftInteger},
                                        {"Color", FT::ftInteger},
                                        {"ArtContent", FT::ftBlob},
                                        {"OldParentID", FT::ftInteger},
                                        {"SortType", FT::ftInteger}});
        tables_["PghAttachment"] = common({{"ArticleID", FT::ftInteger},
                                           {"FromArticle", FT::ftBoolean},
                                           {"AtaContent", FT::ftBlob},
                                           {"SortType", FT::ftInteger}});
        tables_["PghIcon"] = common({{"IconContent", FT::ftBlob}, {"SortType", FT::ftInteger}});
        // PghBookMark, PghRecentAdd and PghRecycleBin have their own layouts: ID is still 0, but
        // other indexes differ, e.g. PghResourceType is 2 in PghRecentAdd.
        tables_["PghBookMark"] = {
            {"ID", FT::ftAutoInc, 0, true}, {"PghResourceID", FT::ftInteger, 0, true},
            {"Name", FT::ftString, 100},    {"PghResourceType", FT::ftSmallint},
            {"Property", FT::ftInteger},    {"AddDateTime", FT::ftDateTime}};
        tables_["PghRecentAdd"] = {{"ID", FT::ftAutoInc},
                                   {"PghResourceID", FT::ftInteger},
                                   {"PghResourceType", FT::ftInteger},
                                   {"AddDateTime", FT::ftDateTime}};
        tables_["PghRecycleBin"] = {{"ID", FT::ftAutoInc},
                                    {"PghResourceID", FT::ftInteger, 0, true},
                                    {"PghResourceType", FT::ftSmallint, 0, true},
                                    {"DeleteTime", FT::ftDateTime},
                                    {"SortType", FT::ftSmallint}};
        // Table and field names with a space or a keyword spelling, usable only through bracket
        // quoting; Select is field 1.
        tables_["My Table"] = {{"Key Field", FT::ftInteger}, {"Select", FT::ftString, 10}};
        // Holds variant, date and time fields for the literal-reading tests; the time-of-day texts
        // are compared with T.
        tables_["Odd"] = {{"V", FT::ftVariant}, {"D", FT::ftDate}, {"T", FT::ftTime}};
    }

    bool GetTableFields(const std::string& table_name,
                        std::vector<TFieldDef>& fields) const override {
        // std::map orders and finds keys case-sensitively, so the lookup scans every entry with
        // AsciiSameText instead; "pgharticle" then finds PghArticle.
        for (const auto& [name, table] : tables_)
            if (AsciiSameText(name, table_name)) {
                // Copies the whole field list into the caller's vector, replacing its contents.
                fields = table;
                return true;
            }
        // An unknown name reports failure and leaves fields untouched.
        return false;
    }

  private:
    // The position of each field in its vector is the field index the parser assigns.
    std::map<std::string, std::vector<TFieldDef>> tables_;
};

}  // namespace pgh::testing
