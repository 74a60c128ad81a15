#pragma once
// Lifetime of the objects of one library (categories, articles, attachments, the recycle bin
// and the collections).
//
// The objects form a tree under their library, and every object must also keep its library
// alive while someone outside uses it. Counting both directions with ordinary references would
// make a cycle (library -> root -> child -> library) that never frees. So an object has two
// counts:
//   - references (AddRef/Release): held by users outside the library's own tree, through
//     ComPtr. While it has any, the object holds a counted reference to its library.
//   - owners (TOwnerRef): held by the library's own structures (the library's members, the
//     child lists, collection entries). They keep the object alive but not its library.
// An object is deleted when both counts are zero. When the last outside reference goes, the
// object drops its hold on the library; if that was the library's last reference, the library
// frees its tree and with it this object.
//
// Everything runs on the thread that opened the library (apartment rules); the counts are not
// atomic.

#include <cstddef>
#include <utility>

#include "platform/com/com_object.h"

namespace pgh {

// The number of library objects and objects of libraries alive in this process, for tests and
// diagnostics.
std::size_t LiveModelObjectCount();
namespace model_detail {
void CountModelObject(int Delta);
}

class TModelNode {
  public:
    TModelNode(const TModelNode&) = delete;
    TModelNode& operator=(const TModelNode&) = delete;

    void AddOwner() { ++owners_; }
    void ReleaseOwner() {
        if (--owners_ == 0 && refs_ == 0) delete this;
    }

  protected:
    TModelNode() {
        ModuleLock();
        model_detail::CountModelObject(+1);
    }
    virtual ~TModelNode() {
        model_detail::CountModelObject(-1);
        ModuleUnlock();
    }

    ULONG AddRefNode() {
        if (refs_++ == 0) OnReferenced();
        return refs_;
    }
    ULONG ReleaseNode() {
        ULONG n = --refs_;
        if (n == 0) {
            if (owners_ == 0) {
                delete this;
            } else {
                OnUnreferenced();  // may free this object through its library; touch nothing after
            }
        }
        return n;
    }
    // The first outside reference came; the last one went.
    virtual void OnReferenced() {}
    virtual void OnUnreferenced() {}

  private:
    ULONG refs_ = 0;
    ULONG owners_ = 0;
};

// An owning link from the library's own structures to one of its objects.
template <class T>
class TOwnerRef {
  public:
    TOwnerRef() = default;
    explicit TOwnerRef(T* p) : p_(p) {
        if (p_) p_->AddOwner();
    }
    TOwnerRef(const TOwnerRef& o) : TOwnerRef(o.p_) {}
    TOwnerRef(TOwnerRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    TOwnerRef& operator=(TOwnerRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~TOwnerRef() { Reset(); }

    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->ReleaseOwner();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

// IUnknown for a model object implementing the interface chain I.
template <class I>
class TModelObject : public I, public TModelNode {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IUnknown::kIid) {
            *out = static_cast<IUnknown*>(static_cast<I*>(this));
        } else if (!com_detail::QueryChain<I>(static_cast<I*>(this), iid, out)) {
            return QueryOtherInterface(iid, out);
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return AddRefNode(); }
    ULONG Release() override { return ReleaseNode(); }

  protected:
    // Interfaces answered by another object. Must AddRef what it returns in *out.
    virtual HRESULT QueryOtherInterface(REFIID, void**) { return E_NOINTERFACE; }
};

// The model object behind an interface pointer of this library's objects, or null for an
// object of another kind.
inline TModelNode* ModelNodeOf(IUnknown* p) {
    return dynamic_cast<TModelNode*>(p);
}

}  // namespace pgh
