// Capturing pages with their files from a loopback web server, against curl fetching the same
// files to disk. Generates --pages pages with --files files each (a style sheet and pictures of
// --size bytes), serves them with the tests' loopback server (python3), then in the same run:
//   curl --parallel   every page and file to disk, one command;
//   capture           every page with one pagehoard capture command (in this process, through
//                     the same code as the tool): each page stored as an article, its files
//                     fetched and filed as attachments, several pages and files at once;
//                     with --per-page, one capture command for each page, one after the other.
// Prints both times and their ratio (the goal: capture within 1.5 times curl's time); of the
// capture the processor time it used (in all its threads and in its main thread) and the time
// its main thread waited for a processor; and the processor time the loopback server used in
// each part, which shares the machine's processors with both.
//
// Usage: downloads [--dir /tmp] [--pages 100] [--files 10] [--size 20000] [--per-page]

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
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "runtime/model/library_file.h"
#include "tools/pagehoard/cli_commands.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string dir = fs::temp_directory_path().string();
    int pages = 100;
    int files = 10;
    int size = 20000;
    bool per_page = false;
};

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// This thread's processor time, and the time it waited for a processor while it could run (its
// run queue delay).
struct TThreadTimes {
    double Cpu = 0;
    double Waited = 0;
};
TThreadTimes ThreadTimes() {
    std::ifstream in("/proc/thread-self/schedstat");
    double cpu_ns = 0, wait_ns = 0;
    in >> cpu_ns >> wait_ns;
    return {cpu_ns / 1e9, wait_ns / 1e9};
}

