/*
 * Keeps an ordered list of named settings and copies their values between the registry and
 * properties of Qt objects. Each entry's default value has a variant type, and GroupOf uses that
 * type to decide how the registry value is read and written. The value lives at KeyPath plus
 * SubKey and ValueName under RootKey. ReadSettings fills Value from the registry, then writes it
 * to the property named by ComponentProperty, a dotted path such as "MainForm.Edit1.Text" that
 * GetmyComponent resolves from the application object. SaveSettings copies in the other direction.
 */
#include "runtime/widgets/app_settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <optional>

#include "platform/datetime/date_parse.h"
#include "platform/datetime/date_time.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"
#include "runtime/services/registry_values.h"

namespace pgh {

namespace {

constexpr VARTYPE kVtCurrency = 6;

enum class Group { kNone, kInteger, kFloat, kDateTime, kBoolean, kString };

// The group comes only from the default's type: VT_UI4 counts as boolean, and any unlisted type,
// such as VT_EMPTY, falls in kNone and is neither read nor written.
Group GroupOf(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1:
        case VT_UI2:
            return Group::kInteger;
        case VT_R4:
        case VT_R8:
        case kVtCurrency:
            return Group::kFloat;
        case VT_DATE:
            return Group::kDateTime;
        case VT_BOOL:
        case VT_UI4:
            return Group::kBoolean;
        case VT_BSTR:
            return Group::kString;
        default:
            return Group::kNone;
    }
}

// Lets a unique_ptr close the registry handle when ReadSettings or SaveSettings returns.
struct RegistryCloser {
    void operator()(TRegistry* r) const { PghCloseRegistry(r); }
};

// Variant conversion; nullopt when the value does not convert.
std::optional<Variant> As(const VARIANT& v, VARTYPE vt) {
    Variant out;
    if (FAILED(VariantChangeType(&out, &v, 0, vt))) return std::nullopt;
    return out;
}

std::int32_t IntOr0(const VARIANT& v) {
    std::optional<Variant> n = As(v, VT_I4);
    return n ? n->lVal : 0;
}
double DoubleOr0(const VARIANT& v) {
    std::optional<Variant> d = As(v, VT_R8);
    return d ? d->dblVal : 0;
}
TDateTime DateOr0(const VARIANT& v) {
    std::optional<Variant> d = As(v, VT_DATE);
    return d ? d->date : 0;
}
bool BoolOrFalse(const VARIANT& v) {
    // A VT_UI4 value is tested directly for nonzero, in line with its place in the boolean group.
    if (v.vt == VT_UI4) return v.ulVal != 0;
    std::optional<Variant> b = As(v, VT_BOOL);
    return b && b->boolVal != VARIANT_FALSE;
}
std::string SystemText(const VARIANT& v) {
    std::optional<Variant> s = As(v, VT_BSTR);
    return s ? Utf16ToSystem(s->ToWide()) : std::string();
}

// Text conversions for values that come from text properties: 0 (false) when the whole
// trimmed text is not a number (a boolean word, a date-time).
std::int32_t TextToInt(std::string_view text) {
    text = AsciiTrim(text);
    // std::from_chars takes no leading '+', so it is dropped here: " +42 " gives 42, while
    // "12abc", "" and "true" give 0.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    std::int32_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? n : 0;
}
double TextToFloat(std::string_view text) {
    text = AsciiTrim(text);
    double d = 0;
    // Trailing text or a non-finite result gives 0: "1e3" gives 1000, "1.5x" gives 0.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(d) ? d : 0;
}
bool TextToBool(std::string_view text) {
    text = AsciiTrim(text);
    if (AsciiSameText(text, "true")) return true;
    if (AsciiSameText(text, "false")) return false;
    // Any other text is true only if it is a nonzero integer: "1" gives true, "yes" gives false.
    return TextToInt(text) != 0;
}
TDateTime TextToDateOr0(std::string_view text) {
    DateTimeReadResult r = TextToDateTime(AsciiTrim(text));
    return r.ok() ? r.value : 0;
}

QVariant ToQVariant(const VARIANT& v) {
    switch (v.vt) {
        case VT_I1:
            return int(v.cVal);
        case VT_I2:
            return int(v.iVal);
        case VT_I4:
        case VT_INT:
            return int(v.lVal);
        case VT_UI1:
            return int(v.bVal);
        case VT_UI2:
            return int(v.uiVal);
        case VT_UI4:
        case VT_UINT:
            return uint(v.ulVal);
        case VT_I8:
            return qlonglong(v.llVal);
        case VT_UI8:
            return qulonglong(v.ullVal);
        case VT_R4:
            return double(v.fltVal);
        case VT_R8:
            return v.dblVal;
        case VT_BOOL:
            return v.boolVal != VARIANT_FALSE;
        case VT_BSTR: {
            // Copying into a Variant gives access to ToWide for the BSTR text.
            Variant copy(v);
            std::u16string w = copy.ToWide();
            return QString::fromUtf16(w.data(), static_cast<qsizetype>(w.size()));
        }
        case VT_DATE: {
            std::optional<DateTimeFields> f = DecodeDateTime(v.date);
            // A date that does not decode yields an invalid QVariant, as does any unlisted type.
            if (!f) return {};
            return QDateTime(
                QDate(f->date.year, f->date.month, f->date.day),
                QTime(f->time.hour, f->time.minute, f->time.second, f->time.millisecond));
        }
        default:
            return {};
    }
}

Variant FromQString(const QString& s) {
    return Variant(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                       static_cast<std::size_t>(s.size())));
}

