#pragma once
// ComPtr<T>: an owning, reference-counted pointer to a COM interface or object. Copying adds a
// reference, destruction releases one. Not thread-safe beyond what the object itself is.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/com/unknown.h"

namespace pgh {

template <class T>
class ComPtr {
  public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference to p (AddRef).
    ComPtr(T* p) noexcept : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& o) noexcept : ComPtr(static_cast<T*>(o.Get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(ComPtr<U>&& o) noexcept : p_(o.Detach()) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }

    // Wraps a pointer whose reference the caller hands over (no AddRef).
    static ComPtr Adopt(T* p) noexcept {
        ComPtr r;
        r.p_ = p;
        return r;
    }

    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    void Reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    void Attach(T* p) noexcept {
        Reset();
        p_ = p;
    }
    [[nodiscard]] T* Detach() noexcept { return std::exchange(p_, nullptr); }

    // For out parameters: releases the current pointer and exposes the slot.
    T** ReleaseAndGetAddressOf() noexcept {
        Reset();
        return &p_;
    }
    T** GetAddressOf() noexcept { return &p_; }
    void** ReleaseAndGetVoidAddress() noexcept {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }

    // Hands out a new reference through an out parameter.
    HRESULT CopyTo(T** out) const noexcept {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }

    // QueryInterface for U.
    template <class U>
    HRESULT As(ComPtr<U>* out) const noexcept {
        if (!out) return E_POINTER;
        if (!p_) {
            *out = nullptr;
            return E_POINTER;
        }
        return p_->QueryInterface(U::kIid, out->ReleaseAndGetVoidAddress());
    }
    // QueryInterface for U; null when the object does not support it.
    template <class U>
    ComPtr<U> Query() const noexcept {
        ComPtr<U> r;
        As(&r);
        return r;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

  private:
    T* p_ = nullptr;
};

}  // namespace pgh
