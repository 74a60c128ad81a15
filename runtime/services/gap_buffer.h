#pragma once
// A text with a movable gap, so that a walker that edits as it moves forward (rewriting one tag
// after another) pays for the distance it moves, not for the length of the text behind the
// edit. Indexes are 0-based; npos means "not found". Not thread-safe.

#include <cstddef>
#include <string>
#include <string_view>

namespace pgh {

class GapBuffer {
  public:
    static constexpr std::size_t npos = std::string::npos;

    void Assign(std::string text);
    std::size_t size() const { return buf_.size() - (gap_end_ - gap_start_); }
    bool empty() const { return size() == 0; }
    char at(std::size_t i) const { return i < gap_start_ ? buf_[i] : buf_[i + gap_len()]; }

    // First c in [from, to) (to clamped to the size).
    std::size_t Find(char c, std::size_t from, std::size_t to = npos) const;
    // Last c at or before `at` (clamped to the last index).
    std::size_t RFind(char c, std::size_t at) const;

    std::string Substr(std::size_t pos, std::size_t len) const;
    std::string Str() const { return Substr(0, size()); }
    // Replaces len characters at pos (both clamped) by s.
    void Replace(std::size_t pos, std::size_t len, std::string_view s);

  private:
    std::size_t gap_len() const { return gap_end_ - gap_start_; }
    void MoveGap(std::size_t pos);
    void Reserve(std::size_t n);  // makes the gap at least n long

    std::string buf_;
    std::size_t gap_start_ = 0;
    std::size_t gap_end_ = 0;
};

}  // namespace pgh
