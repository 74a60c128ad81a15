#pragma once
// The database engine's consistency check of a library file. The data service module, which
// alone links the engine, runs it through its exported entry PghCheckLibraryFile; this side
// finds the module where the data service class is registered, as CreateLibraryFile does.

#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace pgh {

// The module's entry: checks the file FileName and returns in *Problems one line (ending in a
// line feed) per inconsistency the engine found; an empty text when the file is clean. A file
// that cannot be read at all is a failure result carrying its message as error info.
using PghCheckLibraryFileFn = HRESULT (*)(BSTR FileName, BSTR* Problems);
inline constexpr const char* kCheckLibraryFileEntry = "PghCheckLibraryFile";

// The engine's findings for the library file (UTF-8 path), one text per problem. Throws ComError
// with the engine's message when the file cannot be checked, REGDB_E_CLASSNOTREG when no service
// is registered.
std::vector<std::string> CheckLibraryFile(const std::string& FileName);

}  // namespace pgh
