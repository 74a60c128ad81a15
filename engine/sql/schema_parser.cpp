/*
 * Parses CREATE TABLE, CREATE INDEX, ALTER TABLE and DROP TABLE/INDEX into a TUdbSchemaStatement.
 * TUdbSchemaManipulationParser consumes the leading keyword and dispatches on the tokens after it.
 * Column definitions go through TUdbDataTypeParser, which also serves casts with a different set
 * of allowed types. Every check calls ctx_.Fail, and the first failure ends the parse.
 */
#include <string>

#include "engine/sql/expr_parser.h"
#include "engine/sql/schema_parser.h"
#include "engine/sql/sql_messages.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

using K = TUdbSQLToken;
using FT = TFieldType;

// Name tokens of kind utTableName are refused wherever a bare table, column or index name is
// required.
bool IsPlainName(const TUdbTokenItem& t) {
    return IsNameToken(t) && !t.Is(K::utTableName);
}

// An index field list is stored as one string separated by ';': {"a", "b"} becomes "a;b".
std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += ';';
        out += name;
    }
    return out;
}

}  // namespace

// Only a number token without '.' and of at most nine characters is accepted, so std::stoi cannot
// overflow int. For example "12" gives 12, while "1.5" and "1234567890" fail with the given
// message.
int TUdbDataTypeParser::ParseSizeNumber(const char* message) {
    const TUdbTokenItem& t = ctx_.Cur();
    if (!t.Is(K::utNumber) || t.Text.find('.') != std::string::npos || t.Text.size() > 9)
        ctx_.Fail(message);
    ctx_.Next();
    return std::stoi(t.Text);
}

// Types without arguments break out of the switch and share the one Next at the end. CHAR, DECIMAL
// and BLOB consume their own tokens, including the parenthesised arguments, and return.
void TUdbDataTypeParser::Parse(TUsage usage, TUdbColumnDef& column) {
    const TUdbTokenItem& t = ctx_.Cur();
    const bool cast = usage == TUsage::Cast;
    TFieldDef& field = column.Field;
    auto open = [&] { return ctx_.Accept(K::utLeftParen); };
    auto close = [&] {
        if (!ctx_.Accept(K::utRightParen)) ctx_.Fail(sqlmsg::kMissingRightParen);
    };
    switch (t.Kind) {
        case K::utCHAR:
        case K::utCHARACTER:
        case K::utVARCHAR:
            ctx_.Next();
            field.DataType = FT::ftString;
            // Strings need a positive length: CHAR(20) gives Size 20, CHAR(0) fails.
            if (!open()) ctx_.Fail(sqlmsg::kLengthNotSpecified);
            field.Size = ParseSizeNumber(sqlmsg::kLengthNotSpecified);
            if (field.Size <= 0) ctx_.Fail(sqlmsg::kLengthNotSpecified, t);
            close();
            return;
        case K::utINT:
        case K::utINTEGER:
            field.DataType = FT::ftInteger;
            break;
        case K::utSMALLINT:
            field.DataType = FT::ftSmallint;
            break;
        case K::utDATE:
            field.DataType = FT::ftDate;
            break;
        case K::utTIME:
            field.DataType = FT::ftTime;
            break;
        case K::utTIMESTAMP:
        case K::utDATETIME:
            field.DataType = FT::ftDateTime;
            break;
        case K::utBOOLEAN:
            field.DataType = FT::ftBoolean;
            break;
        case K::utMONEY:
            field.DataType = FT::ftCurrency;
            break;
        case K::utAUTOINC:
            // AUTOINC and BLOB may define a column but are refused as a cast target.
            if (cast) ctx_.Fail(sqlmsg::kDataTypeInvalid);
            field.DataType = FT::ftAutoInc;
            break;
        case K::utDECIMAL:
        case K::utNUMERIC:
            ctx_.Next();
            field.DataType = FT::ftFloat;
            // Precision and scale are optional. DECIMAL(5,2) gives Precision 5 and Scale 2, while
            // DECIMAL(5,7) fails at the scale token.
            if (open()) {
                column.Precision = ParseSizeNumber(sqlmsg::kLengthNotSpecified);
                if (ctx_.Accept(K::utComma)) {
                    const TUdbTokenItem& scale = ctx_.Cur();
                    column.Scale = ParseSizeNumber(sqlmsg::kScaleInvalid);
                    if (column.Scale > column.Precision) ctx_.Fail(sqlmsg::kScaleInvalid, scale);
                }
                close();
            }
            return;
        case K::utBLOB:
            if (cast) ctx_.Fail(sqlmsg::kDataTypeInvalid);
            ctx_.Next();
            field.DataType = FT::ftBlob;
            if (open()) {
                field.Size = ParseSizeNumber(sqlmsg::kLengthNotSpecified);
                if (ctx_.Accept(K::utComma)) {
                    // The optional second argument picks the subtype: 1 gives ftMemo, 3 ftFmtMemo,
                    // 5 ftGraphic, and any other number keeps ftBlob.
                    int subtype = ParseSizeNumber(sqlmsg::kDataTypeInvalid);
                    field.DataType = subtype == 1   ? FT::ftMemo
                                     : subtype == 3 ? FT::ftFmtMemo
                                     : subtype == 5 ? FT::ftGraphic
                                                    : FT::ftBlob;
                }
                close();
            }
            return;
        case K::utFLOAT:
        case K::utDataType:  // DEC, REAL, DOUBLE [PRECISION]
            // These types map to ftFloat only inside a cast; in a column definition they are an
            // unknown data type.
            if (!cast) ctx_.Fail(sqlmsg::kUnknownDatatype);
            field.DataType = FT::ftFloat;
            break;
        default:
            ctx_.Fail(sqlmsg::kUnknownDatatype);
    }
    ctx_.Next();
}

