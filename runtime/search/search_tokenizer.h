#pragma once
// The word breaking of the search index, shared by the index's text and its queries.
//
// Letters, digits and combining marks form words, compared case-folded. Han, Kana and Hangul
// are written without spaces: a run of them is broken into overlapping two-character tokens,
// one starting at every character (the last character of the run stands alone), so that any
// substring of a run can be found:
//
//   "中华人民" -> "中华" "华人" "人民" "民"
//
// A query for a run of two or more characters asks for its two-character tokens as a phrase
// (the lone last token is left out); a query for one character asks for every token that
// starts with it (BuildMatchExpression adds the prefix). Everything else separates tokens.

#include <string>
#include <string_view>

struct sqlite3;

namespace pgh {

// Registers the tokenizer under kSearchTokenizerName with the database's full-text module.
// Returns an SQLite result code.
int RegisterSearchTokenizer(sqlite3* Db);
inline constexpr const char* kSearchTokenizerName = "pghwords";

// Turns what a user typed into a full-text match expression over the tokenizer above: words
// and "quoted phrases", all of which must occur; a "*" right after a word or phrase makes its
// last word a prefix. Every term is passed as a quoted string, so no text of the query can act
// as an operator of the expression language. Empty when nothing in Query can be searched for
// (only punctuation or blanks).
std::string BuildMatchExpression(std::u16string_view Query);

}  // namespace pgh
