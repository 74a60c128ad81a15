#pragma once
// The suite's logging hook. The data service and the resource objects call it when they are
// created and destroyed; it returns at once and records nothing. Kept as a function so that a
// build that wants a trace has one place to add it.

#include <string_view>

namespace pgh {

void WriteLog(std::string_view Message);

}  // namespace pgh
