#pragma once
// The running object table: objects a process announces as "the running instance" of a class.
// GetActiveObject looks in this process's table first, then (through the installed transport)
// at what other processes announce on the message bus.

#include "platform/com/unknown.h"

namespace pgh {

enum : DWORD { ACTIVEOBJECT_STRONG = 0, ACTIVEOBJECT_WEAK = 1 };

// A strong registration holds a reference until revoked; a weak one does not, so the object must
// revoke it before it goes. *registration receives the number to revoke with.
HRESULT RegisterActiveObject(IUnknown* obj, REFCLSID clsid, DWORD flags, DWORD* registration);
HRESULT RevokeActiveObject(DWORD registration, void* reserved);
// MK_E_UNAVAILABLE when no process has a running object of the class; a transport failure (no
// bus, no answer in time) is reported as such.
HRESULT GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** out);

}  // namespace pgh
