#pragma once
// TWidgetCom<Interfaces...>: the COM side of a view. The views are widgets owned by their Qt
// parent, so the reference count only counts and never deletes: whoever holds a reference to a
// view must drop it before the view's parent frees it. Objects that may outlive a view (a
// library's change listener) hold a forwarding object instead (see lib_mgr_list_view.h).
// Thread: the user-interface thread.

#include "platform/com/com_object.h"

namespace pgh {

template <class... Interfaces>
class TWidgetCom : public Interfaces... {
    using First = typename com_detail::FirstOf<Interfaces...>::type;

  public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IUnknown::kIid) {
            *out = static_cast<IUnknown*>(static_cast<First*>(this));
        } else if (!(com_detail::QueryChain<Interfaces>(static_cast<Interfaces*>(this), iid, out) ||
                     ...)) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }

  protected:
    TWidgetCom() = default;
    ~TWidgetCom() = default;

  private:
    ULONG refs_ = 0;
};

}  // namespace pgh
