/*
 * Converts blob bytes to and from the gzip format through zlib's streaming API. Output is gathered
 * through a 256 KiB work buffer, appended to the result after each call. Both functions end their
 * zlib stream before returning or raising, and any zlib failure is raised as a corruption error
 * naming TBlobInterface.
 */
#include "engine/records/gzip_codec.h"

#include <zlib.h>

#include <string>

#include "engine/errors/udb_error.h"

namespace pgh {

namespace {

constexpr size_t kWorkBufferSize = 256 * 1024;
constexpr int kGzipWindowBits = 15 + 16;  // 16: gzip header and trailer instead of zlib's

[[noreturn]] void Fail(const std::string& detail, const char* operation) {
    RaiseUdbError(kErrCorruption, detail, "TBlobInterface", operation);
}

}  // namespace

std::vector<uint8_t> GzipCompress(const uint8_t* data, size_t length) {
    z_stream stream{};
    // Deflate at level 9, memory level 8, default strategy.
    if (deflateInit2(&stream, 9, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        Fail("The blob could not be compressed", "TBlobInterface.Compress");
    std::vector<uint8_t> out;
    std::vector<uint8_t> work(kWorkBufferSize);
    stream.next_in = const_cast<Bytef*>(data);
    int result = Z_OK;
    size_t left = length;
    do {
        // avail_in is 32-bit; feed very large values in pieces.
        uInt piece = left > 0x40000000u ? 0x40000000u : uInt(left);
        stream.avail_in = piece;
        left -= piece;
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // deflate is called again while it fills the work buffer completely, since a full buffer
        // may mean more output is pending.
        do {
            stream.next_out = work.data();
            stream.avail_out = uInt(work.size());
            result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                Fail("The blob could not be compressed", "TBlobInterface.Compress");
            }
            out.insert(out.end(), work.data(), work.data() + (work.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (left > 0);
    deflateEnd(&stream);
    return out;
}

std::vector<uint8_t> GzipDecompress(const uint8_t* data, size_t length) {
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK)
        Fail("The blob could not be decompressed", "TBlobInterface.Decompress");
    std::vector<uint8_t> out;
    std::vector<uint8_t> work(kWorkBufferSize);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(length);
    int result = Z_OK;
    // Loops until zlib reports the end of the gzip stream, including its trailer check; any bytes
    // after that end are ignored.
    while (result != Z_STREAM_END) {
        stream.next_out = work.data();
        stream.avail_out = uInt(work.size());
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&stream);
            Fail("The compressed blob data is damaged", "TBlobInterface.Decompress");
        }
        out.insert(out.end(), work.data(), work.data() + (work.size() - stream.avail_out));
        // If all input is used and output space is left without reaching the stream's end, the
        // data stops short and another pass could not progress.
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            Fail("The compressed blob data is damaged", "TBlobInterface.Decompress");
        }
    }
    inflateEnd(&stream);
    return out;
}

}  // namespace pgh
