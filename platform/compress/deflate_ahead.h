#pragma once
// Compressing ahead. Content that a library stores compressed (an attachment's bytes, say) can be
// compressed on worker threads while the caller goes on with other work: the caller holds a
// TDeflateAhead for the content, and when the library's writer compresses the same bytes through
// DeflateBest it takes the stream made ahead, waiting for it while a worker still makes it,
// instead of compressing them again. The stream is the same either way.

#include <memory>
#include <string>
#include <string_view>

namespace pgh {

// Content as a zlib stream (RFC 1950) compressed at the highest level (9); the stream made ahead
// when a TDeflateAhead of the same bytes lives and its stream was not taken yet. Throws
// std::runtime_error when zlib fails.
std::string DeflateBest(std::string_view Content);

// How many contents are held for compressing ahead: queued, being compressed or compressed, and
// neither taken nor dropped.
std::size_t DeflateAheadHeld();

// Content queued for compressing on a worker thread. Its stream is taken by the first
// DeflateBest of the same bytes while the object lives, and dropped with it when not taken.
class TDeflateAhead {
  public:
    explicit TDeflateAhead(std::shared_ptr<const std::string> Content);
    ~TDeflateAhead();
    TDeflateAhead(TDeflateAhead&& Other) noexcept = default;
    TDeflateAhead& operator=(TDeflateAhead&& Other) noexcept;
    TDeflateAhead(const TDeflateAhead&) = delete;
    TDeflateAhead& operator=(const TDeflateAhead&) = delete;

    struct TJob;

  private:
    std::shared_ptr<TJob> job_;
};

}  // namespace pgh
