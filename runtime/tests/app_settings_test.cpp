/*
 * Tests TVelmAppSettings against registry values under HKEY_CURRENT_USER and a small Qt form. The
 * fixture builds named widgets (a line edit inside a group box, a spin box and a check box on
 * MainForm) so that settings can bind to them by dotted paths. Each test registers settings with
 * AddSettings, drives ReadSettings and SaveSettings, and then checks both the values held in
 * memory and the registry values and types that were written. The fixture owns its own offscreen
 * QApplication, so its member order decides what exists while each part is built and torn down.
 */
#include "runtime/widgets/app_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

// Settings with an empty group are stored directly under this key, and a named group such as
// "Numbers" becomes a subkey of it.
const char* const kKey = "Software\\Test\\App";

class AppSettingsTest : public ::testing::Test {
  protected:
    // Every widget is parented to form_ or to its group box, so destroying form_ deletes them all.
    // Their object names are what the dotted paths in the tests match.
    AppSettingsTest() {
        form_->setObjectName("MainForm");
        auto* box = new QGroupBox(form_.get());
        box->setObjectName("Box");
        title_ = new QLineEdit(box);
        title_->setObjectName("Title");
        count_ = new QSpinBox(form_.get());
        count_->setObjectName("Count");
        count_->setRange(0, 1000);
        enabled_ = new QCheckBox(form_.get());
        enabled_->setObjectName("Enabled");
        // KeyPath ends with a separator; the checks below read values with an empty group at kKey
        // + "\\".
        settings_.RootKey = HKEY_CURRENT_USER;
        settings_.KeyPath = std::string(kKey) + "\\";
    }

    // Declared first because members are built in declaration order, so the platform variable is
    // set before app_ is constructed and is restored only after app_ is gone.
    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    // QApplication keeps references to argc and argv, so both live in the fixture as long as app_
    // does.
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
    // Declared after app_, so the form and its widgets are destroyed before the application.
    std::unique_ptr<QWidget> form_ = std::make_unique<QWidget>();
    QLineEdit* title_;
    QSpinBox* count_;
    QCheckBox* enabled_;
    TVelmAppSettings settings_;
};

TEST_F(AppSettingsTest, LookupIsCaseInsensitiveButDeletionIsNot) {
    // An unknown name reads as the integer 1 of type VT_I4, not as empty. A default given to
    // AddSettings is not the value until ReadSettings runs, so a freshly added setting reads as
    // empty.
    EXPECT_EQ(settings_.GetSettingsValue(u"Nothing").ToInt(), 1);
    EXPECT_EQ(settings_.GetSettingsValue(u"Nothing").Type(), VT_I4);
    settings_.AddSettings(u"Width", Variant(100), u"", u"", u"Width");
    settings_.AddSettings(u"Height", Variant(50), u"", u"", u"Height");
    EXPECT_TRUE(settings_.GetSettingsValue(u"Width").IsEmpty());

    // Get and set match names in any letter case, and setting a name that was never added fails
    // instead of adding it.
    EXPECT_TRUE(settings_.SetSettingsValue(u"WIDTH", Variant(640)));
    EXPECT_EQ(settings_.GetSettingsValue(u"width").ToInt(), 640);
    EXPECT_FALSE(settings_.SetSettingsValue(u"Depth", Variant(1)));

    // DeleteSettings matches the exact spelling only, so "WIDTH" removes nothing and the count
    // stays at 2.
    EXPECT_FALSE(settings_.DeleteSettings(u"WIDTH"));
    EXPECT_EQ(settings_.GetSettingsCount(), 2);
    EXPECT_TRUE(settings_.DeleteSettings(u"Width"));
    EXPECT_EQ(settings_.GetSettingsCount(), 1);
    // Once deleted, Width is unknown again and reads as 1.
    EXPECT_EQ(settings_.GetSettingsValue(u"Width").ToInt(), 1);
    settings_.ClearAllSettings();
    EXPECT_EQ(settings_.GetSettingsCount(), 0);
}

