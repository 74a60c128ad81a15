/*
 * Tests for the COM variant layer: ownership when variants are copied, assigned and cleared, type
 * conversion through VariantChangeType, one-dimensional safe arrays, and the content helpers that
 * pack bytes and id lists into variants. A small counted COM object lets the first test see
 * exactly when a held interface is released. Each test builds its values locally and checks them
 * only through the public calls.
 */
#include <gtest/gtest.h>

#include "platform/com/com_object.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"

namespace pgh {
namespace {

// An interface with its own IID, here only to give Counted a COM identity.
struct ICounted : IUnknown {
    static constexpr IID kIid = MakeGuid("{22222222-0000-4000-8000-000000000001}");
    using ComBase = IUnknown;
};
// Adds one to the caller's counter when built and takes one away when destroyed, so the counter
// shows how many instances are alive.
class Counted final : public ComObject<ICounted> {
  public:
    explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
    ~Counted() override { --*alive_; }

  private:
    int* alive_;
};

TEST(Variant, ClearAndCopyOwnStringsArraysAndReferences) {
    int alive = 0;
    {
        ComPtr<Counted> obj = MakeComObject<Counted>(&alive);
        Variant a = Variant::Unknown(obj.Get());
        obj.Reset();
        EXPECT_EQ(alive, 1);  // the variant holds it
        // Copying into b adds a reference, so replacing a with text keeps the object alive;
        // clearing b then drops the last reference and the counter falls to 0.
        Variant b = a;
        a = Variant(u"text");
        EXPECT_EQ(alive, 1);
        b = Variant();
        EXPECT_EQ(alive, 0);

        // An array of variants holding strings and nested arrays copies deeply.
        SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
        // Index 0 gets a string and index 1 a byte-array variant, so the copy below must duplicate
        // both a string and a nested array.
        LONG i = 0;
        Variant s(u"one");
        ASSERT_EQ(SafeArrayPutElement(psa, &i, &s), S_OK);
        i = 1;
        Variant inner = BytesToVariant("xyz");
        ASSERT_EQ(SafeArrayPutElement(psa, &i, &inner), S_OK);
        // psa is never destroyed directly in this test; from here arr holds it and clearing arr
        // frees it.
        Variant arr = Variant::AdoptArray(psa);
        Variant copy = arr;
        // A deep copy has its own SAFEARRAY, so the two pointers differ.
        ASSERT_NE(copy.parray, arr.parray);
        Variant got;
        ASSERT_EQ(SafeArrayGetElement(copy.parray, &i, got.Out()), S_OK);
        EXPECT_EQ(VariantToBytes(got), "xyz");
        // Clearing the original frees its array; reading index 0 of the copy afterwards shows the
        // copy does not share storage with it.
        arr = Variant();
        i = 0;
        ASSERT_EQ(SafeArrayGetElement(copy.parray, &i, got.Out()), S_OK);
        EXPECT_EQ(got.ToWide(), u"one");
    }
    // Clearing an unknown tag is refused and changes nothing.
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(bad.vt, 0x0FFF);
}

// Table-driven: each case converts from into a variant first set to text, then checks the HRESULT
// and, on success, the new vt and the result's text form; on failure the destination must still
// hold its old text.
TEST(Variant, ChangeTypeFollowsAutomationRules) {
    struct Case {
        const char* what;
        Variant from;
        VARTYPE to;
        HRESULT hr;
        Variant expect;  // compared as text when hr succeeds
    };
    std::vector<Case> cases;
    cases.push_back({"int to text", Variant(42), VT_BSTR, S_OK, Variant(u"42")});
    cases.push_back({"text to int", Variant(u" -17 "), VT_I4, S_OK, Variant(-17)});
    cases.push_back({"bad text", Variant(u"12a"), VT_I4, DISP_E_TYPEMISMATCH, Variant()});
    // Halves round to the even integer: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, not away from
    // zero.
    cases.push_back({"half to even (down)", Variant(2.5), VT_I4, S_OK, Variant(2)});
    cases.push_back({"half to even (up)", Variant(3.5), VT_I4, S_OK, Variant(4)});
    cases.push_back({"negative half", Variant(-2.5), VT_I4, S_OK, Variant(-2)});
    // 70000 is above the VT_I2 maximum of 32767 and -1 is below the VT_UI1 minimum of 0, so both
    // report overflow instead of wrapping.
    cases.push_back({"too big for I2", Variant(70000), VT_I2, DISP_E_OVERFLOW, Variant()});
    cases.push_back({"negative to UI1", Variant(-1), VT_UI1, DISP_E_OVERFLOW, Variant()});
    // True converts to VARIANT_TRUE, which is -1, and to the word True or False as text.
    cases.push_back({"true is -1", Variant(true), VT_I4, S_OK, Variant(-1)});
    cases.push_back({"bool to text", Variant(false), VT_BSTR, S_OK, Variant(u"False")});
    cases.push_back({"text to bool", Variant(u"true"), VT_BOOL, S_OK, Variant(true)});
    cases.push_back({"number text to bool", Variant(u"0"), VT_BOOL, S_OK, Variant(false)});
    cases.push_back({"real to text", Variant(0.1), VT_BSTR, S_OK, Variant(u"0.1")});
    cases.push_back({"text to real", Variant(u"1e3"), VT_R8, S_OK, Variant(1000.0)});
    // Dates count days from 1899-12-30, so day 0 prints as that date with no time part.
    cases.push_back({"epoch date", Variant::Date(0), VT_BSTR, S_OK, Variant(u"1899-12-30")});
    // The fraction 0.5885300926 of a day is about 50849 seconds, which is 14 hours, 7 minutes and
    // 29 seconds.
    cases.push_back({"date with time", Variant::Date(45356.5885300926), VT_BSTR, S_OK,
                     Variant(u"2024-3-5 14:07:29")});
    // For negative dates the whole part counts days back (-1 is 1899-12-29) and the fraction is
    // still read as time of day, so 0.25 gives 6:00:00; the hour is not zero-padded.
    cases.push_back(
        {"before the epoch", Variant::Date(-1.25), VT_BSTR, S_OK, Variant(u"1899-12-29 6:00:00")});
    cases.push_back({"text to date", Variant(u"2024-3-5 14:07:29"), VT_DATE, S_OK,
                     Variant(u"2024-3-5 14:07:29")});
    // 2023 is not a leap year, so February 29 does not parse.
    cases.push_back(
        {"impossible date", Variant(u"2023-2-29"), VT_DATE, DISP_E_TYPEMISMATCH, Variant()});
    // Null cannot become a number, while Empty converts to 0 or to empty text.
    cases.push_back({"null to int", Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH, Variant()});
    cases.push_back({"empty to int", Variant(), VT_I4, S_OK, Variant(0)});
    cases.push_back({"empty to text", Variant(), VT_BSTR, S_OK, Variant(u"")});
    // No rule turns a number into an interface pointer.
    cases.push_back({"int to interface", Variant(1), VT_UNKNOWN, DISP_E_TYPEMISMATCH, Variant()});
    for (Case& c : cases) {
        Variant out(u"untouched");
        HRESULT hr = VariantChangeType(&out, &c.from, 0, c.to);
        EXPECT_EQ(hr, c.hr) << c.what;
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(out.vt, c.to) << c.what;
            EXPECT_EQ(out.ToWide(), c.expect.ToWide()) << c.what;
        } else {
            EXPECT_EQ(out.ToWide(), u"untouched") << c.what;
        }
    }
}

TEST(Variant, ChangeTypeReadsThroughReferencesAndConvertsInPlace) {
    std::int32_t n = 12;
    VARIANT ref;
    VariantInit(&ref);
    // A by-reference variant pointing at n; the conversion reads the int32 through plVal.
    ref.vt = VT_I4 | VT_BYREF;
    ref.plVal = &n;
    Variant text;
    ASSERT_EQ(VariantChangeType(&text, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(text.ToWide(), u"12");
    // Passing the same variant as source and destination turns the text "12" into the short 12.
    ASSERT_EQ(VariantChangeType(&text, &text, 0, VT_I2), S_OK);  // in place, string freed
    EXPECT_EQ(text.vt, VT_I2);
    EXPECT_EQ(text.iVal, 12);
    // ToInt reports a failed conversion by throwing ComError rather than returning a code.
    EXPECT_THROW(Variant(u"x").ToInt(), ComError);
}

TEST(SafeArray, OneDimensionWithLowerBound) {
    SAFEARRAYBOUND two_dims[2] = {{2, 0}, {2, 0}};
    // Only one dimension is supported, so a 2x2 bounds request returns null, as does an unknown
    // element type.
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, two_dims), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(0x0FFF, 0, 1), nullptr);

    // Lower bound 5 and three elements give the valid indices 5, 6 and 7.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 5, 3);
    ASSERT_NE(psa, nullptr);
    LONG lb = 0, ub = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lb), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &ub), S_OK);
    EXPECT_EQ(lb, 5);
    EXPECT_EQ(ub, 7);
    // Dimension 2 of a one-dimensional array is a bad index.
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lb), DISP_E_BADINDEX);
    for (LONG i = 5; i <= 7; ++i) {
        // Indices 5, 6 and 7 store "a", "b" and "c".
        Bstr s(std::u16string(1, static_cast<char16_t>(u'a' + i - 5)));
        ASSERT_EQ(SafeArrayPutElement(psa, &i, s.Get()), S_OK);  // copies the string
    }
    // 4 and 8 lie one step outside each end of 5..7.
    LONG outside[] = {4, 8};
    Bstr dummy;
    for (LONG i : outside) {
        EXPECT_EQ(SafeArrayGetElement(psa, &i, dummy.Out()), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(psa, &i, dummy.Get()), DISP_E_BADINDEX);
    }
    LONG i = 6;
    Bstr got;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, got.Out()), S_OK);
    EXPECT_EQ(got.Wide(), u"b");

    // A locked array cannot be destroyed; growing and shrinking free and zero elements.
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    // SAFEARRAYBOUND is {element count, lower bound}, so this also moves the lower bound from 5 to
    // 0: "a", "b", "c" now sit at 0..2 and the new elements 3 and 4 start as null strings.
    SAFEARRAYBOUND grown{5, 0};
    ASSERT_EQ(SafeArrayRedim(psa, &grown), S_OK);
    i = 4;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, got.Out()), S_OK);
    EXPECT_EQ(got.Get(), nullptr);
    i = 0;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, got.Out()), S_OK);
    EXPECT_EQ(got.Wide(), u"a");
    // Shrinking to one element frees the strings at indices 1 and 2 before the array is destroyed.
    SAFEARRAYBOUND shrunk{1, 0};
    ASSERT_EQ(SafeArrayRedim(psa, &shrunk), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(ContentVariants, ByteArraysIncludingTheEmptyOne) {
    for (std::string bytes :
         {std::string(), std::string("\0\xFF\x01", 3), std::string(1000, 'x')}) {
        Variant v = BytesToVariant(bytes);
        ASSERT_EQ(v.vt, VT_ARRAY | VT_UI1);
        // lb starts at -1 and ub at -2, values a successful call would not leave for these inputs,
        // so an untouched output fails the checks.
        LONG lb = -1, ub = -2;
        SafeArrayGetLBound(v.parray, 1, &lb);
        SafeArrayGetUBound(v.parray, 1, &ub);
        EXPECT_EQ(lb, 0);
        // The three inputs of 0, 3 and 1000 bytes give upper bounds -1, 2 and 999.
        EXPECT_EQ(ub, static_cast<LONG>(bytes.size()) - 1);  // -1 for no elements
        EXPECT_EQ(VariantToBytes(v), bytes);
        // The copy must carry the same bytes, including the zero byte in the second input and the
        // empty array.
        Variant copy = v;
        EXPECT_EQ(VariantToBytes(copy), bytes);
    }
    // Only arrays are content; the empty variant and text are not.
    EXPECT_EQ(VariantToBytes(Variant()), std::nullopt);
    EXPECT_EQ(VariantToBytes(Variant(u"abc")), std::nullopt);
    // A byte array passed by reference reads the same.
    Variant v = BytesToVariant("ab");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_VARIANT | VT_BYREF;
    ref.pvarVal = &v;
    EXPECT_EQ(VariantToBytes(ref), "ab");
}

TEST(ContentVariants, IdListsAreArraysOfOneElementArraysAndNoRowsIsEmpty) {
    // An empty list becomes an Empty variant, not a zero-length array, and still reads back as an
    // empty vector.
    Variant none = IdListToVariant({});
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(VariantToIdList(none), std::vector<std::int32_t>{});

    // Each id is wrapped in its own one-element VT_VARIANT array, so the outer array holds three
    // rows at indices 0..2.
    Variant list = IdListToVariant({7, 3, 12});
    ASSERT_EQ(list.vt, VT_ARRAY | VT_VARIANT);
    LONG lb = -1, ub = -1;
    SafeArrayGetLBound(list.parray, 1, &lb);
    SafeArrayGetUBound(list.parray, 1, &ub);
    EXPECT_EQ(lb, 0);
    EXPECT_EQ(ub, 2);
    // Row 1 is a one-element array (upper bound 0) whose only element is the VT_I4 id 3.
    LONG i = 1;
    Variant row;
    ASSERT_EQ(SafeArrayGetElement(list.parray, &i, row.Out()), S_OK);
    ASSERT_EQ(row.vt, VT_ARRAY | VT_VARIANT);
    SafeArrayGetUBound(row.parray, 1, &ub);
    EXPECT_EQ(ub, 0);
    LONG zero = 0;
    Variant id;
    ASSERT_EQ(SafeArrayGetElement(row.parray, &zero, id.Out()), S_OK);
    EXPECT_EQ(id.vt, VT_I4);
    EXPECT_EQ(id.lVal, 3);
    EXPECT_EQ(VariantToIdList(list), (std::vector<std::int32_t>{7, 3, 12}));

    // Other shapes are refused rather than misread.
    EXPECT_EQ(VariantToIdList(BytesToVariant("x")), std::nullopt);
    EXPECT_EQ(VariantToIdList(Variant(5)), std::nullopt);
    // A one-element VT_VARIANT array whose single element is left Empty.
    SAFEARRAY* flat = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    Variant flat_list = Variant::AdoptArray(flat);
    EXPECT_EQ(VariantToIdList(flat_list), std::nullopt);  // element is not an array
}

}  // namespace
}  // namespace pgh
