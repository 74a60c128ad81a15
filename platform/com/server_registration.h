#pragma once
// Class registration in the registry (HKEY_CLASSES_ROOT), as every process of the suite reads it:
//
//   CLSID\{clsid}                      default: description
//   CLSID\{clsid}\InprocServer32       default: full path of the loadable module;
//                                      "ThreadingModel": "Apartment"
//   CLSID\{clsid}\LocalServer32        default: command line of the server program
//   CLSID\{clsid}\ProgID               default: the programmatic identifier
//   <ProgID>                           default: description
//   <ProgID>\CLSID                     default: {clsid}
//
// Texts are UTF-8. A LocalServer32 command line is split into words at spaces; a word may be
// enclosed in double quotes to hold spaces. It is never run through a shell.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace pgh {

struct ClassRegistration {
    CLSID clsid;
    std::string prog_id;  // may be empty
    std::string description;
    std::string inproc_server;  // module path; empty: not in-process
    std::string local_server;   // command line; empty: not a local server
    std::string threading_model = "Apartment";
};

// Writes the keys above. REGDB_E_WRITEREGDB when the registry refuses a write.
HRESULT RegisterClassServer(const ClassRegistration& registration);
// Removes the class key and the ProgID key (the latter only while it names this class).
HRESULT UnregisterClassServer(const CLSID& clsid, std::string_view prog_id);

// The registered module path / server command line of a class, nullopt when none.
std::optional<std::string> InprocServerPath(const CLSID& clsid);
std::optional<std::string> LocalServerCommand(const CLSID& clsid);
// The words of a LocalServer32 command line.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// HKEY_CLASSES_ROOT\<ProgID>\CLSID; CO_E_CLASSSTRING when the ProgID is unknown or its value
// is not a class identifier.
HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* clsid);
HRESULT CLSIDFromProgID(std::string_view prog_id, CLSID* clsid);
// Accepts the braced form or a ProgID.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
// The ProgID of a class (the caller frees it); REGDB_E_CLASSNOTREG when it has none.
HRESULT ProgIDFromCLSID(const CLSID& clsid, LPOLESTR* prog_id);
// The braced form as a new BSTR-allocated string (free with SysFreeString).
HRESULT StringFromCLSID(const CLSID& clsid, LPOLESTR* text);

}  // namespace pgh
