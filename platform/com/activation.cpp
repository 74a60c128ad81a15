/*
 * Activates COM-style classes on top of dlopen, trying three sources in turn: class objects
 * registered in this process, then the class's in-process module, whose DllGetClassObject is
 * called, then a local server reached through the message bus transport. Loaded modules and
 * registered class objects share one process-wide State guarded by a mutex. A loaded module stays
 * mapped until CoFreeUnusedLibraries finds its DllCanUnloadNow returning S_OK.
 * CoRegisterClassObject hands out increasing cookies that CoRevokeClassObject takes back,
 * publishing and withdrawing local-server objects on the transport. Module registration calls
 * DllRegisterServer or DllUnregisterServer through a short-lived dlopen of its own.
 */
#include "platform/com/activation.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/com_transport.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/running_objects.h"
#include "platform/com/server_registration.h"
#include "platform/com/wide_text.h"

namespace pgh {

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT (*)();
using RegisterFn = HRESULT (*)();

struct LoadedModule {
    // dlopen handle owned by the modules map entry; copies handed out hold no reference of their
    // own.
    void* handle;
    GetClassObjectFn get_class_object;
    CanUnloadNowFn can_unload_now;  // may be null: then the module stays loaded
};

struct ClassObjectEntry {
    CLSID clsid;
    ComPtr<IUnknown> factory;
    DWORD clsctx;
    DWORD flags;
};

struct State {
    std::mutex mu;
    std::map<std::string, LoadedModule> modules;  // by path as registered
    // Keyed by cookie, so iteration visits registrations oldest first.
    std::map<DWORD, ClassObjectEntry> class_objects;
    // Starts at 1 so that 0 can mean no cookie, which is what a failed registration writes.
    DWORD next_cookie = 1;
};

State& state() {
    static State* s = new State;  // never destroyed: modules stay mapped until the process ends
    return *s;
}

// Records the message and returns hr unchanged, so callers can fail in one return statement.
HRESULT Fail(HRESULT hr, const std::string& message) {
    SetErrorMessage(message);
    return hr;
}

// Checks the cache under the lock but calls dlopen outside it, so a slow load does not block other
// callers. Two threads may load the same path; the one whose emplace loses closes its extra
// reference, and both get the stored entry.
HRESULT LoadModule(const std::string& path, LoadedModule* out) {
    State& s = state();
    {
        std::lock_guard lock(s.mu);
        auto it = s.modules.find(path);
        if (it != s.modules.end()) {
            *out = it->second;
            return S_OK;
        }
    }
    // RTLD_NOW makes unresolved symbols fail here rather than at first call; RTLD_LOCAL keeps each
    // module's exports, such as DllGetClassObject, out of the global namespace.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return Fail(CO_E_DLLNOTFOUND,
                    "Cannot load module \"" + path + "\": " + (why ? why : "unknown error"));
    }
    auto get = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!get) {
        dlclose(handle);
        return Fail(CO_E_ERRORINDLL, "Module \"" + path + "\" has no DllGetClassObject");
    }
    LoadedModule m{handle, get, reinterpret_cast<CanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"))};
    std::lock_guard lock(s.mu);
    auto [it, inserted] = s.modules.emplace(path, m);
    if (!inserted) dlclose(handle);  // loaded meanwhile; the extra dlopen reference goes
    *out = it->second;
    return S_OK;
}

HRESULT RegisteredClassObject(REFCLSID clsid, DWORD clsctx, ComPtr<IUnknown>* out) {
    State& s = state();
    std::lock_guard lock(s.mu);
    for (auto& [cookie, e] : s.class_objects) {
        // The first match in cookie order wins, and a class context matches when any bit overlaps
        // the request.
        if (e.clsid == clsid && (e.clsctx & clsctx)) {
            *out = e.factory;
            return S_OK;
        }
    }
    return REGDB_E_CLASSNOTREG;
}

// Opens the module independently of the cache; dlclose drops only this reference, so a module
// already cached stays mapped.
HRESULT CallModuleEntry(const std::string& path, const char* entry) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return Fail(CO_E_DLLNOTFOUND,
                    "Cannot load module \"" + path + "\": " + (why ? why : "unknown error"));
    }
    auto fn = reinterpret_cast<RegisterFn>(dlsym(handle, entry));
    HRESULT hr = fn ? fn() : Fail(CO_E_ERRORINDLL, "Module \"" + path + "\" has no " + entry);
    dlclose(handle);
    return hr;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, void*, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A request naming no server context is rejected.
    if (!(clsctx & CLSCTX_SERVER)) return E_INVALIDARG;

    ComPtr<IUnknown> registered;
    if (SUCCEEDED(RegisteredClassObject(clsid, clsctx, &registered)))
        return registered->QueryInterface(iid, out);

    if (clsctx & CLSCTX_INPROC_SERVER) {
        if (auto path = InprocServerPath(clsid)) {
            LoadedModule m;
            HRESULT hr = LoadModule(*path, &m);
            if (FAILED(hr)) return hr;
            hr = m.get_class_object(clsid, iid, out);
            if (FAILED(hr))
                return Fail(hr, "Module \"" + *path + "\" gave no class object for " +
                                    GuidToString(clsid) + ": " + HResultText(hr));
            return hr;
        }
    }
    // A class object of a local server lives in the server's process: only instances cross.
    return Fail(REGDB_E_CLASSNOTREG, "Class " + GuidToString(clsid) + " is not registered");
}

