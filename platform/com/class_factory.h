#pragma once
// Class objects (IClassFactory) and the helpers behind a module's four exported entry points:
//
//   extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
//   extern "C" HRESULT DllCanUnloadNow();
//   extern "C" HRESULT DllRegisterServer();
//   extern "C" HRESULT DllUnregisterServer();
//
// A module lists its classes once (ModuleClass) and forwards each entry point to the Module...
// helper of the same name. Everything here is inline so that factories count against the module
// that made them (see ModuleLockCount).

#include <dlfcn.h>

#include <cstdlib>

#include <span>
#include <string>
#include <string_view>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/server_registration.h"

namespace pgh {

struct IClassFactory : IUnknown {
    static constexpr IID kIid = MakeGuid("{5A0C1E00-7B2D-4F6A-9C11-3E8D0F2A6B04}");
    using ComBase = IUnknown;
    // outer must be null (no aggregation).
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    // Keeps the module loaded (lock true) or lets it go (false).
    virtual HRESULT LockServer(BOOL lock) = 0;
};

inline constexpr const IID& IID_IClassFactory = IClassFactory::kIid;

using CreateInstanceFn = HRESULT (*)(REFIID iid, void** object);

// Creates a T (default-constructed) and asks it for iid.
template <class T>
HRESULT CreateInstanceOf(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    try {
        return MakeComObject<T>()->QueryInterface(iid, object);
    } catch (...) {
        return HResultFromCurrentException();
    }
}

// A class factory over a creation function.
class ClassFactory final : public ComObject<IClassFactory> {
  public:
    explicit ClassFactory(CreateInstanceFn create) : create_(create) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return create_(iid, object);
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock)
            ModuleLock();
        else
            ModuleUnlock();
        return S_OK;
    }

  private:
    CreateInstanceFn create_;
};

struct ModuleClass {
    CLSID clsid;
    std::string_view prog_id;      // "Library.Class"
    std::string_view description;  // the class key's default value
    CreateInstanceFn create;
};

// The full path of the shared object (or program) that contains this code.
__attribute__((visibility("hidden"))) inline std::string ThisModulePath() {
    static const char marker = 0;
    Dl_info info{};
    if (dladdr(&marker, &info) == 0 || !info.dli_fname) return {};
    // The registry keeps a full path, however the module was loaded.
    char* full = realpath(info.dli_fname, nullptr);
    if (!full) return info.dli_fname;
    std::string path(full);
    std::free(full);
    return path;
}

inline HRESULT ModuleGetClassObject(std::span<const ModuleClass> classes, REFCLSID clsid,
                                    REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (const ModuleClass& c : classes)
        if (c.clsid == clsid)
            return MakeComObject<ClassFactory>(c.create)->QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Registers every class as in-process in this module (InprocServer32, apartment threading).
__attribute__((visibility("hidden"))) inline HRESULT ModuleRegisterServer(
    std::span<const ModuleClass> classes) {
    std::string path = ThisModulePath();
    if (path.empty()) return SELFREG_E_CLASS;
    for (const ModuleClass& c : classes) {
        ClassRegistration r;
        r.clsid = c.clsid;
        r.prog_id = c.prog_id;
        r.description = c.description;
        r.inproc_server = path;
        HRESULT hr = RegisterClassServer(r);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

inline HRESULT ModuleUnregisterServer(std::span<const ModuleClass> classes) {
    HRESULT result = S_OK;
    for (const ModuleClass& c : classes) {
        HRESULT hr = UnregisterClassServer(c.clsid, c.prog_id);
        if (FAILED(hr)) result = hr;
    }
    return result;
}

}  // namespace pgh

// A symbol the module exports as a plain C name.
#define PGH_EXPORT extern "C" __attribute__((visibility("default")))

// The four entry points of an in-process server module over its class table (a pgh::ModuleClass
// array), written once for every module. RegisterMore and UnregisterMore (each a function
// HRESULT() or nullptr) add and remove the module's registry entries beyond its classes:
// RegisterMore runs after the classes were registered, and only when they were; UnregisterMore
// runs before the classes are unregistered, whose result DllUnregisterServer returns.
#define PGH_MODULE_ENTRY_POINTS(Classes, RegisterMore, UnregisterMore)                            \
    PGH_EXPORT pgh::HRESULT DllGetClassObject(pgh::REFCLSID clsid, pgh::REFIID iid, void** out) { \
        return pgh::ModuleGetClassObject(Classes, clsid, iid, out);                               \
    }                                                                                             \
    PGH_EXPORT pgh::HRESULT DllCanUnloadNow() {                                                   \
        return pgh::ModuleCanUnloadNow();                                                         \
    }                                                                                             \
    PGH_EXPORT pgh::HRESULT DllRegisterServer() {                                                 \
        pgh::HRESULT (*more)() = RegisterMore;                                                    \
        const pgh::HRESULT hr = pgh::ModuleRegisterServer(Classes);                               \
        return pgh::FAILED(hr) || more == nullptr ? hr : more();                                  \
    }                                                                                             \
    PGH_EXPORT pgh::HRESULT DllUnregisterServer() {                                               \
        pgh::HRESULT (*more)() = UnregisterMore;                                                  \
        if (more != nullptr) more();                                                              \
        return pgh::ModuleUnregisterServer(Classes);                                              \
    }
