#include "dataservice/content_envelope.h"

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "platform/compress/deflate_ahead.h"

namespace pgh {
namespace {

constexpr unsigned char kMarker[4] = {0xFC, 0xFD, 0xFE, 0xFF};
// Deflate cannot shrink data by more than about 1032 to 1; a length beyond that for the stream
// at hand is damage, and is refused before anything is allocated.
constexpr std::uint64_t kMaxRatio = 1040;

bool HasMarker(std::string_view stored) {
    if (stored.size() < sizeof kMarker) return false;
    for (std::size_t i = 0; i < sizeof kMarker; ++i)
        if (static_cast<unsigned char>(stored[i]) != kMarker[i]) return false;
    return true;
}

[[noreturn]] void Damaged() {
    throw std::runtime_error("The stored content is damaged");
}

}  // namespace

std::string WrapContent(std::string_view content) {
    if (content.size() <= kEnvelopeThreshold) return std::string(content);
    const std::string stream = DeflateBest(content);
    std::string stored;
    stored.reserve(kEnvelopeHeaderSize + stream.size());
    stored.append(reinterpret_cast<const char*>(kMarker), sizeof kMarker);
    const std::uint64_t length = content.size();
    for (int i = 0; i < 8; ++i) stored.push_back(char((length >> (8 * i)) & 0xFF));
    stored += stream;
    return stored;
}

std::string UnwrapContent(std::string_view stored) {
    if (!HasMarker(stored)) return std::string(stored);
    if (stored.size() < kEnvelopeHeaderSize) Damaged();
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i)
        length |= std::uint64_t(static_cast<unsigned char>(stored[4 + i])) << (8 * i);
    const std::string_view stream = stored.substr(kEnvelopeHeaderSize);
    if (length > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ||
        length > (stream.size() + 64) * kMaxRatio || length > std::numeric_limits<uInt>::max())
        Damaged();
    std::string content(std::size_t(length), '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("The content cannot be expanded");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(content.data());
    z.avail_out = uInt(content.size());
    int rc = length == 0 ? Z_OK : inflate(&z, Z_FINISH);
    const std::size_t produced = content.size() - z.avail_out;
    inflateEnd(&z);
    // Exactly the stored length is read: a stream that ends early is damage, one that holds
    // more is cut at the stored length.
    if ((rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) || produced != content.size())
        Damaged();
    return content;
}

}  // namespace pgh
