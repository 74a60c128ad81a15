#pragma once
// Making sure the library data service is registered on the machine a program runs on.

#include <string>

#include "platform/com/guid.h"

namespace pgh {

// When the data service class is not registered, or its registered module file is gone,
// registers the module that lies beside the program: ProgramPath's folder + "/../lib/" +
// "PghDataProvider.so" (as the build tree and an installation lay them out). A working
// registration is left alone. Returns the module path in use, empty when there is none (the
// commands then fail with the cause).
std::string EnsureDataServiceRegistered(const std::string& ProgramPath);

// The same for any in-process class: registers the module ModuleName (without ".so") that lies
// beside the programs (ModuleBesidePrograms) unless a registered module file of the class exists.
std::string EnsureModuleRegistered(const CLSID& ClassID, const std::string& ProgramPath,
                                   const char* ModuleName);

}  // namespace pgh
