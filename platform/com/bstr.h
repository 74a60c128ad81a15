#pragma once
// BSTR: the wide string of COM boundaries. UTF-16, length-prefixed and NUL-terminated:
//
//   offset -4  uint32  length in bytes (not counting the terminator)
//   offset  0  char16  the characters (the BSTR points here)
//   offset  n  char16  0
//
// A null BSTR is a valid empty string. Embedded NULs are kept (the length is authoritative).
// Whoever receives a BSTR as an out value owns it and frees it with SysFreeString; Bstr below
// does that automatically.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace pgh {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// A copy of a NUL-terminated string; null for a null source.
BSTR SysAllocString(LPCOLESTR text);
// A string of `length` characters copied from text, or zero-filled when text is null.
BSTR SysAllocStringLen(LPCOLESTR text, std::uint32_t length);
// A string of `bytes` bytes copied from data (zero-filled when data is null).
BSTR SysAllocStringByteLen(const char* data, std::uint32_t bytes);
// Replaces *target with a copy of text; false when out of memory.
bool SysReAllocString(BSTR* target, LPCOLESTR text);
void SysFreeString(BSTR text);
std::uint32_t SysStringLen(BSTR text);
std::uint32_t SysStringByteLen(BSTR text);

// Conveniences over the functions above.
BSTR BstrFromWide(std::u16string_view text);
BSTR BstrFromUtf8(std::string_view utf8);
std::u16string_view BstrView(BSTR text);
std::string BstrToUtf8(BSTR text);

// An owned BSTR (freed on destruction). Movable and copyable (copies the string).
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(std::u16string_view text) : s_(BstrFromWide(text)) {}
    explicit Bstr(const char16_t* text) : s_(SysAllocString(text)) {}
    static Bstr FromUtf8(std::string_view utf8) { return Adopt(BstrFromUtf8(utf8)); }
    // Takes ownership of an allocated BSTR.
    static Bstr Adopt(BSTR s) {
        Bstr b;
        b.s_ = s;
        return b;
    }
    Bstr(const Bstr& o) : s_(o.s_ ? SysAllocStringLen(o.s_, SysStringLen(o.s_)) : nullptr) {}
    Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    Bstr& operator=(Bstr o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Bstr() { SysFreeString(s_); }

    BSTR Get() const { return s_; }
    // Frees the current string and exposes the slot for an out parameter.
    BSTR* Out() {
        Reset();
        return &s_;
    }
    [[nodiscard]] BSTR Detach() { return std::exchange(s_, nullptr); }
    // A new allocated copy for handing out.
    BSTR Copy() const { return s_ ? SysAllocStringLen(s_, SysStringLen(s_)) : nullptr; }
    void Reset() { SysFreeString(std::exchange(s_, nullptr)); }

    std::uint32_t Length() const { return SysStringLen(s_); }
    bool Empty() const { return Length() == 0; }
    std::u16string_view View() const { return BstrView(s_); }
    std::u16string Wide() const { return std::u16string(View()); }
    std::string Utf8() const { return BstrToUtf8(s_); }

    friend bool operator==(const Bstr& a, const Bstr& b) { return a.View() == b.View(); }

  private:
    BSTR s_ = nullptr;
};

}  // namespace pgh
