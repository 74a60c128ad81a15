#pragma once
// Error information for failure results, and the bridge between exceptions and results.
//
// Each thread has one current error info object. A server method that fails sets it (through
// ComCall or HResultFromCurrentException) and returns the failure result; the caller's side
// takes it with GetErrorInfo (which clears it) or lets ComCheck turn the result back into a
// ComError carrying the same message. No exception ever crosses an interface.

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace pgh {

struct IErrorInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("{5A0C1E00-7B2D-4F6A-9C11-3E8D0F2A6B05}");
    using ComBase = IUnknown;
    virtual HRESULT GetGUID(GUID* iid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* file) = 0;
    virtual HRESULT GetHelpContext(DWORD* context) = 0;
};

// Replaces the thread's error info (null clears it). `reserved` must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Takes the thread's error info and clears it: S_OK with *info set, or S_FALSE with null.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
// A new error info object (UTF-8 texts).
ComPtr<IErrorInfo> MakeErrorInfo(std::string_view description, std::string_view source = {},
                                 const GUID& iid = GUID_NULL);
// Sets the thread's error info to a new object with this description.
void SetErrorMessage(std::string_view description, std::string_view source = {});

// A failure result as an exception: what() is the message (UTF-8).
class ComError : public std::runtime_error {
  public:
    ComError(HRESULT hr, const std::string& message, std::string source = {})
        : std::runtime_error(message), hr_(hr), source_(std::move(source)) {}
    HRESULT hr() const { return hr_; }
    const std::string& source() const { return source_; }

  private:
    HRESULT hr_;
    std::string source_;
};

// Inside a catch handler: turns the exception being handled into a failure result and sets the
// thread's error info to its message. ComError keeps its result; std::bad_alloc is
// E_OUTOFMEMORY; any other exception is E_FAIL (with what() as the message, or "Unknown
// exception" when it is not a std::exception).
HRESULT HResultFromCurrentException(std::string_view source = {}) noexcept;

// Runs body; S_OK when it returns, the failure result of HResultFromCurrentException when it
// throws. Clears the thread's error info first so that a failure never carries a stale message.
template <class F>
HRESULT ComCall(F&& body, std::string_view source = {}) noexcept {
    SetErrorInfo(0, nullptr);
    try {
        body();
        return S_OK;
    } catch (...) {
        return HResultFromCurrentException(source);
    }
}

// On a failure result, throws ComError with the thread's error info message (which it takes),
// or with HResultText(hr) when there is none. Returns hr on success (S_FALSE included).
HRESULT ComCheck(HRESULT hr);

}  // namespace pgh
