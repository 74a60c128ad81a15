/*
 * Records plug-in descriptions in the settings tree below the local-machine root and turns the
 * recorded subkeys back into live objects. RegisterAsPghClass writes or deletes one plug-in's
 * keys. GetAllServerWindow and GetAllOptionWindow enumerate the subkey names of a category, create
 * each named class through COM and use it only through late-bound dispatch calls. Every function
 * opens its own registry handle, and RegistryPtr closes it on each way out, exceptions included.
 * Option pages collected by GetAllOptionWindow are released again through FreeAllOptionWindow with
 * the same array.
 */
#include "runtime/widgets/plugins.h"

#include <QWidget>

#include <algorithm>
#include <memory>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/model/pgh_form.h"
#include "runtime/services/registry_values.h"
#include "runtime/services/settings_tree.h"

namespace pgh {

namespace {

constexpr const char* kNoCaption = "No Caption";

// Lets unique_ptr close the handle from PghOpenRegistry, so a throwing registry or COM call inside
// a loop still releases it.
struct RegistryCloser {
    void operator()(TRegistry* r) const { PghCloseRegistry(r); }
};
using RegistryPtr = std::unique_ptr<TRegistry, RegistryCloser>;

// The category's key below the settings root, e.g. kPghRootKey followed by "\Panels"; PluginKey
// appends the class identifier's string form and a closing backslash.
std::string CategoryPath(const char* category) {
    return std::string(kPghRootKey) + "\\" + category;
}

std::string PluginKey(const char* category, const CLSID& clsid) {
    return CategoryPath(category) + "\\" + GuidToString(clsid) + "\\";
}

std::string SystemText(BSTR text) {
    return Utf16ToSystem(BstrView(text));
}

// Creates the plug-in of a subkey name and returns its dispatch interface; throws on any
// failure (name not a class identifier, class not registered, no dispatch interface).
ComPtr<IDispatch> CreatePlugin(const std::string& name) {
    // An empty optional means the subkey name does not parse as a class identifier; it is reported
    // as CO_E_CLASSSTRING so the callers' catch handles it like any other COM failure.
    std::optional<CLSID> clsid = GuidFromString(name);
    if (!clsid) throw ComError(CO_E_CLASSSTRING, "not a class identifier: " + name);
    ComPtr<IUnknown> object;
    // Both in-process and local servers are accepted; the object is then asked for IDispatch, the
    // only interface the host calls a plug-in through.
    ComCheck(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IUnknown, object.ReleaseAndGetVoidAddress()));
    ComPtr<IDispatch> dispatch;
    ComCheck(object.As(&dispatch));
    return dispatch;
}

// Converts any numeric or string variant to a 64-bit integer first and keeps only its low 32 bits,
// so a ServerID reported as the unsigned 4294967295 arrives as -1, where a direct 32-bit
// conversion would report an overflow.
std::int32_t AsInt32ThroughInt64(const Variant& v) {
    Variant wide;
    ComCheck(VariantChangeType(&wide, &v, 0, VT_I8));
    return static_cast<std::int32_t>(wide.llVal);
}

// Only a bare IUnknown or IDispatch counts; any other variant type, an empty result included,
// yields null and ends that plug-in's option pages.
IUnknown* InterfaceOf(const Variant& v) {
    if (v.vt == VT_UNKNOWN) return v.punkVal;
    if (v.vt == VT_DISPATCH) return v.pdispVal;
    return nullptr;
}

}  // namespace

const char* PluginCategoryKey(TPghPlugionPosition Position) {
    switch (Position) {
        case nppPlugins:
            return "Plugins";
        case nppOptions:
            return "Options";
        case nppToolBands:
            return "Toolbars";
        case nppPanels:
            return "Panels";
        case nppPages:
            return "Pages";
        case nppOthers:
            return "Others";
        // nppTasks and any value outside the enumeration have no category, which makes
        // RegisterAsPghClass do nothing and GetAllServerWindow enumerate nothing.
        default:
            return nullptr;
    }
}

void RegisterAsPghClass(const TPghPluginStructure& Plugin, bool Register) {
    const char* category = PluginCategoryKey(Plugin.Position);
    if (category == nullptr) return;
    const CLSID clsid = Plugin.ClassID;
    // Any non-zero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
    const bool has_options = Plugin.HasOptions != VARIANT_FALSE;
    RegistryPtr reg(PghOpenRegistry());
    const std::string key = PluginKey(category, clsid);
    // For a plug-in positioned at nppOptions this is the same path as key, so its caption is
    // written to that key twice.
    const std::string options_key = PluginKey("Options", clsid);
    // Unregistering deletes the Options key only when HasOptions is set, so the structure passed
    // decides which keys go.
    if (!Register) {
        DeleteRegistryKey(reg.get(), HKEY_LOCAL_MACHINE, key);
        if (has_options) DeleteRegistryKey(reg.get(), HKEY_LOCAL_MACHINE, options_key);
        return;
    }
    const std::string caption = SystemText(Plugin.Caption);
    SaveRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, "", caption);
    // Stored as boolean and 32-bit values, the same types GetAllServerWindow reads back with its
    // defaults.
    SaveRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, "Enabled",
                      Plugin.Enabled != VARIANT_FALSE);
    SaveRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, "DockPos",
                      static_cast<std::int32_t>(Plugin.DockPos));
    SaveRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, "Description",
                      SystemText(Plugin.Description));
    SaveRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, "LoadOrder",
                      static_cast<std::int32_t>(Plugin.LoadOrder));
    if (has_options) SaveRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, options_key, "", caption);
}

