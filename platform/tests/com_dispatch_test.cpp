/*
 * Tests the automation layer with a dual interface whose members are reached both as virtual
 * methods and through IDispatch, by name or by DISPID. Account implements the two methods
 * directly. It lists them in a dispatch table, along with a property and two members reached only
 * through the table. The table's handlers unpack DispArgs and call back into the same methods, so
 * both paths share one balance and one name. An exception thrown inside ComCall comes back as a
 * failing result with error info, which ComCheck and InvokeByName turn back into ComError.
 */
#include <gtest/gtest.h>

#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace pgh {
namespace {

// A dual interface: slots after IDispatch's four, served both directly and by name.
struct IAccount : IDispatch {
    static constexpr IID kIid = MakeGuid("{33333333-0000-4000-8000-000000000001}");
    using ComBase = IDispatch;
    virtual HRESULT Deposit(std::int32_t amount, std::int32_t* balance) = 0;
    virtual HRESULT Rename(BSTR name, VARIANT_BOOL* ret_value) = 0;
};

class Account final : public AutomationObject<IAccount> {
  public:
    Account()
        : table_({
              {"Deposit", 201,
               [this](DispArgs& a) {
                   std::int32_t balance = 0;
                   // ComCheck rethrows a failing result as ComError, so the thrown message also
                   // reaches a late-bound caller.
                   ComCheck(Deposit(a.Int(0), &balance));
                   return Variant(balance);
               }},
              {"Rename", 202,
               [this](DispArgs& a) {
                   Bstr name(a.Wide(0));
                   VARIANT_BOOL ok = VARIANT_FALSE;
                   ComCheck(Rename(name.Get(), &ok));
                   // The out value is written only when the caller passed a second argument.
                   // DispArgs indexes arguments in call order while DISPPARAMS stores them last
                   // first: in the late-bound Rename below, index 0 is args[1], the name, and
                   // index 1 is args[0], the by-reference bool.
                   if (a.size() > 1) a.SetOut(1, Variant(ok != VARIANT_FALSE));
                   return Variant();
               }},
              {"Name", 203, [this](DispArgs&) { return Variant(name_); }, DISPATCH_PROPERTYGET},
              {"Sum", 204,
               [](DispArgs& a) {
                   double sum = 0;
                   for (std::size_t i = 0; i < a.size(); ++i)
                       if (a.Has(i)) sum += a.Double(i);
                   return Variant(sum);
               }},
              {"Describe", 205,
               [](DispArgs& a) {
                   // With the test's arguments, 3.0 converts to 3, -1 counts as true, and Date(0)
                   // prints as 1899-12-30.
                   return Variant(a.Utf8(0) + "|" + std::to_string(a.Int(1)) + "|" +
                                  (a.Bool(2) ? "yes" : "no") + "|" + a.Value(3).ToUtf8());
               }},
          }) {}

