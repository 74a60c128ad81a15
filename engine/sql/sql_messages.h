/*
 * Holds the dialect's error texts as constant C strings, grouped by the part of a statement they
 * concern. Most are complete sentences. A few end in ': ' or a space, or begin with a space, so
 * that a name or token text can be joined to them, and one carries a '%s' placeholder.
 * TUdbParseContext::Fail appends the position suffix to whatever text it receives, so any joining
 * or formatting has to be done before the text is passed to it.
 */
#pragma once
// The fixed texts of the SQL dialect's errors, byte for byte as callers and logs know them,
// misspellings and the grammar's own words for a USING list or a column list included. Parse errors
// are followed by the position suffix (FormatSQLErrorPosition) and raised together as one "SQL
// Error" (code 9645).

namespace pgh::sqlmsg {

// Statements.
inline constexpr const char* kStatementEmpty = "SQL statment is empty";
inline constexpr const char* kUnknownStatementType = "Unrecognised SQL statement type";
// Ends in ': ', so the text of the tokens left over can be appended directly after it.
inline constexpr const char* kTokensBeyondEnd = "Unrecognized tokens beyond end of statement: ";
inline constexpr const char* kCannotOpen = "SQL statement cannot be opened (execute by ExecSQL)";
inline constexpr const char* kCannotExecSQL = "SQL statement cannot be executed by ExecSQL";
inline constexpr const char* kParameterNotFound = "Parameter not found";
inline constexpr const char* kParameterVersionInvalid = "Parameter data version is invalid";

// Select list and FROM.
inline constexpr const char* kMissingSelect = "Missing select token";
inline constexpr const char* kSelectTerminated = "Select clause incorrectly terminated";
// Ends in a space, so a field name appended to it reads as a separate word.
inline constexpr const char* kSelectFieldNotFound = "The Field name cannot be found ";
inline constexpr const char* kExpectedTableName = "Syntax error. Expected table name";
inline constexpr const char* kExpectedCross = "Invalid cross join syntax - expected CROSS";
inline constexpr const char* kUsingMissingLeft = "Missing '(' from using join specification";
inline constexpr const char* kUsingColumnList = "Invalid column list syntax in using specification";
inline constexpr const char* kUsingMissingRight = "Missing ')' from using join specification";
inline constexpr const char* kFromFailed = "Failed to parse FROM clause";
// This text and the next end in ': ' for the field name that follows.
inline constexpr const char* kJoinOnFieldNotFound = "Join ON field not found: ";
inline constexpr const char* kJoinFieldNotFound = "Field not found in join tables: ";
inline constexpr const char* kSelectInFrom = "SELECT statements not supported in FROM clause";

// GROUP BY, HAVING, ORDER BY, UNION.
inline constexpr const char* kOutputNotGrouped =
    "Output column must be specified in Group By clause";
inline constexpr const char* kGroupByNotFound = "Group By column not found";
inline constexpr const char* kGroupByTerminated = "Group By clause incorrectly terminated";
inline constexpr const char* kMissingColumnName = "missing column name descriptor";
inline constexpr const char* kInvalidColumnName = "invalid column name descriptor";
inline constexpr const char* kNoGroupBy = "No group by clause was specified";
inline constexpr const char* kHavingNotInResult =
    "Fields specified in having clause must appear in the result set";
// The '%s' is a printf-style placeholder for the column name and must be replaced before the text
// goes to Fail; otherwise the position suffix would follow a literal '%s'.
inline constexpr const char* kHavingColumnNotFound = "Column name in having clause not found: %s";
inline constexpr const char* kOrderByNotFound =
    "Order by column not found (Order By columns must be in result set)";
// ORDER BY by number counts result columns from 1 (TUdbColumnName::Position), so with three result
// columns only 1 to 3 are in range; 0 and 4 are not.
inline constexpr const char* kOrderByOutOfRange = "Order by column number is out of range";
inline constexpr const char* kOrderByTerminated = "Order By clause incorrectly terminated";
// Concerns the select lists of the queries joined by UNION; for example, SELECT a, b ... UNION
// SELECT c compares two columns against one.
inline constexpr const char* kUnionCounts = "Union statement column counts do not match";
inline constexpr const char* kUnionTerminated = "Union statement was incorrectly terminated";
inline constexpr const char* kUnionResult = "Union result set could not be created";

// Expressions.
inline constexpr const char* kMissingBetweenAnd = "missing AND operator in between predicate";
inline constexpr const char* kMissingLeftParen = "Missing Left Parenthesis";
inline constexpr const char* kInListEmpty = "IN list is empty";
inline constexpr const char* kMissingRightParenOrComma = "Missing Right Parenthesis or comma";
inline constexpr const char* kMissingRightParen = "Missing Right Parenthesis";
inline constexpr const char* kParameterNameExpected = "Parameter name expected but none found";
// By wording, this text, kSubqueriesNotSupported and kArithmeticNotSupported pair with the
// AllowParameters, AllowSubqueries and AllowArithmetic switches of TUdbExprParserOptions.
inline constexpr const char* kParametersNotSupported = "Parameters are not supported";
inline constexpr const char* kExpressionEmpty = "Expression is empty";
inline constexpr const char* kSubqueriesNotSupported = "Subqueries are not supported";
inline constexpr const char* kScopeInvalid = "Scope is invalid";
inline constexpr const char* kMissingSubstringFrom =
    "Missing FROM or COMMA token in SUBSTRING function";
inline constexpr const char* kMissingCastAs = "Missing AS operator in Cast expression";
inline constexpr const char* kInvalidExtractField = "Invalid extract field in EXTRACT expression";
inline constexpr const char* kMissingExtractFrom = "Missing FROM operator in Extract expression";
inline constexpr const char* kExtractTypeInvalid =
    "Extract value expression result type is invalid for extract field";
// TUdbParseContext::Enter fails with this same wording when nesting passes kMaxNesting, so text
// nested too deeply and a stray token report alike.
inline constexpr const char* kInvalidToken = "Invalid token";
inline constexpr const char* kExpressionTerminated = "Expression incorrectly terminated";
inline constexpr const char* kArithmeticNotSupported = "Arithmetic operators not supported";
inline constexpr const char* kTypesDoNotMatch = "Expression data types do not match";
inline constexpr const char* kCannotConvertType = "Cannot convert type";
inline constexpr const char* kCharacterTypeInvalid =
    "Character value expression return type is invalid";
inline constexpr const char* kFieldTypeNotAllowed = "Field type is not allowed in expression";
inline constexpr const char* kTableOrFieldNotFound = "Table and/or field not found";
inline constexpr const char* kFieldNotFound = "Field not found";

// Data types and schema statements.
inline constexpr const char* kUnknownDatatype = "Unknown Datatype";
inline constexpr const char* kDataTypeInvalid = "Data type is invalid";
inline constexpr const char* kLengthNotSpecified = "Data type length/precision not specified";
inline constexpr const char* kScaleInvalid = "Data type scale invalid";
inline constexpr const char* kCreateInvalid = "Create statment is invalid";
inline constexpr const char* kAlterInvalid = "Alter table statment is invalid";
inline constexpr const char* kDropInvalid = "Drop statment is invalid";
inline constexpr const char* kMissingOn = "Missing ON token";
inline constexpr const char* kNoIndexColumns = "No index columns specified";
inline constexpr const char* kColumnSpecMissing = "Column specification is missing";
inline constexpr const char* kTableExists = "Table already exists";
inline constexpr const char* kTableNotFound = "Table not found";
inline constexpr const char* kFieldExists = "Field already exists";
inline constexpr const char* kIndexExists = "Index already exists";
inline constexpr const char* kIndexNotFound = "Index not found";
inline constexpr const char* kIndexFieldCount = "The specified index field count is out of range";
inline constexpr const char* kOnePrimaryIndex = "Only one primary index is permitted per table";
// TUdbSchemaStatement names the primary index "primary" in IndexName and flags it with
// DropsPrimary.
inline constexpr const char* kPrimaryNotDeletable = "The primary index cannot be deleted";
// Begins with a space because the field name is written in front of it.
inline constexpr const char* kNotIndexField = " is not a valid index field for this index";

// INSERT, UPDATE, DELETE.
inline constexpr const char* kInsertSyntax = "Insert statement syntax is incorrect";
inline constexpr const char* kInsertTerminated = "Insert statement incorrectly terminated";
inline constexpr const char* kNoInsertColumns = "No insert columns were specified";
// For example, INSERT INTO t (a, b) VALUES (1) names two columns but gives one value.
inline constexpr const char* kInsertCountMismatch =
    "Number of insert columns does not match number of insert values";
inline constexpr const char* kUpdateSyntax = "Update statement syntax is incorrect";
inline constexpr const char* kUpdateTerminated = "Update statement incorrectly terminated";
inline constexpr const char* kUpdateMissingColumn = "Update statement missing column reference";
// Refers to the '=' between a column and its new value in UPDATE ... SET, from which a
// TUdbAssignment is built.
inline constexpr const char* kMissingAssignment = "Missing assignment (=) token";
inline constexpr const char* kDeleteSyntax = "Delete statement syntax is incorrect";
inline constexpr const char* kDeleteTerminated = "Delete statement incorrectly terminated";

}  // namespace pgh::sqlmsg
