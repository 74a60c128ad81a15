// The word breaking and query building of the search index, on an in-memory full-text table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "platform/text/code_page.h"
#include "runtime/search/search_text.h"
#include "runtime/search/search_tokenizer.h"

namespace pgh {
namespace {

// A full-text table over the tokenizer holding the texts, rowid = index + 1.
class TokenizerTable {
  public:
    // Registers the tokenizer on this connection before the fts5 table that names it is created.
    // Each text is then inserted with rowid i + 1, so rows match the 1-based numbers in the cases.
    explicit TokenizerTable(const std::vector<std::string>& texts) {
        EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        EXPECT_EQ(RegisterSearchTokenizer(db_), SQLITE_OK);
        Exec(std::string("CREATE VIRTUAL TABLE t USING fts5(body, tokenize='") +
             kSearchTokenizerName + "')");
        for (std::size_t i = 0; i < texts.size(); ++i) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db_, "INSERT INTO t(rowid, body) VALUES(?, ?)", -1, &st, nullptr);
            sqlite3_bind_int64(st, 1, std::int64_t(i + 1));
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text before the call returns.
            sqlite3_bind_text(st, 2, texts[i].c_str(), -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_finalize(st);
        }
    }
    // Closing the in-memory connection discards the table with it.
    ~TokenizerTable() { sqlite3_close(db_); }

    // The rows (1-based) the query (as typed by a user) finds.
    std::set<int> Find(const std::u16string& query) {
        std::set<int> rows;
        const std::string expression = BuildMatchExpression(query);
        // An empty expression means the query had no searchable term, so no rows are returned
        // without asking SQLite.
        if (expression.empty()) return rows;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT rowid FROM t WHERE t MATCH ?", -1, &st, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(st, 1, expression.c_str(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) rows.insert(sqlite3_column_int(st, 0));
        // Checking the final code tells a finished query apart from one that stopped on an error,
        // which would otherwise look like zero rows.
        EXPECT_EQ(rc, SQLITE_DONE) << expression << ": " << sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        return rows;
    }

  private:
    void Exec(const std::string& sql) {
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_);
    }
    sqlite3* db_ = nullptr;
};