// Clears error info first so a later failure's message is not mixed with a stale one.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!(clsctx & CLSCTX_SERVER)) return E_INVALIDARG;
    SetErrorInfo(0, nullptr);

    // In this process: a registered class object, else the class's module.
    ComPtr<IUnknown> registered;
    if (SUCCEEDED(RegisteredClassObject(clsid, clsctx, &registered))) {
        ComPtr<IClassFactory> factory = registered.Query<IClassFactory>();
        if (!factory) return Fail(E_NOINTERFACE, "Registered class object is not a class factory");
        return factory->CreateInstance(nullptr, iid, out);
    }
    HRESULT hr = REGDB_E_CLASSNOTREG;
    if ((clsctx & CLSCTX_INPROC_SERVER) && InprocServerPath(clsid)) {
        ComPtr<IClassFactory> factory;
        hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::kIid,
                              factory.ReleaseAndGetVoidAddress());
        if (SUCCEEDED(hr)) return factory->CreateInstance(nullptr, iid, out);
        // The in-process failure is final unless a local server is also allowed, in which case the
        // search continues.
        if (!(clsctx & CLSCTX_LOCAL_SERVER)) return hr;
    }
    if (clsctx & CLSCTX_LOCAL_SERVER) {
        if (auto command = LocalServerCommand(clsid)) {
            ComTransport* t = GetComTransport();
            if (!t)
                return Fail(
                    CO_E_SERVER_EXEC_FAILURE,
                    "No message bus transport to reach the local server of " + GuidToString(clsid));
            return t->CreateRemoteInstance(clsid, *command, iid, out);
        }
    }
    // Only the not-registered result gets a message here; other codes are returned as they came.
    if (hr == REGDB_E_CLASSNOTREG)
        return Fail(hr, "Class " + GuidToString(clsid) + " is not registered");
    return hr;
}

// DllCanUnloadNow is called with the non-recursive lock held, so it must not call back into these
// functions; the dlclose calls come after the lock is released. Modules without that entry are
// never unloaded.
void CoFreeUnusedLibraries() {
    State& s = state();
    std::vector<LoadedModule> unload;
    {
        std::lock_guard lock(s.mu);
        for (auto it = s.modules.begin(); it != s.modules.end();) {
            if (it->second.can_unload_now && it->second.can_unload_now() == S_OK) {
                unload.push_back(it->second);
                it = s.modules.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const LoadedModule& m : unload) dlclose(m.handle);
}

bool IsModuleLoaded(const std::string& path) {
    State& s = state();
    std::lock_guard lock(s.mu);
    return s.modules.count(path) > 0;
}

// The factory must support IClassFactory, and the entry keeps a reference to it. If publishing to
// the transport fails, the registration is removed again and the cookie is reset to 0.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD clsctx, DWORD flags,
                              DWORD* cookie) {
    if (!factory || !cookie) return E_INVALIDARG;
    *cookie = 0;
    ComPtr<IClassFactory> cf;
    if (FAILED(factory->QueryInterface(IClassFactory::kIid, cf.ReleaseAndGetVoidAddress())))
        return E_NOINTERFACE;
    State& s = state();
    DWORD c;
    {
        std::lock_guard lock(s.mu);
        c = s.next_cookie++;
        s.class_objects[c] = ClassObjectEntry{clsid, ComPtr<IUnknown>(factory), clsctx, flags};
    }
    *cookie = c;
    if (clsctx & CLSCTX_LOCAL_SERVER) {
        if (ComTransport* t = GetComTransport()) {
            HRESULT hr = t->PublishClassObject(clsid, cf.Get(), c);
            if (FAILED(hr)) {
                std::lock_guard lock(s.mu);
                s.class_objects.erase(c);
                *cookie = 0;
                return hr;
            }
        }
    }
    return S_OK;
}

// Moves the entry out and erases it under the lock; withdrawal from the transport happens after
// unlocking.
HRESULT CoRevokeClassObject(DWORD cookie) {
    State& s = state();
    ClassObjectEntry e;
    {
        std::lock_guard lock(s.mu);
        auto it = s.class_objects.find(cookie);
        if (it == s.class_objects.end()) return E_INVALIDARG;
        e = std::move(it->second);
        s.class_objects.erase(it);
    }
    if (e.clsctx & CLSCTX_LOCAL_SERVER)
        if (ComTransport* t = GetComTransport()) t->WithdrawClassObject(e.clsid, cookie);
    return S_OK;  // e.factory is released here, outside the lock
}

HRESULT RegisterModule(const std::string& path) {
    return CallModuleEntry(path, "DllRegisterServer");
}
HRESULT UnregisterModule(const std::string& path) {
    return CallModuleEntry(path, "DllUnregisterServer");
}

namespace {
// Parses prog_id as a CLSID string rather than looking up a name, and throws ComError when it does
// not parse.
CLSID ClassOf(std::string_view prog_id) {
    CLSID clsid;
    std::u16string wide = com::WideFromUtf8(prog_id);
    HRESULT hr = CLSIDFromString(wide.c_str(), &clsid);
    if (FAILED(hr)) throw ComError(hr, "Invalid class string \"" + std::string(prog_id) + "\"");
    return clsid;
}
}  // namespace

ComPtr<IDispatch> CreateAutomationObject(std::string_view prog_id) {
    ComPtr<IDispatch> disp;
    // ComCheck turns a failed creation into a thrown error.
    ComCheck(CoCreateInstance(ClassOf(prog_id), CLSCTX_ALL, &disp));
    return disp;
}

// Fetches the running object for the class; ComCheck throws if none is active or if it does not
// support IDispatch.
ComPtr<IDispatch> GetActiveAutomationObject(std::string_view prog_id) {
    ComPtr<IUnknown> unk;
    ComCheck(GetActiveObject(ClassOf(prog_id), nullptr, unk.ReleaseAndGetAddressOf()));
    ComPtr<IDispatch> disp;
    ComCheck(unk.As(&disp));
    return disp;
}

}  // namespace pgh
