#pragma once
// TCliError: a failure of a pagehoard command, with the exit status the program returns. The
// message says the cause in words a user can act on; main() prints it on standard error.

#include <stdexcept>
#include <string>

namespace pgh::cli {

inline constexpr int kExitFailure = 1;  // the command could not do what was asked
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

class TCliError : public std::runtime_error {
  public:
    explicit TCliError(const std::string& message, int exit_status = kExitFailure)
        : std::runtime_error(message), exit_status_(exit_status) {}
    int ExitStatus() const { return exit_status_; }

  private:
    int exit_status_;
};

// A wrong command line: the message and a pointer to --help.
inline TCliError UsageError(const std::string& message) {
    return TCliError(message, kExitUsage);
}

}  // namespace pgh::cli
