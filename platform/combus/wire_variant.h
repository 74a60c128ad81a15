#pragma once
// A VARIANT on the bus: (qv), the type tag and the value (see bus_transport.h).

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>

#include "platform/com/variant.h"

namespace pgh::combus {

struct WireValue {
    quint16 vt = 0;
    QDBusVariant value;
};

QDBusArgument& operator<<(QDBusArgument& arg, const WireValue& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, WireValue& v);

// Registers the types with QtDBus (once).
void RegisterWireTypes();

// DISP_E_TYPEMISMATCH for values that cannot cross processes (interfaces, arrays other than
// byte arrays); by-reference values are sent as what they point to.
HRESULT ToWire(const VARIANT& value, WireValue* out);
// DISP_E_BADVARTYPE for a tag or value shape that does not match.
HRESULT FromWire(const WireValue& wire, Variant* out);

}  // namespace pgh::combus

Q_DECLARE_METATYPE(pgh::combus::WireValue)
