/*
 * Defines the result type as a signed 32-bit integer, the named result codes used across the COM
 * layer, and the sign tests that classify them. Each failure constant is written as its unsigned
 * bit pattern and passed through MakeHResult. That turns the high bit into a negative value, so
 * SUCCEEDED and FAILED need to test only the sign.
 */
#pragma once
// Result codes of COM calls. Bit 31 set means failure; the facility is bits 16..26 and the code
// bits 0..15. Zero and positive values are successes (S_OK, S_FALSE).

#include <cstdint>
#include <string>

namespace pgh {

using HRESULT = std::int32_t;

// Converts the unsigned bit pattern to the signed type; from C++20 this conversion is defined
// modulo 2^32, so 0x80004005u becomes -2147467259 and the function stays usable in constant
// expressions.
constexpr HRESULT MakeHResult(std::uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

inline constexpr HRESULT S_OK = 0;
// S_FALSE is a success, and SUCCEEDED(S_FALSE) is true, so code that must tell it apart from S_OK
// has to compare the value rather than the sign.
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
inline constexpr HRESULT REGDB_E_READREGDB = MakeHResult(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeHResult(0x80040151u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201u);

inline constexpr HRESULT MK_E_UNAVAILABLE = MakeHResult(0x800401E3u);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
inline constexpr HRESULT CO_E_APPNOTFOUND = MakeHResult(0x800401F5u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = MakeHResult(0x800401FDu);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeHResult(0x80080005u);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000Du);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);

inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108u);
inline constexpr HRESULT RPC_E_SERVERFAULT = MakeHResult(0x80010105u);
inline constexpr HRESULT RPC_E_TIMEOUT = MakeHResult(0x8001011Fu);
inline constexpr HRESULT RPC_E_SERVER_UNAVAILABLE = MakeHResult(0x800706BAu);

// Any non-negative value counts as a success, not only S_OK and S_FALSE.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
// True exactly when bit 31 is set, since that bit is the sign of the 32-bit value.
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// "0x80004005 (unspecified failure)"-style text for messages when no error info is at hand.
std::string HResultText(HRESULT hr);

}  // namespace pgh
