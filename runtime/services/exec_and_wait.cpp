#include "runtime/services/exec_and_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system/event_pump.h"

namespace pgh {

namespace {

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    int get() const { return fd_; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path as the child will exec it (made absolute, since the child changes its
// folder first); empty when there is no such program.
std::string ResolveProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) {
        std::string path = name;
        if (path.front() != '/') {
            char cwd[4096];
            if (!getcwd(cwd, sizeof cwd)) return {};
            path = std::string(cwd) + "/" + path;
        }
        return IsExecutableFile(path) ? path : std::string();
    }
    const char* env = std::getenv("PATH");
    std::string dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry is the current folder.
        std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
        std::string path = dir + "/" + name;
        if (IsExecutableFile(path)) return path;
        start = end + 1;
    }
    return {};
}

struct ChildSetup {
    std::string path;
    std::vector<std::string> args;  // argv[0] included
    std::string work_dir;
    int stdout_fd = -1;  // becomes the child's standard output when >= 0
    bool new_session = false;
};

// Forks and execs. Everything the child needs is prepared before fork, so the child only makes
// async-signal-safe calls. An exec (or chdir) failure comes back through a close-on-exec pipe.
// Returns the child's pid, or -1 when the program could not be started (the child is reaped).
pid_t Spawn(const ChildSetup& setup) {
    std::vector<char*> argv;
    for (const std::string& a : setup.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    Fd report_read(report[0]);
    Fd report_write(report[1]);

    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int err = 0;
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            if (devnull != STDIN_FILENO) ::close(devnull);
        }
        if (setup.stdout_fd >= 0) dup2(setup.stdout_fd, STDOUT_FILENO);
        if (setup.new_session) setsid();
        // Nothing else of ours (database files, sockets) leaks into the program.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!setup.work_dir.empty() && chdir(setup.work_dir.c_str()) != 0) {
            err = errno;
        } else {
            execv(setup.path.c_str(), argv.data());
            err = errno;
        }
        ssize_t ignored = write(report_write.get(), &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    report_write.Close();
    int err = 0;
    ssize_t n;
    do {
        n = read(report_read.get(), &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return pid;
}

// True once the child has ended (and is reaped).
bool Ended(pid_t pid) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

void WaitForChild(pid_t pid) {
    if (!HasPendingEventsHandler()) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return;
    }
    while (!Ended(pid)) {
        ProcessPendingEvents();
        poll(nullptr, 0, 10);
    }
}

}  // namespace

bool ExecAndWait(const std::string& FileName, const std::vector<std::string>& Params,
                 const std::string& WorkDir, int /*ShowCmd*/, std::vector<std::string>* Output) {
    ChildSetup setup;
    setup.path = ResolveProgram(FileName);
    if (setup.path.empty()) return false;
    setup.args.push_back(FileName);
    setup.args.insert(setup.args.end(), Params.begin(), Params.end());
    setup.work_dir = WorkDir;

    if (!Output) {
        pid_t pid = Spawn(setup);
        if (pid < 0) return false;
        WaitForChild(pid);
        return true;
    }

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    Fd out_read(out[0]);
    Fd out_write(out[1]);
    setup.stdout_fd = out_write.get();
    pid_t pid = Spawn(setup);
    out_write.Close();
    if (pid < 0) return false;

    char buffer[4096];
    bool ended = false;
    for (;;) {
        pollfd p{out_read.get(), POLLIN, 0};
        int ready = poll(&p, 1, HasPendingEventsHandler() ? 10 : 100);
        if (ready > 0) {
            ssize_t n = read(out_read.get(), buffer, sizeof buffer);
            if (n > 0) {
                Output->emplace_back(buffer, static_cast<std::size_t>(n));
                ProcessPendingEvents();
                continue;
            }
            if (n == 0) break;  // every writer has closed the pipe
            if (errno != EINTR && errno != EAGAIN) break;
        } else if (ready < 0 && errno != EINTR) {
            break;
        }
        // The pipe is empty. Once the child has ended, stop: a grandchild that kept the pipe
        // open is not waited for.
        if (ended) break;
        ended = Ended(pid);
        ProcessPendingEvents();
    }
    if (!ended) WaitForChild(pid);
    return true;
}

bool StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    const std::string path = ResolveProgram(argv[0]);
    if (path.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // A short-lived middle process starts the program in a new session and tells by its exit
    // status whether the exec worked; the program is then the init process's child, not ours.
    pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) {
        setsid();
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) _exit(1);
        pid_t pid = fork();
        if (pid < 0) _exit(1);
        if (pid == 0) {
            int devnull = ::open("/dev/null", O_RDONLY);
            if (devnull >= 0) dup2(devnull, STDIN_FILENO);
            close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execv(path.c_str(), args.data());
            int err = errno;
            ssize_t ignored = write(report[1], &err, sizeof err);
            (void)ignored;
            _exit(127);
        }
        ::close(report[1]);
        int err = 0;
        ssize_t n;
        do {
            n = read(report[0], &err, sizeof err);
        } while (n < 0 && errno == EINTR);
        _exit(n > 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pgh
