/*
 * Keeps one process-wide dispatcher in a function-local static: installing swaps it and hands back
 * the old one, and running an empty one does nothing.
 */
#include "platform/system/event_pump.h"

#include <utility>

namespace pgh {

namespace {
std::function<void()>& Handler() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

std::function<void()> SetPendingEventsHandler(std::function<void()> handler) {
    return std::exchange(Handler(), std::move(handler));
}

void ProcessPendingEvents() {
    if (Handler()) Handler()();
}

bool HasPendingEventsHandler() {
    return static_cast<bool>(Handler());
}

}  // namespace pgh
