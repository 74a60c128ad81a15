#pragma once
// IDispatch: late binding by name. GetIDsOfNames maps a member name to its dispatch identifier
// (DISPID); Invoke calls it with the arguments in DISPPARAMS (stored last argument first, as
// automation does). A member that throws is reported as DISP_E_EXCEPTION with its message in
// EXCEPINFO (and in the thread's error info).
//
// DispatchTable / AutomationObject build an automation object from a table of
// (name, DISPID, handler); InvokeByName and friends are the caller's side.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/variant.h"

namespace pgh {

using DISPID = std::int32_t;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

enum : USHORT {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
    DISPATCH_PROPERTYPUTREF = 8,
};

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

struct DISPPARAMS {
    VARIANTARG* rgvarg;         // arguments, last one first
    DISPID* rgdispidNamedArgs;  // identifiers of the named arguments (the first cNamedArgs)
    UINT cArgs;
    UINT cNamedArgs;
};

// Filled by Invoke when it returns DISP_E_EXCEPTION; the caller frees the three strings.
struct EXCEPINFO {
    USHORT wCode;
    USHORT wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    void* pfnDeferredFillIn;
    HRESULT scode;  // the failure result the member reported
};

// Type information is not provided by our objects; the interface exists for the slot layout.
struct ITypeInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("{5A0C1E00-7B2D-4F6A-9C11-3E8D0F2A6B03}");
    using ComBase = IUnknown;
};

struct IDispatch : IUnknown {
    static constexpr IID kIid = MakeGuid("{5A0C1E00-7B2D-4F6A-9C11-3E8D0F2A6B02}");
    using ComBase = IUnknown;
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID locale,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID reserved, LCID locale, USHORT flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                           UINT* arg_error) = 0;
};

inline constexpr const IID& IID_IDispatch = IDispatch::kIid;
inline constexpr const IID& IID_NULL = GUID_NULL;

void ClearExcepInfo(EXCEPINFO* info);

// The arguments of one Invoke in their natural order (index 0 is the first argument).
// By-reference arguments read through their reference. The typed readers convert as
// VariantChangeType does; a missing or unconvertible argument makes the call fail with
// DISP_E_BADPARAMCOUNT or DISP_E_TYPEMISMATCH (and the argument's position).
class DispArgs {
  public:
    explicit DispArgs(DISPPARAMS* params);

    std::size_t size() const { return count_; }
    // False when the argument is absent or left out (VT_ERROR with DISP_E_PARAMNOTFOUND).
    bool Has(std::size_t i) const;
    // A deep copy of the argument's value (by-reference arguments dereferenced).
    Variant Value(std::size_t i) const;
    std::int32_t Int(std::size_t i) const;
    double Double(std::size_t i) const;
    bool Bool(std::size_t i) const;
    std::u16string Wide(std::size_t i) const;
    std::string Utf8(std::size_t i) const;
    // Writes an out value through a by-reference argument (converted to its type).
    void SetOut(std::size_t i, const Variant& value);

  private:
    VARIANT& Raw(std::size_t i) const;

    DISPPARAMS* params_;
    std::size_t count_;
};

// Thrown by DispArgs; Invoke reports it as its own result with the argument position.
struct DispArgError {
    HRESULT hr;
    UINT position;  // as automation counts: from the end of the list
};

using DispHandler = std::function<Variant(DispArgs& args)>;

struct DispMember {
    std::string name;  // matched without regard to ASCII case
    DISPID id;
    DispHandler handler;
    USHORT flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;  // the kinds of call it accepts
};

class DispatchTable {
  public:
    DispatchTable() = default;
    explicit DispatchTable(std::vector<DispMember> members);
    void Add(DispMember member);

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;
    HRESULT Invoke(DISPID member, USHORT flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* arg_error) const;

  private:
    std::vector<DispMember> members_;
};

// The base of automation objects: Interfaces must include IDispatch or interfaces extending it
// (dual interfaces); their IDispatch entries are served from the table that Members() returns.
template <class... Interfaces>
class AutomationObject : public ComObject<Interfaces...> {
  public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return Members().GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, USHORT flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* arg_error) override {
        return Members().Invoke(member, flags, params, result, exception, arg_error);
    }

  protected:
    virtual const DispatchTable& Members() = 0;
};

// A plain automation object (IDispatch only) serving the given members.
ComPtr<IDispatch> MakeAutomationObject(std::vector<DispMember> members);

// ---- the caller's side ----

// Calls a member by name with the arguments in natural order. On failure sets the thread's
// error info (with the member's message when it raised one) and returns the failure result.
HRESULT TryInvokeByName(IDispatch* target, std::string_view name, const std::vector<Variant>& args,
                        Variant* result, USHORT flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET);
// As TryInvokeByName, but throws ComError carrying the member's message on failure.
Variant InvokeByName(IDispatch* target, std::string_view name,
                     const std::vector<Variant>& args = {},
                     USHORT flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET);
Variant GetPropertyByName(IDispatch* target, std::string_view name);
void SetPropertyByName(IDispatch* target, std::string_view name, const Variant& value);

}  // namespace pgh
