/*
 * Cuts SQL text into tokens in one forward pass, then joins two-word keywords in a second pass
 * over the list. TokenizeSQL runs a fresh TTokenizer. Step reads one token or skips blanks and
 * comments, Advance keeps line and column in step with pos_, and words are looked up upper-cased
 * in KeywordTable. A name followed by a dot becomes a table name, and after_dot_ makes the next
 * pushed token a field name. Quote ends come from per-opener tables that Terminators builds once,
 * from the back.
 */
#include "engine/sql/sql_token.h"

#include <cctype>
#include <string_view>
#include <unordered_map>

#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

using K = TUdbSQLToken;

// Keywords and the names of functions and data types, by their upper-case spelling.
const std::unordered_map<std::string_view, K>& KeywordTable() {
    // Built once on the first call, as a function-local static; the keys view string literals, so
    // they stay valid. GROUP, ORDER, PRIMARY, DOUBLE and PRECISION map to single-word kinds here
    // and are joined with their second word by MergeWordPairs.
    static const std::unordered_map<std::string_view, K> table = {
        {"ADD", K::utADD},
        {"ALL", K::utALL},
        {"ALTER", K::utALTER},
        {"AND", K::utAND},
        {"ANY", K::utANY},
        {"AS", K::utAS},
        {"ASC", K::utASC},
        {"ASCENDING", K::utASCENDING},
        {"AUTOINC", K::utAUTOINC},
        {"BETWEEN", K::utBETWEEN},
        {"BLOB", K::utBLOB},
        {"BOOLEAN", K::utBOOLEAN},
        {"BY", K::utBY},
        {"CASE", K::utCASE},
        {"CAST", K::utCAST},
        {"CHAR", K::utCHAR},
        {"CHARACTER", K::utCHARACTER},
        {"COALESCE", K::utCOALESCE},
        {"COLUMN", K::utCOLUMN},
        {"CREATE", K::utCREATE},
        {"CROSS", K::utCROSS},
        {"CURRENT_DATE", K::utCURRENT_DATE},
        {"CURRENT_TIME", K::utCURRENT_TIME},
        {"CURRENT_TIMESTAMP", K::utCURRENT_TIMESTAMP},
        {"DATE", K::utDATE},
        {"DATETIME", K::utDATETIME},
        {"DAY", K::utDAY},
        {"DECIMAL", K::utDECIMAL},
        {"DELETE", K::utDELETE},
        {"DESC", K::utDESC},
        {"DESCENDING", K::utDESCENDING},
        {"DISTINCT", K::utDISTINCT},
        {"DROP", K::utDROP},
        {"ESCAPE", K::utESCAPE},
        {"EXISTS", K::utEXISTS},
        {"EXTRACT", K::utEXTRACT},
        {"FALSE", K::utFALSE},
        {"FLOAT", K::utFLOAT},
        {"FOR", K::utFOR},
        {"FROM", K::utFROM},
        {"FULL", K::utFULL},
        {"GROUP", K::utGROUP},
        {"HAVING", K::utHAVING},
        {"HOUR", K::utHOUR},
        {"IDENT_CURRENT", K::utIDENT_CURRENT},
        {"IN", K::utIN},
        {"INDEX", K::utINDEX},
        {"INNER", K::utINNER},
        {"INSERT", K::utINSERT},
        {"INT", K::utINT},
        {"INTEGER", K::utINTEGER},
        {"INTO", K::utINTO},
        {"IS", K::utIS},
        {"JOIN", K::utJOIN},
        {"KEY", K::utKEY},
        {"LEFT", K::utLEFT},
        {"LIKE", K::utLIKE},
        {"MINUTE", K::utMINUTE},
        {"MONEY", K::utMONEY},
        {"MONTH", K::utMONTH},
        {"NATURAL", K::utNATURAL},
        {"NOT", K::utNOT},
        {"NULL", K::utNULL},
        {"NULLIF", K::utNULLIF},
        {"NUMERIC", K::utNUMERIC},
        {"ON", K::utON},
        {"OR", K::utOR},
        {"ORDER", K::utORDER},
        {"OUTER", K::utOUTER},
        {"PLAN", K::utPLAN},
        {"PRIMARY", K::utPRIMARY},
        {"RIGHT", K::utRIGHT},
        {"SECOND", K::utSECOND},
        {"SELECT", K::utSELECT},
        {"SET", K::utSET},
        {"SMALLINT", K::utSMALLINT},
        {"SOME", K::utSOME},
        {"TABLE", K::utTABLE},
        {"TEMPORARY", K::utTEMPORARY},
        {"THEN", K::utTHEN},
        {"TIME", K::utTIME},
        {"TIMESTAMP", K::utTIMESTAMP},
        {"TO", K::utTO},
        {"TRUE", K::utTRUE},
        {"TYPE", K::utTYPE},
        {"UNION", K::utUNION},
        {"UNIQUE", K::utUNIQUE},
        {"UPDATE", K::utUPDATE},
        {"USING", K::utUSING},
        {"VALUES", K::utVALUES},
        {"VARCHAR", K::utVARCHAR},
        {"WHEN", K::utWHEN},
        {"WHERE", K::utWHERE},
        {"YEAR", K::utYEAR},
        {"COUNT", K::utAggFunc},
        {"AVG", K::utAggFunc},
        {"SUM", K::utAggFunc},
        {"MAX", K::utAggFunc},
        {"MIN", K::utAggFunc},
        {"UPPER", K::utStrFunc},
        {"LOWER", K::utStrFunc},
        {"SUBSTRING", K::utStrFunc},
        {"TRIM", K::utStrFunc},
        {"DEC", K::utDataType},
        {"REAL", K::utDataType},
        {"DOUBLE", K::utDataType},
        {"PRECISION", K::utDataType},
    };
    return table;
}