TEST_F(AppSettingsTest, DefaultTypeChoosesTheRegistryType) {
    // A VT_UI4 variant is built by hand because the default's type decides how the value is read
    // and stored.
    VARIANT long_word;
    VariantInit(&long_word);
    long_word.vt = VT_UI4;
    long_word.ulVal = 7;
    settings_.AddSettings(u"Count", Variant(3), u"", u"Numbers", u"Count");
    settings_.AddSettings(u"Ratio", Variant(0.5), u"", u"Numbers", u"Ratio");
    settings_.AddSettings(u"Since", Variant::Date(40000.25), u"", u"Numbers", u"Since");
    settings_.AddSettings(u"Shown", long_word, u"", u"", u"Shown");
    settings_.AddSettings(u"Name", Variant(u"默认"), u"", u"", u"Name");
    settings_.AddSettings(u"Odd", Variant::Null(), u"", u"", u"Odd");

    // Missing values read as the defaults, in the group's type.
    ASSERT_TRUE(settings_.ReadSettings(true, false));
    EXPECT_EQ(settings_.GetSettingsValue(u"Count").ToInt(), 3);
    EXPECT_EQ(settings_.GetSettingsValue(u"Ratio").ToDouble(), 0.5);
    EXPECT_EQ(settings_.GetSettingsValue(u"Since").Type(), VT_DATE);
    // The VT_UI4 default 7 comes back as VT_BOOL true, and the null default comes back as empty.
    EXPECT_EQ(settings_.GetSettingsValue(u"Shown").Type(), VT_BOOL);
    EXPECT_TRUE(settings_.GetSettingsValue(u"Shown").ToBool());
    EXPECT_EQ(settings_.GetSettingsValue(u"Name").ToWide(), u"默认");
    EXPECT_TRUE(settings_.GetSettingsValue(u"Odd").IsEmpty());

    settings_.SetSettingsValue(u"Count", Variant(9));
    settings_.SetSettingsValue(u"Ratio", Variant(2.25));
    settings_.SetSettingsValue(u"Since", Variant::Date(41000.5));
    settings_.SetSettingsValue(u"Shown", Variant(false));
    settings_.SetSettingsValue(u"Name", Variant(u"名字"));
    settings_.SetSettingsValue(u"Odd", Variant(5));
    // Integers are stored as DWORDs, doubles and dates as binary, the VT_UI4 setting as DWORD 0
    // for false and the string as a string. The setting with a null default is not written at all,
    // even though 5 was set for it.
    ASSERT_TRUE(settings_.SaveSettings(false, true));

    const std::string numbers = std::string(kKey) + "\\Numbers";
    EXPECT_EQ(registry::GetValue(HKEY_CURRENT_USER, numbers, "Count"), RegValue::DWord(9));
    EXPECT_EQ(registry::GetValue(HKEY_CURRENT_USER, numbers, "Ratio")->type, RegType::Binary);
    EXPECT_EQ(registry::GetValue(HKEY_CURRENT_USER, numbers, "Since")->type, RegType::Binary);
    EXPECT_EQ(registry::GetValue(HKEY_CURRENT_USER, std::string(kKey) + "\\", "Shown"),
              RegValue::DWord(0));
    EXPECT_EQ(registry::GetString(HKEY_CURRENT_USER, kKey, "Name"), "名字");
    EXPECT_FALSE(registry::GetValue(HKEY_CURRENT_USER, kKey, "Odd"));

    // A second instance that knows only the defaults' types reads the binary values back exactly,
    // 2.25 and 41000.5, which shows that doubles and dates survive the round trip.
    TVelmAppSettings again;
    again.KeyPath = settings_.KeyPath;
    again.AddSettings(u"Ratio", Variant(0.0), u"", u"Numbers", u"Ratio");
    again.AddSettings(u"Since", Variant::Date(0), u"", u"Numbers", u"Since");
    again.AddSettings(u"Shown", long_word, u"", u"", u"Shown");
    again.ReadSettings(true, false);
    EXPECT_EQ(again.GetSettingsValue(u"Ratio").ToDouble(), 2.25);
    EXPECT_EQ(again.GetSettingsValue(u"Since").ToDate(), 41000.5);
    EXPECT_FALSE(again.GetSettingsValue(u"Shown").ToBool());
}

TEST_F(AppSettingsTest, ResolvesDottedPathsFromTheApplication) {
    struct Case {
        std::u16string path;
        QObject* object;
        std::u16string property;
    };
    // Each lookup starts at the application object. A single segment names a property of that
    // object; otherwise the first segment names an object, later object names are found at any
    // depth below it in any letter case, and the last segment is the property. An unknown name
    // anywhere gives a null object.
    QObject* app = QCoreApplication::instance();
    const Case cases[] = {
        {u"MainForm.Box.Title.text", title_, u"text"},
        {u"mainform.TITLE.text", title_, u"text"},  // any depth, any case
        {u"MainForm.Count.value", count_, u"value"},
        {u"MainForm.Missing.value", nullptr, u"value"},
        {u"Missing.Count.value", nullptr, u"value"},
        {u"MainForm.windowTitle", form_.get(), u"windowTitle"},
        {u"applicationName", app, u"applicationName"},
        {u"", nullptr, u""},
    };
    // Object and property start out non-null and "stale", so every case shows both outputs being
    // overwritten, with null and empty for an empty path.
    for (const Case& c : cases) {
        QObject* object = app;
        std::u16string property = u"stale";
        TVelmAppSettings::GetmyComponent(c.path, object, property);
        EXPECT_EQ(object, c.object) << QString::fromStdU16String(c.path).toStdString();
        EXPECT_EQ(property, c.property);
    }
}

