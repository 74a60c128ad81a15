#pragma once
// Bus names, object paths and error names of the COM transport (see bus_transport.h).

#include <QString>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace pgh::combus {

inline constexpr const char* kDispatchInterface = "org.pagehoard.Com.Dispatch";
inline constexpr const char* kFactoryInterface = "org.pagehoard.Com.ClassFactory";
inline constexpr const char* kObjectPathRoot = "/org/pagehoard/Com/Object";

QString ClassServiceName(const CLSID& clsid);
QString ActiveServiceName(const CLSID& clsid);
QString ClassObjectPath(const CLSID& clsid);
QString ActiveObjectPath(const CLSID& clsid);

// org.pagehoard.Com.Error.H<hex> / org.pagehoard.Com.Exception.H<hex>.
QString ErrorName(HRESULT hr, bool exception);
// Reads an error name of ours: the result and whether it was an exception; false for others.
bool ParseErrorName(const QString& name, HRESULT* hr, bool* exception);

}  // namespace pgh::combus