// Must equal the length of the longest key in KeywordTable: ClassifyWord sizes its buffer by it
// and gives up on longer words, so a longer keyword added to the table would never be found.
constexpr std::size_t kLongestKeyword = 17;  // CURRENT_TIMESTAMP

K ClassifyWord(std::string_view word) {
    // The early return also keeps the copy below inside the fixed buffer.
    if (word.size() > kLongestKeyword) return K::utFieldName;
    char upper[kLongestKeyword];
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        // Only ASCII a to z are raised, so "select" and "Select" both find SELECT; other bytes
        // pass unchanged, so a word with non-ASCII letters never matches.
        upper[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    const auto& keywords = KeywordTable();
    if (auto it = keywords.find(std::string_view(upper, word.size())); it != keywords.end())
        return it->second;
    return K::utFieldName;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char ClosingQuote(char c) {
    // Returns 0 for a character that opens no quoted token, so callers also use it as the test for
    // an opener; a bracket closes with ']', the others with themselves.
    switch (c) {
        case '\'':
            return '\'';
        case '"':
            return '"';
        case '`':
            return '`';
        case '#':
            return '#';
        case '[':
            return ']';
        default:
            return 0;
    }
}

// Characters that end a word (besides blanks and terminated quotes).
bool IsWordBreak(char c) {
    // '|' is absent because only the pair "||" ends a word; '.' is here so a dot can split a table
    // name from a field name.
    switch (c) {
        case '(':
        case ')':
        case ',':
        case ';':
        case '*':
        case '+':
        case '-':
        case '/':
        case '<':
        case '=':
        case '>':
        case ':':
        case '.':
            return true;
        default:
            return false;
    }
}

// Single use: Run moves the token list out, so each text needs a new tokenizer.
class TTokenizer {
  public:
    explicit TTokenizer(std::string_view text) : text_(text) {}

    std::vector<TUdbTokenItem> Run() {
        tokens_.reserve(text_.size() / 4 + 2);
        while (pos_ < text_.size()) Step();
        // Added before MergeWordPairs and never absorbed by a merge, so the result always ends
        // with it; it stands just behind the text with empty text.
        TUdbTokenItem end;
        end.Kind = K::utEndOfStatement;
        end.Line = line_;
        end.Char = col_;
        tokens_.push_back(end);
        MergeWordPairs();
        return std::move(tokens_);
    }

  private:
    // Reads past the end give '\0', so callers peek ahead without a bounds check.
    char At(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

    void Advance(std::size_t n = 1) {
        // Stops at the end of the text; columns count bytes, so a multi-byte character adds more
        // than one column.
        for (; n > 0 && pos_ < text_.size(); --n, ++pos_) {
            if (text_[pos_] == '\n') {
                ++line_;
                col_ = 1;
            } else {
                ++col_;
            }
        }
    }

    // Finds the end of a quoted token starting at pos_; npos when it is not terminated.
    std::size_t QuoteEnd(std::string* content) {
        // Precondition: text_[pos_] is an opener. With a null content pointer the call only tests
        // whether the quote is terminated, as Word uses it.
        const char open = text_[pos_];
        const char close = ClosingQuote(open);
        const bool doubling = open == '\'' || open == '"';
        const std::size_t end = Terminators(open)[pos_ + 1];
        if (end == std::string_view::npos || !content) return end;
        content->clear();
        for (std::size_t i = pos_ + 1; i < end; ++i) {
            *content += text_[i];
            // The end was found by skipping doubled pairs, so a closing character inside the
            // content is always the first of such a pair: for 'a''b' the content becomes a'b.
            if (doubling && text_[i] == close) ++i;  // a doubled quote stands for one
        }
        return end;
    }

    // For each position p, where a quoted token whose content starts at p ends (npos when it
    // does not end). Computed once per quote character, from the back, so that a text full of
    // unterminated quotes is still read in linear time. Inside single and double quotes a
    // doubled quote is part of the content.
    const std::vector<std::size_t>& Terminators(char open) {
        // Slots follow the openers ', ", `, # and [; any other character also lands in slot 4.
        const int slot = open == '\'' ? 0 : open == '"' ? 1 : open == '`' ? 2 : open == '#' ? 3 : 4;
        std::vector<std::size_t>& term = terminators_[slot];
        if (!term.empty()) return term;
        const char close = ClosingQuote(open);
        const bool doubling = slot < 2;
        const std::size_t n = text_.size();
        // n + 2 entries: index n + 1 can be read for content starting at the end, and p + 1 and p
        // + 2 stay in range for the last character.
        term.assign(n + 2, std::string_view::npos);
        // Trace for 'a''b' at positions 0 to 5: p 5 is a lone quote and ends itself; p 4 takes 5;
        // p 3 is a quote followed by b, so it ends itself; p 2 is a doubled pair and takes term[4]
        // = 5; p 1 takes 5. Content from 1 ends at 5, content from 3 at 3.
        for (std::size_t p = n; p-- > 0;) {
            if (text_[p] != close)
                term[p] = term[p + 1];
            else if (doubling && p + 1 < n && text_[p + 1] == close)
                term[p] = term[p + 2];
            else
                term[p] = p;
        }
        return term;
    }

    void Push(K kind, std::string text, int line, int col, bool quoted = false) {
        TUdbTokenItem& t = tokens_.emplace_back();
        t.Kind = kind;
        t.Text = std::move(text);
        t.Line = line;
        t.Char = col;
        t.Quoted = quoted;
        // The token right after a dot becomes a field name, so t.select gives a field name, except
        // a star (t.* stays a star) and an end-of-statement; every push clears after_dot_, so only
        // one token is affected.
        if (after_dot_ && kind != K::utStar && kind != K::utEndOfStatement) t.Kind = K::utFieldName;
        after_dot_ = false;
    }

    // Each branch consumes at least one character, which lets Run's loop end; comments are tested
    // before '/' becomes a slash, and quotes before words.
    void Step() {
        const char c = text_[pos_];
        const int line = line_, col = col_;
        if (IsBlank(c)) {
            Advance();
            return;
        }
        if (c == '/' && At(pos_ + 1) == '*') {
            std::size_t end = text_.find("*/", pos_ + 2);
            Advance(end == std::string_view::npos ? text_.size() - pos_ : end + 2 - pos_);
            return;
        }
        if (c == '/' && At(pos_ + 1) == '/') {
            while (pos_ < text_.size() && text_[pos_] != '\n') Advance();
            return;
        }
        if (ClosingQuote(c)) {
            std::string content;
            std::size_t end = QuoteEnd(&content);
            if (end != std::string_view::npos) {
                K kind = c == '[' ? K::utFieldName : c == '\'' ? K::utStringLiteral : K::utValue;
                Advance(end + 1 - pos_);
                // A quoted name followed by a dot is a table name, as in [my table].x; in a.[b].c
                // the bracketed b is first forced to a field name by Push, then made a table name
                // by DotAfterName.
                bool dotted = At(pos_) == '.';
                Push(dotted ? K::utTableName : kind, std::move(content), line, col, true);
                if (dotted) DotAfterName();
                return;
            }
            // Word takes the quote as its first character, so 'abc with no end becomes the word
            // 'abc.
            Word();  // an unterminated quote is an ordinary character
            return;
        }
        // '-' is always a minus token, so "--" starts no comment and numbers never carry a sign.
        switch (c) {
            case '(':
                Advance();
                Push(K::utLeftParen, "(", line, col);
                return;
            case ')':
                Advance();
                Push(K::utRightParen, ")", line, col);
                return;
            case ',':
                Advance();
                Push(K::utComma, ",", line, col);
                return;
            case ';':
                Advance();
                Push(K::utEndOfStatement, ";", line, col);
                return;
            case '*':
                Advance();
                Push(K::utStar, "*", line, col);
                return;
            case '+':
                Advance();
                Push(K::utPlus, "+", line, col);
                return;
            case '-':
                Advance();
                Push(K::utMinus, "-", line, col);
                return;
            case '/':
                Advance();
                Push(K::utSlash, "/", line, col);
                return;
            default:
                break;
        }
        if (c == '|' && At(pos_ + 1) == '|') {
            Advance(2);
            Push(K::utConcat, "||", line, col);
            return;
        }
        if (c == '<' || c == '=' || c == '>') {
            // Takes the whole run of <, = and >, so "<=", "<>" and also "=<>" are single tokens.
            std::size_t start = pos_;
            while (pos_ < text_.size() && (At(pos_) == '<' || At(pos_) == '=' || At(pos_) == '>'))
                Advance();
            Push(K::utCompare, std::string(text_.substr(start, pos_ - start)), line, col);
            return;
        }
        if (c == ':') {
            // The colon is left out of the text: ":id," gives the parameter id. Unlike Word, any
            // quote opener ends the name, terminated or not, and a colon right before a break
            // gives an empty name.
            Advance();
            std::size_t start = pos_;
            while (pos_ < text_.size() && !IsBlank(At(pos_)) && !IsWordBreak(At(pos_)) &&
                   !ClosingQuote(At(pos_)) && !(At(pos_) == '|' && At(pos_ + 1) == '|'))
                Advance();
            Push(K::utParameter, std::string(text_.substr(start, pos_ - start)), line, col);
            return;
        }
        if (c >= '0' && c <= '9') {
            // Digits and dots only: "1.2.3" is one number, and "1e5" splits into the number 1 and
            // the word e5.
            std::size_t start = pos_;
            while (pos_ < text_.size() && ((At(pos_) >= '0' && At(pos_) <= '9') || At(pos_) == '.'))
                Advance();
            Push(K::utNumber, std::string(text_.substr(start, pos_ - start)), line, col);
            return;
        }
        // Letters, '_', a lone '|', a dot not taken by a name or number, and every other unplaced
        // byte start a word.
        Word();
    }

    // The dot behind a name: the name is a table name and the next word a field name.
    void DotAfterName() {
        // tokens_ is never empty here, as this runs right after a Push. after_dot_ survives blanks
        // and comments, so in "t. name" the name still becomes a field name.
        TUdbTokenItem& prev = tokens_.back();
        if (prev.Kind != K::utEndOfStatement) prev.Kind = K::utTableName;
        Advance();
        after_dot_ = true;
    }

    void Word() {
        const int line = line_, col = col_;
        std::size_t start = pos_;
        // The first character always belongs to the word. A word holds no line break (a blank
        // ends it), so the column moves by its length.
        ++pos_;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (IsBlank(c) || IsWordBreak(c)) break;
            if (c == '|' && At(pos_ + 1) == '|') break;
            // A quote opener ends the word only if it is terminated: abc'x' gives abc and the
            // string x, while abc'x stays one word.
            if (ClosingQuote(c) && QuoteEnd(nullptr) != std::string_view::npos) break;
            ++pos_;
        }
        col_ += int(pos_ - start);
        std::string word(text_.substr(start, pos_ - start));
        bool dotted = At(pos_) == '.';
        // after_dot_ wins, so t.from gives a field name; only a word with neither dot role is
        // looked up. In a.b.c, b is pushed as a field name and then made a table name by
        // DotAfterName.
        K kind = after_dot_ ? K::utFieldName : dotted ? K::utTableName : ClassifyWord(word);
        Push(kind, std::move(word), line, col);
        if (dotted) DotAfterName();
    }

    // Two-word tokens: GROUP BY, ORDER BY, PRIMARY KEY, DOUBLE PRECISION; DISTINCT is a keyword
    // only right after SELECT.
    void MergeWordPairs() {
        // In place: `out` is the next slot to fill, never ahead of the token being read.
        std::size_t out = 0;
        // Reads token i and writes slot out; out never passes i, so no unread token is overwritten
        // and next at i + 1 is still intact.
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            TUdbTokenItem t = std::move(tokens_[i]);
            const TUdbTokenItem* next = i + 1 < tokens_.size() ? &tokens_[i + 1] : nullptr;
            // Absorbs the next token when it has the given kind; otherwise the lone first word
            // becomes a field name.
            auto merge = [&](K second) {
                if (next && next->Kind == second) {
                    t.Text += " " + next->Text;
                    ++i;
                } else {
                    t.Kind = K::utFieldName;
                }
            };
            if (t.Kind == K::utGROUP || t.Kind == K::utORDER) {
                merge(K::utBY);
            } else if (t.Kind == K::utPRIMARY) {
                merge(K::utKEY);
            } else if (t.Kind == K::utDataType && AsciiSameText(t.Text, "DOUBLE") && next &&
                       next->Kind == K::utDataType && AsciiSameText(next->Text, "PRECISION")) {
                t.Text += " " + next->Text;
                ++i;
            } else if (t.Kind == K::utDISTINCT &&
                       (out == 0 || tokens_[out - 1].Kind != K::utSELECT)) {
                t.Kind = K::utFieldName;
            }
            tokens_[out++] = std::move(t);
        }
        tokens_.resize(out);
    }

    // A view: the caller's text must outlive the tokenizer, which TokenizeSQL ensures by running
    // it at once.
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int col_ = 1;
    bool after_dot_ = false;
    std::vector<TUdbTokenItem> tokens_;
    // One lazily built table per quote opener, indexed by the slot from Terminators.
    std::vector<std::size_t> terminators_[5];
};

}  // namespace

bool IsIdentifierToken(TUdbSQLToken kind) {
    // The tokenizer here assigns only table and field names, but utTableAlias counts as well.
    return kind == K::utTableName || kind == K::utTableAlias || kind == K::utFieldName;
}

bool IsKeywordToken(TUdbSQLToken kind) {
    // Relies on enum order: every kind from utADD on, including utGROUPBY, utORDERBY and
    // utPRIMARYKEY, is a keyword; utAggFunc, utStrFunc and utDataType come before it and are not.
    // A kind added after utYEAR becomes a keyword.
    return kind >= K::utADD;
}

std::vector<TUdbTokenItem> TokenizeSQL(std::string_view text) {
    return TTokenizer(text).Run();
}

}  // namespace pgh