std::unique_ptr<TUdbSchemaStatement> TUdbSchemaManipulationParser::Parse() {
    auto stmt = std::make_unique<TUdbSchemaStatement>();
    // Next returns the consumed keyword. ParseOne sends only CREATE, ALTER and DROP here, so the
    // last branch handles DROP.
    const TUdbTokenItem& first = ctx_.Next();
    if (first.Is(K::utCREATE)) {
        if (ctx_.Accept(K::utTABLE))
            ParseCreateTable(*stmt);
        else if (ctx_.At(K::utUNIQUE) || ctx_.At(K::utASC) || ctx_.At(K::utDESC) ||
                 ctx_.At(K::utINDEX))
            ParseCreateIndex(*stmt);
        else
            ctx_.Fail(sqlmsg::kCreateInvalid);
    } else if (first.Is(K::utALTER)) {
        ParseAlterTable(*stmt);
    } else {
        ParseDrop(*stmt);
    }
    // A schema statement must end after its last clause, so "DROP TABLE t x" fails here.
    if (!ctx_.AtEnd()) ctx_.Fail(sqlmsg::kTokensBeyondEnd + ctx_.Cur().Text);
    return stmt;
}

void TUdbSchemaManipulationParser::ParseCreateTable(TUdbSchemaStatement& stmt) {
    stmt.Action = TUdbSchemaAction::usaCreateTable;
    stmt.Temporary = ctx_.Accept(K::utTEMPORARY);
    if (!IsPlainName(ctx_.Cur())) ctx_.Fail(sqlmsg::kCreateInvalid);
    stmt.Token = ctx_.Cur();
    stmt.TableName = ctx_.Next().Text;
    if (!ctx_.Accept(K::utLeftParen)) ctx_.Fail(sqlmsg::kCreateInvalid);
    for (;;) {
        // A PRIMARY entry checks its columns against those defined so far, so it must follow them.
        // A second PRIMARY entry fails at its keyword.
        if (ctx_.At(K::utPRIMARY)) {
            const TUdbTokenItem& at = ctx_.Next();
            for (const TIndexDef& index : stmt.Indexes)
                if (index.Options & ixPrimary) ctx_.Fail(sqlmsg::kOnePrimaryIndex, at);
            std::vector<std::string> columns = ParseIndexColumns();
            // Column names are compared case-insensitively in ASCII. An unknown name fails with
            // the name placed before kNotIndexField.
            for (const std::string& name : columns) {
                bool known = false;
                for (const TUdbColumnDef& column : stmt.Columns)
                    known = known || AsciiSameText(column.Field.Name, name);
                if (!known) ctx_.Fail(name + sqlmsg::kNotIndexField, at);
            }
            // The primary index gets an empty name.
            stmt.Indexes.push_back(TIndexDef{"", JoinNames(columns), ixPrimary});
        } else {
            if (!IsPlainName(ctx_.Cur())) ctx_.Fail(sqlmsg::kColumnSpecMissing);
            const TUdbTokenItem& name = ctx_.Next();
            // Duplicates are found case-insensitively, so "a" and "A" collide.
            for (const TUdbColumnDef& column : stmt.Columns)
                if (AsciiSameText(column.Field.Name, name.Text))
                    ctx_.Fail(sqlmsg::kFieldExists, name);
            TUdbColumnDef column;
            column.Field.Name = name.Text;
            TUdbDataTypeParser(ctx_).Parse(TUdbDataTypeParser::TUsage::ColumnDefinition, column);
            // NOT counts only when NULL follows it. A lone NOT stays current and then fails the
            // comma-or-right-paren check below.
            if (ctx_.At(K::utNOT) && ctx_.Peek(1).Is(K::utNULL)) {
                ctx_.Next();
                ctx_.Next();
                column.Field.Required = true;
            }
            stmt.Columns.push_back(std::move(column));
        }
        if (ctx_.Accept(K::utComma)) continue;
        if (ctx_.Accept(K::utRightParen)) break;
        ctx_.Fail(sqlmsg::kMissingRightParen);
    }
    // A list holding only a PRIMARY entry still fails, because at least one column is required.
    if (stmt.Columns.empty()) ctx_.Fail(sqlmsg::kColumnSpecMissing);
}