void GetAllServerWindow(TPghPlugionPosition Position, std::vector<TPghServerInfo>& List) {
    // Only these two categories are enumerated; any other position leaves List unchanged.
    if (Position != nppPanels && Position != nppPages) return;
    const char* category = PluginCategoryKey(Position);
    RegistryPtr reg(PghOpenRegistry());
    std::vector<std::string> names;
    GetRegistryKeyNames(reg.get(), HKEY_LOCAL_MACHINE, CategoryPath(category), names);
    for (const std::string& name : names) {
        try {
            // The entry is built completely before push_back, so a plug-in that throws part way
            // leaves nothing in List.
            const std::string key = CategoryPath(category) + "\\" + name + "\\";
            TPghServerInfo info;
            info.ClassID = SystemToUtf16(name);
            info.Caption =
                SystemToUtf16(GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, "", kNoCaption));
            info.Description = SystemToUtf16(
                GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, "Description", ""));
            info.DockPos =
                GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, "DockPos", std::int32_t{-1});
            info.Enabled = GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, "Enabled", true);
            info.LoadOrder =
                GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, "LoadOrder", std::int32_t{0});

            // Registry values are read before the object is created; a subkey whose name is not a
            // class identifier fails here and is skipped.
            ComPtr<IDispatch> server = CreatePlugin(name);
            info.Server = Variant::Dispatch(server.Get());
            info.ServerID = AsInt32ThroughInt64(GetPropertyByName(server.Get(), "ServerID"));
            info.Position = Position;
            // A zero or negative page count leaves all three page names empty.
            const std::int32_t pages = GetPropertyByName(server.Get(), "PageCount").ToInt();
            // The record has room for three page names; further pages are not asked for.
            for (std::int32_t i = 0; i < std::min<std::int32_t>(pages, 3); ++i)
                info.PageNames[static_cast<std::size_t>(i)] =
                    InvokeByName(server.Get(), "ServerName", {Variant(i)}, DISPATCH_PROPERTYGET)
                        .ToWide();
            List.push_back(std::move(info));
        } catch (...) {
            // This plug-in is left out; the others are still listed.
        }
    }
}

void GetAllOptionWindow(QWidget* Parent, TPghFormArray& Forms) {
    // Cleared even when no plug-in can be enumerated, so entries from an earlier call never
    // remain.
    Forms.clear();
    RegistryPtr reg(PghOpenRegistry());
    std::vector<std::string> names;
    GetRegistryKeyNames(reg.get(), HKEY_LOCAL_MACHINE, CategoryPath("Options"), names);
    for (const std::string& name : names) {
        try {
            ComPtr<IDispatch> server = CreatePlugin(name);
            const std::int32_t count = GetPropertyByName(server.Get(), "OptionCount").ToInt();
            for (std::int32_t i = 0; i < count; ++i) {
                Variant page = InvokeByName(server.Get(), "GetOptionForm", {Variant(i)});
                IUnknown* unknown = InterfaceOf(page);
                if (unknown == nullptr) break;
                ComPtr<IPghForm> form = ComPtr<IUnknown>(unknown).Query<IPghForm>();
                // The slot is added before the interface check, so Forms can hold empty slots for
                // pages that were returned but yield no widget.
                Forms.emplace_back();
                // A page without the form interface has no form to take: its slot stays
                // empty and the plug-in's further pages are not asked for.
                if (!form) break;
                QWidget* widget = nullptr;
                ComCheck(form->GetForm(&widget));
                Forms.back() = widget;
                // A form without a widget keeps its empty slot and the next page is still asked
                // for.
                if (widget == nullptr) continue;
                const QString caption = widget->windowTitle();
                // Qt::Widget makes the page a plain child of Parent instead of a separate window.
                widget->setParent(Parent, Qt::Widget);
                // The docking frame takes its caption when it changes.
                widget->setWindowTitle(QString());
                widget->setWindowTitle(caption);
                widget->show();
            }
        } catch (...) {
            // This plug-in's remaining pages are skipped; the next plug-in goes on.
        }
    }
}

// Every slot is visited, empty ones included, and the array is empty afterwards.
void FreeAllOptionWindow(TPghFormArray& Forms) {
    for (QPointer<QWidget>& form : Forms) {
        // QPointer turns null when a page was destroyed elsewhere, so pages already gone are
        // skipped rather than deleted twice.
        if (form.isNull()) continue;
        form->close();
        form->setParent(nullptr);
        form->setGeometry(QRect());
        delete form.data();
    }
    Forms.clear();
}

}  // namespace pgh