    HRESULT Deposit(std::int32_t amount, std::int32_t* balance) override {
        return ComCall([&] {
            // ComCall turns this exception into E_FAIL and keeps the message as error info; an
            // amount of zero is refused too.
            if (amount <= 0) throw std::runtime_error("金额必须为正");
            balance_ += amount;
            *balance = balance_;
        });
    }
    // Soft failure: reported through the out value, the result stays a success.
    HRESULT Rename(BSTR name, VARIANT_BOOL* ret_value) override {
        return ComCall([&] {
            // An empty name is a soft failure: name_ keeps its value and only the out flag reports
            // it.
            bool ok = SysStringLen(name) > 0;
            if (ok) name_ = std::u16string(BstrView(name));
            *ret_value = ok ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }

  protected:
    const DispatchTable& Members() override { return table_; }

  private:
    DispatchTable table_;
    std::int32_t balance_ = 0;
    std::u16string name_ = u"initial";
};

TEST(Automation, DualInterfaceServesDirectAndLateBoundCalls) {
    ComPtr<IAccount> account = MakeComObject<Account>();
    std::int32_t balance = 0;
    ASSERT_EQ(account->Deposit(10, &balance), S_OK);
    EXPECT_EQ(balance, 10);

    ComPtr<IDispatch> disp = account.Query<IDispatch>();
    ASSERT_TRUE(disp);
    // The string "5" converts to 5 and is added to the earlier 10.
    EXPECT_EQ(InvokeByName(disp.Get(), "deposit", {Variant(u"5")}).ToInt(), 15);  // any case
    EXPECT_EQ(GetPropertyByName(disp.Get(), "Name").ToWide(), u"initial");
    EXPECT_EQ(InvokeByName(disp.Get(), "Describe",
                           {Variant("标题"), Variant(3.0), Variant(-1), Variant::Date(0)})
                  .ToUtf8(),
              "标题|3|yes|1899-12-30");

    // Left-out optional arguments are skipped by the member.
    EXPECT_EQ(InvokeByName(disp.Get(), "Sum",
                           {Variant(1), Variant::Error(DISP_E_PARAMNOTFOUND), Variant(2.5)})
                  .ToDouble(),
              3.5);

    // The const_cast is needed because LPOLESTR is not const.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"NoSuchMember")};
    DISPID id = 0;
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    EXPECT_EQ(disp->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // A property-get-only member is not a method to put.
    EXPECT_THROW(SetPropertyByName(disp.Get(), "Name", Variant(u"x")), ComError);
}

TEST(Automation, ExceptionInMemberReachesCallerWithItsMessage) {
    ComPtr<IAccount> account = MakeComObject<Account>();
    std::int32_t balance = 0;
    // Through the interface: failure result plus error info.
    HRESULT hr = account->Deposit(-1, &balance);
    EXPECT_EQ(hr, E_FAIL);
    try {
        ComCheck(hr);
        ADD_FAILURE();
    } catch (const ComError& e) {
        EXPECT_STREQ(e.what(), "金额必须为正");
    }

    // Late-bound: DISP_E_EXCEPTION with EXCEPINFO, turned back into the same exception.
    ComPtr<IDispatch> disp = account.Query<IDispatch>();
    Variant arg(-5);
    DISPPARAMS params{&arg, nullptr, 1, 0};
    // EXCEPINFO receives the message, and ClearExcepInfo frees its strings afterwards.
    EXCEPINFO info{};
    Variant result;
    EXPECT_EQ(disp->Invoke(201, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(BstrToUtf8(info.bstrDescription), "金额必须为正");
    EXPECT_EQ(info.scode, E_FAIL);
    ClearExcepInfo(&info);
    try {
        InvokeByName(disp.Get(), "Deposit", {Variant(0)});
        ADD_FAILURE();
    } catch (const ComError& e) {
        EXPECT_STREQ(e.what(), "金额必须为正");
        EXPECT_EQ(e.hr(), E_FAIL);
    }

    // An argument that does not convert is a type mismatch at its position, not an exception.
    UINT arg_error = 99;
    Variant text(u"many");
    DISPPARAMS bad{&text, nullptr, 1, 0};
    EXPECT_EQ(disp->Invoke(201, IID_NULL, 0, DISPATCH_METHOD, &bad, nullptr, nullptr, &arg_error),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(arg_error, 0u);
    // With no arguments at all, Deposit lacks the one it needs, so the count is wrong.
    EXPECT_EQ(disp->Invoke(201, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
}

TEST(Automation, OutValueKeepsSoftFailureApartFromTheResult) {
    ComPtr<IAccount> account = MakeComObject<Account>();
    VARIANT_BOOL ok = VARIANT_TRUE;
    Bstr empty(u"");
    EXPECT_EQ(account->Rename(empty.Get(), &ok), S_OK);  // the call itself succeeded
    EXPECT_EQ(ok, VARIANT_FALSE);                        // ... the operation did not
    Bstr name(u"新名字");
    EXPECT_EQ(account->Rename(name.Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);

    // Late-bound, the out value travels back through a by-reference argument.
    ComPtr<IDispatch> disp = account.Query<IDispatch>();
    VARIANT_BOOL out = VARIANT_TRUE;
    VARIANT args[2];
    VariantInit(&args[0]);
    args[0].vt = VT_BOOL | VT_BYREF;
    args[0].pboolVal = &out;
    VariantInit(&args[1]);
    args[1].vt = VT_BSTR;
    args[1].bstrVal = empty.Get();
    // The arguments are stored last first: args[1] is the first parameter, the name, and args[0]
    // is the out value.
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(disp->Invoke(202, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(out, VARIANT_FALSE);
    // The empty name left the earlier name in place.
    EXPECT_EQ(GetPropertyByName(disp.Get(), "Name").ToWide(), u"新名字");
}

TEST(Automation, PlainTableObject) {
    int calls = 0;
    ComPtr<IDispatch> obj =
        MakeAutomationObject({{"Ping", 1, [&](DispArgs& a) {
                                   ++calls;
                                   return Variant(static_cast<std::int32_t>(a.size()));
                               }}});
    // PING matches Ping regardless of case, and two arguments give 2.
    EXPECT_EQ(InvokeByName(obj.Get(), "PING", {Variant(1), Variant(2)}).ToInt(), 2);
    EXPECT_EQ(calls, 1);
    Variant result;
    // TryInvokeByName returns the failing result instead of throwing, and leaves error info on the
    // thread that names the missing member.
    EXPECT_EQ(TryInvokeByName(obj.Get(), "Pong", {}, &result), DISP_E_UNKNOWNNAME);
    ComPtr<IErrorInfo> info;
    // GetErrorInfo takes that error info off the thread.
    ASSERT_EQ(GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_OK);
    Bstr text;
    info->GetDescription(text.Out());
    EXPECT_NE(text.Utf8().find("Pong"), std::string::npos);
}

}  // namespace
}  // namespace pgh
