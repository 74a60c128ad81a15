#pragma once
// Field lists as the components take them: names separated by ";", blanks around each name
// dropped, empty names skipped.

#include <string>
#include <vector>

namespace pgh {

std::vector<std::string> SplitFieldList(const std::string& text);

}  // namespace pgh
