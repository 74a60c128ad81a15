/*
 * Writes or deletes the browser context-menu entries for capture under the current user's MenuExt
 * key. Each entry is a subkey whose default value points at a script resource of the import/export
 * module.
 */
#include "runtime/services/ie_menu.h"

#include <memory>
#include <string>

#include "platform/files/paths.h"
#include "platform/text/code_page.h"
#include "runtime/services/program_begin.h"
#include "runtime/services/registry_values.h"

namespace pgh {

void RegisterIEMenuItem(bool Register, std::uint8_t Items) {
    PghProgramBegin();
    const std::string module =
        ModuleBesidePrograms(Utf16ToSystem(Global_ExeFilePath), "PghImpExpMgr");
    // The deleter closes the registry on every way out of the loop.
    std::unique_ptr<TRegistry, void (*)(TRegistry*)> reg(PghOpenRegistry(), PghCloseRegistry);
    struct TEntry {
        bool Selected;
        const char* Name;
        const char* Resource;
        bool SelectionOnly;
    };
    // Items 1 selects the whole-page entry, 2 the selection entry and 3 both.
    const TEntry entries[] = {
        {(Items & 1) != 0, kMenuWholePage, "GetAll", false},
        {Items > 1, kMenuSelection, "GetSel", true},
    };
    for (const TEntry& e : entries) {
        if (!e.Selected) continue;
        const std::string key = std::string(kMenuExtKey) + Utf8ToSystem(e.Name);
        if (!Register) {
            // Unregistering deletes the whole key, its Contexts value included.
            DeleteRegistryKey(reg.get(), HKEY_CURRENT_USER, key);
            continue;
        }
        SaveRegistryValue(reg.get(), HKEY_CURRENT_USER, key, "",
                          "res://" + module + "/HTML/" + e.Resource);
        if (e.SelectionOnly) SaveRegistryValue(reg.get(), HKEY_CURRENT_USER, key, "Contexts", 16);
    }
}

}  // namespace pgh
