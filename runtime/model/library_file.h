#pragma once
// Making a new, empty library file. The data service module, which alone knows the tables, does
// the work through its exported entry PghCreateLibraryFile; this side finds the module where the
// data service class is registered, so the runtime never links the service.

#include <string>

namespace pgh {

// Creates the library through the registered data service module (texts UTF-8). Throws ComError
// with the service's message on failure, REGDB_E_CLASSNOTREG when no service is registered.
void CreateLibraryFile(const std::string& FileName, const std::string& Name = {});

}  // namespace pgh
