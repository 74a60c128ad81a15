#pragma once
// Values written into statement texts. Text is converted to the system code page and quoted
// with every embedded single quote doubled (the dialect reads '' as one quote), so that no text
// can change what a statement does; times are written in the system's default date-time text
// form between single quotes, which the dialect reads back.

#include <string>
#include <string_view>

namespace pgh {

// 'text' with quotes doubled, from wide text.
std::string SqlText(std::u16string_view text);
// 'date-time text' of a date-time value.
std::string SqlTime(double value);

}  // namespace pgh
