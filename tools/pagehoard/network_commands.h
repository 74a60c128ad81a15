#pragma once
// The commands that reach the network or the message bus (capture, downloads, mail) live in a
// module of their own, PghCliNetwork beside the program's other libraries, which the tool loads
// only when one of them runs: every other command starts without libcurl, OpenSSL or the bus.
// CmdCapture, CmdDownloads and CmdMail (cli_commands.h) load the module and hand over to it.

#include "tools/pagehoard/cli_args.h"

namespace pgh::cli {

// The module's entry: runs the command Name ("capture", "downloads" or "mail") with the same
// contract as the Cmd functions (exit status returned, failures thrown as TCliError).
using TNetworkCommandFn = int (*)(const char* Name, const TCliArgs& A, TCliIo& Io);
inline constexpr const char* kNetworkCommandEntry = "PghCliNetworkCommand";
inline constexpr const char* kNetworkModule = "PghCliNetwork";

// The commands themselves, in the module.
int NetCapture(const TCliArgs& A, TCliIo& Io);
int NetDownloads(const TCliArgs& A, TCliIo& Io);
int NetMail(const TCliArgs& A, TCliIo& Io);

}  // namespace pgh::cli
