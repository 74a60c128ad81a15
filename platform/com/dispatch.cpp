/*
 * Handles both sides of late-bound calls. On the object side, DispatchTable maps one name,
 * ignoring ASCII case, to a member id, and Invoke runs that member's handler over a DispArgs view
 * of DISPPARAMS. It turns DispArgError into an argument position and any other exception into
 * DISP_E_EXCEPTION with EXCEPINFO filled from the thread's error info. On the caller side,
 * TryInvokeByName resolves the name, reverses the arguments into DISPPARAMS, calls Invoke and
 * leaves every failure as thread error info; InvokeByName and the property helpers throw through
 * ComCheck.
 */
#include "platform/com/dispatch.h"

#include "platform/com/error_info.h"
#include "platform/com/wide_text.h"

namespace pgh {

namespace {

// Only ASCII A–Z is folded, and other characters must match exactly; b is converted to UTF-16
// first so lengths compare in code units.
bool SameNameNoCase(std::u16string_view a, std::string_view b) {
    std::u16string wb = com::WideFromUtf8(b);
    if (a.size() != wb.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = wb[i];
        if (x >= u'A' && x <= u'Z') x += 32;
        if (y >= u'A' && y <= u'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

class TableObject final : public AutomationObject<IDispatch> {
  public:
    explicit TableObject(std::vector<DispMember> members) : table_(std::move(members)) {}

  protected:
    const DispatchTable& Members() override { return table_; }

  private:
    DispatchTable table_;
};

}  // namespace

// The three strings are freed and the struct is zeroed, so a second call is harmless.
void ClearExcepInfo(EXCEPINFO* info) {
    if (!info) return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    *info = EXCEPINFO{};
}

// ---- DispArgs ----

DispArgs::DispArgs(DISPPARAMS* params) : params_(params), count_(params ? params->cArgs : 0) {}

// Arguments are indexed in call order while rgvarg holds them reversed: with 3 arguments, i = 0
// reads rgvarg[2].
VARIANT& DispArgs::Raw(std::size_t i) const {
    if (i >= count_) throw DispArgError{DISP_E_BADPARAMCOUNT, 0};
    return params_->rgvarg[count_ - 1 - i];
}

bool DispArgs::Has(std::size_t i) const {
    if (i >= count_) return false;
    const VARIANT& v = params_->rgvarg[count_ - 1 - i];
    // An omitted optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND and counts as
    // absent.
    return !(v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

Variant DispArgs::Value(std::size_t i) const {
    Variant r;
    HRESULT hr = VariantCopyInd(&r, &Raw(i));
    // The position reported is the rgvarg index, which the caller receives through arg_error.
    if (FAILED(hr)) throw DispArgError{hr, static_cast<UINT>(count_ - 1 - i)};
    return r;
}

namespace {
Variant ConvertArg(const VARIANT& v, VARTYPE t, UINT position) {
    Variant r;
    HRESULT hr = VariantChangeType(&r, &v, 0, t);
    // Any conversion failure is reported as a type mismatch, whatever the actual HRESULT.
    if (FAILED(hr)) throw DispArgError{DISP_E_TYPEMISMATCH, position};
    return r;
}
}  // namespace

std::int32_t DispArgs::Int(std::size_t i) const {
    return ConvertArg(Raw(i), VT_I4, static_cast<UINT>(count_ - 1 - i)).lVal;
}
double DispArgs::Double(std::size_t i) const {
    return ConvertArg(Raw(i), VT_R8, static_cast<UINT>(count_ - 1 - i)).dblVal;
}
bool DispArgs::Bool(std::size_t i) const {
    return ConvertArg(Raw(i), VT_BOOL, static_cast<UINT>(count_ - 1 - i)).boolVal != VARIANT_FALSE;
}
std::u16string DispArgs::Wide(std::size_t i) const {
    return std::u16string(
        BstrView(ConvertArg(Raw(i), VT_BSTR, static_cast<UINT>(count_ - 1 - i)).bstrVal));
}
std::string DispArgs::Utf8(std::size_t i) const {
    return com::Utf8FromWide(Wide(i));
}

void DispArgs::SetOut(std::size_t i, const Variant& value) {
    VARIANT& raw = Raw(i);
    UINT position = static_cast<UINT>(count_ - 1 - i);
    // Only a by-reference argument with a non-null target can receive a value.
    if (!(raw.vt & VT_BYREF) || !raw.byref) throw DispArgError{DISP_E_TYPEMISMATCH, position};
    VARTYPE base = raw.vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        HRESULT hr = VariantCopy(raw.pvarVal, &value);
        if (FAILED(hr)) throw DispArgError{hr, position};
        return;
    }
    Variant converted = ConvertArg(value, base, position);
    // For arrays, strings and interfaces the converted value moves into the caller's slot after
    // the old one is released; setting vt to VT_EMPTY keeps converted from releasing it again.
    if (base & VT_ARRAY) {
        SafeArrayDestroy(*raw.pparray);
        *raw.pparray = converted.parray;
        converted.vt = VT_EMPTY;
        return;
    }
    switch (base) {
        case VT_BSTR:
            SysFreeString(*raw.pbstrVal);
            *raw.pbstrVal = converted.bstrVal;
            converted.vt = VT_EMPTY;
            return;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (*raw.ppunkVal) (*raw.ppunkVal)->Release();
            *raw.ppunkVal = converted.punkVal;
            converted.vt = VT_EMPTY;
            return;
        case VT_I1:
        case VT_UI1:
            *raw.pbVal = converted.bVal;
            return;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            *raw.piVal = converted.iVal;
            return;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
            *raw.pllVal = converted.llVal;
            return;
        // Every other type receives the 32-bit lVal.
        default:
            *raw.plVal = converted.lVal;
            return;
    }
}

// ---- DispatchTable ----

DispatchTable::DispatchTable(std::vector<DispMember> members) : members_(std::move(members)) {}

void DispatchTable::Add(DispMember member) {
    members_.push_back(std::move(member));
}

HRESULT DispatchTable::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
    if (!names || !ids) return E_POINTER;
    if (count == 0) return S_OK;
    // All ids are preset, so names that are not resolved read as unknown.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    std::u16string_view wanted(names[0]);
    // Only names[0] is looked up.
    for (const DispMember& m : members_) {
        if (SameNameNoCase(wanted, m.name)) {
            ids[0] = m.id;
            // Named arguments are not supported: any further names are unknown.
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT DispatchTable::Invoke(DISPID member, USHORT flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* exception, UINT* arg_error) const {
    const DispMember* m = nullptr;
    // Without a break, the last member with this id is chosen.
    for (const DispMember& candidate : members_)
        if (candidate.id == member) m = &candidate;
    // The member must allow at least one requested flag; a member that allows only method calls
    // rejects a property get.
    if (!m || !(m->flags & flags)) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params) params = &none;
    if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
    // The only named argument accepted is a single DISPID_PROPERTYPUT on a put.
    if (params->cNamedArgs > 0) {
        bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) &&
                   params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                   params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        if (!put) return DISP_E_PARAMNOTFOUND;
    }
    // Clearing first ensures that error info read after a throw comes from this call.
    SetErrorInfo(0, nullptr);
    try {
        DispArgs args(params);
        Variant value = m->handler(args);
        // The old result is cleared before it is overwritten, and Detach moves ownership into it.
        if (result) {
            VariantClear(result);
            *result = value.Detach();
        }
        return S_OK;
    } catch (const DispArgError& e) {
        if (arg_error) *arg_error = e.position;
        return e.hr;
    } catch (...) {
        // The exception becomes an HRESULT; the error info it leaves on the thread is copied into
        // EXCEPINFO.
        HRESULT hr = HResultFromCurrentException(m->name);
        if (exception) {
            ClearExcepInfo(exception);
            ComPtr<IErrorInfo> info;
            GetErrorInfo(0, info.ReleaseAndGetAddressOf());
            if (info) {
                info->GetDescription(&exception->bstrDescription);
                info->GetSource(&exception->bstrSource);
                // The info is set back so the caller can still read it from the thread.
                SetErrorInfo(0, info.Get());
            }
            // scode carries the real failure, while the return value is DISP_E_EXCEPTION.
            exception->scode = hr;
        }
        return DISP_E_EXCEPTION;
    }
}

ComPtr<IDispatch> MakeAutomationObject(std::vector<DispMember> members) {
    return MakeComObject<TableObject>(std::move(members));
}

// ---- the caller's side ----

HRESULT TryInvokeByName(IDispatch* target, std::string_view name, const std::vector<Variant>& args,
                        Variant* result, USHORT flags) {
    // Cleared first so any error info left afterwards belongs to this call.
    SetErrorInfo(0, nullptr);
    if (!target) return E_POINTER;
    std::u16string wide = com::WideFromUtf8(name);
    // names points into wide, which lives until the function returns.
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
        // Keep a message the callee gave (a remote call's failure); else say which name.
        ComPtr<IErrorInfo> info;
        GetErrorInfo(0, info.ReleaseAndGetAddressOf());
        if (info)
            SetErrorInfo(0, info.Get());
        else
            SetErrorMessage("Unknown name \"" + std::string(name) + "\": " + HResultText(hr));
        return hr;
    }
    // Automation passes the arguments last one first.
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    DISPID put_id = DISPID_PROPERTYPUT;
    // For a put, the single named argument DISPID_PROPERTYPUT marks rgvarg[0], the last value, as
    // the one being assigned; DispatchTable::Invoke requires exactly this.
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), put ? &put_id : nullptr,
                      static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    EXCEPINFO exception{};
    UINT arg_error = 0;
    Variant value;
    hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &value, &exception,
                        &arg_error);
    if (hr == DISP_E_EXCEPTION) {
        std::string message = BstrToUtf8(exception.bstrDescription);
        std::string source = BstrToUtf8(exception.bstrSource);
        // A failing scode is preferred; otherwise DISP_E_EXCEPTION itself is returned.
        HRESULT code = FAILED(exception.scode) ? exception.scode : hr;
        // The EXCEPINFO strings are freed on every path.
        ClearExcepInfo(&exception);
        // An empty description falls back to the text of the code.
        SetErrorMessage(message.empty() ? HResultText(code) : message, source);
        return code;
    }
    ClearExcepInfo(&exception);
    if (FAILED(hr)) {
        ComPtr<IErrorInfo> info;
        GetErrorInfo(0, info.ReleaseAndGetAddressOf());
        if (info)
            SetErrorInfo(0, info.Get());
        else
            SetErrorMessage("Call of \"" + std::string(name) + "\" failed: " + HResultText(hr));
        return hr;
    }
    // *result is written only on success.
    if (result) *result = std::move(value);
    return S_OK;
}

Variant InvokeByName(IDispatch* target, std::string_view name, const std::vector<Variant>& args,
                     USHORT flags) {
    Variant result;
    // TryInvokeByName has already set the thread's error info by the time ComCheck sees a failure.
    ComCheck(TryInvokeByName(target, name, args, &result, flags));
    return result;
}

Variant GetPropertyByName(IDispatch* target, std::string_view name) {
    return InvokeByName(target, name, {}, DISPATCH_PROPERTYGET);
}

void SetPropertyByName(IDispatch* target, std::string_view name, const Variant& value) {
    // The put flag makes TryInvokeByName mark this single value as the assigned one.
    InvokeByName(target, name, {value}, DISPATCH_PROPERTYPUT);
}

}  // namespace pgh
