// A loadable module with one in-process class, for the activation tests.
#include <cstdlib>
#include <stdexcept>

#include "platform/com/class_factory.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/tests/com_fixtures/test_calc.h"

namespace pgh::testing {
namespace {

// TestCalc serves the ITestCalc methods two ways: directly through its overrides, and by name
// through table_. Each table entry unpacks DispArgs, calls the matching override, and turns a
// failed HRESULT back into a ComError with ComCheck. GetIds has no entry, so it can only be
// reached through the interface.
class TestCalc final : public AutomationObject<ITestCalc> {
  public:
    TestCalc()
        : table_({
              {"Add", 201,
               [this](DispArgs& a) {
                   std::int32_t sum = 0;
                   ComCheck(Add(a.Int(0), a.Int(1), &sum));
                   return Variant(sum);
               }},
              {"Divide", 202,
               [this](DispArgs& a) {
                   double q = 0;
                   ComCheck(Divide(a.Double(0), a.Double(1), &q));
                   return Variant(q);
               }},
              {"TryParse", 203,
               [this](DispArgs& a) {
                   Bstr text(a.Wide(0));
                   std::int32_t value = 0;
                   VARIANT_BOOL ok = VARIANT_FALSE;
                   ComCheck(TryParse(text.Get(), &value, &ok));
                   // By name the second argument is optional. The parsed value is written back
                   // only when the caller passed a slot for it.
                   if (a.size() > 1) a.SetOut(1, Variant(value));
                   return Variant(ok != VARIANT_FALSE);
               }},
              {"GetBytes", 204,
               [this](DispArgs& a) {
                   Variant v;
                   ComCheck(GetBytes(a.Int(0), v.Out()));
                   return v;
               }},
          }) {}

    HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) override {
        // ComCall runs the body and turns any exception it throws into the returned HRESULT.
        return ComCall([&] { *sum = a + b; });
    }
    HRESULT Divide(double a, double b, double* quotient) override {
        return ComCall([&] {
            // A zero divisor throws instead of producing infinity. ComCall turns the exception
            // into a failed result carrying this text, which the registration test checks both
            // through the interface and by name.
            if (b == 0) throw std::runtime_error("除数不能为零");
            *quotient = a / b;
        });
    }
    HRESULT TryParse(BSTR text, std::int32_t* value, VARIANT_BOOL* RetValue) override {
        return ComCall([&] {
            Variant v(std::u16string(BstrView(text)));
            Variant n;
            // VariantChangeType does the parsing. Any failure is a soft one: for "12x" the call
            // still succeeds with value 0 and a false flag, while "314" gives 314 and a true flag.
            bool ok = SUCCEEDED(VariantChangeType(&n, &v, 0, VT_I4));
            *value = ok ? n.lVal : 0;
            *RetValue = ok ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    HRESULT GetBytes(std::int32_t n, VARIANT* content) override {
        return ComCall([&] {
            // A negative size becomes E_INVALIDARG before the string is sized. Zero is allowed and
            // yields an empty byte array rather than an empty variant.
            if (n < 0) throw ComError(E_INVALIDARG, "negative size");
            std::string bytes(static_cast<std::size_t>(n), '\0');
            // Byte i holds i, so GetBytes(3) produces the bytes 0, 1, 2 that the test expects.
            for (std::int32_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i);
            *content = BytesToVariant(bytes).Detach();
        });
    }
    HRESULT GetIds(std::int32_t n, VARIANT* ids) override {
        return ComCall([&] {
            std::vector<std::int32_t> list;
            // For n of zero or less the list stays empty, and the test expects an empty variant
            // for it. For n = 2 it is {1, 2}.
            for (std::int32_t i = 1; i <= n; ++i) list.push_back(i);
            *ids = IdListToVariant(list).Detach();
        });
    }

  protected:
    // The entries in table_ capture this, so they always call back into the object that built
    // them.
    const DispatchTable& Members() override { return table_; }

  private:
    DispatchTable table_;
};

// DllGetClassObject, DllRegisterServer and DllUnregisterServer all work from this one-entry array,
// which pairs the CLSID and ProgID with a description and a creation function.
const ModuleClass kClasses[] = {
    {CLSID_TestCalc, kTestCalcProgId, "PghComTest TestCalc Object", &CreateInstanceOf<TestCalc>},
};

}  // namespace
}  // namespace pgh::testing

using pgh::HRESULT;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(pgh::REFCLSID clsid,
                                                                            pgh::REFIID iid,
                                                                            void** out) {
    return pgh::ModuleGetClassObject(pgh::testing::kClasses, clsid, iid, out);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // The answer follows the module lock count that live objects hold. The registration test
    // checks that the module stays loaded while a TestCalc exists.
    return pgh::ModuleCanUnloadNow();
}
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return pgh::ModuleRegisterServer(pgh::testing::kClasses);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return pgh::ModuleUnregisterServer(pgh::testing::kClasses);
}
