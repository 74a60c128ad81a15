/*
 * Each BSTR is one malloc block holding a four-byte byte count, the characters, then zero bytes;
 * the pointer handed out starts after the count, so BlockOf steps back four bytes to read the
 * length or to free. Every allocation path goes through AllocBytes, which caps the size. BstrView
 * uses the stored length instead of searching for a NUL.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/wide_text.h"

namespace pgh {

namespace {
// The cap keeps the byte count, plus the prefix and terminator bytes, within 32 bits.
constexpr std::uint32_t kMaxBytes = std::numeric_limits<std::uint32_t>::max() - 16;

BSTR AllocBytes(const void* data, std::uint32_t bytes) {
    // An oversized request returns null, the same result as running out of memory.
    if (bytes > kMaxBytes) return nullptr;
    // Prefix, the bytes, and a two-byte terminator (plus one more so odd byte lengths still end
    // on a whole NUL character).
    auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + bytes + 3));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    char* chars = block + sizeof(std::uint32_t);
    if (data)
        std::memcpy(chars, data, bytes);
    else
        std::memset(chars, 0, bytes);
    // With bytes = 3, offsets 3, 4 and 5 are zeroed, so the character at offset 4 is a whole NUL;
    // with bytes = 4 it lies at offsets 4 and 5.
    chars[bytes] = chars[bytes + 1] = chars[bytes + 2] = 0;
    return reinterpret_cast<BSTR>(chars);
}

char* BlockOf(BSTR s) {
    return reinterpret_cast<char*>(s) - sizeof(std::uint32_t);
}
}  // namespace

BSTR SysAllocString(LPCOLESTR text) {
    if (!text) return nullptr;
    std::size_t n = std::char_traits<char16_t>::length(text);
    // Checking before multiplying keeps n * 2 from wrapping in the 32-bit count.
    if (n > kMaxBytes / 2) return nullptr;
    return AllocBytes(text, static_cast<std::uint32_t>(n * 2));
}

BSTR SysAllocStringLen(LPCOLESTR text, std::uint32_t length) {
    // length * 2 is computed in 32 bits, so the bound must hold before the multiply.
    if (length > kMaxBytes / 2) return nullptr;
    return AllocBytes(text, length * 2);
}

BSTR SysAllocStringByteLen(const char* data, std::uint32_t bytes) {
    return AllocBytes(data, bytes);
}

bool SysReAllocString(BSTR* target, LPCOLESTR text) {
    if (!target) return false;
    BSTR fresh = SysAllocString(text);
    // A null text gives a null copy on purpose; only a failed copy of non-null text keeps the old
    // *target and reports false.
    if (text && !fresh) return false;
    SysFreeString(*target);
    *target = fresh;
    return true;
}

void SysFreeString(BSTR text) {
    if (text) std::free(BlockOf(text));
}

std::uint32_t SysStringByteLen(BSTR text) {
    // A null BSTR reads as length 0 without touching memory.
    if (!text) return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, BlockOf(text), sizeof bytes);
    return bytes;
}

std::uint32_t SysStringLen(BSTR text) {
    // An odd byte length rounds down: 5 bytes give 2 characters.
    return SysStringByteLen(text) / 2;
}

BSTR BstrFromWide(std::u16string_view text) {
    if (text.size() > kMaxBytes / 2) return nullptr;
    return AllocBytes(text.data(), static_cast<std::uint32_t>(text.size() * 2));
}

BSTR BstrFromUtf8(std::string_view utf8) {
    return BstrFromWide(com::WideFromUtf8(utf8));
}

std::u16string_view BstrView(BSTR text) {
    if (!text) return {};
    // The view spans the stored length, so embedded NULs stay inside it.
    return {text, SysStringLen(text)};
}

std::string BstrToUtf8(BSTR text) {
    return com::Utf8FromWide(BstrView(text));
}

}  // namespace pgh
