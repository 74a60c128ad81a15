#pragma once
// The commands of the tabula shell: `create`, `info`, `check`, `rebuild` and the SQL shell over a
// database file. RunTabula takes the arguments after the program name and the three streams, so
// tests drive it exactly as the program does.

#include <iosfwd>
#include <string>
#include <vector>

#include "engine/connection/database_connection.h"

namespace pgh {

// The credentials of an encrypted database or one with users come from the environment, never
// from the command line (where every user of the machine could read them): TABULA_MASTER_KEY,
// TABULA_USER and TABULA_PASSWORD. Without any of them nothing is asked, and such a database
// fails to open with "Invalid password/username given".
inline constexpr const char* kTabulaMasterKeyVariable = "TABULA_MASTER_KEY";
inline constexpr const char* kTabulaUserVariable = "TABULA_USER";
inline constexpr const char* kTabulaPasswordVariable = "TABULA_PASSWORD";
TConnectLogin TabulaLogin();

struct TShellStreams {
    std::istream& In;
    std::ostream& Out;
    std::ostream& Err;
    bool Terminal = false;  // standard input is a terminal: prompt and edit lines
};

// Returns the exit status: 0 on success, 1 after an error (its message is on Err).
int RunTabula(const std::vector<std::string>& args, TShellStreams io);

int TabulaCreate(const std::string& path, TShellStreams io);
int TabulaInfo(const std::string& path, TShellStreams io);
int TabulaCheck(const std::string& path, TShellStreams io);

}  // namespace pgh
