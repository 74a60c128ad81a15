#pragma once
// The name of a database's lock file.

#include <string>

namespace pgh {

// The lock file beside `database_path`. A ".udb" database (any case) gets its own path with the
// extension ".lck". Any other name has every "." of its file name replaced by "_", its extension
// appended once more and that extension changed to ".lck": "TestDb.pgl" gives "TestDb_pgl.lck",
// "a.b.pgl" gives "a_b_pgl.lck", and a name without an extension just gains ".lck".
std::string GetLockFileName(const std::string& database_path);

}  // namespace pgh
