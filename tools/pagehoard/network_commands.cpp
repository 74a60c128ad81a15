/*
 * Each Cmd function forwards its command name and arguments to one entry function in a separately
 * loaded module. The module is found beside the running program, opened with dlopen, and its entry
 * symbol is looked up. The entry pointer is cached in a function-local static and the handle is
 * never closed, so later commands reuse the loaded module.
 */
#include "tools/pagehoard/network_commands.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "platform/files/paths.h"
#include "tools/pagehoard/cli_commands.h"
#include "tools/pagehoard/cli_error.h"

namespace pgh::cli {

namespace {

// The module beside the running program, loaded once and kept.
TNetworkCommandFn NetworkEntry() {
    // entry stays null until both dlopen and dlsym succeed, so a failed load is tried again on the
    // next call.
    static TNetworkCommandFn entry = nullptr;
    if (entry) return entry;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string module = ModuleBesidePrograms(self.parent_path().string(), kNetworkModule);
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here with
    // dlerror's text instead of in the middle of a command.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw TCliError("cannot load the network commands' module " + module + ": " +
                        (why ? why : "unknown error"));
    }
    entry = reinterpret_cast<TNetworkCommandFn>(dlsym(handle, kNetworkCommandEntry));
    if (!entry) throw TCliError(module + " has no " + kNetworkCommandEntry);
    return entry;
}

}  // namespace

int CmdCapture(const TCliArgs& A, TCliIo& Io) {
    return NetworkEntry()("capture", A, Io);
}

int CmdDownloads(const TCliArgs& A, TCliIo& Io) {
    return NetworkEntry()("downloads", A, Io);
}

int CmdMail(const TCliArgs& A, TCliIo& Io) {
    return NetworkEntry()("mail", A, Io);
}

}  // namespace pgh::cli
