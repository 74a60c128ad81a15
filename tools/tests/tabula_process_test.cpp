// Two tabula processes on one file, and the SQL a script runs, through the program itself.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::TempDir;

// A running tabula with pipes to its three streams.
class TTabulaProcess {
  public:
    // The child's stdin is the read end of one pipe and its stdout and stderr the write ends of
    // two others; both sides close the ends they do not use, so the child sees end of input when
    // in_ is closed and the reads here see end of file when the child exits.
    explicit TTabulaProcess(const std::vector<std::string>& args) {
        int in[2], out[2], err[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        EXPECT_EQ(::pipe(err), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
            std::vector<char*> argv{const_cast<char*>(TABULA_PROGRAM)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(TABULA_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    // Closing input lets tabula reach the end of its script and exit, and the wait is skipped when
    // Wait already ran.
    ~TTabulaProcess() {
        CloseInput();
        if (pid_ > 0) Wait();
        ::close(out_);
        ::close(err_);
    }

    void Write(const std::string& text) {
        ASSERT_EQ(::write(in_, text.data(), text.size()), ssize_t(text.size()));
    }
    void CloseInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    // Reads standard output until it holds `text` (or ten seconds pass).
    bool WaitForOutput(const std::string& text) {
        // Polls in 100 ms slices up to a ten-second deadline; a read of 0 means the child closed
        // stdout, and then only the text gathered so far decides.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out_text_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return out_text_.find(text) != std::string::npos;
            out_text_.append(buffer, size_t(n));
        }
        return true;
    }
    // Waits for the exit and collects what is left of both outputs.
    int Wait() {
        // Input is closed first so the child can finish, then both pipes are read to end of file
        // before the exit status is collected.
        CloseInput();
        Drain(out_, out_text_);
        Drain(err_, err_text_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // Unlike the pagehoard helper, a child ended by a signal reports 128 without the signal
        // number.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    const std::string& Out() const { return out_text_; }
    pid_t Pid() const { return pid_; }
    const std::string& Err() const { return err_text_; }

  private:
    static void Drain(int fd, std::string& into) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, size_t(n));
    }
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string out_text_, err_text_;
};

struct TResult {
    int status;
    std::string out, err;
};

// Writes all input at once and then waits, so the script runs to the end of input; empty input
// writes nothing.
TResult RunTabula(const std::vector<std::string>& args, const std::string& input = {}) {
    TTabulaProcess p(args);
    p.Write(input);
    int status = p.Wait();
    return {status, p.Out(), p.Err()};
}

class TabulaProcessTest : public ::testing::Test {
  protected:
    // Each test starts from a new Shared.pgl with an Items table, and TearDown requires the file
    // to pass check afterwards.
    void SetUp() override {
        path_ = dir_.file("Shared.pgl");
        ASSERT_EQ(RunTabula({"create", path_}).status, 0);
        TResult made = RunTabula({path_, "-c",
                                  "create table Items (ID autoinc, Name varchar(30), Price "
                                  "numeric, Added timestamp, Ok boolean, primary key (ID))"});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    void TearDown() override {
        TResult check = RunTabula({"check", path_});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
    TempDir dir_;
    std::string path_;
};

// Each statement of the script prints a row count, or a tab-separated header and rows, with NULL
// for the missing timestamp and True or False for booleans.
TEST_F(TabulaProcessTest, ScriptsPrintRowsAndCounts) {
    TResult run = RunTabula(
        {path_},
        "insert into Items (Name, Price, Added, Ok) values ('Tea', 0.1, '2023-3-15 12:00:00', "
        "true);\n"
        "insert into Items (Name, Price, Ok)\n  values ('Cup', 2.5, false);\n"
        "update Items set Price = 3 where Name = 'None';\n"
        "select ID, Name, Price, Added, Ok from Items order by ID;\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "1 rows affected\n"
              "1 rows affected\n"
              "0 rows affected\n"
              "ID\tName\tPrice\tAdded\tOk\n"
              "1\tTea\t0.1\t2023-3-15 12:00:00\tTrue\n"
              "2\tCup\t2.5\tNULL\tFalse\n");
    EXPECT_EQ(run.err, "");

    // A failing statement ends the script with the engine's message and status 1; what ran
    // before it stays.
    TResult failed =
        RunTabula({path_, "-c",
                   "insert into Items (Name) values ('Pot'); insert into Items (Nope) values (1)"});
    // The first insert of the failing script stays, so Tea, Cup and Pot give a count of 3.
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "1 rows affected\n");
    EXPECT_NE(failed.err.find("The Tabula database engine raised an error\r\n"), std::string::npos);
    EXPECT_EQ(RunTabula({path_, "-c", "select count(*) as N from Items"}).out, "N\n3\n");
}

// The first process begins a transaction and inserts; a second process's insert must then give up
// with error #10249 after retrying, and only after the commit can it write.
TEST_F(TabulaProcessTest, AWriterInsideATransactionHoldsOffAnotherProcess) {
    TTabulaProcess first({path_});
    first.Write(".begin\ninsert into Items (Name) values ('held');\n");
    ASSERT_TRUE(first.WaitForOutput("1 rows affected\n")) << first.Out();

    auto start = std::chrono::steady_clock::now();
    TResult second = RunTabula({path_, "-c", "insert into Items (Name) values ('blocked')"});
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("(error code #10249)"), std::string::npos) << second.err;
    EXPECT_GE(waited, 1.5) << "ten attempts 200 ms apart before giving up";

    first.Write(".commit\n");
    EXPECT_EQ(first.Wait(), 0) << first.Err();
    TResult after = RunTabula(
        {path_, "-c",
         "insert into Items (Name) values ('later'); select ID, Name from Items order by ID"});
    EXPECT_EQ(after.status, 0) << after.err;
    // The refused insert left no row, so the committed row keeps ID 1 and the later one gets ID 2.
    EXPECT_EQ(after.out, "1 rows affected\nID\tName\n1\theld\n2\tlater\n");
}

// Schema changes need an exclusive connection: a -c script takes one by itself when nobody else
// has the file, and the refusal names the process that holds the file open.
TEST_F(TabulaProcessTest, SchemaChangesGetAnExclusiveConnectionOrNameWhoHoldsTheFile) {
    // With nobody else holding the file, a -c script gets the exclusive connection the schema
    // change needs.
    TResult alone = RunTabula({path_, "-c", "create index ByName on Items (Name)"});
    EXPECT_EQ(alone.status, 0) << alone.err;

    // The holder stays open waiting for more input, and seeing its count printed shows it has the
    // file open.
    TTabulaProcess holder({path_});
    holder.Write("select count(*) as N from Items;\n");
    ASSERT_TRUE(holder.WaitForOutput("N\n0\n"));
    // The refusal must name the holder by process ID and program name.
    const std::string pid = "process " + std::to_string(holder.Pid()) + " (tabula)";
    struct Case {
        std::vector<std::string> args;
        const char* what;
    };
    // A schema change and an explicit --exclusive are both refused with error #10121 while the
    // holder runs.
    for (const Case& c :
         {Case{{path_, "-c", "drop index Items ByName"}, "a script that needs it"},
          Case{{"--exclusive", path_, "-c", "select count(*) as N from Items"}, "--exclusive"}}) {
        TResult refused = RunTabula(c.args);
        EXPECT_EQ(refused.status, 1) << c.what;
        EXPECT_NE(refused.err.find("#10121"), std::string::npos) << c.what << refused.err;
        EXPECT_NE(refused.err.find("held open by " + pid), std::string::npos)
            << c.what << refused.err;
    }
    // Closing the holder's input ends it, after which the exclusive drop succeeds.
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);

    TResult dropped = RunTabula({"--exclusive", path_, "-c", "drop index Items ByName"});
    EXPECT_EQ(dropped.status, 0) << dropped.err;
}

}  // namespace
}  // namespace pgh
