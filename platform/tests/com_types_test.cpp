/*
 * Checks the COM primitives that the rest of the platform builds on: GUID parsing, formatting and
 * generation, HRESULT bits and text, ComObject's QueryInterface and reference counting together
 * with the module lock count, ComPtr ownership, BSTR layout and UTF-8 conversion. It also checks
 * how ComCall and ComCheck carry an exception's message across an HRESULT through the thread's
 * error info. The module lock count is process-wide, so tests measure it against a baseline taken
 * when they start, and the error-info test reads and clears that thread state step by step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"

namespace pgh {
namespace {

TEST(Guid, BracedFormRoundTripsAndRejectsMalformedText) {
    // MakeGuid accepts mixed-case hex, while GuidToString always writes upper case.
    constexpr GUID g = MakeGuid("{0123abcd-4567-89AB-cdef-0011223344FF}");
    static_assert(g.Data1 == 0x0123ABCD && g.Data2 == 0x4567 && g.Data3 == 0x89AB);
    // Data4 holds the last eight bytes in text order: the first comes from the fourth group (CD),
    // the last is FF.
    EXPECT_EQ(g.Data4[0], 0xCD);
    EXPECT_EQ(g.Data4[7], 0xFF);
    EXPECT_EQ(GuidToString(g), "{0123ABCD-4567-89AB-CDEF-0011223344FF}");
    EXPECT_EQ(GuidFromString(GuidToString(g)), g);

    // Each string breaks one rule: it is empty, lacks braces, has one digit too few or too many,
    // has a misplaced dash, has a non-hex digit, has a leading space, or has a sign where a digit
    // belongs.
    for (const char* bad :
         {"", "0123ABCD-4567-89AB-CDEF-0011223344FF", "{0123ABCD-4567-89AB-CDEF-0011223344F}",
          "{0123ABCD-4567-89AB-CDEF-0011223344FFF}", "{0123ABCD-4567-89AB-CDEF0-011223344FF}",
          "{0123ABCD-4567-89AB-CDEF-0011223344FG}", " {0123ABCD-4567-89AB-CDEF-0011223344FF}",
          "{-123ABCD-4567-89AB-CDEF-0011223344FF}"})
        EXPECT_FALSE(GuidFromString(bad)) << bad;
}

TEST(Guid, NewGuidsAreDistinctVersionFour) {
    std::set<GUID> seen;
    for (int i = 0; i < 100; ++i) {
        GUID g = NewGuid();
        // A version-4 GUID has 4 in the top nibble of Data3 and the bits 10 at the top of
        // Data4[0].
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        seen.insert(g);
    }
    // The set drops duplicates, so a size of 100 means that 100 draws produced no repeats.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(HResult, SuccessAndFailureBitsAndText) {
    EXPECT_TRUE(SUCCEEDED(S_OK));
    // Only the top bit decides failure, and S_FALSE has it clear, so S_FALSE is a success code.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_FALSE(FAILED(S_FALSE));
    for (HRESULT hr :
         {E_FAIL, E_NOINTERFACE, E_POINTER, REGDB_E_CLASSNOTREG, DISP_E_EXCEPTION, RPC_E_TIMEOUT}) {
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(static_cast<std::uint32_t>(hr) >> 31, 1u);
    }
    EXPECT_EQ(static_cast<std::uint32_t>(E_NOINTERFACE), 0x80004002u);
    EXPECT_EQ(HResultText(E_FAIL), "0x80004005 (unspecified failure)");
    // A code with no known name prints as hex alone, without the parenthesised text.
    EXPECT_EQ(HResultText(MakeHResult(0x8123ABCDu)), "0x8123ABCD");
}

// Two interfaces where one extends the other, and an unrelated one.
struct IShape : IUnknown {
    // QueryInterface matches on kIid. ComBase names the interface this one extends, which lets
    // ComObject answer for the whole chain: ISquare also yields IShape and IUnknown.
    static constexpr IID kIid = MakeGuid("{11111111-0000-4000-8000-000000000001}");
    using ComBase = IUnknown;
    virtual int Sides() = 0;
};
struct ISquare : IShape {
    static constexpr IID kIid = MakeGuid("{11111111-0000-4000-8000-000000000002}");
    using ComBase = IShape;
    virtual int Side() = 0;
};
struct INamed : IUnknown {
    static constexpr IID kIid = MakeGuid("{11111111-0000-4000-8000-000000000003}");
    using ComBase = IUnknown;
    virtual const char* Name() = 0;
};
// Square never implements IOther, so every query for it must fail.
struct IOther : IUnknown {
    static constexpr IID kIid = MakeGuid("{11111111-0000-4000-8000-000000000004}");
    using ComBase = IUnknown;
};

// Square implements two chains, ISquare to IShape to IUnknown and INamed to IUnknown. Its
// destructor sets *destroyed so tests can see the moment of the last release.
class Square final : public ComObject<ISquare, INamed> {
  public:
    explicit Square(bool* destroyed) : destroyed_(destroyed) {}
    ~Square() override { *destroyed_ = true; }
    int Sides() override { return 4; }
    int Side() override { return 3; }
    const char* Name() override { return "square"; }

  private:
    bool* destroyed_;
};

TEST(ComObject, AnswersEveryInterfaceOfItsChainsWithOneIdentity) {
    // Other objects in the process may already hold locks, so the count is read first and compared
    // against this baseline.
    long locks = ModuleLockCount();
    bool destroyed = false;
    {
        ComPtr<Square> sq = MakeComObject<Square>(&destroyed);
        // Each live object adds one module lock, so unloading is refused while it exists.
        EXPECT_EQ(ModuleLockCount(), locks + 1);
        EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE);

        ComPtr<IShape> shape = sq.Query<IShape>();
        ComPtr<ISquare> square = sq.Query<ISquare>();
        ComPtr<INamed> named = sq.Query<INamed>();
        ASSERT_TRUE(shape && square && named);
        EXPECT_EQ(shape->Sides(), 4);
        EXPECT_EQ(square->Side(), 3);
        EXPECT_STREQ(named->Name(), "square");

        // IUnknown asked through any interface is the same pointer.
        ComPtr<IUnknown> u1 = shape.Query<IUnknown>(), u2 = named.Query<IUnknown>();
        ASSERT_TRUE(u1);
        // Both chains lead to IUnknown, yet one pointer is returned for it, which is what identity
        // comparisons rely on.
        EXPECT_EQ(u1.Get(), u2.Get());

        ComPtr<IOther> other;
        EXPECT_EQ(named.As(&other), E_NOINTERFACE);
        EXPECT_FALSE(other);
        void* raw = reinterpret_cast<void*>(1);
        // On failure QueryInterface clears the out pointer, even though it started non-null.
        EXPECT_EQ(sq->QueryInterface(IOther::kIid, &raw), E_NOINTERFACE);
        EXPECT_EQ(raw, nullptr);
        EXPECT_EQ(sq->QueryInterface(IShape::kIid, nullptr), E_POINTER);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ModuleLockCount(), locks);
    // S_OK can only be expected when no other locks were held at the start.
    if (locks == 0) {
        EXPECT_EQ(ModuleCanUnloadNow(), S_OK);
    }
}

TEST(ComPtr, CopiesCountAndMovesDoNot) {
    bool destroyed = false;
    ComPtr<Square> a = MakeComObject<Square>(&destroyed);
    ComPtr<Square> b = a;             // 2
    ComPtr<Square> c = std::move(b);  // still 2
    EXPECT_FALSE(b);
    EXPECT_EQ(c->AddRef(), 3u);
    EXPECT_EQ(c->Release(), 2u);
    ComPtr<ISquare> as_interface = a;  // 3: converts without a query
    Square* raw = a.Detach();          // the reference moves to raw
    // a is already empty after Detach, so assigning nullptr releases nothing.
    a = nullptr;
    c.Reset();
    as_interface.Reset();
    EXPECT_FALSE(destroyed);
    // Once c and as_interface are reset, the reference detached into raw is the only one left.
    // Adopt takes it over without an AddRef, so the Reset below is the last release.
    ComPtr<Square> adopted = ComPtr<Square>::Adopt(raw);
    adopted.Reset();
    EXPECT_TRUE(destroyed);
}

TEST(Bstr, LengthPrefixedUtf16WithEmbeddedNuls) {
    BSTR s = SysAllocString(u"abc");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    // SysStringByteLen counts bytes at two per UTF-16 unit, so 3 characters give 6.
    EXPECT_EQ(SysStringByteLen(s), 6u);
    std::uint32_t prefix;
    // The four bytes just before the pointer hold the length in bytes, not in characters.
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    // A terminating NUL follows the data, although the length does not count it.
    EXPECT_EQ(s[3], u'\0');
    SysFreeString(s);

    const char16_t with_nul[] = {u'a', u'\0', u'b'};
    // Exactly 3 units are copied, so the embedded NUL stays inside the string.
    s = SysAllocStringLen(with_nul, 3);
    EXPECT_EQ(BstrView(s), std::u16string_view(with_nul, 3));
    EXPECT_TRUE(SysReAllocString(&s, u"xy"));
    EXPECT_EQ(BstrView(s), u"xy");
    SysFreeString(s);

    // Null is the empty string everywhere.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    // A null source yields a null BSTR, while the empty literal below yields a real, non-null
    // allocation.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
    // With a null source, SysAllocStringLen still allocates the requested length, filled with
    // zeros.
    BSTR zeros = SysAllocStringLen(nullptr, 2);
    EXPECT_EQ(BstrView(zeros), std::u16string_view(u"\0\0", 2));
    SysFreeString(zeros);
}

TEST(Bstr, Utf8ConversionKeepsEveryCharacterAndReplacesBadBytes) {
    struct Case {
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"保存全部内容", u"保存全部内容"},
        {"\xF0\x9F\x93\x9A book", u"\U0001F4DA book"},
    };
    // Every case must round-trip both ways. The last one holds a code point beyond U+FFFF, which
    // takes four bytes in UTF-8 and a surrogate pair in UTF-16.
    for (const Case& c : cases) {
        Bstr b = Bstr::FromUtf8(c.utf8);
        EXPECT_EQ(b.View(), c.wide);
        EXPECT_EQ(b.Utf8(), c.utf8);
    }
    // Truncated sequence, overlong form, lone continuation byte.
    EXPECT_EQ(Bstr::FromUtf8("a\xE4\xBF").View(), u"a\uFFFD\uFFFD");
    EXPECT_EQ(Bstr::FromUtf8("\xC0\xAF").View(), u"\uFFFD\uFFFD");
    EXPECT_EQ(Bstr::FromUtf8("\x80z").View(), u"\uFFFDz");
    // An unpaired surrogate becomes U+FFFD on the way out.
    const char16_t lone[] = {u'x', 0xD800, 0};
    EXPECT_EQ(Bstr(lone).Utf8(), "x\xEF\xBF\xBD");
}

TEST(Bstr, OwnerCopiesAndHandsOut) {
    Bstr a(u"text");
    Bstr b = a;
    // Copying allocates a new string, so the pointers differ while the contents compare equal.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(a, b);
    // Detach hands the BSTR out and leaves b null, and Adopt takes it back without copying.
    BSTR out = b.Detach();
    EXPECT_EQ(b.Get(), nullptr);
    Bstr c = Bstr::Adopt(out);
    EXPECT_EQ(c.Wide(), u"text");
    SysFreeString(*c.Out());  // Out frees the old value and exposes a null slot
    EXPECT_EQ(c.Get(), nullptr);
}

// A method in the style of our servers: the exception becomes a result with error info.
HRESULT ServerMethod(int mode, std::int32_t* out) {
    // ComCall runs the body and maps what it throws. A runtime_error becomes E_FAIL with its text,
    // and a ComError becomes its own code and text. Anything else becomes E_FAIL, for which the
    // later ComCheck reports "Unknown exception".
    return ComCall([&] {
        if (mode == 1) throw std::runtime_error("库文件无法打开");
        if (mode == 2) throw ComError(E_INVALIDARG, "bad argument");
        if (mode == 3) throw 42;
        *out = 7;
    });
}

TEST(ErrorInfo, ExceptionBecomesResultAndComesBackWithItsMessage) {
    std::int32_t out = 0;
    HRESULT hr = ServerMethod(1, &out);
    EXPECT_EQ(hr, E_FAIL);
    try {
        ComCheck(hr);
        ADD_FAILURE() << "no exception";
    } catch (const ComError& e) {
        EXPECT_STREQ(e.what(), "库文件无法打开");
        EXPECT_EQ(e.hr(), E_FAIL);
    }
    // ComCheck took the error info.
    ComPtr<IErrorInfo> info;
    // ComCheck took the error info when it threw, so GetErrorInfo finds none and returns S_FALSE.
    EXPECT_EQ(GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_FALSE);

    hr = ServerMethod(2, &out);
    EXPECT_EQ(hr, E_INVALIDARG);
    // This time nothing called ComCheck, so the info set from the ComError is still pending for
    // this thread.
    ASSERT_EQ(GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_OK);
    Bstr text;
    info->GetDescription(text.Out());
    EXPECT_EQ(text.Utf8(), "bad argument");

    EXPECT_EQ(ServerMethod(3, &out), E_FAIL);
    EXPECT_THROW(
        {
            try {
                ComCheck(E_FAIL);
            } catch (const ComError& e) {
                EXPECT_STREQ(e.what(), "Unknown exception");
                throw;
            }
        },
        ComError);

    // A success clears a stale message; a bare failure then reports its code.
    SetErrorMessage("stale");
    // Success from ServerMethod also means out was written, with the value 7.
    EXPECT_EQ(ServerMethod(0, &out), S_OK);
    EXPECT_EQ(out, 7);
    try {
        ComCheck(E_NOINTERFACE);
    } catch (const ComError& e) {
        EXPECT_EQ(std::string(e.what()), HResultText(E_NOINTERFACE));
    }
    // ComCheck passes success codes through unchanged, S_FALSE included.
    EXPECT_EQ(ComCheck(S_FALSE), S_FALSE);
}

}  // namespace
}  // namespace pgh