TEST_F(AppSettingsTest, BindsRegistryValuesToObjectProperties) {
    // Values are written to the registry before reading, so ReadSettings(true, true) has stored
    // text and a number to push into the bound properties; Enabled has nothing stored and takes
    // its default true.
    registry::SetValue(HKEY_CURRENT_USER, std::string(kKey) + "\\Form", "Title",
                       RegValue::String("标题"));
    registry::SetValue(HKEY_CURRENT_USER, std::string(kKey) + "\\Form", "Count",
                       RegValue::DWord(42));
    settings_.AddSettings(u"Title", Variant(u""), u"MainForm.Box.Title.text", u"Form", u"Title");
    settings_.AddSettings(u"Count", Variant(0), u"MainForm.Count.value", u"Form", u"Count");
    settings_.AddSettings(u"Enabled", Variant(true), u"MainForm.Enabled.checked", u"Form",
                          u"Enabled");
    settings_.AddSettings(u"Echo", Variant(u"Normal"), u"MainForm.Box.Title.echoMode", u"Form",
                          u"Echo");
    // Lost names a widget that does not exist: it keeps its default 5 as its value and is still
    // saved.
    settings_.AddSettings(u"Lost", Variant(5), u"MainForm.Gone.value", u"Form", u"Lost");

    ASSERT_TRUE(settings_.ReadSettings(true, true));
    EXPECT_EQ(title_->text(), QString::fromUtf8("标题"));
    EXPECT_EQ(count_->value(), 42);
    EXPECT_TRUE(enabled_->isChecked());
    EXPECT_EQ(settings_.GetSettingsValue(u"Lost").ToInt(), 5);

    title_->setText("新标题");
    count_->setValue(7);
    enabled_->setChecked(false);
    title_->setEchoMode(QLineEdit::Password);
    // Saving reads each bound property back from its widget. The echoMode enumeration is stored as
    // the text of its key, "Password".
    ASSERT_TRUE(settings_.SaveSettings(true, true));
    const std::string form = std::string(kKey) + "\\Form";
    EXPECT_EQ(registry::GetString(HKEY_CURRENT_USER, form, "Title"), "新标题");
    EXPECT_EQ(registry::GetValue(HKEY_CURRENT_USER, form, "Count"), RegValue::DWord(7));
    EXPECT_EQ(registry::GetValue(HKEY_CURRENT_USER, form, "Enabled"), RegValue::DWord(0));
    EXPECT_EQ(registry::GetString(HKEY_CURRENT_USER, form, "Echo"), "Password");
    EXPECT_EQ(registry::GetValue(HKEY_CURRENT_USER, form, "Lost"), RegValue::DWord(5));

    // Reading back applies the enumeration by its name.
    title_->setEchoMode(QLineEdit::Normal);
    settings_.ReadSettings(true, true);
    EXPECT_EQ(title_->echoMode(), QLineEdit::Password);
}

TEST_F(AppSettingsTest, TextPropertiesAreConvertedBeforeNumbersAreStored) {
    struct Case {
        Variant default_value;
        const char* text;
        RegValue stored;
    };
    // Each case types text into the line edit bound to a setting whose default fixes the stored
    // type. Text is trimmed and must parse completely, so "abc" and "12abc" store 0, neither the
    // default 9 nor a partial 12. "-3" wraps to the DWORD 4294967293, "True" stores 1 and "no"
    // stores 0. For a double default, "x1.5" stores eight zero bytes, the binary form of 0.0.
    const Case cases[] = {
        {Variant(0), " 12 ", RegValue::DWord(12)},
        {Variant(0), "-3", RegValue::DWord(static_cast<std::uint32_t>(-3))},
        {Variant(9), "abc", RegValue::DWord(0)},
        {Variant(9), "12abc", RegValue::DWord(0)},
        {Variant(false), "True", RegValue::DWord(1)},
        {Variant(true), "no", RegValue::DWord(0)},
        {Variant(1.0), "x1.5", RegValue::Binary(std::string(8, '\0'))},
    };
    for (const Case& c : cases) {
        // Clearing before each case means every pass saves only its own setting "V".
        settings_.ClearAllSettings();
        settings_.AddSettings(u"V", c.default_value, u"MainForm.Box.Title.text", u"", u"V");
        title_->setText(QString::fromUtf8(c.text));
        settings_.SaveSettings(true, true);
        EXPECT_EQ(registry::GetValue(HKEY_CURRENT_USER, std::string(kKey) + "\\", "V"), c.stored)
            << c.text;
    }
}

}  // namespace
}  // namespace pgh
