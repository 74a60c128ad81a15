/*
 * Checks class registration against the registry from end to end. Registering the test module
 * writes CLSID and ProgID keys. Creation by ProgID loads the module, calls go both through
 * ITestCalc and by name, and unregistering removes the keys so every way of creating fails.
 * Further tests register broken entries to check each specific failure code, confirm that
 * unregistering a class leaves a ProgID that was re-pointed to another class, and cover class
 * objects registered inside this process and the running-object table.
 */
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/com/running_objects.h"
#include "platform/com/server_registration.h"
#include "platform/registry/registry.h"
#include "platform/tests/com_fixtures/test_calc.h"

namespace pgh {
namespace {

using testing::CLSID_TestCalc;
using testing::ITestCalc;
using testing::kTestCalcProgId;

// PGH_COM_TEST_MODULE is the module path given at build time. It is both the argument to
// RegisterModule and the value expected under InprocServer32.
const std::string kModule = PGH_COM_TEST_MODULE;

// Recovers the text behind a failed HRESULT by letting ComCheck throw and catching the ComError; a
// success gives an empty string. ComCheck takes the thread's error info as it throws, so each
// failure can be read only once.
std::string MessageOf(HRESULT hr) {
    try {
        ComCheck(hr);
    } catch (const ComError& e) {
        return e.what();
    }
    return {};
}

TEST(ComRegistration, ModuleRegisteredCreatedByProgIdCalledReleasedAndUnregistered) {
    ASSERT_EQ(RegisterModule(kModule), S_OK);
    const std::string key = "CLSID\\" + GuidToString(CLSID_TestCalc);
    EXPECT_EQ(registry::GetString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", ""), kModule);
    EXPECT_EQ(registry::GetString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"),
              "Apartment");
    EXPECT_EQ(registry::GetString(HKEY_CLASSES_ROOT, key + "\\ProgID", ""), kTestCalcProgId);
    EXPECT_EQ(registry::GetString(HKEY_CLASSES_ROOT, std::string(kTestCalcProgId) + "\\CLSID", ""),
              GuidToString(CLSID_TestCalc));

    CLSID clsid;
    // The lowercase spelling is deliberate: lookup has to match a ProgID registered in mixed case.
    ASSERT_EQ(CLSIDFromProgID(u"pghcomtest.testcalc", &clsid), S_OK);  // key names ignore case
    EXPECT_EQ(clsid, CLSID_TestCalc);

    {
        // Through the interface.
        ComPtr<ITestCalc> calc;
        // Creation loads the module, which then stays loaded as long as any of its objects is
        // alive.
        ASSERT_EQ(CoCreateInstance(clsid, CLSCTX_INPROC_SERVER, &calc), S_OK);
        EXPECT_TRUE(IsModuleLoaded(kModule));
        std::int32_t sum = 0;
        ASSERT_EQ(calc->Add(40, 2, &sum), S_OK);
        EXPECT_EQ(sum, 42);

        double q = 0;
        // Dividing by zero fails, and MessageOf then reads the message that the object's ComCall
        // attached.
        HRESULT hr = calc->Divide(1, 0, &q);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(MessageOf(hr), "除数不能为零");

        // A soft failure is a successful call with a false out value.
        std::int32_t value = -1;
        VARIANT_BOOL ok = VARIANT_TRUE;
        Bstr text(u"12x");
        // "12x" does not parse completely, yet the call itself returns S_OK.
        EXPECT_EQ(calc->TryParse(text.Get(), &value, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_FALSE);
        Bstr number(u"314");
        EXPECT_EQ(calc->TryParse(number.Get(), &value, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        EXPECT_EQ(value, 314);

        // Content and lists cross as the callee allocates them and the caller frees them.
        Variant bytes, ids;
        // A zero size still yields a typed byte array, unlike GetIds(0) below, which yields an
        // empty variant.
        ASSERT_EQ(calc->GetBytes(0, bytes.Out()), S_OK);
        EXPECT_EQ(bytes.vt, VT_ARRAY | VT_UI1);
        EXPECT_EQ(VariantToBytes(bytes), "");
        ASSERT_EQ(calc->GetBytes(3, bytes.Out()), S_OK);
        EXPECT_EQ(VariantToBytes(bytes), std::string("\0\1\2", 3));
        ASSERT_EQ(calc->GetIds(0, ids.Out()), S_OK);
        EXPECT_TRUE(ids.IsEmpty());
        ASSERT_EQ(calc->GetIds(2, ids.Out()), S_OK);
        EXPECT_EQ(VariantToIdList(ids), (std::vector<std::int32_t>{1, 2}));

        // Late-bound, by name.
        ComPtr<IDispatch> disp = CreateAutomationObject(kTestCalcProgId);
        // By name, DispArgs::Int converts the string "3" to 3, so the sum is 5.
        EXPECT_EQ(InvokeByName(disp.Get(), "Add", {Variant(2), Variant(u"3")}).ToInt(), 5);
        try {
            InvokeByName(disp.Get(), "Divide", {Variant(1), Variant(0)});
            ADD_FAILURE() << "no exception";
        } catch (const ComError& e) {
            EXPECT_STREQ(e.what(), "除数不能为零");
        }
        // With only one argument, the TryParse entry skips the optional out slot and returns just
        // the flag.
        EXPECT_FALSE(InvokeByName(disp.Get(), "TryParse", {Variant(u"x")}).ToBool());

        // While objects live, the module stays.
        CoFreeUnusedLibraries();
        EXPECT_TRUE(IsModuleLoaded(kModule));
    }
    // The block has released calc and disp, so nothing holds the module any more and this call
    // unloads it.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsModuleLoaded(kModule));

    ASSERT_EQ(UnregisterModule(kModule), S_OK);
    EXPECT_FALSE(registry::KeyExists(HKEY_CLASSES_ROOT, key));
    EXPECT_FALSE(registry::KeyExists(HKEY_CLASSES_ROOT, kTestCalcProgId));
    // After unregistration every route fails: the ProgID lookup with CO_E_CLASSSTRING, creation by
    // CLSID with REGDB_E_CLASSNOTREG, and CreateAutomationObject by throwing.
    EXPECT_EQ(CLSIDFromProgID(kTestCalcProgId, &clsid), CO_E_CLASSSTRING);
    ComPtr<ITestCalc> calc;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, CLSCTX_ALL, &calc), REGDB_E_CLASSNOTREG);
    EXPECT_THROW(CreateAutomationObject(kTestCalcProgId), ComError);
}

TEST(ComRegistration, BrokenRegistrationsFailWithReasons) {
    constexpr CLSID kMissing = MakeGuid("{6B1F2C3D-0000-4A6B-8C7D-000000000001}");
    constexpr CLSID kNoEntry = MakeGuid("{6B1F2C3D-0000-4A6B-8C7D-000000000002}");
    // One ClassRegistration is reused, and its fields are reassigned before each
    // RegisterClassServer call.
    ClassRegistration r;
    r.clsid = kMissing;
    r.prog_id = "PghComTest.Missing";
    r.inproc_server = "/nonexistent/module.so";
    ASSERT_EQ(RegisterClassServer(r), S_OK);
    r.clsid = kNoEntry;
    r.prog_id = "PghComTest.NoEntry";
    // libm loads but is not a COM module, so creation fails with CO_E_ERRORINDLL rather than
    // CO_E_DLLNOTFOUND.
    r.inproc_server = "libm.so.6";  // loads, but is no COM module
    ASSERT_EQ(RegisterClassServer(r), S_OK);

    ComPtr<IUnknown> obj;
    HRESULT hr = CoCreateInstance(kMissing, CLSCTX_ALL, &obj);
    EXPECT_EQ(hr, CO_E_DLLNOTFOUND);
    // The not-found message names the module path that could not be loaded.
    EXPECT_NE(MessageOf(hr).find("/nonexistent/module.so"), std::string::npos);
    EXPECT_EQ(CoCreateInstance(kNoEntry, CLSCTX_ALL, &obj), CO_E_ERRORINDLL);
    // An in-process class asked only for a local server is not available that way.
    ASSERT_EQ(RegisterModule(kModule), S_OK);
    // TestCalc has only an InprocServer32 entry, so asking for CLSCTX_LOCAL_SERVER alone finds
    // nothing.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, CLSCTX_LOCAL_SERVER, &obj), REGDB_E_CLASSNOTREG);
    // A local server without a transport to reach it.
    r.clsid = kMissing;
    r.prog_id.clear();
    r.inproc_server.clear();
    // kMissing is registered again, this time with only a local server command, so there is a
    // program to try to start.
    r.local_server = "/bin/true";
    ASSERT_EQ(RegisterClassServer(r), S_OK);
    EXPECT_EQ(CoCreateInstance(kMissing, CLSCTX_LOCAL_SERVER, &obj), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(obj, nullptr);
    // Aggregation is refused.
    void* raw = nullptr;
    // Any IUnknown can serve as the outer object. A non-null outer must give CLASS_E_NOAGGREGATION
    // and leave raw null.
    ComPtr<IUnknown> outer = MakeAutomationObject({}).Query<IUnknown>();
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, outer.Get(), CLSCTX_ALL, IUnknown::kIid, &raw),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(raw, nullptr);

    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID("No.Such.Class", &clsid), CO_E_CLASSSTRING);
    // A name containing a backslash is rejected in the same way as an unknown name.
    EXPECT_EQ(CLSIDFromProgID("bad\\name", &clsid), CO_E_CLASSSTRING);
    ASSERT_EQ(CLSIDFromString(u"{6B1F2C3D-0000-4A6B-8C7D-000000000002}", &clsid), S_OK);
    EXPECT_EQ(clsid, kNoEntry);
}

TEST(ComRegistration, UnregisteringKeepsAProgIdThatNowNamesAnotherClass) {
    constexpr CLSID kOld = MakeGuid("{6B1F2C3D-0000-4A6B-8C7D-000000000003}");
    constexpr CLSID kNew = MakeGuid("{6B1F2C3D-0000-4A6B-8C7D-000000000004}");
    ClassRegistration r;
    r.clsid = kOld;
    r.prog_id = "PghComTest.Shared";
    // local_server is a command line in which quotes group words, so it splits into a path
    // containing a space, "-x" and "two words".
    r.local_server = "\"/opt/my server/bin\" -x \"two words\"";
    ASSERT_EQ(RegisterClassServer(r), S_OK);
    r.clsid = kNew;
    // Registering kNew under the same ProgID re-points PghComTest.Shared to kNew.
    ASSERT_EQ(RegisterClassServer(r), S_OK);
    // Unregistering kOld has to leave the ProgID key alone, because it now names kNew.
    ASSERT_EQ(UnregisterClassServer(kOld, "PghComTest.Shared"), S_OK);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID("PghComTest.Shared", &clsid), S_OK);
    EXPECT_EQ(clsid, kNew);
    EXPECT_EQ(SplitCommandLine(*LocalServerCommand(kNew)),
              (std::vector<std::string>{"/opt/my server/bin", "-x", "two words"}));
    LPOLESTR prog = nullptr;
    // ProgIDFromCLSID allocates the string, and the caller frees it with SysFreeString.
    ASSERT_EQ(ProgIDFromCLSID(kNew, &prog), S_OK);
    EXPECT_EQ(BstrToUtf8(prog), "PghComTest.Shared");
    SysFreeString(prog);
}

// A class object registered by this process serves creation requests before any module.
struct IPing : IUnknown {
    static constexpr IID kIid = MakeGuid("{6B1F2C3D-0000-4A6B-8C7D-000000000010}");
    using ComBase = IUnknown;
    virtual int Ping() = 0;
};
// ComObject supplies QueryInterface and reference counting, so Pinger implements only Ping.
class Pinger final : public ComObject<IPing> {
  public:
    int Ping() override { return 1; }
};

TEST(ComRegistration, ProcessClassObjectsAndRunningObjectTable) {
    constexpr CLSID kPing = MakeGuid("{6B1F2C3D-0000-4A6B-8C7D-000000000011}");
    // The generic ClassFactory calls CreateInstanceOf<Pinger> for each creation request.
    ComPtr<IClassFactory> factory = MakeComObject<ClassFactory>(&CreateInstanceOf<Pinger>);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kPing, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    ComPtr<IPing> ping;
    // Although it was registered as CLSCTX_LOCAL_SERVER, this process's own class object answers a
    // CLSCTX_ALL request without loading anything.
    ASSERT_EQ(CoCreateInstance(kPing, CLSCTX_ALL, &ping), S_OK);
    EXPECT_EQ(ping->Ping(), 1);
    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie can be revoked only once, so the second revoke gives E_INVALIDARG.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance(kPing, CLSCTX_ALL, &ping), REGDB_E_CLASSNOTREG);

