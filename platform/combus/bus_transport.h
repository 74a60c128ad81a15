#pragma once
// The message bus transport of the COM layer: local servers and the running object table across
// processes, over the D-Bus session bus (QtDBus).
//
// Names on the bus, derived from the class identifier's 32 hexadecimal digits <hex>:
//   org.pagehoard.Com.Class.C<hex>    a local server's class object (CoRegisterClassObject)
//   org.pagehoard.Com.Active.C<hex>   a running object (RegisterActiveObject)
// Object paths: /org/pagehoard/Com/Class/C<hex>, /org/pagehoard/Com/Active/C<hex>, and
// /org/pagehoard/Com/Object/<n> for instances a class object created for a client.
//
// Interfaces: org.pagehoard.Com.ClassFactory with CreateInstance() -> o, and
// org.pagehoard.Com.Dispatch with GetIDsOfNames(s) -> i, Invoke(i dispid, q flags, a(qv) args)
// -> (qv) and Release(). A variant travels as (qv): its type tag and its value (x/t for
// integers, d for reals and dates, b for booleans, s for text, ay for byte arrays and for text
// that is not valid UTF-8). Interface pointers and other arrays never cross; by-reference
// arguments travel by value. A failed call answers with the error name
// org.pagehoard.Com.Error.H<8 hex digits of the result> (or ...Exception.H<...> for an exception
// raised inside Invoke) and the message as its text.
//
// Served objects are called on the thread that installed the transport (the user-interface
// thread), through its event loop. Every outgoing call is bounded by a timeout; no bus, no server
// or no answer is a failure result, never a hang.

namespace pgh::combus {

struct BusTimeouts {
    int call_ms = 60000;   // one late-bound call (a call may show a modal dialog)
    int lookup_ms = 3000;  // name look-ups and object creation
    int start_ms = 10000;  // a started local server registering its class object
};

// Installs the transport for this process (once; later calls do nothing). Call it on the
// user-interface thread, after the application object exists when this process serves objects.
void InstallBusTransport();
// Withdraws everything this process published, releases the objects served to clients and
// closes the bus connection. Call it before the application object goes.
void UninstallBusTransport();

void SetBusTimeouts(const BusTimeouts& timeouts);
BusTimeouts GetBusTimeouts();

// Whether this process is connected to the session bus (it connects on first use). A local
// server polls this to end itself when the bus goes away.
bool IsBusConnected();

}  // namespace pgh::combus
