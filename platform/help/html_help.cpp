/*
 * Compiles a help project by spawning the compiler in the project's folder, with standard input
 * read from /dev/null and both standard output and standard error written into one pipe. The
 * parent reads the pipe until end of file, splits what it reads into lines and hands each line to
 * both callbacks. It then waits for the child and reports success only for exit code 0.
 */
#include "platform/help/html_help.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace pgh {

namespace {

// Calls the message callback before the progress callback and skips either one when it is empty.
void Deliver(const std::string& line, const THhaCallback& message, const THhaCallback& progress) {
    if (message) message(line.c_str());
    if (progress) progress(line.c_str());
}

}  // namespace

bool HHA_CompileHHP(const char* ProjectFile, const THhaCallback& Message,
                    const THhaCallback& Progress, int /*Reserved*/) {
    if (!ProjectFile) return false;
    const std::string project = ProjectFile;
    struct stat st;
    if (stat(project.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::size_t slash = project.find_last_of('/');
    // For "docs/help.hhp" the folder is "docs/" and the name "help.hhp"; a bare name runs in ".".
    const std::string folder = slash == std::string::npos ? "." : project.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? project : project.substr(slash + 1);
    const char* program_env = std::getenv("PAGEHOARD_CHMCMD");
    const std::string program = program_env && *program_env ? program_env : "chmcmd";

    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, but the dup2 actions still give it the
    // write end as descriptors 1 and 2.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(name.c_str()),
                               nullptr};
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The read loop gets end of file only after every write end is closed, including the parent's
    // copy, which is closed here.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }

    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            // Drops the carriage return of a "\r\n" line end.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending.erase(0, end + 1);
            Deliver(line, Message, Progress);
        }
    }
    close(fds[0]);
    // Delivers a last line that had no line end.
    if (!pending.empty()) Deliver(pending, Message, Progress);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pgh