std::vector<std::string> TUdbSchemaManipulationParser::ParseIndexColumns() {
    if (!ctx_.Accept(K::utLeftParen)) ctx_.Fail(sqlmsg::kMissingLeftParen);
    // The empty list "()" fails with kNoIndexColumns.
    if (ctx_.At(K::utRightParen)) ctx_.Fail(sqlmsg::kNoIndexColumns);
    std::vector<std::string> columns;
    for (;;) {
        if (!IsPlainName(ctx_.Cur())) ctx_.Fail(sqlmsg::kColumnSpecMissing);
        columns.push_back(ctx_.Next().Text);
        if (ctx_.Accept(K::utComma)) continue;
        if (ctx_.Accept(K::utRightParen)) return columns;
        ctx_.Fail(sqlmsg::kMissingRightParen);
    }
}

void TUdbSchemaManipulationParser::ParseCreateIndex(TUdbSchemaStatement& stmt) {
    stmt.Action = TUdbSchemaAction::usaCreateIndex;
    TIndexDef index;
    // Modifiers are read in the order UNIQUE, then DESC or ASC; ASC is accepted but sets no
    // option.
    if (ctx_.Accept(K::utUNIQUE)) index.Options |= ixUnique;
    if (ctx_.Accept(K::utDESC))
        index.Options |= ixDescending;
    else
        ctx_.Accept(K::utASC);
    if (!ctx_.Accept(K::utINDEX)) ctx_.Fail(sqlmsg::kCreateInvalid);
    if (!IsPlainName(ctx_.Cur())) ctx_.Fail(sqlmsg::kCreateInvalid);
    index.Name = ctx_.Next().Text;
    if (!ctx_.Accept(K::utON)) ctx_.Fail(sqlmsg::kMissingOn);
    // Here TEMPORARY follows ON, as in "CREATE INDEX i ON TEMPORARY t (a)".
    stmt.Temporary = ctx_.Accept(K::utTEMPORARY);
    if (!IsPlainName(ctx_.Cur())) ctx_.Fail(sqlmsg::kExpectedTableName);
    stmt.Token = ctx_.Cur();
    stmt.TableName = ctx_.Next().Text;
    // Checking for "(" first makes a missing column list report kNoIndexColumns instead of
    // kMissingLeftParen.
    if (!ctx_.At(K::utLeftParen)) ctx_.Fail(sqlmsg::kNoIndexColumns);
    index.Fields = JoinNames(ParseIndexColumns());
    stmt.Indexes.push_back(std::move(index));
}

