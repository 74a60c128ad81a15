#pragma once
// The tokens of the SQL dialect and the tokenizer that cuts a statement text into them.
//
// The tokenizer never fails: characters it cannot place become part of a word, an unterminated
// quote is an ordinary character and an unterminated block comment runs to the end of the text.
// Every token carries the line and character (both from 1) where it starts; the end-of-statement
// token stands at the ";" or just behind the last character of the text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pgh {

enum class TUdbSQLToken : std::uint8_t {
    // Identifiers: a word followed by a dot is a table name, a word after a dot and every other
    // plain or bracketed word is a field name (parsers take any of the three where a name goes).
    utTableName,
    utTableAlias,
    utFieldName,
    utStringLiteral,  // '...'
    utValue,          // "...", `...`, #...#
    utNumber,
    utComment,
    utComma,
    utLeftParen,
    utRightParen,
    utPlus,
    utMinus,
    utStar,
    utSlash,
    utCompare,  // =, <>, <, >, <=, >= (and malformed runs of these, refused by the parsers)
    utConcat,   // ||
    utParameter,
    utAggFunc,   // COUNT, AVG, SUM, MAX, MIN
    utStrFunc,   // UPPER, LOWER, SUBSTRING, TRIM
    utDataType,  // type words that are no keyword: DEC, REAL, DOUBLE, PRECISION, DOUBLE PRECISION
    utEndOfStatement,
    utADD,
    utALL,
    utALTER,
    utAND,
    utANY,
    utAS,
    utASC,
    utASCENDING,
    utAUTOINC,
    utBETWEEN,
    utBLOB,
    utBOOLEAN,
    utBY,
    utCASE,
    utCAST,
    utCHAR,
    utCHARACTER,
    utCOALESCE,
    utCOLUMN,
    utCREATE,
    utCROSS,
    utCURRENT_DATE,
    utCURRENT_TIME,
    utCURRENT_TIMESTAMP,
    utDATE,
    utDATETIME,
    utDAY,
    utDECIMAL,
    utDELETE,
    utDESC,
    utDESCENDING,
    utDISTINCT,
    utDROP,
    utESCAPE,
    utEXISTS,
    utEXTRACT,
    utFALSE,
    utFLOAT,
    utFOR,
    utFROM,
    utFULL,
    utGROUP,
    utHAVING,
    utHOUR,
    utIDENT_CURRENT,
    utIN,
    utINDEX,
    utINNER,
    utINSERT,
    utINT,
    utINTEGER,
    utINTO,
    utIS,
    utJOIN,
    utKEY,
    utLEFT,
    utLIKE,
    utMINUTE,
    utMONEY,
    utMONTH,
    utNATURAL,
    utNOT,
    utNULL,
    utNULLIF,
    utNUMERIC,
    utON,
    utOR,
    utORDER,
    utOUTER,
    utPLAN,
    utPRIMARY,
    utRIGHT,
    utSECOND,
    utSELECT,
    utSET,
    utSMALLINT,
    utSOME,
    utTABLE,
    utTEMPORARY,
    utTHEN,
    utTIME,
    utTIMESTAMP,
    utTO,
    utTRUE,
    utTYPE,
    utUNION,
    utUNIQUE,
    utUPDATE,
    utUSING,
    utVALUES,
    utVARCHAR,
    utWHEN,
    utWHERE,
    utYEAR,
    utGROUPBY,     // GROUP BY
    utORDERBY,     // ORDER BY
    utPRIMARYKEY,  // PRIMARY KEY
};

struct TUdbTokenItem {
    TUdbSQLToken Kind = TUdbSQLToken::utEndOfStatement;
    std::string Text;  // as written, quotes removed and doubled quotes made single
    int Line = 1;
    int Char = 1;
    bool Quoted = false;  // written in quotes or brackets

    bool Is(TUdbSQLToken kind) const { return Kind == kind; }
};

bool IsIdentifierToken(TUdbSQLToken kind);
bool IsKeywordToken(TUdbSQLToken kind);

// Cuts the whole text into tokens; each ";" and the end of the text give an end-of-statement
// token, so the result always ends with one. Comments are dropped.
std::vector<TUdbTokenItem> TokenizeSQL(std::string_view text);

}  // namespace pgh
