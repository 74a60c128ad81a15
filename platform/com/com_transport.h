#pragma once
// The seam between the COM core and the transport that carries objects between processes (the
// message bus layer). The core keeps the in-process tables; a transport, when one is installed,
// publishes what local servers offer and reaches what other processes offer. Interface pointers
// never cross processes: a remote object is seen as a proxy that supports IUnknown and IDispatch
// only (late-bound calls).
//
// All methods are called on the thread that uses COM (the user-interface thread) and never with
// a core lock held.

#include <string>

#include "platform/com/unknown.h"

namespace pgh {

struct IClassFactory;

class ComTransport {
  public:
    virtual ~ComTransport() = default;

    // A running object registered with RegisterActiveObject; the core keeps obj alive (or the
    // owner does, for weak registrations) until WithdrawActiveObject.
    virtual HRESULT PublishActiveObject(const CLSID& clsid, IUnknown* obj, DWORD cookie) = 0;
    virtual void WithdrawActiveObject(const CLSID& clsid, DWORD cookie) = 0;
    // A running object of another process; MK_E_UNAVAILABLE when none runs.
    virtual HRESULT GetRemoteActiveObject(const CLSID& clsid, IUnknown** out) = 0;

    // A class object registered with CoRegisterClassObject for local-server use.
    virtual HRESULT PublishClassObject(const CLSID& clsid, IClassFactory* factory,
                                       DWORD cookie) = 0;
    virtual void WithdrawClassObject(const CLSID& clsid, DWORD cookie) = 0;
    // A new object from the running local server of clsid, starting command_line (the class's
    // LocalServer32) when none runs and waiting a bounded time for it.
    virtual HRESULT CreateRemoteInstance(const CLSID& clsid, const std::string& command_line,
                                         REFIID iid, void** out) = 0;
};

// Installs the transport (not owned; null removes it). Returns the previous one.
ComTransport* SetComTransport(ComTransport* transport);
ComTransport* GetComTransport();

}  // namespace pgh