    // Running objects: nothing, then a weak and a strong registration, then revoked.
    ComPtr<IUnknown> found;
    EXPECT_EQ(GetActiveObject(kPing, nullptr, found.ReleaseAndGetAddressOf()), MK_E_UNAVAILABLE);
    ComPtr<Pinger> a = MakeComObject<Pinger>(), b = MakeComObject<Pinger>();
    DWORD weak = 0, strong = 0;
    ASSERT_EQ(RegisterActiveObject(a.Get(), kPing, ACTIVEOBJECT_WEAK, &weak), S_OK);
    ASSERT_EQ(GetActiveObject(kPing, nullptr, found.ReleaseAndGetAddressOf()), S_OK);
    // The table hands back the registered object's own IUnknown pointer.
    EXPECT_EQ(found.Get(), static_cast<IUnknown*>(a.Get()));
    ASSERT_EQ(RevokeActiveObject(weak, nullptr), S_OK);
    EXPECT_EQ(RevokeActiveObject(weak, nullptr), E_INVALIDARG);

    ASSERT_EQ(RegisterActiveObject(b.Get(), kPing, ACTIVEOBJECT_STRONG, &strong), S_OK);
    IPing* raw = b.Get();
    raw->AddRef();
    // b holds one reference and the strong registration holds another. The extra AddRef is undone
    // here, so Release returns 2.
    EXPECT_EQ(raw->Release(), 2u);  // ours and the table's
    // Once b is reset, only the strong registration keeps the object alive, so it can still be
    // found.
    b.Reset();
    ASSERT_EQ(GetActiveObject(kPing, nullptr, found.ReleaseAndGetAddressOf()), S_OK);
    found.Reset();
    ASSERT_EQ(RevokeActiveObject(strong, nullptr), S_OK);  // the table's reference goes
    // Revoking dropped the last reference and removed the entry from the table.
    EXPECT_EQ(GetActiveObject(kPing, nullptr, found.ReleaseAndGetAddressOf()), MK_E_UNAVAILABLE);
    // Asking for the braced CLSID of kPing, which no longer has a running object, throws.
    EXPECT_THROW(GetActiveAutomationObject("{6B1F2C3D-0000-4A6B-8C7D-000000000011}"), ComError);
}

}  // namespace
}  // namespace pgh
