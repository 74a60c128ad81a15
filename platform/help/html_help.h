#pragma once
// The HTML Help compiler library's entry, in place of the system's compiler: HHA_CompileHHP
// compiles a help project (".hhp") by running the compiler program "chmcmd" on it in the
// project's folder, and hands every line the compiler prints (standard output and error alike)
// to the message callback and then to the progress callback, as it comes. The compiled file is
// written where the project's "Compiled file=" names it, relative to the project's folder.
//
// The program is looked up on PATH; PAGEHOARD_CHMCMD names another one (tests use it for a
// compiler that fails). Thread: any; the call blocks until the compiler has ended.

#include <functional>

namespace pgh {

using THhaCallback = std::function<void(const char* Text)>;

// True when the compiler ran and reported success (exit code 0); false when it could not be
// started, failed, or the project file does not exist. Either callback may be empty.
bool HHA_CompileHHP(const char* ProjectFile, const THhaCallback& Message,
                    const THhaCallback& Progress, int Reserved);

}  // namespace pgh
