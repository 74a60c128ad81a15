/*
 * A recursive-descent parser that turns SQL expression tokens into a tree of TUdbExpr nodes.
 * Precedence rises along the call chain: ParseCondition handles OR, ParseTerm AND, ParseFactor
 * NOT, ParsePredicate comparisons with IS, BETWEEN, IN and LIKE, ParseValue + - and ||,
 * ParseProduct * and /, ParseUnary signs, and ParsePrimary operands; so a = 1 OR b = 2 AND c = 3
 * groups the AND first. Binary operators are left-associative. Checked records each node's height
 * and fails past the context's limit, and the context's options decide whether arithmetic,
 * subqueries and parameters are allowed.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "engine/sql/expr_parser.h"
#include "engine/sql/schema_parser.h"
#include "engine/sql/select_parser.h"
#include "engine/sql/sql_messages.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

using K = TUdbSQLToken;
using Op = TUdbExprOperator;
using NK = TUdbExprNodeKind;

// The operator of a comparison token; NOTDEFINED for a malformed run such as "=<".
Op CompareOperator(const std::string& text) {
    if (text == "=") return Op::ueoEQ;
    if (text == "<>") return Op::ueoNE;
    if (text == "<") return Op::ueoLT;
    if (text == ">") return Op::ueoGT;
    if (text == "<=") return Op::ueoLE;
    if (text == ">=") return Op::ueoGE;
    return Op::ueoNOTDEFINED;
}

TUdbExprPtr Binary(NK kind, Op op, const TUdbTokenItem& token, TUdbExprPtr left,
                   TUdbExprPtr right) {
    // Sets the height itself because the predicate paths build Binary nodes without calling
    // Checked on each; ParsePredicate's Checked then recomputes only the root.
    TUdbExprPtr node = MakeExprNode(kind, op, token);
    node->Height = 1 + std::max(left->Height, right->Height);
    node->Children.push_back(std::move(left));
    node->Children.push_back(std::move(right));
    return node;
}

bool TextIs(const TUdbTokenItem& t, const char* word) {
    // Soft keywords such as DISTINCT or LEADING are recognized only as unquoted identifiers, so a
    // quoted one stays a name.
    return !t.Quoted && IsIdentifierToken(t.Kind) && AsciiSameText(t.Text, word);
}

}  // namespace

// String literals and utValue tokens count too, so quoted text can stand where a name is expected.
bool IsNameToken(const TUdbTokenItem& token) {
    return IsIdentifierToken(token.Kind) || token.Kind == K::utValue ||
           token.Kind == K::utStringLiteral;
}

void TUdbExprParser::ExpectRightParen() {
    if (!ctx_.Accept(K::utRightParen)) ctx_.Fail(sqlmsg::kMissingRightParen);
}

void TUdbExprParser::CheckArithmetic(const TUdbTokenItem& op) {
    // Called for + - * / and unary signs only; the || concatenation operator is allowed even when
    // arithmetic is off.
    if (!ctx_.Options().AllowArithmetic) ctx_.Fail(sqlmsg::kArithmeticNotSupported, op);
}

// Height is one more than the tallest child, a leaf being 1: for a + b + c the inner sum has 2 and
// the outer 3, so a long chain of one operator reaches kMaxExprHeight as surely as deep
// parentheses do.
TUdbExprPtr TUdbExprParser::Checked(TUdbExprPtr node) {
    int height = 1;
    for (const TUdbExprPtr& child : node->Children) height = std::max(height, child->Height + 1);
    node->Height = height;
    if (height > TUdbParseContext::kMaxExprHeight) ctx_.Fail("Invalid token", node->Token);
    return node;
}

TUdbExprPtr TUdbExprParser::ParseCondition() {
    // The guard is held across the whole OR chain; NOT and sign prefixes take their own guard
    // because they recurse into themselves.
    TUdbNestingGuard guard(ctx_);
    TUdbExprPtr left = ParseTerm();
    while (ctx_.At(K::utOR)) {
        const TUdbTokenItem& op = ctx_.Next();
        left = Checked(Binary(NK::enkLogicalOperator, Op::ueoOR, op, std::move(left), ParseTerm()));
    }
    return left;
}

TUdbExprPtr TUdbExprParser::ParseTerm() {
    TUdbExprPtr left = ParseFactor();
    while (ctx_.At(K::utAND)) {
        const TUdbTokenItem& op = ctx_.Next();
        left =
            Checked(Binary(NK::enkLogicalOperator, Op::ueoAND, op, std::move(left), ParseFactor()));
    }
    return left;
}

TUdbExprPtr TUdbExprParser::ParseFactor() {
    // NOT binds tighter than AND, so NOT a = 1 AND b = 2 negates only the first comparison; NOT
    // NOT x nests two nodes.
    if (ctx_.At(K::utNOT)) {
        TUdbNestingGuard guard(ctx_);
        const TUdbTokenItem& op = ctx_.Next();
        TUdbExprPtr node = MakeExprNode(NK::enkLogicalOperator, Op::ueoNOT, op);
        node->Children.push_back(ParseFactor());
        return Checked(std::move(node));
    }
    return ParsePredicate();
}

TUdbExprPtr TUdbExprParser::ParsePredicate() {
    return Checked(ParsePredicateInner());
}

TUdbExprPtr TUdbExprParser::ParsePredicateInner() {
    TUdbExprPtr value = ParseValue();
    const TUdbTokenItem& at = ctx_.Cur();
    if (at.Is(K::utCompare)) {
        Op op = CompareOperator(at.Text);
        if (op == Op::ueoNOTDEFINED) ctx_.Fail(sqlmsg::kInvalidToken);
        ctx_.Next();
        // For x = ANY (SELECT ...) the quantifier is stored on the relational node, while its
        // subquery child stays unspecified; SOME is treated as ANY.
        if (ctx_.At(K::utANY) || ctx_.At(K::utSOME) || ctx_.At(K::utALL)) {
            const TUdbTokenItem& q = ctx_.Next();
            auto quantifier =
                q.Is(K::utALL) ? TUdbSubqueryType::usqAll : TUdbSubqueryType::usqAnyOrSome;
            TUdbExprPtr node = Binary(NK::enkRelOperator, op, at, std::move(value),
                                      ParseSubqueryInParens(TUdbSubqueryType::usqUnspecified, q));
            node->Quantifier = quantifier;
            return node;
        }
        return Binary(NK::enkRelOperator, op, at, std::move(value), ParseValue());
    }
    if (at.Is(K::utIS)) {
        ctx_.Next();
        // IS NULL gives ueoISBLANK and IS NOT NULL gives ueoNOTBLANK, with the tested value as the
        // only child.
        bool negated = ctx_.Accept(K::utNOT);
        if (!ctx_.At(K::utNULL))
            ctx_.Fail(ctx_.AtEnd() ? sqlmsg::kExpressionTerminated : sqlmsg::kInvalidToken);
        ctx_.Next();
        TUdbExprPtr node =
            MakeExprNode(NK::enkNonRelPredicate, negated ? Op::ueoNOTBLANK : Op::ueoISBLANK, at);
        node->Children.push_back(std::move(value));
        return node;
    }
    bool negated = false;
    // NOT is taken here only before BETWEEN, IN or LIKE; any other NOT is left unconsumed and the
    // bare value is returned.
    if (at.Is(K::utNOT) &&
        (ctx_.Peek(1).Is(K::utBETWEEN) || ctx_.Peek(1).Is(K::utIN) || ctx_.Peek(1).Is(K::utLIKE))) {
        ctx_.Next();
        negated = true;
    }
    const TUdbTokenItem& pred = ctx_.Cur();
    // BETWEEN is rewritten into comparisons: x BETWEEN 1 AND 5 becomes (x >= 1) AND (x <= 5), and
    // NOT BETWEEN becomes (x < 1) OR (x > 5). The left operand is cloned because each comparison
    // owns its child. The AND is consumed here, so in x BETWEEN 1 AND 5 AND y = 2 only the second
    // AND reaches ParseTerm.
    if (pred.Is(K::utBETWEEN)) {
        ctx_.Next();
        TUdbExprPtr low = ParseValue();
        if (!ctx_.Accept(K::utAND)) ctx_.Fail(sqlmsg::kMissingBetweenAnd);
        TUdbExprPtr high = ParseValue();
        TUdbExprPtr copy = CloneExpr(*value);
        if (!negated) {
            return Binary(
                NK::enkLogicalOperator, Op::ueoAND, pred,
                Binary(NK::enkRelOperator, Op::ueoGE, pred, std::move(value), std::move(low)),
                Binary(NK::enkRelOperator, Op::ueoLE, pred, std::move(copy), std::move(high)));
        }
        return Binary(
            NK::enkLogicalOperator, Op::ueoOR, pred,
            Binary(NK::enkRelOperator, Op::ueoLT, pred, std::move(value), std::move(low)),
            Binary(NK::enkRelOperator, Op::ueoGT, pred, std::move(copy), std::move(high)));
    }
    // Negation is a flag on the IN node, not a NOT node. The second child is a subquery when "("
    // is followed by SELECT, otherwise a ueoLIST2 node holding the listed values in order, which
    // must not be empty.
    if (pred.Is(K::utIN)) {
        ctx_.Next();
        TUdbExprPtr node = MakeExprNode(NK::enkNonRelPredicate, Op::ueoIN, pred);
        node->Negated = negated;
        node->Children.push_back(std::move(value));
        if (!ctx_.At(K::utLeftParen)) ctx_.Fail(sqlmsg::kMissingLeftParen);
        if (ctx_.Peek(1).Is(K::utSELECT)) {
            node->Children.push_back(
                ParseSubqueryInParens(TUdbSubqueryType::usqUnspecified, ctx_.Cur()));
            return node;
        }
        const TUdbTokenItem& open = ctx_.Next();
        if (ctx_.At(K::utRightParen)) ctx_.Fail(sqlmsg::kInListEmpty);
        TUdbExprPtr list = MakeExprNode(NK::enkNonRelPredicate, Op::ueoLIST2, open);
        for (;;) {
            list->Children.push_back(ParseValue());
            if (ctx_.Accept(K::utComma)) continue;
            if (ctx_.Accept(K::utRightParen)) break;
            ctx_.Fail(sqlmsg::kMissingRightParenOrComma);
        }
        // The list is height-checked here; the IN node itself is checked by ParsePredicate.
        node->Children.push_back(Checked(std::move(list)));
        return node;
    }
    // Children are the value, the pattern and, after ESCAPE, the escape value.
    if (pred.Is(K::utLIKE)) {
        ctx_.Next();
        TUdbExprPtr node = MakeExprNode(NK::enkNonRelPredicate, Op::ueoLIKE, pred);
        node->Negated = negated;
        node->Children.push_back(std::move(value));
        node->Children.push_back(ParseValue());
        if (ctx_.Accept(K::utESCAPE)) node->Children.push_back(ParseValue());
        return node;
    }
    return value;
}

TUdbExprPtr TUdbExprParser::ParseValue() {
    TUdbExprPtr left = ParseProduct();
    for (;;) {
        const TUdbTokenItem& at = ctx_.Cur();
        // || shares the precedence of + and -, so a || b + c groups as (a || b) + c.
        if (at.Is(K::utPlus) || at.Is(K::utMinus)) {
            CheckArithmetic(at);
            ctx_.Next();
            left = Checked(Binary(NK::enkArithOperator, at.Is(K::utPlus) ? Op::ueoADD : Op::ueoSUB,
                                  at, std::move(left), ParseProduct()));
        } else if (at.Is(K::utConcat)) {
            ctx_.Next();
            left = Checked(
                Binary(NK::enkArithOperator, Op::ueoCONT, at, std::move(left), ParseProduct()));
        } else {
            return left;
        }
    }
}

TUdbExprPtr TUdbExprParser::ParseProduct() {
    TUdbExprPtr left = ParseUnary();
    while (ctx_.At(K::utStar) || ctx_.At(K::utSlash)) {
        const TUdbTokenItem& at = ctx_.Cur();
        CheckArithmetic(at);
        ctx_.Next();
        left = Checked(Binary(NK::enkArithOperator, at.Is(K::utStar) ? Op::ueoMUL : Op::ueoDIV, at,
                              std::move(left), ParseUnary()));
    }
    return left;
}

TUdbExprPtr TUdbExprParser::ParseUnary() {
    const TUdbTokenItem& at = ctx_.Cur();
    // A leading + is dropped and yields its operand; each - wraps one ueoMINUS node, so - -x gives
    // two.
    if (at.Is(K::utMinus) || at.Is(K::utPlus)) {
        CheckArithmetic(at);
        TUdbNestingGuard guard(ctx_);
        ctx_.Next();
        TUdbExprPtr operand = ParseUnary();
        if (at.Is(K::utPlus)) return operand;
        TUdbExprPtr node = MakeExprNode(NK::enkArithOperator, Op::ueoMINUS, at);
        node->Children.push_back(std::move(operand));
        return Checked(std::move(node));
    }
    return ParsePrimary();
}

TUdbExprPtr TUdbExprParser::ParseSubqueryInParens(TUdbSubqueryType quantifier,
                                                  const TUdbTokenItem& at) {
    // Callers pick the quantifier: EXISTS passes usqExists, while comparisons and IN pass
    // usqUnspecified. The node's token is the SELECT keyword, and the select parser consumes the
    // query up to the closing parenthesis.
    if (!ctx_.Options().AllowSubqueries) ctx_.Fail(sqlmsg::kSubqueriesNotSupported, at);
    if (!ctx_.Accept(K::utLeftParen)) ctx_.Fail(sqlmsg::kMissingLeftParen);
    if (!ctx_.At(K::utSELECT)) ctx_.Fail(sqlmsg::kMissingSelect);
    TUdbExprPtr node = MakeExprNode(NK::enkSubquery, Op::ueoSUBQUERY, ctx_.Cur());
    node->Quantifier = quantifier;
    node->Subquery = TUdbSelectParser(ctx_).Parse();
    ExpectRightParen();
    return node;
}

TUdbExprPtr TUdbExprParser::ParsePrimary() {
    return Checked(ParsePrimaryInner());
}

TUdbExprPtr TUdbExprParser::ParsePrimaryInner() {
    const TUdbTokenItem& t = ctx_.Cur();
    // A function-name token is parsed as a call only when "(" follows it.
    const bool call = ctx_.Peek(1).Is(K::utLeftParen);
    switch (t.Kind) {
        // A table-name token must be followed by a field name; its text becomes the qualifier and
        // the next token's text the field.
        case K::utTableName: {
            ctx_.Next();
            TUdbExprPtr node = MakeExprNode(NK::enkField, Op::ueoFIELD2, t);
            node->TableName = t.Text;
            if (!ctx_.At(K::utFieldName))
                ctx_.Fail(ctx_.AtEnd() ? sqlmsg::kExpressionTerminated : sqlmsg::kInvalidToken);
            node->FieldName = ctx_.Next().Text;
            return node;
        }
        case K::utFieldName:
        case K::utTableAlias: {
            ctx_.Next();
            TUdbExprPtr node = MakeExprNode(NK::enkField, Op::ueoFIELD2, t);
            node->FieldName = t.Text;
            return node;
        }
        case K::utAggFunc:
        case K::utStrFunc:
            if (!call) {  // a column that happens to be called COUNT or TRIM
                ctx_.Next();
                TUdbExprPtr node = MakeExprNode(NK::enkField, Op::ueoFIELD2, t);
                node->FieldName = t.Text;
                return node;
            }
            return t.Is(K::utAggFunc) ? ParseAggregate() : ParseStringFunction();
        case K::utNumber: {
            errno = 0;
            char* end = nullptr;
            // The whole token must convert and stay in range, since strtod sets ERANGE otherwise;
            // every number is stored as ftFloat.
            double value = std::strtod(t.Text.c_str(), &end);
            if (end != t.Text.c_str() + t.Text.size() || errno == ERANGE)
                ctx_.Fail(sqlmsg::kInvalidToken);
            ctx_.Next();
            return MakeConstNode(value, TFieldType::ftFloat, t);
        }
        case K::utStringLiteral:
        case K::utValue:
            ctx_.Next();
            return MakeConstNode(t.Text, TFieldType::ftString, t);
        case K::utNULL:
            ctx_.Next();
            return MakeConstNode(std::monostate{}, TFieldType::ftUnknown, t);
        case K::utTRUE:
        case K::utFALSE:
            ctx_.Next();
            return MakeConstNode(t.Is(K::utTRUE), TFieldType::ftBoolean, t);
        case K::utParameter: {
            if (!ctx_.Options().AllowParameters) ctx_.Fail(sqlmsg::kParametersNotSupported);
            if (t.Text.empty()) ctx_.Fail(sqlmsg::kParameterNameExpected);
            ctx_.Next();
            TUdbExprPtr node = MakeExprNode(NK::enkParameter, Op::ueoPARAMETER, t);
            node->ParamName = t.Text;
            // The context assigns the parameter's index by name; the node's scope is constant.
            node->ParamIndex = ctx_.AddParam(t.Text);
            node->Scope = TUdbScopeKind::uskConst;
            return node;
        }
        case K::utLeftParen: {
            // A parenthesis holds a whole condition, so (a = 1 OR b = 2) AND c = 3 parses. The
            // inner node is returned with no node of its own for the parentheses, so they add no
            // height.
            if (ctx_.Peek(1).Is(K::utSELECT))
                return ParseSubqueryInParens(TUdbSubqueryType::usqUnspecified, t);
            ctx_.Next();
            if (ctx_.At(K::utRightParen)) ctx_.Fail(sqlmsg::kExpressionEmpty);
            TUdbExprPtr inner = ParseCondition();
            ExpectRightParen();
            return inner;
        }
        case K::utEXISTS:
            ctx_.Next();
            return ParseSubqueryInParens(TUdbSubqueryType::usqExists, t);
        case K::utCAST:
            return ParseCast();
        case K::utEXTRACT:
            return ParseExtract();
        case K::utCURRENT_DATE:
        case K::utCURRENT_TIME:
        case K::utCURRENT_TIMESTAMP: {
            ctx_.Next();
            TUdbExprPtr node = MakeExprNode(NK::enkFunction, Op::ueoFUNC2, t);
            node->Func = t.Is(K::utCURRENT_DATE)   ? TUdbSQLFunction::usqfCurrentDate
                         : t.Is(K::utCURRENT_TIME) ? TUdbSQLFunction::usqfCurrentTime
                                                   : TUdbSQLFunction::usqfCurrentTimestamp;
            return node;
        }
        case K::utIDENT_CURRENT: {
            ctx_.Next();
            // One name token is read as the table and stored in TableName; the node has no
            // children.
            if (!ctx_.Accept(K::utLeftParen)) ctx_.Fail(sqlmsg::kMissingLeftParen);
            if (!IsNameToken(ctx_.Cur())) ctx_.Fail(sqlmsg::kExpectedTableName);
            TUdbExprPtr node = MakeExprNode(NK::enkFunction, Op::ueoFUNC2, t);
            node->Func = TUdbSQLFunction::usqfIdentCurrent;
            node->TableName = ctx_.Next().Text;
            ExpectRightParen();
            return node;
        }
        case K::utEndOfStatement:
            ctx_.Fail(sqlmsg::kExpressionTerminated);
        default:
            ctx_.Fail(sqlmsg::kInvalidToken);
    }
}

TUdbExprPtr TUdbExprParser::ParseAggregate() {
    const TUdbTokenItem& t = ctx_.Next();
    const std::string name = AsciiUpperCase(t.Text);
    // Any other name that reaches here gives ueoMIN.
    Op op = name == "COUNT" ? Op::ueoCOUNT
            : name == "AVG" ? Op::ueoAVG
            : name == "SUM" ? Op::ueoSUM
            : name == "MAX" ? Op::ueoMAX
                            : Op::ueoMIN;
    TUdbExprPtr node = MakeExprNode(NK::enkFunction, op, t);
    node->Scope = TUdbScopeKind::uskAgg;
    // Only reached when the token after the name is "(", so it is skipped without a check.
    ctx_.Next();  // "("
    // COUNT(*) gets no child. Another aggregate given * reaches ParseValue and fails there as an
    // invalid token.
    if (op == Op::ueoCOUNT && ctx_.At(K::utStar)) {
        ctx_.Next();
        ExpectRightParen();
        return node;
    }
    if (TextIs(ctx_.Cur(), "DISTINCT")) {
        ctx_.Next();
        node->AggDistinct = true;
    }
    if (ctx_.At(K::utRightParen)) ctx_.Fail(sqlmsg::kExpressionEmpty);
    node->Children.push_back(ParseValue());
    ExpectRightParen();
    return node;
}

TUdbExprPtr TUdbExprParser::ParseStringFunction() {
    const TUdbTokenItem& t = ctx_.Next();
    const std::string name = AsciiUpperCase(t.Text);
    ctx_.Next();  // "("
    if (name == "UPPER" || name == "LOWER") {
        TUdbExprPtr node =
            MakeExprNode(NK::enkFunction, name == "UPPER" ? Op::ueoUPPER : Op::ueoLOWER, t);
        node->StrFunc = name == "UPPER" ? TUdbSQLStrFunc::usfUpper : TUdbSQLStrFunc::usfLower;
        node->Children.push_back(ParseValue());
        ExpectRightParen();
        return node;
    }
    // Names other than UPPER, LOWER and SUBSTRING are parsed as TRIM below.
    TUdbExprPtr node = MakeExprNode(NK::enkFunction, Op::ueoFUNC2, t);
    if (name == "SUBSTRING") {
        node->Func = TUdbSQLFunction::usqfSubstring;
        node->StrFunc = TUdbSQLStrFunc::usfSubstring;
        node->Children.push_back(ParseValue());
        // Both FROM/FOR and the comma form are accepted, even mixed, as in SUBSTRING(s, 2 FOR 3);
        // the children are the string, the start and the optional length.
        if (!ctx_.Accept(K::utFROM) && !ctx_.Accept(K::utComma))
            ctx_.Fail(sqlmsg::kMissingSubstringFrom);
        node->Children.push_back(ParseValue());
        if (ctx_.Accept(K::utFOR) || ctx_.Accept(K::utComma))
            node->Children.push_back(ParseValue());
        ExpectRightParen();
        return node;
    }
    // TRIM ( [LEADING | TRAILING | BOTH] [characters] FROM value ); TRIM ( value ) trims blanks.
    node->Func = TUdbSQLFunction::usqfTrim;
    node->StrFunc = TUdbSQLStrFunc::usfTrim;
    const TUdbTokenItem& mode = ctx_.Cur();
    if (TextIs(mode, "LEADING") || TextIs(mode, "TRAILING") || TextIs(mode, "BOTH")) {
        node->StrFunc = TextIs(mode, "LEADING")    ? TUdbSQLStrFunc::usfTrimLeading
                        : TextIs(mode, "TRAILING") ? TUdbSQLStrFunc::usfTrimTrailing
                                                   : TUdbSQLStrFunc::usfTrimBoth;
        ctx_.Next();
    }
    TUdbExprPtr characters;
    // The value comes first and then the characters, when given: TRIM(LEADING 'x' FROM name) gives
    // [name, 'x'], TRIM(BOTH FROM name) gives [name], and TRIM(name) gives [name]. Without FROM,
    // only the plain form with no mode is accepted.
    if (!ctx_.At(K::utFROM)) characters = ParseValue();
    if (ctx_.Accept(K::utFROM)) {
        node->Children.push_back(ParseValue());
        if (characters) node->Children.push_back(std::move(characters));
    } else {
        if (!characters || node->StrFunc != TUdbSQLStrFunc::usfTrim)
            ctx_.Fail(ctx_.AtEnd() ? sqlmsg::kExpressionTerminated : sqlmsg::kInvalidToken);
        node->Children.push_back(std::move(characters));
    }
    ExpectRightParen();
    return node;
}

TUdbExprPtr TUdbExprParser::ParseCast() {
    const TUdbTokenItem& t = ctx_.Next();
    if (!ctx_.Accept(K::utLeftParen)) ctx_.Fail(sqlmsg::kMissingLeftParen);
    TUdbExprPtr node = MakeExprNode(NK::enkFunction, Op::ueoFUNC2, t);
    node->Func = TUdbSQLFunction::usqfCast;
    node->Children.push_back(ParseValue());
    if (!ctx_.Accept(K::utAS)) ctx_.Fail(sqlmsg::kMissingCastAs);
    TUdbColumnDef type;
    // Only the type and size of the parsed column definition are kept on the node.
    TUdbDataTypeParser(ctx_).Parse(TUdbDataTypeParser::TUsage::Cast, type);
    node->CastType = type.Field.DataType;
    node->CastSize = type.Field.Size;
    ExpectRightParen();
    return node;
}

TUdbExprPtr TUdbExprParser::ParseExtract() {
    const TUdbTokenItem& t = ctx_.Next();
    if (!ctx_.Accept(K::utLeftParen)) ctx_.Fail(sqlmsg::kMissingLeftParen);
    TUdbExprPtr node = MakeExprNode(NK::enkFunction, Op::ueoFUNC2, t);
    node->Func = TUdbSQLFunction::usqfExtract;
    // The field must be one of the six keywords; FROM and the date-time value follow it.
    switch (ctx_.Cur().Kind) {
        case K::utYEAR:
            node->ExtractField = TUdbExtractField::uefYear;
            break;
        case K::utMONTH:
            node->ExtractField = TUdbExtractField::uefMonth;
            break;
        case K::utDAY:
            node->ExtractField = TUdbExtractField::uefDay;
            break;
        case K::utHOUR:
            node->ExtractField = TUdbExtractField::uefHour;
            break;
        case K::utMINUTE:
            node->ExtractField = TUdbExtractField::uefMinute;
            break;
        case K::utSECOND:
            node->ExtractField = TUdbExtractField::uefSecond;
            break;
        default:
            ctx_.Fail(sqlmsg::kInvalidExtractField);
    }
    ctx_.Next();
    if (!ctx_.Accept(K::utFROM)) ctx_.Fail(sqlmsg::kMissingExtractFrom);
    node->Children.push_back(ParseValue());
    ExpectRightParen();
    return node;
}

}  // namespace pgh
