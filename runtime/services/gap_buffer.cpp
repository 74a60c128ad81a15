/*
 * Keeps the text in one string: the part before the gap in [0, gap_start_), unused bytes in
 * [gap_start_, gap_end_), and the rest in [gap_end_, end). A logical index i at or past gap_start_
 * lives at i + gap_len(). Each edit first moves the gap to its position, so edits close to each
 * other copy only the bytes between them.
 */
#include "runtime/services/gap_buffer.h"

#include <algorithm>
#include <cstring>

namespace pgh {

void GapBuffer::Assign(std::string text) {
    buf_ = std::move(text);
    gap_start_ = gap_end_ = buf_.size();
}

std::size_t GapBuffer::Find(char c, std::size_t from, std::size_t to) const {
    to = std::min(to, size());
    if (from >= to) return npos;
    // Part before the gap.
    if (from < gap_start_) {
        std::size_t end = std::min(to, gap_start_);
        if (const void* p = std::memchr(buf_.data() + from, c, end - from))
            return static_cast<const char*>(p) - buf_.data();
        from = end;
    }
    if (from >= to) return npos;
    // Shifting the base by the gap length lets the logical indexes, all at or past gap_start_
    // here, be used directly.
    const char* base = buf_.data() + gap_len();
    if (const void* p = std::memchr(base + from, c, to - from))
        return static_cast<const char*>(p) - base;
    return npos;
}

std::size_t GapBuffer::RFind(char c, std::size_t at) const {
    if (empty()) return npos;
    at = std::min(at, size() - 1);
    std::size_t end = at + 1;  // search [0, end)
    // The part behind the gap is searched first because the search runs backward.
    if (end > gap_start_) {
        const char* base = buf_.data() + gap_len();
        if (const void* p = memrchr(base + gap_start_, c, end - gap_start_))
            return static_cast<const char*>(p) - base;
        end = gap_start_;
    }
    if (end == 0) return npos;
    if (const void* p = memrchr(buf_.data(), c, end))
        return static_cast<const char*>(p) - buf_.data();
    return npos;
}

std::string GapBuffer::Substr(std::size_t pos, std::size_t len) const {
    std::size_t n = size();
    if (pos >= n) return {};
    len = std::min(len, n - pos);
    std::string out;
    out.reserve(len);
    std::size_t end = pos + len;
    if (pos < gap_start_) out.append(buf_, pos, std::min(end, gap_start_) - pos);
    if (end > gap_start_) {
        std::size_t from = std::max(pos, gap_start_);
        out.append(buf_, from + gap_len(), end - from);
    }
    return out;
}

void GapBuffer::MoveGap(std::size_t pos) {
    if (pos < gap_start_) {
        std::size_t n = gap_start_ - pos;
        // Moving the gap left carries the n bytes before it to the gap's far end; memmove is used
        // because the two ranges overlap when n exceeds the gap. Gap [5,8) and pos 3 copy bytes
        // 3..4 to 6..7, leaving gap [3,6).
        std::memmove(&buf_[gap_end_ - n], &buf_[pos], n);
        gap_start_ -= n;
        gap_end_ -= n;
    } else if (pos > gap_start_) {
        std::size_t n = pos - gap_start_;
        std::memmove(&buf_[gap_start_], &buf_[gap_end_], n);
        gap_start_ += n;
        gap_end_ += n;
    }
}

void GapBuffer::Reserve(std::size_t n) {
    if (gap_len() >= n) return;
    std::size_t tail = buf_.size() - gap_end_;
    // Growth is at least half the buffer plus 64, so a run of small inserts does not resize each
    // time: size 100, empty gap and n 10 grow by 114.
    std::size_t grow = std::max(n - gap_len(), buf_.size() / 2 + 64);
    buf_.resize(buf_.size() + grow);
    // Move the text after the gap to the new end.
    std::memmove(&buf_[buf_.size() - tail], &buf_[gap_end_], tail);
    gap_end_ = buf_.size() - tail;
}

void GapBuffer::Replace(std::size_t pos, std::size_t len, std::string_view s) {
    std::size_t n = size();
    pos = std::min(pos, n);
    len = std::min(len, n - pos);
    MoveGap(pos);
    gap_end_ += len;  // the replaced characters join the gap
    // Reserve runs after the replaced bytes have joined the gap, so a replacement no longer than
    // them needs no growth.
    Reserve(s.size());
    if (!s.empty()) std::memcpy(&buf_[gap_start_], s.data(), s.size());
    gap_start_ += s.size();
}

}  // namespace pgh
