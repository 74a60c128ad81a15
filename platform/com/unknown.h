#pragma once
// The root interface of every COM object: QueryInterface, AddRef, Release, in that slot order.
//
// Interfaces are abstract structs whose virtual functions are declared in their binding slot
// order and that have no virtual destructor (a destructor would take vtable slots); objects free
// themselves in Release. Every interface names its identifier as `kIid` and the interface it
// extends as `ComBase`, so that QueryInterface can answer for the whole chain:
//
//   struct IFoo : IUnknown {
//       static constexpr IID kIid = MakeGuid("{...}");
//       using ComBase = IUnknown;
//       virtual HRESULT Bar(std::int32_t x) = 0;
//   };

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace pgh {

using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using LCID = std::uint32_t;

struct IUnknown {
    static constexpr IID kIid = MakeGuid("{5A0C1E00-7B2D-4F6A-9C11-3E8D0F2A6B01}");

    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IUnknown() = default;
};

inline constexpr const IID& IID_IUnknown = IUnknown::kIid;

// The identifier of an interface type.
template <class I>
constexpr const IID& IidOf() {
    return I::kIid;
}

}  // namespace pgh
