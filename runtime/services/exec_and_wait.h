#pragma once
// Running outside programs. Programs are always started from an argument vector, never through
// a shell, so names with spaces or shell characters stay one argument and nothing in them is
// interpreted.

#include <string>
#include <vector>

namespace pgh {

// Runs FileName with Params in WorkDir (the current folder when empty) and waits for it to end.
// FileName without "/" is looked up on PATH. The child reads its standard input from
// /dev/null.
//
// With Output, the child's standard output goes through a pipe into Output, one entry per read
// of at most 4,096 bytes, until the child has ended and the pipe is drained (what a grandchild
// still writes later is not waited for). Without Output, the child writes to our standard
// output. ShowCmd (how a window would be shown) has no meaning for the programs started here
// and is ignored.
//
// While waiting, pending user-interface events are dispatched (see event_pump.h). Returns
// whether the program could be started: false when it does not exist, is not executable or
// WorkDir cannot be entered. The program's exit code is not reported.
bool ExecAndWait(const std::string& FileName, const std::vector<std::string>& Params,
                 const std::string& WorkDir, int ShowCmd, std::vector<std::string>* Output);

// Starts a program (argv[0] looked up on PATH when it has no "/") without waiting for it: it
// runs on in its own session after we return and is never our zombie. True when it started.
bool StartDetached(const std::vector<std::string>& argv);

}  // namespace pgh
