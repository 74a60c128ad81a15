/*
 * Keeps the engine log as a deque of text lines under one mutex. Log and LogError build a line,
 * append it, and drop the oldest lines while the count exceeds kMaxLines, unless a ScopedUnlimited
 * is open. Lines copies the deque under the lock, and SaveToFile writes that copy.
 */
#include "engine/errors/db_logger.h"

#include <fstream>

namespace pgh {

TDBLogger& TDBLogger::Instance() {
    static TDBLogger logger;
    return logger;
}

void TDBLogger::Log(std::string_view operation, std::string_view text) {
    // The line is built before the lock is taken, so the lock covers only the append and the trim.
    std::string line;
    if (!operation.empty()) {
        line.append(operation);
        line += ": ";
    }
    line.append(text);
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    // While a scope is open, lines grow without bound. At the first Log after the last scope
    // closes, every line above kMaxLines is dropped at once.
    if (unlimited_ == 0)
        while (lines_.size() > kMaxLines) lines_.pop_front();
}

void TDBLogger::LogError(std::string_view operation, std::string_view component, int code,
                         std::string_view code_text, std::string_view detail) {
    // An empty component is written as engine. Code 9217 with detail X gives "engine error 9217
    // Disk read failure - X".
    std::string text(component.empty() ? "engine" : component);
    text += " error " + std::to_string(code) + " ";
    text.append(code_text);
    if (!detail.empty()) {
        text += " - ";
        text.append(detail);
    }
    Log(operation, text);
}

TDBLogger::ScopedUnlimited::ScopedUnlimited() {
    TDBLogger& log = Instance();
    std::lock_guard lock(log.mutex_);
    ++log.unlimited_;
}

TDBLogger::ScopedUnlimited::~ScopedUnlimited() {
    TDBLogger& log = Instance();
    std::lock_guard lock(log.mutex_);
    --log.unlimited_;
}

std::vector<std::string> TDBLogger::Lines() const {
    std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

void TDBLogger::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

bool TDBLogger::SaveToFile(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Writes a snapshot taken from Lines(), so other threads may keep logging meanwhile. The
    // stream's state after flush reports whether any write failed.
    for (const std::string& line : Lines()) out << line << "\r\n";
    return static_cast<bool>(out.flush());
}

}  // namespace pgh
