/*
 * Runs a built program as a child process, with standard input from /dev/null and its output and
 * error streams sent to files, then waits and reads the files back into a TRun. Spawn and Wait are
 * separate, so StartPagehoard and WaitForPagehoard can keep a pagehoard running while a test does
 * other work. Lines and Fields split the program's tab-separated output, and the PagehoardTest
 * fixture gives each test a new library made by the program itself.
 */
#include "tools/tests/pagehoard/pagehoard_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pgh::testing {

namespace {

// In the child, exit status 126 means a stream file could not be opened and 127 means execv
// failed; execv does no PATH search, so program must be a path.
pid_t Spawn(const char* program, const std::vector<std::string>& Args, const std::string& out,
            const std::string& err) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // argv[0] is the program path, followed by Args and the null pointer execv needs at the
        // end.
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    // waitpid is retried until it succeeds, so an interrupted wait does not lose the child's
    // status.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A child killed by signal 9 gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TRun Run(const char* program, const std::vector<std::string>& Args) {
    TempDir streams;
    TRun run;
    run.status = Wait(Spawn(program, Args, streams.file("out"), streams.file("err")));
    run.out = ReadFile(streams.file("out"));
    run.err = ReadFile(streams.file("err"));
    return run;
}

}  // namespace

TRun Pagehoard(const std::vector<std::string>& Args) {
    return Run(PAGEHOARD_PROGRAM, Args);
}

TRun Tabula(const std::vector<std::string>& Args) {
    return Run(TABULA_PROGRAM, Args);
}

pid_t StartPagehoard(const std::vector<std::string>& Args, const std::string& OutFile,
                     const std::string& ErrFile) {
    return Spawn(PAGEHOARD_PROGRAM, Args, OutFile, ErrFile);
}

int WaitForPagehoard(pid_t Pid) {
    return Wait(Pid);
}

// A final line without a line feed is kept and a trailing line feed adds no empty line: "a\nb\n"
// and "a\nb" both give {"a","b"}, "a\n\nb" gives {"a","","b"}, and an empty text gives none.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < Text.size()) {
        std::size_t end = Text.find('\n', start);
        if (end == std::string::npos) end = Text.size();
        lines.push_back(Text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Always at least one field: an empty line gives {""}, "a\t\tb" gives {"a","","b"} and a trailing
// tab adds an empty last field; substr with npos takes the rest of the line.
std::vector<std::string> Fields(const std::string& Line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = Line.find('\t', start);
        fields.push_back(Line.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fields;
}

void PagehoardTest::SetUp() {
    lib_ = dir_.file("Work.pgl");
    Ok({"new", lib_});
}

std::string PagehoardTest::Ok(const std::vector<std::string>& Args) {
    TRun run = Pagehoard(Args);
    std::string command;
    for (const std::string& a : Args) command += " " + a;
    EXPECT_EQ(run.status, 0) << "pagehoard" << command << "\n" << run.err;
    return run.out;
}

// An empty Library means the fixture's own library.
void PagehoardTest::ExpectClean(const std::string& Library) {
    TRun run = Pagehoard({"check", Library.empty() ? lib_ : Library});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "clean\n");
}

}  // namespace pgh::testing