// Each term is quoted and joined with AND, so NEAR, OR, column filters and brackets in typed text
// stay literal. A trailing * becomes a prefix query. A lone CJK character becomes a prefix, while
// runs of two or more stay exact. Stray or unclosed quotes are dropped, and input with no word or
// only an empty phrase gives an empty string.
TEST(SearchQuery, TermsBecomeQuotedStringsThatNoTextCanTurnIntoOperators) {
    struct Case {
        const char16_t* query;
        const char* expression;
    } cases[] = {
        {u"kernel linux", R"x("kernel" AND "linux")x"},
        {u"  \"night train\"  xi'an ", R"x("night train" AND "xi'an")x"},
        {u"lant*", R"x("lant" *)x"},
        {u"\"night tr\"*", R"x("night tr" *)x"},
        {u"中", R"x("中" *)x"},
        {u"中国", R"x("中国")x"},
        {u"人民中", R"x("人民中")x"},
        {u"a\"b", R"x("a" AND "b")x"},
        {u"NEAR(a b) OR x:y {title}:z",
         R"x("NEAR(a" AND "b)" AND "OR" AND "x:y" AND "{title}:z")x"},
        {u"\"unclosed phrase", R"x("unclosed phrase")x"},
        {u"!!! -- ...", ""},
        {u"   ", ""},
        {u"\"\"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildMatchExpression(c.query), c.expression) << Utf16ToUtf8(c.query);
}

TEST(SearchQuery, WordsPhrasesAndPrefixesFindWholeWordsWithoutRegardToCase) {
    TokenizerTable table({
        "The Night Train to Xi'an left at nine.",   // 1
        "A train of thought; the night was long.",  // 2
        "Trains and TRAINING",                      // 3
        "Ünïcode FOLDS: straße ÉCOLE",              // 4
    });
    // "train night" finds nothing because a phrase needs its words adjacent and in order. train*
    // also reaches row 3's Trains and TRAINING, which plain train misses. "nine thought" fails
    // because no row holds both words.
    struct Case {
        const char16_t* query;
        std::set<int> rows;
    } cases[] = {
        {u"train", {1, 2}},       {u"TRAIN night", {1, 2}}, {u"\"night train\"", {1}},
        {u"\"train night\"", {}}, {u"train*", {1, 2, 3}},   {u"xi'an", {1}},
        {u"école ünïcode", {4}},  {u"STRASSE", {4}},  // full case folding
        {u"nine thought", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(table.Find(c.query), c.rows) << Utf16ToUtf8(c.query);
}

// Text without spaces is found by any substring, as a plain scan would find it, whatever its
// length and wherever it stands in a run.
TEST(SearchQuery, ChineseAndJapaneseSubstringsAreFoundAsAScanFindsThem) {
    // Row 5 holds the characters of row 2's 中国 in reverse order, so 中国 finds only row 2 and 国中
    // only row 5.
    const std::vector<std::u16string> texts = {
        u"中华人民共和国成立于一九四九年。",
        u"人民日报：中国经济稳步增长，人民生活水平提高",
        u"今日は良い天気ですね。東京タワーに行きました",
        u"Linux内核2.6版本发布，中文支持更好",
        u"国中",
    };
    std::vector<std::string> utf8;
    for (const auto& t : texts) utf8.push_back(Utf16ToUtf8(t));
    TokenizerTable table(utf8);
    // Every substring of one to four characters of every text that holds no blank, digit or
    // punctuation, compared with a plain substring scan.
    std::set<std::u16string> queries;
    for (const auto& t : texts)
        for (std::size_t len = 1; len <= 4; ++len)
            for (std::size_t at = 0; at + len <= t.size(); ++at) {
                const std::u16string q = t.substr(at, len);
                bool cjk_only = true;
                // Code units from 0x3040 up to 0xA000 cover kana and CJK ideographs. Latin
                // letters, digits, blanks and marks such as 。 and ： fall outside, so they rule a
                // substring out.
                for (char16_t c : q) cjk_only = cjk_only && c >= 0x3040 && c < 0xA000;
                // The set removes repeats such as 人民, which appears in rows 1 and 2.
                if (cjk_only) queries.insert(q);
            }
    ASSERT_GT(queries.size(), 150u);
    for (const std::u16string& q : queries) {
        std::set<int> scan;
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i].find(q) != std::u16string::npos) scan.insert(int(i + 1));
        EXPECT_EQ(table.Find(q), scan) << Utf16ToUtf8(q);
    }
    // Mixed with words, and a lone character at the end of a phrase.
    EXPECT_EQ(table.Find(u"linux 内核"), (std::set<int>{4}));
    // Row 4 is the only text where Linux is directly followed by 内, so the phrase matches there
    // alone.
    EXPECT_EQ(table.Find(u"\"linux内\""), (std::set<int>{4}));
    // No row contains windows, so AND drops the 内核 row as well.
    EXPECT_EQ(table.Find(u"内核 windows"), (std::set<int>{}));
}

// A b tag joins bold and text, while li, br and p tags separate words. Named and numeric
// references are decoded, and the decoded &lt;b&gt; stays text. Unknown names, bad hex, &#0; and
// an unterminated &amp are kept as written.
TEST(SearchText, MarkupIsStrippedReferencesDecodedAndBlanksJoined) {
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        {"<p>Fish &amp; chips</p>\n\n<p>&lt;b&gt;  &#169; &#x4e2d;&#22269;</p>",
         "Fish & chips <b> © 中国"},
        {"<b>bold</b>text<LI>Home</li><li>News<br/>x</li>", "boldtext Home News x"},
        {"a &unknown; &#xZZ; &#0; &amp b", "a &unknown; &#xZZ; &#0; &amp b"},
        {"&nbsp;x&nbsp;", "\xC2\xA0x\xC2\xA0"},
        {"", ""},
    };
    // Blank runs, including the newlines between paragraphs, collapse to one space, and ends are
    // trimmed. The U+00A0 from &nbsp; counts as no blank and survives at both ends.
    for (const Case& c : cases) EXPECT_EQ(HtmlToSearchText(c.html), c.text) << c.html;
}

}  // namespace
}  // namespace pgh
