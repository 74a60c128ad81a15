#pragma once
// Bounded bus calls and the mapping of bus errors to failure results (with error info set).

#include <QDBusConnection>
#include <QDBusMessage>

#include "platform/com/hresult.h"

namespace pgh::combus {

// Sends call and waits at most timeout_ms for the answer (plus a second of grace for the bus
// library to report its own timeout). While waiting on the thread of the application object,
// its events keep running (user input excepted), so calls into this process's own served
// objects are answered meanwhile, as an apartment does. On failure sets the thread's error info
// and returns the failure; *reply then holds the error message.
HRESULT CallBounded(const QDBusConnection& connection, const QDBusMessage& call, int timeout_ms,
                    QDBusMessage* reply);

}  // namespace pgh::combus
