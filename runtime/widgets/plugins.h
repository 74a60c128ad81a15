#pragma once
// Plug-ins: in-process automation servers registered under the settings tree, one key per
// position, one subkey per plug-in named by its braced class identifier:
//
//   <root>\<category>\{clsid}   (default) caption ("No Caption" when missing)
//                               "Enabled" boolean (true), "DockPos" integer (-1),
//                               "Description" string (empty), "LoadOrder" integer (0)
//   <root>\Options\{clsid}      (default) caption; only for plug-ins with option pages
//
// The host drives a plug-in only through late-bound calls on its dispatch interface (the
// members below, dispatch identifiers 201 to 210) and through the IPghForm of its forms:
//
//   201 GetAppForm(ExtNotify) -> IPghForm     206 InvokeCmd(PageIndex, FromServerID,
//   202 GetOptionForm(Index) -> form or none       ToServerID, Cmd, Param1..Param6) -> variant
//   203 Close()                               207 ServerID (property) -> 32-bit
//   204 CanEnter(Index) -> boolean            208 ServerName(Index) (property) -> page name
//   205 CanExit(Index) -> boolean             209 PageCount, 210 OptionCount (properties)
//
// Thread: the user-interface thread.

#include <QPointer>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

class QWidget;

namespace pgh {

enum TPghPlugionPosition : std::uint8_t {
    nppPlugins,
    nppOptions,
    nppToolBands,
    nppPanels,
    nppPages,
    nppOthers,
    nppTasks,  // has no category key
};

// The category key of a position below the settings root; null for nppTasks.
const char* PluginCategoryKey(TPghPlugionPosition Position);

// Dispatch identifiers of the plug-in contract.
enum : std::int32_t {
    kDispGetAppForm = 201,
    kDispGetOptionForm,
    kDispClose,
    kDispCanEnter,
    kDispCanExit,
    kDispInvokeCmd,
    kDispServerID,
    kDispServerName,
    kDispPageCount,
    kDispOptionCount,
};

// What a plug-in passes when it registers (the caller owns the strings).
//
//   offset size
//        0    1  Position
//        1    8  Caption       BSTR
//        9    8  Description   BSTR
//       17    2  HasOptions    boolean: also register under "Options"
//       19   16  ClassID
//       35    4  DockPos
//       39    2  Enabled       boolean
//       41    4  LoadOrder
#pragma pack(push, 1)
struct TPghPluginStructure {
    TPghPlugionPosition Position;
    BSTR Caption;
    BSTR Description;
    VARIANT_BOOL HasOptions;
    CLSID ClassID;
    std::int32_t DockPos;
    VARIANT_BOOL Enabled;
    std::int32_t LoadOrder;
};
#pragma pack(pop)
static_assert(offsetof(TPghPluginStructure, Caption) == 1);
static_assert(offsetof(TPghPluginStructure, HasOptions) == 17);
static_assert(offsetof(TPghPluginStructure, ClassID) == 19);
static_assert(offsetof(TPghPluginStructure, DockPos) == 35);
static_assert(offsetof(TPghPluginStructure, Enabled) == 39);
static_assert(sizeof(TPghPluginStructure) == 45);

// One enumerated plug-in; owned by the caller's list.
struct TPghServerInfo {
    std::u16string ClassID;  // the subkey name
    std::u16string Caption;
    std::u16string Description;
    std::int32_t DockPos = -1;
    bool Enabled = true;
    TPghPlugionPosition Position = nppPanels;
    Variant Server;  // VT_DISPATCH: the created object
    std::int32_t LoadOrder = 0;
    std::int32_t ServerID = 0;
    // One name per page, index 0 first; pages beyond the third are not kept.
    std::array<std::u16string, 3> PageNames;
};

// Option pages docked by GetAllOptionWindow; a slot is null when its page could not be taken
// or the page has gone.
using TPghFormArray = std::vector<QPointer<QWidget>>;

// Register: writes the plug-in's key (and its "Options" key with HasOptions); otherwise deletes
// them. Registry failures are dropped. Nothing happens for nppTasks.
void RegisterAsPghClass(const TPghPluginStructure& Plugin, bool Register);

// Appends one entry per plug-in of "Panels" (nppPanels) or "Pages" (nppPages) that could be
// created, in enumeration order; a plug-in whose name is not a class identifier, that is not
// registered with COM or whose calls fail is skipped. Other positions enumerate nothing.
void GetAllServerWindow(TPghPlugionPosition Position, std::vector<TPghServerInfo>& List);

// Collects the option pages of every plug-in under "Options" into Forms (cleared first), docks
// each into Parent and shows it. A failing plug-in ends its own pages only.
void GetAllOptionWindow(QWidget* Parent, TPghFormArray& Forms);
// Closes, undocks and frees every page of Forms.
void FreeAllOptionWindow(TPghFormArray& Forms);

}  // namespace pgh
