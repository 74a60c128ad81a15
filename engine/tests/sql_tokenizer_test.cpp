/*
 * Checks that TokenizeSQL cuts SQL text into the expected tokens and records where each one
 * starts. The first test passes every input through Kinds, which reduces the tokens to kind and
 * text pairs, so one EXPECT_EQ compares a whole expected list. The second test reads the Line and
 * Char fields of each token. Every expected list ends with an end-of-statement token with empty
 * text, which follows the last real token.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/sql/sql_token.h"

namespace pgh {
namespace {

using K = TUdbSQLToken;
using Expected = std::vector<std::pair<K, std::string>>;

// Keeps only Kind and Text, in token order, and drops the position fields, so the first test does
// not depend on positions.
Expected Kinds(std::string_view text) {
    Expected out;
    for (const TUdbTokenItem& t : TokenizeSQL(text)) out.emplace_back(t.Kind, t.Text);
    return out;
}

// One input text and the complete token list it must produce, including the final
// end-of-statement.
struct TokenCase {
    const char* text;
    Expected tokens;
};

TEST(SqlTokenizerTest, CutsTextIntoTokens) {
    // A ';' also yields this kind, but with ';' as its text, as the "a;b" case shows. The closing
    // token of each list is told apart by its empty text.
    const K end = K::utEndOfStatement;
    // In the two-word keyword case, the text joins both words with one space, whatever separated
    // them, and keeps each word's case: "Group  By" gives "Group By" and "order\nby" gives "order
    // by".
    const TokenCase cases[] = {
        // Quotes: removed; doubled ' and " stand for one; brackets always name something.
        {"'it''s'", {{K::utStringLiteral, "it's"}, {end, ""}}},
        {"\"a\"\"b\" `c` #2020-1-1#",
         {{K::utValue, "a\"b"}, {K::utValue, "c"}, {K::utValue, "2020-1-1"}, {end, ""}}},
        {"[My Table] [select]",
         {{K::utFieldName, "My Table"}, {K::utFieldName, "select"}, {end, ""}}},
        // A quoted token before a dot is a table name, the token after the dot a field name.
        {"[My Table].[Key Field]",
         {{K::utTableName, "My Table"}, {K::utFieldName, "Key Field"}, {end, ""}}},
        {"a.b t.* x.date",
         {{K::utTableName, "a"},
          {K::utFieldName, "b"},
          {K::utTableName, "t"},
          {K::utStar, "*"},
          {K::utTableName, "x"},
          {K::utFieldName, "date"},
          {end, ""}}},
        // An opening quote without its closing one is part of a word.
        {"ab'c", {{K::utFieldName, "ab'c"}, {end, ""}}},
        {"'abc", {{K::utFieldName, "'abc"}, {end, ""}}},
        // Comments are skipped, an unterminated block comment runs to the end.
        {"a /* x */ b // rest\nc /* open",
         {{K::utFieldName, "a"}, {K::utFieldName, "b"}, {K::utFieldName, "c"}, {end, ""}}},
        // Operators and runs of comparison characters.
        {"a<=b<>c>=d=e<f>g",
         {{K::utFieldName, "a"},
          {K::utCompare, "<="},
          {K::utFieldName, "b"},
          {K::utCompare, "<>"},
          {K::utFieldName, "c"},
          {K::utCompare, ">="},
          {K::utFieldName, "d"},
          {K::utCompare, "="},
          {K::utFieldName, "e"},
          {K::utCompare, "<"},
          {K::utFieldName, "f"},
          {K::utCompare, ">"},
          {K::utFieldName, "g"},
          {end, ""}}},
        {"1+2-3*4/5||x",
         {{K::utNumber, "1"},
          {K::utPlus, "+"},
          {K::utNumber, "2"},
          {K::utMinus, "-"},
          {K::utNumber, "3"},
          {K::utStar, "*"},
          {K::utNumber, "4"},
          {K::utSlash, "/"},
          {K::utNumber, "5"},
          {K::utConcat, "||"},
          {K::utFieldName, "x"},
          {end, ""}}},
        {"1.25 1.2.3 col1",
         {{K::utNumber, "1.25"}, {K::utNumber, "1.2.3"}, {K::utFieldName, "col1"}, {end, ""}}},
        {"(:p1,:)",
         {{K::utLeftParen, "("},
          {K::utParameter, "p1"},
          {K::utComma, ","},
          {K::utParameter, ""},
          {K::utRightParen, ")"},
          {end, ""}}},
        // Keywords, two-word keywords and the word classes.
        {"Select DISTINCT count(*) FROM t Group  By a order\nby b",
         {{K::utSELECT, "Select"},
          {K::utDISTINCT, "DISTINCT"},
          {K::utAggFunc, "count"},
          {K::utLeftParen, "("},
          {K::utStar, "*"},
          {K::utRightParen, ")"},
          {K::utFROM, "FROM"},
          {K::utFieldName, "t"},
          {K::utGROUP, "Group By"},
          {K::utFieldName, "a"},
          {K::utORDER, "order by"},
          {K::utFieldName, "b"},
          {end, ""}}},
        {"count(distinct x) primary key double precision upper",
         {{K::utAggFunc, "count"},
          {K::utLeftParen, "("},
          {K::utFieldName, "distinct"},
          {K::utFieldName, "x"},
          {K::utRightParen, ")"},
          {K::utPRIMARY, "primary key"},
          {K::utDataType, "double precision"},
          {K::utStrFunc, "upper"},
          {end, ""}}},
        {"a;b", {{K::utFieldName, "a"}, {end, ";"}, {K::utFieldName, "b"}, {end, ""}}},
        // Without its second word, GROUP, ORDER or PRIMARY is a name.
        {"group order primary",
         {{K::utFieldName, "group"},
          {K::utFieldName, "order"},
          {K::utFieldName, "primary"},
          {end, ""}}},
    };
    // The streamed text names the failing input, because the whole list is compared at once and a
    // mismatch would not otherwise show which case broke.
    for (const TokenCase& c : cases) EXPECT_EQ(Kinds(c.text), c.tokens) << c.text;
}

TEST(SqlTokenizerTest, TokensCarryLineAndCharacter) {
    auto tokens = TokenizeSQL("select *\n  from [t]\r\n where");
    // The six tokens are select, *, from, [t], where and the closing end-of-statement.
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(std::make_pair(tokens[0].Line, tokens[0].Char), std::make_pair(1, 1));
    EXPECT_EQ(std::make_pair(tokens[1].Line, tokens[1].Char), std::make_pair(1, 8));
    // Columns count from 1, so the two leading spaces put "from" at column 3.
    EXPECT_EQ(std::make_pair(tokens[2].Line, tokens[2].Char), std::make_pair(2, 3));
    // A bracketed name is placed at its opening bracket, which is column 8 of "  from [t]", not at
    // the t inside it.
    EXPECT_EQ(std::make_pair(tokens[3].Line, tokens[3].Char), std::make_pair(2, 8));
    // After the CR LF the line reads " where", so the leading space puts the word at column 2.
    EXPECT_EQ(std::make_pair(tokens[4].Line, tokens[4].Char), std::make_pair(3, 2));
    // The end stands just behind the last character.
    EXPECT_EQ(std::make_pair(tokens[5].Line, tokens[5].Char), std::make_pair(3, 7));
}

}  // namespace
}  // namespace pgh
