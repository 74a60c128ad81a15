#pragma once
// The pagehoard commands: their table, help texts and dispatch. main() only sets the program
// up (the data service registration) and hands its arguments here.

#include <string>
#include <vector>

#include "tools/pagehoard/cli_args.h"

namespace pgh::cli {

// Runs one command line (without the program name): prints help, parses the command's options,
// runs it and turns every failure into a message on Io.Err. Returns the exit status: 0 done,
// 1 failed (kExitFailure), 2 wrong command line (kExitUsage).
int RunPagehoard(const std::vector<std::string>& Args, TCliIo& Io);

// The commands; each throws TCliError on failure and returns its exit status.
int CmdNew(const TCliArgs& A, TCliIo& Io);
int CmdInfo(const TCliArgs& A, TCliIo& Io);
int CmdLs(const TCliArgs& A, TCliIo& Io);
int CmdTree(const TCliArgs& A, TCliIo& Io);
int CmdShow(const TCliArgs& A, TCliIo& Io);
int CmdCat(const TCliArgs& A, TCliIo& Io);
int CmdFind(const TCliArgs& A, TCliIo& Io);
int CmdIndex(const TCliArgs& A, TCliIo& Io);
int CmdMkdir(const TCliArgs& A, TCliIo& Io);
int CmdImport(const TCliArgs& A, TCliIo& Io);
int CmdRename(const TCliArgs& A, TCliIo& Io);
int CmdMv(const TCliArgs& A, TCliIo& Io);
int CmdRm(const TCliArgs& A, TCliIo& Io);
int CmdRestore(const TCliArgs& A, TCliIo& Io);
int CmdEmptyBin(const TCliArgs& A, TCliIo& Io);
int CmdBookmark(const TCliArgs& A, TCliIo& Io);
int CmdComment(const TCliArgs& A, TCliIo& Io);
int CmdColor(const TCliArgs& A, TCliIo& Io);
int CmdRebuild(const TCliArgs& A, TCliIo& Io);
int CmdCheck(const TCliArgs& A, TCliIo& Io);
int CmdCapture(const TCliArgs& A, TCliIo& Io);
int CmdDownloads(const TCliArgs& A, TCliIo& Io);
int CmdMail(const TCliArgs& A, TCliIo& Io);
int CmdExport(const TCliArgs& A, TCliIo& Io);

}  // namespace pgh::cli
