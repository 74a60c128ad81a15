#pragma once
// Runs the built pagehoard program as a user would, with its output and exit status, and a
// library file in a fresh folder for each test.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/testing/test_env.h"

namespace pgh::testing {

struct TRun {
    int status = -1;  // exit status, 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs pagehoard with Args (no shell) in the test's environment and waits for it.
TRun Pagehoard(const std::vector<std::string>& Args);

// The SQL shell, for damaging a library behind the data service's back.
TRun Tabula(const std::vector<std::string>& Args);

// Starts pagehoard with its standard streams going to the files; returns the process ID.
pid_t StartPagehoard(const std::vector<std::string>& Args, const std::string& OutFile,
                     const std::string& ErrFile);
// Waits for a started pagehoard; its exit status, or 128 + the signal that ended it.
int WaitForPagehoard(pid_t Pid);

// The lines of Text, without their line feeds.
std::vector<std::string> Lines(const std::string& Text);
// The tab-separated fields of a line.
std::vector<std::string> Fields(const std::string& Line);

class PagehoardTest : public ::testing::Test {
  protected:
    // A new library "Work.pgl" in the test's folder, made by the program.
    void SetUp() override;
    // Runs the program and expects exit status 0, returning its output.
    std::string Ok(const std::vector<std::string>& Args);
    // Expects `pagehoard check` to find the library clean.
    void ExpectClean(const std::string& Library = {});

    TempDir dir_;
    std::string lib_;
};

}  // namespace pgh::testing
