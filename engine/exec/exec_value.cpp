/*
 * Conversions and comparisons of TUdbSQLValue shared by query execution: parsing numeric text,
 * ordering values of mixed kinds, turning values into text or into a field type's representation,
 * and matching LIKE patterns. The variant's alternatives are read by index, 1 boolean, 2 integer,
 * 3 float and 4 string, matching the value kinds the table interface lists. Failures are raised
 * through RaiseSQLError, which reports kErrSQL under TUdbQuery.Execute unless another operation is
 * named.
 */
#include "engine/exec/exec_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/errors/udb_error.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/sql_resolver.h"

namespace pgh {

namespace {

// Accepts a number surrounded only by spaces: " 12.5 " gives 12.5, "1e3" gives 1000, while "12x"
// and "" give nullopt.
std::optional<double> ParseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.c_str();
    while (*begin == ' ') ++begin;
    char* end = nullptr;
    double d = std::strtod(begin, &end);
    if (end == begin) return std::nullopt;
    while (*end == ' ') ++end;
    if (*end != '\0') return std::nullopt;
    return d;
}

bool IsTemporal(TFieldType t) {
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime;
}

}  // namespace

void RaiseSQLError(const std::string& detail, std::string_view operation) {
    RaiseUdbError(kErrSQL, detail, "TUdbQuery",
                  operation.empty() ? "TUdbQuery.Execute" : operation);
}

// Booleans count as numeric; NumericValue turns true into 1 and false into 0.
bool IsNumericValue(const TUdbSQLValue& v) {
    return v.index() == 1 || v.index() == 2 || v.index() == 3;
}

