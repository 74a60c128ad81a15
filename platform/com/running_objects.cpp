/*
 * Keeps a process-wide table of running objects by class and registration number, and forwards
 * registrations and lookups to an optional transport. RegisterActiveObject adds an entry and
 * publishes it. RevokeActiveObject removes an entry, withdraws it and drops its reference.
 * GetActiveObject searches the table before asking the transport.
 */
#include "platform/com/running_objects.h"

#include <map>
#include <mutex>

#include "platform/com/com_ptr.h"
#include "platform/com/com_transport.h"
#include "platform/com/error_info.h"

namespace pgh {

namespace {

struct Entry {
    CLSID clsid;
    // A weak registration adds no reference, so the object must be revoked before it is destroyed.
    IUnknown* obj;  // counted for strong registrations
    bool strong;
};

struct Table {
    std::mutex mu;
    std::map<DWORD, Entry> entries;  // by registration number, oldest first
    // Starts at 1 so that 0, which is written to *registration on failure, never names a
    // registration.
    DWORD next = 1;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: objects may revoke during static teardown
    return *t;
}

std::mutex transport_mu;
ComTransport* transport = nullptr;

}  // namespace

ComTransport* SetComTransport(ComTransport* t) {
    std::lock_guard lock(transport_mu);
    ComTransport* old = transport;
    transport = t;
    return old;
}

ComTransport* GetComTransport() {
    std::lock_guard lock(transport_mu);
    return transport;
}

HRESULT RegisterActiveObject(IUnknown* obj, REFCLSID clsid, DWORD flags, DWORD* registration) {
    if (!obj || !registration) return E_INVALIDARG;
    *registration = 0;
    bool strong = (flags & ACTIVEOBJECT_WEAK) == 0;
    DWORD cookie;
    {
        Table& t = table();
        std::lock_guard lock(t.mu);
        cookie = t.next++;
        if (strong) obj->AddRef();
        t.entries[cookie] = Entry{clsid, obj, strong};
    }
    *registration = cookie;
    if (ComTransport* tr = GetComTransport()) {
        // Publishing is best effort: the object stays usable in this process without a bus.
        tr->PublishActiveObject(clsid, obj, cookie);
    }
    return S_OK;
}

HRESULT RevokeActiveObject(DWORD registration, void*) {
    Entry e;
    {
        Table& t = table();
        std::lock_guard lock(t.mu);
        auto it = t.entries.find(registration);
        if (it == t.entries.end()) return E_INVALIDARG;
        e = it->second;
        t.entries.erase(it);
    }
    // Withdrawing and releasing happen after the lock is dropped, so a Release that leads to the
    // object calling RevokeActiveObject itself does not block on t.mu again.
    if (ComTransport* tr = GetComTransport()) tr->WithdrawActiveObject(e.clsid, registration);
    if (e.strong) e.obj->Release();
    return S_OK;
}

HRESULT GetActiveObject(REFCLSID clsid, void*, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    {
        Table& t = table();
        std::lock_guard lock(t.mu);
        // The map is ordered by registration number, so if two objects of one class are registered
        // as 1 and 2, object 1 is returned.
        for (auto& [cookie, e] : t.entries) {
            if (e.clsid == clsid)
                return e.obj->QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(out));
        }
    }
    ComTransport* tr = GetComTransport();
    if (!tr) return MK_E_UNAVAILABLE;
    return tr->GetRemoteActiveObject(clsid, out);
}

}  // namespace pgh
