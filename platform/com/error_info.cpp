/*
 * Keeps one error info object per thread and converts between exceptions and failure results.
 * ErrorInfo is a fixed record of a description, a source and an interface GUID, built from UTF-8
 * text. SetErrorInfo stores it in a thread-local slot, and GetErrorInfo hands it out and empties
 * the slot. Servers fill the slot through HResultFromCurrentException, which maps the exception
 * being handled to a result and a message. Callers read it back through ComCheck, which throws the
 * message as a ComError.
 */
#include "platform/com/error_info.h"

#include <new>

#include "platform/com/com_object.h"

namespace pgh {

namespace {

class ErrorInfo final : public ComObject<IErrorInfo> {
  public:
    ErrorInfo(std::string_view description, std::string_view source, const GUID& iid)
        : description_(Bstr::FromUtf8(description)), source_(Bstr::FromUtf8(source)), iid_(iid) {}

    HRESULT GetGUID(GUID* iid) override {
        if (!iid) return E_POINTER;
        *iid = iid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return Hand(source_, source); }
    HRESULT GetDescription(BSTR* description) override { return Hand(description_, description); }
    HRESULT GetHelpFile(BSTR* file) override { return Hand(Bstr(), file); }
    HRESULT GetHelpContext(DWORD* context) override {
        if (!context) return E_POINTER;
        *context = 0;
        return S_OK;
    }

  private:
    static HRESULT Hand(const Bstr& text, BSTR* out) {
        if (!out) return E_POINTER;
        *out = text.Copy();
        return S_OK;
    }

    Bstr description_;
    Bstr source_;
    GUID iid_;
};

// Each thread has its own slot, so an error set on one thread is never seen by another.
thread_local ComPtr<IErrorInfo> current_error;

}  // namespace

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
    if (reserved != 0) return E_INVALIDARG;
    current_error = info;
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    if (!current_error) return S_FALSE;
    *info = current_error.Detach();
    return S_OK;
}

ComPtr<IErrorInfo> MakeErrorInfo(std::string_view description, std::string_view source,
                                 const GUID& iid) {
    return MakeComObject<ErrorInfo>(description, source, iid);
}

void SetErrorMessage(std::string_view description, std::string_view source) {
    SetErrorInfo(0, MakeErrorInfo(description, source).Get());
}

HRESULT HResultFromCurrentException(std::string_view source) noexcept {
    try {
        try {
            // Rethrowing the active exception lets the typed handlers below classify it; calling
            // this with no exception being handled makes throw; call std::terminate.
            throw;
        } catch (const ComError& e) {
            SetErrorMessage(e.what(), e.source().empty() ? source : e.source());
            // A ComError that carries a success code still becomes E_FAIL, so a thrown error never
            // reaches the caller as a success.
            return FAILED(e.hr()) ? e.hr() : E_FAIL;
        } catch (const std::bad_alloc&) {
            SetErrorMessage("Out of memory", source);
            return E_OUTOFMEMORY;
        } catch (const std::exception& e) {
            SetErrorMessage(e.what(), source);
            return E_FAIL;
        } catch (...) {
            SetErrorMessage("Unknown exception", source);
            return E_FAIL;
        }
    } catch (...) {
        // Building the error info itself failed (out of memory): the result alone must do.
        SetErrorInfo(0, nullptr);
        return E_OUTOFMEMORY;
    }
}

HRESULT ComCheck(HRESULT hr) {
    if (SUCCEEDED(hr)) return hr;
    ComPtr<IErrorInfo> info;
    GetErrorInfo(0, info.ReleaseAndGetAddressOf());
    std::string message, source;
    if (info) {
        Bstr text, src;
        info->GetDescription(text.Out());
        info->GetSource(src.Out());
        message = text.Utf8();
        source = src.Utf8();
    }
    // Covers both a missing error info and one with an empty description; for example, E_FAIL with
    // no error info gives "0x80004005 (unspecified failure)".
    if (message.empty()) message = HResultText(hr);
    throw ComError(hr, message, source);
}

}  // namespace pgh
