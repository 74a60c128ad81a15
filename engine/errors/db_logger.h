#pragma once
// TDBLogger: the engine's own log, one per process. Every raised engine error and the plan and
// maintenance steps write lines here; a database rebuild saves them as "dblog.txt". The log keeps
// the newest kMaxLines lines in memory. Safe to use from any thread.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pgh {

class TDBLogger {
  public:
    static constexpr std::size_t kMaxLines = 10000;

    static TDBLogger& Instance();

    TDBLogger(const TDBLogger&) = delete;
    TDBLogger& operator=(const TDBLogger&) = delete;

    // A line "<operation>: <text>", or just the text when no operation is named.
    void Log(std::string_view operation, std::string_view text);
    // The line of a raise: "<operation>: <component> error <code> <code text>[ - <detail>]".
    void LogError(std::string_view operation, std::string_view component, int code,
                  std::string_view code_text, std::string_view detail);

    // Lifts the line limit while it lives (a database rebuild keeps its whole log); scopes nest.
    class ScopedUnlimited {
      public:
        ScopedUnlimited();
        ~ScopedUnlimited();
        ScopedUnlimited(const ScopedUnlimited&) = delete;
        ScopedUnlimited& operator=(const ScopedUnlimited&) = delete;
    };

    std::vector<std::string> Lines() const;
    void Clear();
    // Writes every line, each ended by "\r\n"; returns false when the file cannot be written.
    bool SaveToFile(const std::string& path) const;

  private:
    TDBLogger() = default;

    mutable std::mutex mutex_;
    std::deque<std::string> lines_;  // oldest first, at most kMaxLines unless lifted
    int unlimited_ = 0;              // open ScopedUnlimited scopes
};

}  // namespace pgh
