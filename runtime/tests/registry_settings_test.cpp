/*
 * Tests the registry value helpers, which read and write typed values through a TRegistry
 * accessor. It also tests the settings-tree helpers, which read the program's own keys and split
 * their list strings. RegistryValuesTest opens one accessor per test and closes it through Closer
 * when the fixture is destroyed; its values live under one test key of HKEY_CURRENT_USER. Checks
 * go both through the helpers and straight through the platform registry, to pin down the types
 * the store holds. The settings-tree tests write keys with the platform registry and read them
 * back through the shortcuts.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"
#include "runtime/services/registry_values.h"
#include "runtime/services/settings_tree.h"

namespace pgh {
namespace {

using Strings = std::vector<std::string>;

// Deleter that makes unique_ptr close the accessor with PghCloseRegistry instead of delete.
struct Closer {
    void operator()(TRegistry* r) const { PghCloseRegistry(r); }
};

class RegistryValuesTest : public ::testing::Test {
  protected:
    std::unique_ptr<TRegistry, Closer> reg_{PghOpenRegistry()};
    TRegistry* r() { return reg_.get(); }
    static constexpr HKEY kRoot = HKEY_CURRENT_USER;
    const std::string key_ = "Software\\Test\\Values";
};

// Each writer chooses a registry type: bool and int32 become DWORDs, TDateTime becomes an 8-byte
// binary value, and an empty value name is the key's default value.
TEST_F(RegistryValuesTest, EachTypeRoundTripsWithItsRegistryType) {
    SaveRegistryValue(r(), kRoot, key_, "Text", "abc");
    SaveRegistryValue(r(), kRoot, key_, "Flag", true);
    SaveRegistryValue(r(), kRoot, key_, "Number", std::int32_t{-7});
    SaveRegistryValue(r(), kRoot, key_, "When", TDateTime{45000.75});
    SaveRegistryValueFloat(r(), kRoot, key_, "Ratio", 0.125);
    SaveRegistryBinaryString(r(), kRoot, key_, "Blob", std::string("\0\1\xff", 3));
    SaveRegistryValue(r(), kRoot, key_, "", "default text");

    EXPECT_EQ(GetRegistryValue(r(), kRoot, key_, "Text", "x"), "abc");
    EXPECT_TRUE(GetRegistryValue(r(), kRoot, key_, "Flag", false));
    EXPECT_EQ(GetRegistryValue(r(), kRoot, key_, "Number", std::int32_t{0}), -7);
    EXPECT_EQ(GetRegistryValue(r(), kRoot, key_, "When", TDateTime{0}), 45000.75);
    EXPECT_EQ(GetRegistryValueFloat(r(), kRoot, key_, "Ratio", 0), 0.125);
    EXPECT_EQ(GetRegistryBinaryStringValue(r(), kRoot, key_, "Blob", ""),
              std::string("\0\1\xff", 3));
    EXPECT_EQ(GetRegistryValue(r(), kRoot, key_, "", ""), "default text");

    // What other programs of the suite see in the store.
    EXPECT_EQ(registry::GetValue(kRoot, key_, "Flag"), RegValue::DWord(1));
    EXPECT_EQ(registry::GetValue(kRoot, key_, "Number")->type, RegType::DWord);
    std::optional<RegValue> when = registry::GetValue(kRoot, key_, "When");
    ASSERT_TRUE(when);
    EXPECT_EQ(when->type, RegType::Binary);
    EXPECT_EQ(when->data.size(), 8u);
    EXPECT_EQ(registry::GetString(kRoot, key_, ""), "default text");
}

// Every reader returns the caller's default instead of failing: for a missing key, a missing
// value, a null accessor or a value of another type.
TEST_F(RegistryValuesTest, ReadersGiveTheDefaultWhenAnythingIsMissingOrMistyped) {
    SaveRegistryValue(r(), kRoot, key_, "Text", "abc");
    SaveRegistryValue(r(), kRoot, key_, "Number", std::int32_t{5});
    SaveRegistryBinaryString(r(), kRoot, key_, "Three", "abc");
    const std::string missing_key = "Software\\Test\\Nowhere";

    // Missing key, missing value, null accessor.
    for (const std::string& key : {missing_key, key_}) {
        EXPECT_EQ(GetRegistryValue(r(), kRoot, key, "Absent", "dflt"), "dflt");
        EXPECT_EQ(GetRegistryValue(r(), kRoot, key, "Absent", std::int32_t{42}), 42);
        EXPECT_TRUE(GetRegistryValue(r(), kRoot, key, "Absent", true));
        EXPECT_EQ(GetRegistryValue(r(), kRoot, key, "Absent", TDateTime{1.5}), 1.5);
        EXPECT_EQ(GetRegistryValueFloat(r(), kRoot, key, "Absent", 2.5), 2.5);
        EXPECT_EQ(GetRegistryBinaryIntegerValue(r(), kRoot, key, "Absent", 9), 9);
        EXPECT_EQ(GetRegistryBinaryStringValue(r(), kRoot, key, "Absent", "b"), "b");
    }
    EXPECT_EQ(GetRegistryValue(nullptr, kRoot, key_, "Text", "dflt"), "dflt");
    EXPECT_EQ(GetRegistryValue(nullptr, kRoot, key_, "Number", std::int32_t{1}), 1);

    // A value of another type.
    EXPECT_EQ(GetRegistryValue(r(), kRoot, key_, "Number", "dflt"), "dflt");
    EXPECT_EQ(GetRegistryValue(r(), kRoot, key_, "Text", std::int32_t{3}), 3);
    // A string value is not read as a bool either, so the false default comes back.
    EXPECT_FALSE(GetRegistryValue(r(), kRoot, key_, "Text", false));
    EXPECT_EQ(GetRegistryValue(r(), kRoot, key_, "Number", TDateTime{4}), 4);
    // Three binary bytes are read neither as a float nor as an integer, so both readers return
    // their defaults.
    EXPECT_EQ(GetRegistryValueFloat(r(), kRoot, key_, "Three", 6.0), 6.0);
    EXPECT_EQ(GetRegistryBinaryIntegerValue(r(), kRoot, key_, "Three", 7), 7);
    EXPECT_EQ(GetRegistryBinaryStringValue(r(), kRoot, key_, "Text", "z"), "z");

    // Readers never create the key they look at; writers with no accessor do nothing.
    EXPECT_FALSE(registry::KeyExists(kRoot, missing_key));
    // With a null accessor, writing creates no key and deleting leaves key_ in place.
    SaveRegistryValue(nullptr, kRoot, missing_key, "Text", "abc");
    DeleteRegistryKey(nullptr, kRoot, key_);
    EXPECT_FALSE(registry::KeyExists(kRoot, missing_key));
    EXPECT_TRUE(registry::KeyExists(kRoot, key_));
}

// Any nonzero DWORD reads as true. Four binary bytes read low byte first: 01 02 00 80 gives
// 0x80000201, which is negative as an int32.
TEST_F(RegistryValuesTest, AnyNonZeroNumberReadsAsTrueAndFourBinaryBytesAsAnInteger) {
    registry::SetValue(kRoot, key_, "Two", RegValue::DWord(2));
    registry::SetValue(kRoot, key_, "Zero", RegValue::DWord(0));
    registry::SetValue(kRoot, key_, "Raw", RegValue::Binary(std::string("\x01\x02\x00\x80", 4)));
    EXPECT_TRUE(GetRegistryValue(r(), kRoot, key_, "Two", false));
    EXPECT_FALSE(GetRegistryValue(r(), kRoot, key_, "Zero", true));
    EXPECT_EQ(GetRegistryBinaryIntegerValue(r(), kRoot, key_, "Raw", 0),
              static_cast<std::int32_t>(0x80000201u));
}

// The style goes under the font name plus "Style" as a sum: the stored numbers fit bold 2, italic
// 4, underline 8 and strike-out 16, so bold plus underline is 10 and all four are 30. Reading back
// returns an equal font.
TEST_F(RegistryValuesTest, FontStylesAreStoredAsTheirSumAndReadBack) {
    struct Case {
        unsigned styles;
        std::int32_t stored;
    };
    for (Case c : {Case{0, 0}, Case{fsBold | fsUnderline, 10}, Case{fsItalic, 4},
                   Case{fsBold | fsItalic | fsUnderline | fsStrikeOut, 30}}) {
        TFont font{"Arial", 12, 0x00FF00, c.styles};
        SaveRegistryFonts(r(), kRoot, key_, "Title", font);
        EXPECT_EQ(GetRegistryValue(r(), kRoot, key_, "TitleStyle", std::int32_t{-1}), c.stored);
        TFont back;
        EXPECT_TRUE(GetRegistryFonts(r(), kRoot, key_, "Title", back));
        EXPECT_EQ(back, font) << c.stored;
    }
    // Missing values keep the font's own name, size and colour and clear the style.
    TFont font{"Sans", 9, 0x123456, fsBold};
    // The Other values were never written, so name, size and colour stay as they were while the
    // style is cleared.
    GetRegistryFonts(r(), kRoot, key_, "Other", font);
    EXPECT_EQ(font, (TFont{"Sans", 9, 0x123456, 0}));
    // Odd style numbers: 1 is no style, 3 is bold only.
    SaveRegistryValue(r(), kRoot, key_, "OddStyle", std::int32_t{3});
    GetRegistryFonts(r(), kRoot, key_, "Odd", font);
    EXPECT_EQ(font.Style, unsigned{fsBold});
}

TEST_F(RegistryValuesTest, NamesDeletionAndTheSystemCodePage) {
    // The ScopedEnv sits in an optional so it can be reset before the test ends.
    // ReloadSystemCodePage runs after both the set and the reset, so the helpers pick up the
    // change and later tests see the usual code page.
    std::optional<testing::ScopedEnv> gbk;
    gbk.emplace("PAGEHOARD_CODEPAGE", "936");
    ReloadSystemCodePage();
    const std::string tool = Utf8ToSystem("记事本");
    SaveRegistryValue(r(), kRoot, key_ + "\\Sub B", tool, Utf8ToSystem("笔记"));
    SaveRegistryValue(r(), kRoot, key_ + "\\Sub A", "x", std::int32_t{1});
    SaveRegistryValue(r(), kRoot, key_, "Second", std::int32_t{2});
    SaveRegistryValue(r(), kRoot, key_, "First", std::int32_t{1});

    // The store holds UTF-8; the helpers speak the system code page.
    EXPECT_EQ(registry::GetString(kRoot, key_ + "\\Sub B", "记事本"), "笔记");
    EXPECT_EQ(GetRegistryValue(r(), kRoot, key_ + "\\Sub B", tool, ""), Utf8ToSystem("笔记"));

    Strings names{"stale"};
    // The list is replaced, so "stale" goes. Value names come in write order (Second before
    // First), while key names come sorted (Sub A before Sub B, although Sub B was written first).
    GetRegistryValueNames(r(), kRoot, key_, names);
    EXPECT_EQ(names, (Strings{"Second", "First"}));
    GetRegistryKeyNames(r(), kRoot, key_, names);
    EXPECT_EQ(names, (Strings{"Sub A", "Sub B"}));
    GetRegistryValueNames(r(), kRoot, key_ + "\\Sub B", names);
    EXPECT_EQ(names, Strings{tool});
    // A missing key leaves the list as it was.
    GetRegistryKeyNames(r(), kRoot, "Software\\Test\\Nowhere", names);
    EXPECT_EQ(names, Strings{tool});  // untouched

    DeleteRegistryKeyValue(r(), kRoot, key_, "Second");
    DeleteRegistryKeyValue(r(), kRoot, "Software\\Test\\Nowhere", "Second");
    EXPECT_EQ(GetRegistryValue(r(), kRoot, key_, "Second", std::int32_t{-1}), -1);
    EXPECT_EQ(GetRegistryValue(r(), kRoot, key_, "First", std::int32_t{-1}), 1);
    // Deleting a key also removes its subkeys.
    DeleteRegistryKey(r(), kRoot, key_);
    EXPECT_FALSE(registry::KeyExists(kRoot, key_ + "\\Sub A"));
    EXPECT_FALSE(registry::KeyExists(kRoot, key_));
    gbk.reset();
    ReloadSystemCodePage();
}

// ---- the settings tree ----

TEST(SettingsTreeTest, SplitStringToArrayCutsTrimsAndKeepsInnerEmptyPieces) {
    struct Case {
        const char* text;
        Strings pieces;
    };
    // The list is replaced and each piece trimmed. Inner empty pieces are kept but a last empty
    // piece is dropped: "a;;" splits to "a", "", "" and keeps "a", "". Blank text gives no pieces.
    const Case cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {"  *.jpg ; *.gif  ", {"*.jpg", "*.gif"}},
        {"a;;b", {"a", "", "b"}},
        {"a; ;b;", {"a", "", "b"}},
        {"a;;", {"a", ""}},
        {";a", {"", "a"}},
        {"", {}},
        {"   \t ", {}},
        {"single", {"single"}},
    };
    for (const Case& c : cases) {
        Strings list{"old"};
        SplitStringToArray(c.text, ";", list);
        EXPECT_EQ(list, c.pieces) << '"' << c.text << '"';
    }
    Strings list;
    // The separator may be longer than one character.
    SplitStringToArray("x<>y<>", "<>", list);
    EXPECT_EQ(list, (Strings{"x", "y"}));
}

// With nothing stored, the flag reads false, the mask list is cleared and the program name is
// empty.
TEST(SettingsTreeTest, ShortcutsReadTheTreeWithItsDefaults) {
    bool download = true;
    Strings masks{"old"};
    GetDownloadAttaTypeList(&masks, download);
    EXPECT_FALSE(download);
    EXPECT_TRUE(masks.empty());
    EXPECT_EQ(GetExefileNameFromRegistry(), "");

    registry::SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmsoft\\Pagehoard\\2.0", "ExeName",
                       RegValue::String("/opt/pgh/Pagehoard.exe"));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghGeneralKey, "DownloadAttas", RegValue::DWord(1));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghGeneralKey, "AttaList",
                       RegValue::String("*.jpg; *.gif"));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghBaseDataKey, "HtmlTags",
                       RegValue::String("img;iframe;script"));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghBaseDataKey, "FileTypes",
                       RegValue::String("*.html;*.htm"));

    EXPECT_EQ(GetExefileNameFromRegistry(), "/opt/pgh/Pagehoard.exe");
    // A null list still sets the flag; the null tag call below must also return without harm.
    GetDownloadAttaTypeList(nullptr, download);
    EXPECT_TRUE(download);
    GetDownloadAttaTypeList(&masks, download);
    EXPECT_EQ(masks, (Strings{"*.jpg", "*.gif"}));
    Strings tags, types;
    GetAllHtmlTagsFromRegistry(&tags);
    GetAllFileTypesFromRegistry(&types);
    GetAllHtmlTagsFromRegistry(nullptr);
    EXPECT_EQ(tags, (Strings{"img", "iframe", "script"}));
    EXPECT_EQ(types, (Strings{"*.html", "*.htm"}));
}

// Returns false when the tools key is absent. Otherwise it appends to the list, skips values that
// are not strings and keeps the enumeration order, which here is the write order.
TEST(SettingsTreeTest, ExternalToolsComeInEnumerationOrderAndSkipNonStrings) {
    std::vector<TPghExternToolStructure> tools;
    EXPECT_FALSE(GetPghExternToolsList(tools));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghExtToolsKey, "记事本",
                       RegValue::String("notepad.exe"));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghExtToolsKey, "Broken", RegValue::DWord(1));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghExtToolsKey, "Calc", RegValue::String("gcalc -x"));
    tools.push_back({u"kept", u"kept"});
    EXPECT_TRUE(GetPghExternToolsList(tools));
    EXPECT_EQ(tools, (std::vector<TPghExternToolStructure>{
                         {u"kept", u"kept"}, {u"记事本", u"notepad.exe"}, {u"Calc", u"gcalc -x"}}));
}

// The variant type picks the registry type: the float 2.6 is rounded to DWORD 3, bool becomes
// DWORD 1, a string stays a string and a date becomes binary. A double or null writes nothing. The
// Settings\General path lands under kPghGeneralKey, where the stored lambda reads.
TEST(SettingsTreeTest, VariantTypeSelectsTheRegistryType) {
    const std::string key = "Settings\\General";
    auto stored = [&](const char* name) {
        return registry::GetValue(HKEY_LOCAL_MACHINE, kPghGeneralKey, name);
    };
    VARIANT single;
    VariantInit(&single);
    single.vt = VT_R4;
    single.fltVal = 2.6f;
    SavePghRegistryInformation(key, "DefaultResID", single);
    EXPECT_EQ(stored("DefaultResID"), RegValue::DWord(3));
    SavePghRegistryInformation(key, "DownloadAttas", Variant(true));
    EXPECT_EQ(stored("DownloadAttas"), RegValue::DWord(1));
    SavePghRegistryInformation(key, "CurrentStyle", Variant(u"Office 2003"));
    EXPECT_EQ(stored("CurrentStyle"), RegValue::String("Office 2003"));
    SavePghRegistryInformation(key, "When", Variant::Date(40000.5));
    EXPECT_EQ(stored("When")->type, RegType::Binary);
    SavePghRegistryInformation(key, "Ignored", Variant(1.5));
    SavePghRegistryInformation(key, "Ignored", Variant::Null());
    EXPECT_FALSE(stored("Ignored"));

    // The default's type chooses the conversion on reading: a bool default gives VT_BOOL and a
    // date default gives VT_DATE.
    EXPECT_EQ(GetPghRegistryInformation(key, "DefaultResID", Variant(0)).ToInt(), 3);
    Variant flag = GetPghRegistryInformation(key, "DownloadAttas", Variant(false));
    EXPECT_EQ(flag.Type(), VT_BOOL);
    EXPECT_TRUE(flag.ToBool());
    EXPECT_EQ(GetPghRegistryInformation(key, "CurrentStyle", Variant(u"")).ToWide(),
              u"Office 2003");
    Variant when = GetPghRegistryInformation(key, "When", Variant::Date(0));
    EXPECT_EQ(when.Type(), VT_DATE);
    EXPECT_EQ(when.ToDate(), 40000.5);
    // Missing values give the default, other variant types give nothing.
    EXPECT_EQ(GetPghRegistryInformation(key, "Absent", Variant(u"d")).ToWide(), u"d");
    // An empty key path gives the default.
    EXPECT_EQ(GetPghRegistryInformation("", "ExeName", Variant(u"none")).ToWide(), u"none");
    // A double default gives an empty variant even though the value exists.
    EXPECT_TRUE(GetPghRegistryInformation(key, "DefaultResID", Variant(1.0)).IsEmpty());
}

}  // namespace
}  // namespace pgh
