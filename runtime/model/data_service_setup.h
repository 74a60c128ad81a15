#pragma once
// Making sure the library data service is registered on the machine a program runs on.

#include <string>

namespace pgh {

// When the data service class is not registered, or its registered module file is gone,
// registers the module that lies beside the program: ProgramPath's folder + "/../lib/" +
// "PghDataProvider.so" (as the build tree and an installation lay them out). A working
// registration is left alone. Returns the module path in use, empty when there is none (the
// commands then fail with the cause).
std::string EnsureDataServiceRegistered(const std::string& ProgramPath);

}  // namespace pgh
