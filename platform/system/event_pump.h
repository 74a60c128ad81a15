#pragma once
// Letting pending user-interface events run while a long operation works (tag stripping,
// waiting for a child program). The user-interface layer installs its event dispatcher here
// (QCoreApplication::processEvents once the Qt layer exists); until one is installed, and in
// programs without a user interface, dispatching does nothing.

#include <functional>

namespace pgh {

// Replaces the dispatcher; an empty function removes it. Returns the previous one.
std::function<void()> SetPendingEventsHandler(std::function<void()> handler);

// Runs the installed dispatcher once, if any. Callers on the user-interface thread only.
void ProcessPendingEvents();

// True when a dispatcher is installed (a waiting loop may then poll instead of blocking).
bool HasPendingEventsHandler();

}  // namespace pgh
