#pragma once
// The interface of the test module's class: a dual interface served in-process.

#include "platform/com/dispatch.h"

namespace pgh::testing {

inline constexpr CLSID CLSID_TestCalc = MakeGuid("{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");
inline constexpr const char* kTestCalcProgId = "PghComTest.TestCalc";

struct ITestCalc : IDispatch {
    static constexpr IID kIid = MakeGuid("{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E}");
    using ComBase = IDispatch;
    virtual HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) = 0;  // DISPID 201
    // Raises "除数不能为零" for a zero divisor.
    virtual HRESULT Divide(double a, double b, double* quotient) = 0;  // 202
    // A soft failure: RetValue false when text is not a number.
    virtual HRESULT TryParse(BSTR text, std::int32_t* value, VARIANT_BOOL* RetValue) = 0;  // 203
    // A byte array of n bytes 0, 1, 2, ...
    virtual HRESULT GetBytes(std::int32_t n, VARIANT* content) = 0;  // 204
    // An ID list 1..n.
    virtual HRESULT GetIds(std::int32_t n, VARIANT* ids) = 0;  // 205
};

}  // namespace pgh::testing