void TUdbSchemaManipulationParser::ParseAlterTable(TUdbSchemaStatement& stmt) {
    stmt.Action = TUdbSchemaAction::usaAlterTable;
    if (!ctx_.Accept(K::utTABLE)) ctx_.Fail(sqlmsg::kAlterInvalid);
    if (!IsPlainName(ctx_.Cur())) ctx_.Fail(sqlmsg::kAlterInvalid);
    stmt.Token = ctx_.Cur();
    stmt.TableName = ctx_.Next().Text;
    // Items are separated by commas, and each may carry an optional COLUMN keyword: "ALTER TABLE t
    // ADD a INT, DROP b" gives two items.
    for (;;) {
        TUdbAlterItem item;
        if (ctx_.Accept(K::utADD))
            item.Action = TUdbAlterAction::uaaAddColumn;
        else if (ctx_.Accept(K::utDROP))
            item.Action = TUdbAlterAction::uaaDropColumn;
        else if (ctx_.Accept(K::utALTER))
            item.Action = TUdbAlterAction::uaaAlterColumn;
        else
            ctx_.Fail(sqlmsg::kAlterInvalid);
        ctx_.Accept(K::utCOLUMN);
        if (!IsPlainName(ctx_.Cur())) ctx_.Fail(sqlmsg::kColumnSpecMissing);
        item.Column.Field.Name = ctx_.Next().Text;
        // A dropped column takes no type. Added and altered columns need a type and may add NOT
        // NULL.
        if (item.Action != TUdbAlterAction::uaaDropColumn) {
            TUdbDataTypeParser(ctx_).Parse(TUdbDataTypeParser::TUsage::ColumnDefinition,
                                           item.Column);
            if (ctx_.At(K::utNOT) && ctx_.Peek(1).Is(K::utNULL)) {
                ctx_.Next();
                ctx_.Next();
                item.Column.Field.Required = true;
            }
        }
        stmt.AlterItems.push_back(std::move(item));
        if (!ctx_.Accept(K::utComma)) break;
    }
}

void TUdbSchemaManipulationParser::ParseDrop(TUdbSchemaStatement& stmt) {
    if (ctx_.Accept(K::utTABLE)) {
        stmt.Action = TUdbSchemaAction::usaDropTable;
        if (!IsPlainName(ctx_.Cur())) ctx_.Fail(sqlmsg::kDropInvalid);
        stmt.Token = ctx_.Cur();
        stmt.TableName = ctx_.Next().Text;
        return;
    }
    if (!ctx_.Accept(K::utINDEX)) ctx_.Fail(sqlmsg::kDropInvalid);
    stmt.Action = TUdbSchemaAction::usaDropIndex;
    // "DROP INDEX table index" or "DROP INDEX table.index".
    if (!IsNameToken(ctx_.Cur())) ctx_.Fail(sqlmsg::kDropInvalid);
    stmt.Token = ctx_.Cur();
    stmt.TableName = ctx_.Next().Text;
    // The index name may also be the PRIMARY keyword. DropsPrimary comes from a case-insensitive
    // compare of its text with "primary".
    if (!IsNameToken(ctx_.Cur()) && !ctx_.At(K::utPRIMARY)) ctx_.Fail(sqlmsg::kDropInvalid);
    stmt.IndexName = ctx_.Next().Text;
    stmt.DropsPrimary = AsciiSameText(stmt.IndexName, "primary");
}

}  // namespace pgh
