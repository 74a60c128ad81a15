#pragma once
// The single-instance guard: a named lock that every process of the user sees, and a way for a
// second instance to bring the first one's main window forward.
//
// The lock is an open-file-description lock on a file in the private temporary folder (named
// after a hash of the lock's name), so it disappears with the process that holds it, crash or
// not. The holder also listens on a local socket beside it. A program that finds the lock taken
// connects to that socket and sends the name; the holder, when its user-interface layer next
// calls HandleInstanceRequests, looks up the top-level window registered under that caption and
// runs its "bring forward" hook (restore when minimised, raise, activate). The window's caption
// equals the lock's name, as it always has.
//
// Thread: the user-interface thread.

#include <functional>
#include <string>

namespace pgh {

struct TPghMutex;  // owned by whoever CreatePghMutex gave it to; freed by DestroyMutex

// The running program's guard, kept until it ends.
extern TPghMutex* Global_ApplicationMutex;

// Takes the lock called Name (at most 99 bytes are used). When another process (or another
// guard of this one) holds it, or it cannot be taken, asks the holder to bring its window
// forward and returns null.
TPghMutex* CreatePghMutex(const std::string& Name);
// Releases the lock; null is ignored.
void DestroyMutex(TPghMutex* Handle);

// The descriptor on which requests from other instances arrive (readable when one waits), for
// the user-interface layer to watch; -1 for null or when no channel could be opened.
int InstanceRequestDescriptor(const TPghMutex* Handle);
// Serves the requests that are waiting, without blocking on new ones; returns how many windows
// were brought forward.
int HandleInstanceRequests(TPghMutex* Handle);

// Registers the hook that brings the top-level window with this caption forward; an empty hook
// removes the registration. The user-interface layer registers the main window.
void SetInstanceWindow(const std::string& Caption, std::function<void()> BringForward);

}  // namespace pgh
