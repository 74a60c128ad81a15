#pragma once
// The browser's context-menu entries that capture pages into a library, under
// HKEY_CURRENT_USER "Software\Microsoft\Internet Explorer\MenuExt\":
//
//   "保存全部内容到Pagehoard(&A)"   default: "res://" + module + "/HTML/GetAll"
//   "保存选中部分到Pagehoard(&P)"   default: "res://" + module + "/HTML/GetSel",
//                                   "Contexts" = 16 (only when text is selected)
//
// where module is the import/export server's module file as it lies beside the running
// program's folder (ModuleBesidePrograms; the start-up globals are set up first), for example
// "res:///home/u/.local/lib/pagehoard/lib/PghImpExpMgr.so/HTML/GetAll". The addresses name the
// capture scripts, the module's resources GETALL and GETSEL of type HTML; ReadResAddress
// (resources.h) reads them. Registry failures are silent.

#include <cstdint>

namespace pgh {

inline constexpr const char* kMenuExtKey = "Software\\Microsoft\\Internet Explorer\\MenuExt\\";
inline constexpr const char* kMenuWholePage = "保存全部内容到Pagehoard(&A)";  // UTF-8
inline constexpr const char* kMenuSelection = "保存选中部分到Pagehoard(&P)";  // UTF-8

// Register writes, otherwise deletes, the entries Items selects: bit 0 the whole-page entry, any
// value above 1 the selection entry.
void RegisterIEMenuItem(bool Register, std::uint8_t Items);

}  // namespace pgh