double NumericValue(const TUdbSQLValue& v) {
    if (const bool* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return double(*i);
    if (const double* d = std::get_if<double>(&v)) return *d;
    return 0;
}

// Two integers compare exactly, other numeric pairs compare as doubles, and two strings compare
// bytewise. For a mixed pair the string is parsed: 10 against "9" gives 1. Text that is not a
// number puts the numeric value first: 5 against "abc" gives -1.
int CompareSQLValues(const TUdbSQLValue& a, const TUdbSQLValue& b) {
    const bool na = IsNumericValue(a), nb = IsNumericValue(b);
    if (na && nb) {
        const auto* ia = std::get_if<std::int64_t>(&a);
        const auto* ib = std::get_if<std::int64_t>(&b);
        if (ia && ib) return *ia < *ib ? -1 : *ia > *ib ? 1 : 0;
        double x = NumericValue(a), y = NumericValue(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (!na && !nb) {
        int c = std::get<std::string>(a).compare(std::get<std::string>(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const std::string& text = na ? std::get<std::string>(b) : std::get<std::string>(a);
    if (auto parsed = ParseNumber(text)) {
        double x = na ? NumericValue(a) : *parsed, y = na ? *parsed : NumericValue(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return na ? -1 : 1;
}

// Nulls sort before every other value and equal each other: null against 3 gives 0 - 1 = -1.
int CompareForSort(const TUdbSQLValue& a, const TUdbSQLValue& b) {
    if (IsNullValue(a) || IsNullValue(b)) return int(!IsNullValue(a)) - int(!IsNullValue(b));
    return CompareSQLValues(a, b);
}

// Whole floats below 1e15 in magnitude print without a fraction (3.0 gives "3"); other floats use
// the shortest round-trip text (0.1 gives "0.1"). Null gives an empty string.
std::string ValueToText(const TUdbSQLValue& value) {
    switch (value.index()) {
        case 1:
            return std::get<bool>(value) ? "True" : "False";
        case 2:
            return std::to_string(std::get<std::int64_t>(value));
        case 3: {
            double d = std::get<double>(value);
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
                return std::to_string(static_cast<long long>(d));
            char buffer[64];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
            return std::string(buffer, result.ptr);
        }
        case 4:
            return std::get<std::string>(value);
        default:
            return {};
    }
}

// Null passes through unchanged. Integer types keep an integer as is and round other numbers half
// away from zero: 2.5 gives 3, "7.6" gives 8.
TUdbSQLValue ConvertToFieldType(const TUdbSQLValue& value, TFieldType type) {
    using FT = TFieldType;
    if (IsNullValue(value)) return value;
    auto fail = [&]() -> TUdbSQLValue { RaiseSQLError(sqlmsg::kCannotConvertType); };
    switch (type) {
        case FT::ftSmallint:
        case FT::ftInteger:
        case FT::ftWord:
        case FT::ftAutoInc:
        case FT::ftLargeint: {
            double d;
            if (IsNumericValue(value)) {
                if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
                d = NumericValue(value);
            } else if (auto parsed = ParseNumber(std::get<std::string>(value))) {
                d = *parsed;
            } else {
                return fail();
            }
            // Infinite, NaN and too-large values raise the conversion error.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return fail();
            return static_cast<std::int64_t>(std::llround(d));
        }
        case FT::ftFloat:
        case FT::ftCurrency:
        case FT::ftBCD:
            if (IsNumericValue(value)) return NumericValue(value);
            if (auto parsed = ParseNumber(std::get<std::string>(value))) return *parsed;
            return fail();
        case FT::ftDate:
        case FT::ftTime:
        case FT::ftDateTime:
            if (IsNumericValue(value)) {
                double d = NumericValue(value);
                // ftDate drops the day fraction, so 45000.75 becomes 45000.0; time and date-time
                // keep it. Text is parsed by SQLTextToDateTime.
                return type == FT::ftDate ? std::trunc(d) : d;
            }
            return SQLTextToDateTime(std::get<std::string>(value), type);
        case FT::ftBoolean:
            if (IsNumericValue(value)) return NumericValue(value) != 0;
            {
                const std::string& s = std::get<std::string>(value);
                // Only these spellings convert; "yes" raises the conversion error.
                if (s == "True" || s == "TRUE" || s == "true" || s == "1") return true;
                if (s == "False" || s == "FALSE" || s == "false" || s == "0") return false;
            }
            return fail();
        // ftUnknown keeps the value; remaining types become text through ValueToText, e.g. 42
        // becomes "42".
        case FT::ftUnknown:
            return value;
        default:
            if (IsTemporal(type)) return value;
            return ValueToText(value);
    }
}

// Case-sensitive, bytewise match where % stands for any run of bytes and _ for exactly one. The
// length check keeps overlapping head and tail apart: "ab%ba" rejects "aba", though it starts with
// "ab" and ends with "ba".
bool LikeMatch(std::string_view value, std::string_view pattern) {
    // The common shapes "text", "head%tail" and "head%text%" need no backtracking: a prefix, a
    // suffix and at most one search for the middle text.
    const std::size_t wild = pattern.find_first_of("%_");
    if (wild == std::string_view::npos) return value == pattern;
    if (pattern[wild] == '%') {
        const std::string_view head = pattern.substr(0, wild);
        const std::string_view rest = pattern.substr(wild + 1);
        const std::size_t next = rest.find_first_of("%_");
        if (next == std::string_view::npos)
            return value.size() >= head.size() + rest.size() && value.starts_with(head) &&
                   value.ends_with(rest);
        // For "head%mid%" the middle text may appear anywhere after the head.
        if (next + 1 == rest.size() && rest[next] == '%')
            return value.starts_with(head) &&
                   value.substr(head.size()).find(rest.substr(0, next)) != std::string_view::npos;
    }
    // Iterative matching with backtracking to the last "%".
    std::size_t v = 0, p = 0, star_p = std::string_view::npos, star_v = 0;
    // On a mismatch the scan returns to just past the last % and lets it absorb one more value
    // byte; only the latest % is ever retried.
    while (v < value.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '_' || (pattern[p] != '%' && pattern[p] == value[v]))) {
            ++v;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '%') {
            star_p = p++;
            star_v = v;
        } else if (star_p != std::string_view::npos) {
            p = star_p + 1;
            v = ++star_v;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    // Trailing % signs match empty text, so "a_%" matches "ab".
    return p == pattern.size();
}

}  // namespace pgh
