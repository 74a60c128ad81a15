// How fast the command-line tool starts and how much memory it takes, against sqlite3 answering a
// query on its own file in the same run. Runs each command --runs times, one after the other, as
// a script would:
//   pagehoard --help
//   pagehoard info LIB
//   pagehoard ls LIB /
//   sqlite3 FILE 'select 1'
// and prints for each the median and the slowest wall time and the median over sqlite3's, the
// median processor time (user and system; steadier than the wall time on a busy machine) and its
// ratio to sqlite3's, and the highest peak resident memory of its runs. The goal: every pagehoard
// command within 5 times sqlite3's time and at most 20 MB peak. LIB is a new library made by the
// tool, FILE a new database with one table; both in a scratch folder under --dir, removed at the
// end.
//
// Usage: cli_start [--runs 50] [--dir /tmp] [--pagehoard PATH] [--sqlite3 PATH]
//   --pagehoard defaults to the pagehoard program beside this one, --sqlite3 to sqlite3 on PATH.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int runs = 50;
    std::string dir = fs::temp_directory_path().string();
    std::string pagehoard;
    std::string sqlite3 = "sqlite3";
};

struct Run {
    double seconds = 0;
    double cpu_seconds = 0;  // user and system time of the process
    long peak_kb = 0;
    int status = -1;
};

// Runs a program with its output thrown away; its time, peak resident memory and exit status.
Run Measure(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = Clock::now();
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peak_kb = usage.ru_maxrss;
    auto seconds_of = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    run.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

struct Figures {
    std::string name;
    double median = 0;
    double slowest = 0;
    double median_cpu = 0;
    long peak_kb = 0;
};

Figures Repeat(const std::string& name, const std::vector<std::string>& args, int runs) {
    std::vector<double> times, cpu;
    Figures f{name};
    for (int i = 0; i < runs; ++i) {
        const Run run = Measure(args);
        if (run.status != 0) {
            std::cerr << "cli_start: " << name << " failed (exit status " << run.status << ")\n";
            std::exit(1);
        }
        times.push_back(run.seconds);
        cpu.push_back(run.cpu_seconds);
        f.peak_kb = std::max(f.peak_kb, run.peak_kb);
    }
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
    f.slowest = times.back();
    std::sort(cpu.begin(), cpu.end());
    f.median_cpu = cpu[cpu.size() / 2];
    return f;
}

Options Parse(int argc, char** argv) {
    Options o;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    o.pagehoard = (self.parent_path() / "pagehoard").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--runs")
            o.runs = std::max(1, std::atoi(value.c_str()));
        else if (key == "--dir")
            o.dir = value;
        else if (key == "--pagehoard")
            o.pagehoard = value;
        else if (key == "--sqlite3")
            o.sqlite3 = value;
        else {
            std::cerr << "usage: cli_start [--runs 50] [--dir /tmp] [--pagehoard PATH] "
                         "[--sqlite3 PATH]\n";
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    std::string scratch = (fs::path(o.dir) / "cli_start.XXXXXX").string();
    if (!mkdtemp(scratch.data())) {
        std::cerr << "cli_start: cannot make a scratch folder in " << o.dir << ": "
                  << std::strerror(errno) << "\n";
        return 1;
    }
    // The tool's settings (its registry) go to the scratch folder, not the user's.
    setenv("PAGEHOARD_HOME", (fs::path(scratch) / "home").c_str(), 1);
    const std::string lib = (fs::path(scratch) / "start.pgl").string();
    const std::string db = (fs::path(scratch) / "start.db").string();

    int status = 0;
    if (Measure({o.pagehoard, "new", lib}).status != 0) {
        std::cerr << "cli_start: " << o.pagehoard << " new " << lib << " failed\n";
        status = 1;
    } else if (Measure({o.sqlite3, db, "create table t(x); insert into t values (1);"}).status !=
               0) {
        std::cerr << "cli_start: " << o.sqlite3 << " cannot make " << db << "\n";
        status = 1;
    } else {
        std::vector<Figures> rows = {
            Repeat("sqlite3 FILE 'select 1'", {o.sqlite3, db, "select 1"}, o.runs),
            Repeat("pagehoard --help", {o.pagehoard, "--help"}, o.runs),
            Repeat("pagehoard info LIB", {o.pagehoard, "info", lib}, o.runs),
            Repeat("pagehoard ls LIB /", {o.pagehoard, "ls", lib, "/"}, o.runs),
        };
        const double base = rows.front().median, base_cpu = rows.front().median_cpu;
        std::printf("%d runs of each, one after the other\n", o.runs);
        std::printf("%-26s %10s %10s %8s %8s %8s %8s\n", "", "median ms", "slowest ms", "/sqlite3",
                    "cpu ms", "/sqlite3", "peak MB");
        for (const Figures& f : rows)
            std::printf("%-26s %10.1f %10.1f %8.1f %8.1f %8.1f %8.1f\n", f.name.c_str(),
                        f.median * 1e3, f.slowest * 1e3, f.median / base, f.median_cpu * 1e3,
                        base_cpu > 0 ? f.median_cpu / base_cpu : 0.0, f.peak_kb / 1024.0);
        std::printf(
            "goal: every pagehoard command within 5.0 times sqlite3's time, at most 20 MB\n");
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
