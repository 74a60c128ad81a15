/*
 * Provides an FTS5 tokenizer and the query builder that matches it. Tokenize breaks UTF-8 text
 * into case-folded words of letters, digits and marks, and into runs of Han, Kana or Hangul
 * letters, which it emits as overlapping two-character pieces. RegisterSearchTokenizer installs
 * the tokenizer on a connection through the fts5_api pointer. BuildMatchExpression turns a user
 * query into quoted phrases joined by AND, adding a prefix star where the user asked for one or
 * where a term ends in a lone run character. Index and query must agree on this breaking, so the
 * tokenizer has to be registered before ftext is used.
 */
#include "runtime/search/search_tokenizer.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <vector>

namespace pgh {

namespace {

enum class TCharKind { kSeparator, kWord, kRun };

TCharKind KindOf(UChar32 c) {
    // Within ASCII, only letters and digits form words; all other ASCII characters separate.
    if (c < 0x80) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return TCharKind::kWord;
        return TCharKind::kSeparator;
    }
    // By script extension, so that marks shared by Kana ("ー") or Han ("々") join their run.
    if (u_isalpha(c) &&
        (uscript_hasScript(c, USCRIPT_HAN) || uscript_hasScript(c, USCRIPT_HIRAGANA) ||
         uscript_hasScript(c, USCRIPT_KATAKANA) || uscript_hasScript(c, USCRIPT_HANGUL)))
        return TCharKind::kRun;
    // Marks count as word characters, so a combining accent stays inside its word.
    if (u_isalnum(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK)) return TCharKind::kWord;
    return TCharKind::kSeparator;
}

void AppendUtf8(std::string& out, UChar32 c) {
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, U8_MAX_LENGTH, c, error);
    if (!error) out.append(buf, std::size_t(n));
}

// One run character, with the byte offsets of its start and end in Text.
struct TRunChar {
    UChar32 C;
    int Start;
    int End;
};

// Breaks Text (UTF-8) into tokens as the header describes and hands each to Emit(token, start,
// end), the offsets being bytes of Text. Stops at the first result that is not SQLITE_OK.
// A run's tokens and an ASCII word's letters are taken from Text's own bytes; other words go
// through full case folding.
template <typename EmitFn>
int Tokenize(const char* Text, int Length, bool ForQuery, EmitFn Emit) {
    std::u16string word;  // unfolded; filled only once the word has a character beyond ASCII
    bool word_ascii = true;
    std::u16string folded;
    std::string word_utf8;
    int word_start = -1;
    int word_end = 0;
    std::vector<TRunChar> run;
    // Words are folded whole: full case folding may change their length ("ß" -> "ss").
    auto flush_word = [&]() -> int {
        if (word_start < 0) return SQLITE_OK;
        word_utf8.clear();
        if (word_ascii) {
            for (int k = word_start; k < word_end; ++k) {
                const char c = Text[k];
                word_utf8 += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            }
        } else {
            UErrorCode status = U_ZERO_ERROR;
            folded.resize(word.size() * 3 + 4);
            const int32_t n = u_strFoldCase(folded.data(), int32_t(folded.size()), word.data(),
                                            int32_t(word.size()), U_FOLD_CASE_DEFAULT, &status);
            const std::u16string_view source =
                U_SUCCESS(status) ? std::u16string_view(folded.data(), std::size_t(n)) : word;
            std::size_t k = 0;
            while (k < source.size()) {
                UChar32 c = 0;
                U16_NEXT(source.data(), k, source.size(), c);
                AppendUtf8(word_utf8, c);
            }
        }
        const int start = word_start;
        word.clear();
        word_ascii = true;
        word_start = -1;
        return Emit(std::string_view(word_utf8), start, word_end);
    };
    auto flush_run = [&]() -> int {
        const std::size_t n = run.size();
        for (std::size_t i = 0; i < n; ++i) {
            // The run ABC gives AB, BC and C. A query gives AB and BC but drops the trailing
            // single C, since a document holds C alone only at the end of a run. A run of one
            // character gives that character both ways.
            int end = run[i].End;
            if (i + 1 < n) {
                end = run[i + 1].End;
            } else if (ForQuery && n > 1) {
                break;
            }
            const int rc =
                Emit(std::string_view(Text + run[i].Start, std::size_t(end - run[i].Start)),
                     run[i].Start, end);
            if (rc != SQLITE_OK) return rc;
        }
        run.clear();
        return SQLITE_OK;
    };
    // Appends a character of the word in UTF-16 (the form full case folding takes).
    auto append_utf16 = [&word](UChar32 c) {
        char16_t units[2];
        int32_t n = 0;
        UBool error = false;
        U16_APPEND(units, n, 2, c, error);
        if (!error) word.append(units, std::size_t(n));
    };
    int i = 0;
    while (i < Length) {
        const int start = i;
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(Text), i, Length, c);
        // An ill-formed UTF-8 sequence counts as a separator.
        const TCharKind kind = c < 0 ? TCharKind::kSeparator : KindOf(c);
        // A non-word character ends the pending word and a non-run character ends the pending run.
        // So "abc日本" yields the word "abc", then the run "日本".
        if (kind != TCharKind::kWord) {
            if (const int rc = flush_word(); rc != SQLITE_OK) return rc;
        }
        if (kind != TCharKind::kRun) {
            if (const int rc = flush_run(); rc != SQLITE_OK) return rc;
        }
        if (kind == TCharKind::kWord) {
            if (word_start < 0) word_start = start;
            if (word_ascii && c >= 0x80) {
                // The word so far, all ASCII, in UTF-16 before its first other character.
                word_ascii = false;
                // The word's earlier bytes are all ASCII, so each byte is also its UTF-16 unit.
                for (int k = word_start; k < start; ++k) word.push_back(char16_t(Text[k]));
            }
            if (!word_ascii) append_utf16(c);
            word_end = i;
        } else if (kind == TCharKind::kRun) {
            run.push_back({c, start, i});
        }
    }
    if (const int rc = flush_word(); rc != SQLITE_OK) return rc;
    return flush_run();
}