Variant FromProperty(const QMetaProperty& prop, const QVariant& q) {
    // Enum properties are stored as key names, and flag sets as their keys joined by '|'; an enum
    // value with no key gives empty text.
    if (prop.isEnumType()) {
        QMetaEnum e = prop.enumerator();
        int n = q.toInt();
        return FromQString(
            QString::fromLatin1(e.isFlag() ? e.valueToKeys(n) : QByteArray(e.valueToKey(n))));
    }
    switch (q.metaType().id()) {
        case QMetaType::Bool:
            return Variant(q.toBool());
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return Variant(static_cast<std::int32_t>(q.toInt()));
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // Unsigned and wide integers are stored as 64-bit values, so values above the 32-bit
            // range are kept.
            return Variant::Int64(q.toLongLong());
        case QMetaType::Float:
        case QMetaType::Double:
            return Variant(q.toDouble());
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            QDateTime dt = q.toDateTime();
            std::optional<TDateTime> d = EncodeDateTime(
                {dt.date().year(), dt.date().month(), dt.date().day()},
                {dt.time().hour(), dt.time().minute(), dt.time().second(), dt.time().msec()});
            return d ? Variant::Date(*d) : Variant();
        }
        default:
            // Any other type, strings included, is stored as its text form.
            return FromQString(q.toString());
    }
}

// Names are matched without regard to case. The first match wins, in the order that children or
// findChildren return them.
QObject* FindOwned(QObject* owner, const QString& name) {
    if (owner == nullptr || name.isEmpty()) return nullptr;
    auto same = [&](QObject* o) { return o->objectName().compare(name, Qt::CaseInsensitive) == 0; };
    if (owner == QCoreApplication::instance()) {
        // The application owns its forms: its children and its top-level widgets.
        for (QObject* child : owner->children())
            if (same(child)) return child;
        if (qobject_cast<QApplication*>(owner) != nullptr)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (same(w)) return w;
        return nullptr;
    }
    // A form owns everything placed on it, at any depth.
    for (QObject* child : owner->findChildren<QObject*>())
        if (same(child)) return child;
    return nullptr;
}

// The property of an entry's object: its object (null when the path does not resolve) and its
// meta-property (invalid when the object has no such property).
struct Bound {
    QObject* object = nullptr;
    QMetaProperty property;
};

Bound Resolve(const std::u16string& path) {
    Bound b;
    // Resolution starts at the application object, so a path's first segment names one of its
    // children or top-level widgets; a path without a dot names a property of the application
    // itself.
    b.object = QCoreApplication::instance();
    std::u16string name;
    TVelmAppSettings::GetmyComponent(path, b.object, name);
    if (b.object != nullptr) {
        QByteArray utf8 = QString::fromStdU16String(name).toUtf8();
        int index = b.object->metaObject()->indexOfProperty(utf8.constData());
        // A missing property leaves the meta-property invalid, and both callers check for that
        // before using it.
        if (index >= 0) b.property = b.object->metaObject()->property(index);
    }
    return b;
}

}  // namespace

TVelmAppSettings::TVelmAppSettings(QObject* parent) : QObject(parent) {}

TVelmAppSettings::~TVelmAppSettings() = default;

void TVelmAppSettings::AddSettings(std::u16string_view Name, const VARIANT& DefaultValue,
                                   std::u16string_view ComponentProperty,
                                   std::u16string_view SubKey, std::u16string_view ValueName) {
    auto entry = std::make_unique<TAppSettings>();
    entry->Name = Name;
    // Duplicate names are not rejected; lookups by name find the entry added first.
    entry->DefaultValue = Variant(DefaultValue);
    entry->ComponentProperty = ComponentProperty;
    entry->SubKey = SubKey;
    entry->ValueName = ValueName;
    settings_.push_back(std::move(entry));
}

void TVelmAppSettings::ClearAllSettings() {
    settings_.clear();
}

Variant TVelmAppSettings::GetSettingsValue(std::u16string_view Name) const {
    for (const auto& s : settings_)
        if (AsciiSameText(s->Name, Name)) return s->Value;
    // An unknown name returns the integer 1, not an empty value.
    return Variant(std::int32_t{1});
}

bool TVelmAppSettings::SetSettingsValue(std::u16string_view Name, const VARIANT& Value) {
    // Only an existing entry is changed; an unknown name adds nothing and returns false.
    for (const auto& s : settings_)
        if (AsciiSameText(s->Name, Name)) {
            s->Value = Variant(Value);
            return true;
        }
    return false;
}

bool TVelmAppSettings::DeleteSettings(std::u16string_view Name) {
    for (auto it = settings_.begin(); it != settings_.end(); ++it)
        if ((*it)->Name == Name) {
            settings_.erase(it);
            return true;
        }
    return false;
}

