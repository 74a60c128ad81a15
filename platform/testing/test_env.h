#pragma once
// Helpers shared by the tests of every folder. Not part of any deliverable.

#include <functional>
#include <string>

namespace pgh::testing {

// A fresh folder under the system temporary folder, removed with everything in it on
// destruction. Not copyable.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with a null value, unsets) an environment variable for its lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_old_;
};

// Runs body in a forked child process and returns its exit status (0..255), or 128 + signal
// when it was killed. The child leaves with _exit, so no test state of the parent is torn down
// twice. A body that throws exits with 99.
int RunInChild(const std::function<int()>& body);

// The root of the source tree (from PAGEHOARD_SOURCE_DIR, set by CTest), for fixtures and the
// shared corpus beside it.
std::string SourceDir();

// Reads a whole file; throws std::runtime_error when it cannot.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace pgh::testing
