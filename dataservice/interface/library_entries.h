#pragma once
// The data service module's two plain entry points beside its class object: making a new, empty
// library file and the engine's consistency check of one. The module, which alone links the
// engine, exports them; callers find the module where the data service class is registered and
// look the entries up by these names, so they never link the service.

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace pgh {

// Creates the file FileName (which must not exist) as a library named Name (the file name
// without its extension when Name is empty). A failure result carries its message as error info.
using PghCreateLibraryFileFn = HRESULT (*)(BSTR FileName, BSTR Name);
inline constexpr const char* kCreateLibraryFileEntry = "PghCreateLibraryFile";

// Checks the file FileName and returns in *Problems one line (ending in a line feed) per
// inconsistency the engine found; an empty text when the file is clean. A file that cannot be
// read at all is a failure result carrying its message as error info.
using PghCheckLibraryFileFn = HRESULT (*)(BSTR FileName, BSTR* Problems);
inline constexpr const char* kCheckLibraryFileEntry = "PghCheckLibraryFile";

}  // namespace pgh
