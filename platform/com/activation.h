#pragma once
// Creating objects: CoCreateInstance and CoGetClassObject for in-process classes (the module
// named under InprocServer32 is loaded with dlopen and asked through its DllGetClassObject) and
// for local servers (through the installed ComTransport), the process's table of registered
// class objects, and unloading modules that no longer hold objects.

#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace pgh {

struct IDispatch;

enum : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
    CLSCTX_ALL = CLSCTX_SERVER,
};

enum : DWORD { REGCLS_SINGLEUSE = 0, REGCLS_MULTIPLEUSE = 1 };

// Order: class objects registered in this process, then the in-process module, then a local
// server, as clsctx allows. REGDB_E_CLASSNOTREG when the class is registered for none of them.
// A module that cannot be loaded is CO_E_DLLNOTFOUND; one without DllGetClassObject is
// CO_E_ERRORINDLL. Failures set the thread's error info with a readable message.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, void* reserved, REFIID iid, void** out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID iid, void** out);

template <class T>
HRESULT CoCreateInstance(REFCLSID clsid, DWORD clsctx, ComPtr<T>* out) {
    if (!out) return E_POINTER;
    return CoCreateInstance(clsid, nullptr, clsctx, T::kIid, out->ReleaseAndGetVoidAddress());
}

// Unloads every module loaded by CoCreateInstance whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();
// Whether the module at this path is loaded by CoCreateInstance (for diagnostics and tests).
bool IsModuleLoaded(const std::string& path);

// Registers a class object of this process (an IClassFactory). With CLSCTX_LOCAL_SERVER it is
// also offered to other processes through the transport.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD clsctx, DWORD flags,
                              DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// What a registration tool does: loads the module and calls its DllRegisterServer /
// DllUnregisterServer.
HRESULT RegisterModule(const std::string& path);
HRESULT UnregisterModule(const std::string& path);

// Automation conveniences by ProgID (or braced class identifier): create an object, or find the
// running one (GetActiveObject), and return its IDispatch. Throw ComError on failure.
ComPtr<IDispatch> CreateAutomationObject(std::string_view prog_id);
ComPtr<IDispatch> GetActiveAutomationObject(std::string_view prog_id);

}  // namespace pgh
