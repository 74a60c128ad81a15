#pragma once
// The commands of the tabula shell: `create`, `info`, `check`, `rebuild` and the SQL shell over a
// database file. RunTabula takes the arguments after the program name and the three streams, so
// tests drive it exactly as the program does.

#include <iosfwd>
#include <string>
#include <vector>

namespace pgh {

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
