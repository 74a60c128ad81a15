#pragma once
// TVelmAppSettings: a list of settings, each bound to a registry value and to a property of an
// object of the user interface, read and written in one pass.
//
// Each entry names its registry value (RootKey, KeyPath + SubKey, ValueName) and, through
// ComponentProperty, an object property: a dotted path of object names ending in a property name
// ("MainForm.Options.Interval"). The path is resolved from the application object: the first
// name is looked up among the application's own objects (its children and, in a widget
// application, its top-level widgets), every further name among the children of the object
// before it, names compared without regard to case.
//
// The variant type of an entry's DefaultValue decides how the value is stored:
//   VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2 -> 32-bit number
//   VT_R4, VT_R8, currency                     -> float (8-byte binary)
//   VT_DATE                                    -> date-time (8-byte binary)
//   VT_BOOL, VT_UI4                            -> boolean (number 0 or 1)
//   VT_BSTR                                    -> string
// Entries with any other default type are not read from the registry and not written to it.
//
// The object owns its entries. Thread: the user-interface thread.

#include <QObject>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "platform/registry/registry.h"

namespace pgh {

struct TAppSettings {
    std::u16string Name;               // the entry's identifier
    Variant Value;                     // the current value; empty until read or set
    Variant DefaultValue;              // its type decides the registry type
    std::u16string ComponentProperty;  // "Form.Component.Property"; may be empty
    std::u16string SubKey;             // appended to KeyPath as it is
    std::u16string ValueName;
};

class TVelmAppSettings : public QObject {
  public:
    explicit TVelmAppSettings(QObject* parent = nullptr);
    ~TVelmAppSettings() override;

    HKEY RootKey = HKEY_CURRENT_USER;
    std::string KeyPath;  // system code page

    // Appends an entry whose Value starts empty.
    void AddSettings(std::u16string_view Name, const VARIANT& DefaultValue,
                     std::u16string_view ComponentProperty, std::u16string_view SubKey,
                     std::u16string_view ValueName);
    void ClearAllSettings();
    int GetSettingsCount() const { return static_cast<int>(settings_.size()); }
    const TAppSettings& GetSettings(int Index) const { return *settings_.at(Index); }

    // The Value of the first entry named Name without regard to case; the integer 1 when there
    // is none.
    Variant GetSettingsValue(std::u16string_view Name) const;
    // Sets the Value of the first entry named Name without regard to case; false when none.
    bool SetSettingsValue(std::u16string_view Name, const VARIANT& Value);
    // Removes the first entry whose name equals Name exactly (case matters here); false when
    // none did.
    bool DeleteSettings(std::u16string_view Name);

    // FromRegistry: every entry's Value from the registry (its DefaultValue when missing).
    // ToComponents: every Value that is not empty into its object's property. Returns true.
    bool ReadSettings(bool FromRegistry, bool ToComponents);
    // FromComponents: every Value from its object's property (enumerations and flags by their
    // names). ToRegistry: every Value into the registry; a text going into a number, float,
    // date-time or boolean value is converted first and stored as 0 (false) when it does not
    // convert. Returns true.
    bool SaveSettings(bool FromComponents, bool ToRegistry);

    // Walks Path from Component: each name before a "." selects a child of the current object
    // (null when there is none); what follows the last "." is the property name. An empty path
    // gives a null Component.
    static void GetmyComponent(std::u16string Path, QObject*& Component,
                               std::u16string& PropertyName);

  private:
    std::vector<std::unique_ptr<TAppSettings>> settings_;
};

using TPghAppSettings = TVelmAppSettings;

}  // namespace pgh
