#pragma once
// A fake schema for the SQL parser tests: the library tables with their field types. Date texts
// are read by the system's formats (the defaults, in a test's fresh home).

#include <map>
#include <string>
#include <vector>

#include "engine/sql/sql_resolver.h"
#include "platform/text/ascii_case.h"

namespace pgh::testing {

class TFakeSchema : public IUdbSQLSchemaResolver {
  public:
    TFakeSchema() {
        using FT = TFieldType;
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
        tables_["My Table"] = {{"Key Field", FT::ftInteger}, {"Select", FT::ftString, 10}};
        tables_["Odd"] = {{"V", FT::ftVariant}, {"D", FT::ftDate}, {"T", FT::ftTime}};
    }

    bool GetTableFields(const std::string& table_name,
                        std::vector<TFieldDef>& fields) const override {
        for (const auto& [name, table] : tables_)
            if (AsciiSameText(name, table_name)) {
                fields = table;
                return true;
            }
        return false;
    }

  private:
    std::map<std::string, std::vector<TFieldDef>> tables_;
};

}  // namespace pgh::testing
