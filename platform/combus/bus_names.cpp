/*
 * Derives bus names and object paths from a class id. It also encodes a failure result and its
 * exception flag into a bus error name that ParseErrorName reads back.
 */
#include "platform/combus/bus_names.h"

namespace pgh::combus {

namespace {
// The GUID text with braces and dashes removed, behind a 'C' so that the name element does not
// start with a digit, which bus names forbid.
QString Hex(const CLSID& clsid) {
    QString s = QString::fromStdString(GuidToString(clsid));
    s.remove('{').remove('}').remove('-');
    return "C" + s;
}
}  // namespace

QString ClassServiceName(const CLSID& clsid) {
    return "org.pagehoard.Com.Class." + Hex(clsid);
}
QString ActiveServiceName(const CLSID& clsid) {
    return "org.pagehoard.Com.Active." + Hex(clsid);
}
QString ClassObjectPath(const CLSID& clsid) {
    return "/org/pagehoard/Com/Class/" + Hex(clsid);
}
QString ActiveObjectPath(const CLSID& clsid) {
    return "/org/pagehoard/Com/Active/" + Hex(clsid);
}

QString ErrorName(HRESULT hr, bool exception) {
    // The result is written as eight upper-case hex digits; E_FAIL gives
    // org.pagehoard.Com.Error.H80004005.
    return QString(exception ? "org.pagehoard.Com.Exception.H" : "org.pagehoard.Com.Error.H") +
           QString::number(static_cast<quint32>(hr), 16).toUpper().rightJustified(8, '0');
}

bool ParseErrorName(const QString& name, HRESULT* hr, bool* exception) {
    static const QString kError = "org.pagehoard.Com.Error.H";
    static const QString kException = "org.pagehoard.Com.Exception.H";
    QString digits;
    // *exception is set before the digits are checked, so it may change even when the function
    // returns false.
    if (name.startsWith(kError)) {
        *exception = false;
        digits = name.mid(kError.size());
    } else if (name.startsWith(kException)) {
        *exception = true;
        digits = name.mid(kException.size());
    } else {
        return false;
    }
    bool ok = false;
    quint32 v = digits.toUInt(&ok, 16);
    // Exactly eight hex digits are required, matching what ErrorName writes.
    if (!ok || digits.size() != 8) return false;
    *hr = static_cast<HRESULT>(v);
    return true;
}

}  // namespace pgh::combus