bool TVelmAppSettings::ReadSettings(bool FromRegistry, bool ToComponents) {
    // One registry handle serves every entry and is closed when the function returns.
    std::unique_ptr<TRegistry, RegistryCloser> reg(PghOpenRegistry());
    for (const auto& s : settings_) {
        if (FromRegistry) {
            const std::string key = KeyPath + Utf16ToSystem(s->SubKey);
            const std::string name = Utf16ToSystem(s->ValueName);
            const Variant& d = s->DefaultValue;
            // The default's type picks the read function and supplies the fallback value converted
            // to that type, or 0, false or empty text when it does not convert.
            switch (GroupOf(d.vt)) {
                case Group::kInteger:
                    s->Value = Variant(GetRegistryValue(reg.get(), RootKey, key, name, IntOr0(d)));
                    break;
                case Group::kFloat:
                    s->Value =
                        Variant(GetRegistryValueFloat(reg.get(), RootKey, key, name, DoubleOr0(d)));
                    break;
                case Group::kDateTime:
                    s->Value = Variant::Date(
                        GetRegistryValue(reg.get(), RootKey, key, name, TDateTime{DateOr0(d)}));
                    break;
                case Group::kBoolean:
                    s->Value =
                        Variant(GetRegistryValue(reg.get(), RootKey, key, name, BoolOrFalse(d)));
                    break;
                case Group::kString:
                    s->Value = Variant(SystemToUtf16(
                        GetRegistryValue(reg.get(), RootKey, key, name, SystemText(d))));
                    break;
                // A kNone default leaves Value untouched, so an entry that was never assigned
                // stays empty and is skipped below.
                case Group::kNone:
                    break;
            }
        }
        // Empty values are not written, and a property that is missing or read-only is skipped
        // silently.
        if (ToComponents && !s->Value.IsEmpty()) {
            Bound b = Resolve(s->ComponentProperty);
            if (b.object != nullptr && b.property.isValid() && b.property.isWritable())
                b.property.write(b.object, ToQVariant(s->Value));
        }
    }
    // Returns true in every case; failures show only as unchanged values.
    return true;
}

bool TVelmAppSettings::SaveSettings(bool FromComponents, bool ToRegistry) {
    std::unique_ptr<TRegistry, RegistryCloser> reg(PghOpenRegistry());
    for (const auto& s : settings_) {
        if (FromComponents) {
            Bound b = Resolve(s->ComponentProperty);
            // An unresolved path or a missing property leaves Value as it was.
            if (b.object != nullptr && b.property.isValid())
                s->Value = FromProperty(b.property, b.property.read(b.object));
        }
        if (!ToRegistry) continue;
        const std::string key = KeyPath + Utf16ToSystem(s->SubKey);
        const std::string name = Utf16ToSystem(s->ValueName);
        const Variant& v = s->Value;
        // A string value, as text properties give, is parsed by the default's group: the text "7"
        // under an integer default saves 7, and "abc" saves 0.
        const bool text = v.vt == VT_BSTR;
        const std::string value_text = text ? SystemText(v) : std::string();
        switch (GroupOf(s->DefaultValue.vt)) {
            case Group::kInteger:
                SaveRegistryValue(reg.get(), RootKey, key, name,
                                  text ? TextToInt(value_text) : IntOr0(v));
                break;
            case Group::kFloat:
                SaveRegistryValueFloat(reg.get(), RootKey, key, name,
                                       text ? TextToFloat(value_text) : DoubleOr0(v));
                break;
            case Group::kDateTime:
                SaveRegistryValue(reg.get(), RootKey, key, name,
                                  TDateTime{text ? TextToDateOr0(value_text) : DateOr0(v)});
                break;
            case Group::kBoolean:
                SaveRegistryValue(reg.get(), RootKey, key, name,
                                  text ? TextToBool(value_text) : BoolOrFalse(v));
                break;
            case Group::kString:
                // A string default saves the value's text form, whatever its type.
                SaveRegistryValue(reg.get(), RootKey, key, name, SystemText(v));
                break;
            case Group::kNone:
                break;
        }
    }
    return true;
}

void TVelmAppSettings::GetmyComponent(std::u16string Path, QObject*& Component,
                                      std::u16string& PropertyName) {
    // Component is both input and output: it starts as the object to search from and ends as the
    // owner of the property, or null.
    PropertyName.clear();
    if (Path.empty()) {
        Component = nullptr;
        return;
    }
    // Each dotted segment moves Component one level down: "Form1.Edit1.Text" looks up Form1 in the
    // start object, then Edit1 in Form1, and leaves "Text" as the property name. A segment that is
    // not found sets null, and FindOwned keeps returning null for the rest of the path.
    for (std::size_t dot = Path.find(u'.'); dot != std::u16string::npos; dot = Path.find(u'.')) {
        Component = FindOwned(Component, QString::fromStdU16String(Path.substr(0, dot)));
        Path.erase(0, dot + 1);
    }
    PropertyName = Path;
}

}  // namespace pgh
