#pragma once
// The database engine's consistency check of a library file. The data service module, which
// alone links the engine, runs it through its exported entry PghCheckLibraryFile; this side
// finds the module where the data service class is registered, as CreateLibraryFile does.

#include <string>
#include <vector>

namespace pgh {

// The engine's findings for the library file (UTF-8 path), one text per problem. Throws ComError
// with the engine's message when the file cannot be checked, REGDB_E_CLASSNOTREG when no service
// is registered.
std::vector<std::string> CheckLibraryFile(const std::string& FileName);

}  // namespace pgh
