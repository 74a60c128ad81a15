#pragma once
// ComObject<Interfaces...>: the base of our COM objects. It implements reference counting and
// QueryInterface for every listed interface and every interface each one extends (through their
// `ComBase` chains); IUnknown is answered with the first interface's IUnknown, so identity
// comparisons work. The object deletes itself when the last reference goes.
//
// Objects start with no reference: create them with MakeComObject<T>(...), which returns the
// first reference. Every living object holds a lock on the module (the shared object) whose
// code created it, so a module's DllCanUnloadNow answers S_FALSE while any of its objects or
// server locks remain.

#include <atomic>
#include <type_traits>
#include <utility>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace pgh {

namespace com_detail {
// One counter per module: hidden visibility keeps each shared object's copy its own.
__attribute__((visibility("hidden"))) inline std::atomic<long> module_locks{0};

template <class I>
bool QueryChain(I* p, REFIID iid, void** out) {
    if (iid == I::kIid) {
        *out = p;
        return true;
    }
    if constexpr (!std::is_same_v<I, IUnknown>) {
        using Base = typename I::ComBase;
        static_assert(std::is_base_of_v<Base, I>, "ComBase must be the interface I extends");
        return QueryChain<Base>(static_cast<Base*>(p), iid, out);
    } else {
        return false;
    }
}

template <class First, class...>
struct FirstOf {
    using type = First;
};
}  // namespace com_detail

// Module lock count of the calling module (objects alive plus server locks).
__attribute__((visibility("hidden"))) inline void ModuleLock() {
    ++com_detail::module_locks;
}
__attribute__((visibility("hidden"))) inline void ModuleUnlock() {
    --com_detail::module_locks;
}
__attribute__((visibility("hidden"))) inline long ModuleLockCount() {
    return com_detail::module_locks.load();
}
// What a module's DllCanUnloadNow returns: S_OK when nothing holds it, else S_FALSE.
__attribute__((visibility("hidden"))) inline HRESULT ModuleCanUnloadNow() {
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

template <class... Interfaces>
class ComObject : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0);
    using First = typename com_detail::FirstOf<Interfaces...>::type;

  public:
    ComObject() { ModuleLock(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IUnknown::kIid) {
            *out = static_cast<IUnknown*>(static_cast<First*>(this));
        } else if (!(com_detail::QueryChain<Interfaces>(static_cast<Interfaces*>(this), iid, out) ||
                     ...)) {
            return QueryOtherInterface(iid, out);
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    // This object's IUnknown (not counted).
    IUnknown* Identity() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

  protected:
    virtual ~ComObject() { ModuleUnlock(); }
    // Interfaces beyond the listed ones (for example an inner object's). Must AddRef what it
    // returns in *out.
    virtual HRESULT QueryOtherInterface(REFIID, void**) { return E_NOINTERFACE; }

  private:
    std::atomic<ULONG> refs_{0};
};

template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace pgh