// The full-text module's tokenizer object: stateless, one shared instance.
struct TTokenizerInstance {};
// The tokenizer keeps no state; its address is only handed back to FTS5.
TTokenizerInstance g_instance;

int TokenizerCreate(void*, const char**, int, Fts5Tokenizer** Out) {
    *Out = reinterpret_cast<Fts5Tokenizer*>(&g_instance);
    return SQLITE_OK;
}

void TokenizerDelete(Fts5Tokenizer*) {}

int TokenizerRun(Fts5Tokenizer*, void* Ctx, int Flags, const char* Text, int Length,
                 int (*Token)(void*, int, const char*, int, int, int)) {
    // Query mode affects only how a run is cut. Every token is passed with flag 0, and any result
    // other than SQLITE_OK stops the tokenizing.
    const bool for_query = (Flags & FTS5_TOKENIZE_QUERY) != 0;
    return Tokenize(Text, Length, for_query, [&](std::string_view token, int start, int end) {
        return Token(Ctx, 0, token.data(), int(token.size()), start, end);
    });
}

fts5_api* FullTextApi(sqlite3* Db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // fts5() writes the API pointer through the bound pointer of type "fts5_api_ptr". Without the
    // FTS5 module the prepare fails and nullptr comes back.
    if (sqlite3_prepare_v2(Db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
    sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return api;
}

// Where a query term stands after its text was scanned.
struct TTermShape {
    bool Searchable = false;  // yields at least one token
    bool EndsInLoneRunChar = false;
};

// For example, "abc日" ends in a run of 1 (true), "日本" in a run of 2 (false), and "日a" in a word
// (false). Trailing separators do not change the result, so "日." gives true.
TTermShape ShapeOf(std::u16string_view Term) {
    TTermShape shape;
    int run_length = 0;
    std::size_t i = 0;
    while (i < Term.size()) {
        UChar32 c = 0;
        U16_NEXT(Term.data(), i, Term.size(), c);
        const TCharKind kind = KindOf(c);
        if (kind != TCharKind::kSeparator) shape.Searchable = true;
        run_length = kind == TCharKind::kRun ? run_length + 1 : 0;
        if (kind != TCharKind::kSeparator) shape.EndsInLoneRunChar = run_length == 1;
    }
    return shape;
}

std::string Utf16ToUtf8Text(std::u16string_view Text) {
    std::string out;
    std::size_t i = 0;
    while (i < Text.size()) {
        UChar32 c = 0;
        U16_NEXT(Text.data(), i, Text.size(), c);
        // An unpaired surrogate becomes U+FFFD.
        AppendUtf8(out, c < 0 ? 0xFFFD : c);
    }
    return out;
}

}  // namespace

int RegisterSearchTokenizer(sqlite3* Db) {
    fts5_api* api = FullTextApi(Db);
    if (!api) return SQLITE_ERROR;
    // The struct is static because SQLite keeps a pointer to it; every connection gets the same
    // one.
    static fts5_tokenizer tokenizer = {&TokenizerCreate, &TokenizerDelete, &TokenizerRun};
    return api->xCreateTokenizer(api, kSearchTokenizerName, nullptr, &tokenizer, nullptr);
}

// Terms split on space, tab, CR, LF and the ideographic space. A double quote starts a phrase that
// runs to the next quote or to the end. For example, foo "bar baz" qu* gives "foo" AND "bar baz"
// AND "qu" *.
std::string BuildMatchExpression(std::u16string_view Query) {
    std::string expression;
    std::size_t i = 0;
    while (i < Query.size()) {
        const char16_t c = Query[i];
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\x3000') {
            ++i;
            continue;
        }
        std::u16string_view term;
        if (c == u'"') {
            const std::size_t close = Query.find(u'"', i + 1);
            const std::size_t end = close == std::u16string_view::npos ? Query.size() : close;
            term = Query.substr(i + 1, end - i - 1);
            i = close == std::u16string_view::npos ? end : close + 1;
        } else {
            std::size_t end = i;
            while (end < Query.size() && Query[end] != u' ' && Query[end] != u'\t' &&
                   Query[end] != u'\n' && Query[end] != u'\r' && Query[end] != u'\x3000' &&
                   Query[end] != u'"')
                ++end;
            term = Query.substr(i, end - i);
            i = end;
        }
        bool prefix = false;
        // A star right after a closing quote marks a prefix; for unquoted terms the stars are
        // still part of the term and are removed below.
        if (i < Query.size() && Query[i] == u'*') {
            prefix = true;
            ++i;
        }
        while (!term.empty() && term.back() == u'*') {
            prefix = true;
            term.remove_suffix(1);
        }
        const TTermShape shape = ShapeOf(term);
        // A term of separators alone, such as "--", is skipped. A query of such terms yields "",
        // for which Search returns no hits.
        if (!shape.Searchable) continue;
        std::string quoted = "\"";
        for (char ch : Utf16ToUtf8Text(term)) {
            quoted += ch;
            // A double quote inside is doubled, as FTS5 strings require.
            if (ch == '"') quoted += '"';
        }
        quoted += '"';
        // A trailing lone run character is indexed only as the first half of a pair, so the prefix
        // star lets "京" match "京都".
        if (prefix || shape.EndsInLoneRunChar) quoted += " *";
        if (!expression.empty()) expression += " AND ";
        expression += quoted;
    }
    return expression;
}

}  // namespace pgh