// The processor time this process used so far (user and system, every thread).
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// The processor time a child process used so far (user and system), from /proc.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {  // fields 14 and 15: utime, stime
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--per-page"))
            o.per_page = true;
        else if (has_value && !std::strcmp(argv[i], "--dir"))
            o.dir = argv[++i];
        else if (has_value && !std::strcmp(argv[i], "--pages"))
            o.pages = std::max(1, std::atoi(argv[++i]));
        else if (has_value && !std::strcmp(argv[i], "--files"))
            o.files = std::max(1, std::atoi(argv[++i]));
        else if (has_value && !std::strcmp(argv[i], "--size"))
            o.size = std::max(1, std::atoi(argv[++i]));
    }
    std::string root_template = o.dir + "/pgh-bench-downloads-XXXXXX";
    if (!mkdtemp(root_template.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = root_template;
    fs::create_directories(root / "home");
    fs::create_directories(root / "site");
    fs::create_directories(root / "curl");
    setenv("PAGEHOARD_HOME", (root / "home").c_str(), 1);
    if (pgh::FAILED(pgh::RegisterModule(PGH_DATA_PROVIDER_MODULE))) {
        std::cerr << "cannot register the data service module\n";
        return 1;
    }

    // The site: page i refers to p<i>.css and p<i>_<j>.png.
    std::mt19937 random(7);
    std::vector<std::string> names;
    for (int p = 0; p < o.pages; ++p) {
        const std::string page = "p" + std::to_string(p);
        std::string html = "<html><head><title>Page " + std::to_string(p) +
                           "</title><link rel=stylesheet href=\"" + page + ".css\"></head><body>";
        names.push_back(page + ".html");
        for (int f = 0; f < o.files; ++f) {
            const std::string name =
                f == 0 ? page + ".css" : page + "_" + std::to_string(f) + ".png";
            std::string bytes(static_cast<std::size_t>(o.size), '\0');
            for (char& c : bytes) c = static_cast<char>(random());
            WriteFile(root / "site" / name, bytes);
            names.push_back(name);
            if (f > 0) html += "<p><img src=\"" + name + "\"></p>";
        }
        WriteFile(root / "site" / (page + ".html"), html + "</body></html>");
    }

    const fs::path port_file = root / "port";
    const pid_t server = Spawn({"/usr/bin/python3", PGH_HTTP_SERVER, (root / "site").string(),
                                port_file.string(), "1800"});
    for (int i = 0; i < 500 && !fs::exists(port_file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string port;
    std::ifstream(port_file) >> port;
    if (server < 0 || port.empty()) {
        std::cerr << "the loopback server did not start\n";
        return 1;
    }
    const std::string base = "http://127.0.0.1:" + port + "/site/";

    // curl: every page and file to disk in one parallel run.
    {
        std::ofstream config(root / "curl.conf");
        for (const std::string& name : names)
            config << "url = \"" << base << name << "\"\noutput = \""
                   << (root / "curl" / name).string() << "\"\n";
    }
    const double server_start = ProcessCpuSeconds(server);
    const auto curl_start = Clock::now();
    const pid_t curl = Spawn({"/usr/bin/curl", "--parallel", "--silent", "--no-progress-meter",
                              "--fail", "--config", (root / "curl.conf").string()});
    int status = 0;
    waitpid(curl, &status, 0);
    const double curl_s = Seconds(Clock::now() - curl_start);
    const double server_curl_s = ProcessCpuSeconds(server) - server_start;
    if (curl < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::cerr << "curl failed (status " << status << ")\n";

    // Capture: every page in one command, or one command per page.
    const std::string library = (root / "bench.pgl").string();
    pgh::CreateLibraryFile(library);
    std::ostringstream out, err;
    pgh::cli::TCliIo io{out, err, false};
    pgh::cli::RunPagehoard({"mkdir", library, "/Bench"}, io);
    std::vector<std::string> capture = {"capture", library, "/Bench"};
    for (int p = 0; p < o.pages; ++p) capture.push_back(base + "p" + std::to_string(p) + ".html");
    const auto capture_start = Clock::now();
    const double cpu_start = CpuSeconds();
    const TThreadTimes main_start = ThreadTimes();
    int failed = 0;
    if (o.per_page) {
        for (std::size_t p = 3; p < capture.size(); ++p)
            if (pgh::cli::RunPagehoard({"capture", library, "/Bench", capture[p]}, io) != 0)
                ++failed;
    } else if (pgh::cli::RunPagehoard(capture, io) != 0) {
        failed = 1;
    }
    const double capture_s = Seconds(Clock::now() - capture_start);
    const double capture_cpu_s = CpuSeconds() - cpu_start;
    const double main_cpu_s = ThreadTimes().Cpu - main_start.Cpu;
    const double capture_wait_s = ThreadTimes().Waited - main_start.Waited;
    const double server_capture_s = ProcessCpuSeconds(server) - server_start - server_curl_s;
    if (failed) std::cerr << "the capture failed:\n" << err.str();
    // Every page became an article with all its files.
    out.str("");
    pgh::cli::RunPagehoard({"ls", library, "/Bench"}, io);
    const std::string listed = out.str();
    const auto articles = std::count(listed.begin(), listed.end(), '\n');
    if (articles != o.pages) {
        std::cerr << "the library holds " << articles << " articles, not " << o.pages << "\n";
        failed = 1;
    }

    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    std::printf("%d pages with %d files of %d bytes each (%zu requests)\n", o.pages, o.files,
                o.size, names.size());
    std::printf("curl --parallel to disk:   %8.2f s\n", curl_s);
    std::printf("  the server's processor:  %8.2f s\n", server_curl_s);
    std::printf("capture into the library:  %8.2f s%s\n", capture_s,
                o.per_page ? "  (one command per page)" : "");
    std::printf("  of it processor time:    %8.2f s\n", capture_cpu_s);
    std::printf("    in its main thread:    %8.2f s\n", main_cpu_s);
    std::printf("  main thread waiting for a processor: %.2f s\n", capture_wait_s);
    std::printf("  the server's processor:  %8.2f s\n", server_capture_s);
    std::printf("ratio capture / curl:      %8.2f  (goal: at most 1.5)\n", capture_s / curl_s);
    std::error_code ec;
    fs::remove_all(root, ec);
    return failed == 0 ? 0 : 1;
}
