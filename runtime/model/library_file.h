#pragma once
// Making a new, empty library file. The data service module, which alone knows the tables, does
// the work through its exported entry PghCreateLibraryFile; this side finds the module where the
// data service class is registered, so the runtime never links the service.

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace pgh {

// The module's entry: creates the file FileName (which must not exist) as a library named Name
// (the file name without its extension when Name is empty). A failure result carries its
// message as error info.
using PghCreateLibraryFileFn = HRESULT (*)(BSTR FileName, BSTR Name);
inline constexpr const char* kCreateLibraryFileEntry = "PghCreateLibraryFile";

// Creates the library through the registered data service module (texts UTF-8). Throws ComError
// with the service's message on failure, REGDB_E_CLASSNOTREG when no service is registered.
void CreateLibraryFile(const std::string& FileName, const std::string& Name = {});

}  // namespace pgh
