/*
 * Forwards late-bound calls on a proxy to an object served by another process over the bus.
 * GetIDsOfNames resolves only the first name and keeps each answer in the proxy's cache, so a name
 * costs one round trip. Invoke turns the arguments into wire values, sends the member id, flags
 * and arguments, and decodes the single (qv) answer back into a variant. Both calls go through
 * CallBounded on the named connection, using the transport's timeouts as they are at call time. An
 * owned proxy sends Release from its destructor without waiting for an answer. Type information is
 * never offered.
 */
#include "platform/combus/remote_object.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "platform/com/error_info.h"
#include "platform/com/wide_text.h"
#include "platform/combus/bus_call.h"
#include "platform/combus/bus_names.h"
#include "platform/combus/bus_transport.h"
#include "platform/combus/wire_variant.h"

namespace pgh::combus {

RemoteObject::RemoteObject(QString connection, QString service, QString path, bool owned)
    : connection_(std::move(connection)),
      service_(std::move(service)),
      path_(std::move(path)),
      owned_(owned) {}

RemoteObject::~RemoteObject() {
    // A proxy that is not owned sends nothing when it is destroyed.
    if (!owned_) return;
    // Tell the server; no answer is awaited (a gone server or bus needs no release).
    QDBusConnection c(connection_);
    if (!c.isConnected()) return;
    QDBusMessage msg =
        QDBusMessage::createMethodCall(service_, path_, kDispatchInterface, "Release");
    // The bus must not start a server just to receive a release.
    msg.setAutoStartService(false);
    msg.setDelayedReply(false);
    c.send(msg);
}

HRESULT RemoteObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT RemoteObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT RemoteObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids) return E_POINTER;
    if (count == 0) return S_OK;
    // Every slot starts as DISPID_UNKNOWN, so no failure path leaves stale ids for the caller.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    // Only names[0] is resolved. With count 2, ids[0] gets the member's id, ids[1] stays
    // DISPID_UNKNOWN, and the result is DISP_E_UNKNOWNNAME.
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    std::u16string name(names[0]);
    auto known = ids_.find(name);
    if (known != ids_.end()) {
        ids[0] = known->second;
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service_, path_, kDispatchInterface, "GetIDsOfNames");
    call << QString(reinterpret_cast<const QChar*>(name.data()),
                    static_cast<qsizetype>(name.size()));
    QDBusMessage reply;
    HRESULT hr =
        CallBounded(QDBusConnection(connection_), call, GetBusTimeouts().lookup_ms, &reply);
    if (FAILED(hr)) return hr;
    const QList<QVariant> args = reply.arguments();
    if (args.size() != 1 || args[0].metaType().id() != QMetaType::Int) {
        SetErrorMessage("Malformed answer to GetIDsOfNames");
        return RPC_E_SERVERFAULT;
    }
    ids[0] = args[0].toInt();
    // The cache is filled only after a well-formed answer, so a failed look-up is retried on the
    // next call.
    ids_[name] = ids[0];
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT RemoteObject::Invoke(DISPID member, REFIID, LCID, USHORT flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* exception, UINT* arg_error) {
    QList<WireValue> args;
    if (params) {
        if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
        if (params->cNamedArgs > 0) {
            // A named argument is accepted only as the single DISPID_PROPERTYPUT of a property
            // put. Its value is rgvarg[0], so it travels last.
            bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) &&
                       params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                       params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
            if (!put) return DISP_E_PARAMNOTFOUND;
        }
        // Natural order on the wire: the last stored argument is the first.
        for (UINT i = params->cArgs; i-- > 0;) {
            // With cArgs 3, the wire order is rgvarg[2], rgvarg[1], rgvarg[0].
            WireValue w;
            HRESULT hr = ToWire(params->rgvarg[i], &w);
            if (FAILED(hr)) {
                // arg_error reports the index in rgvarg, not the position on the wire.
                if (arg_error) *arg_error = i;
                SetErrorMessage("An argument of this type cannot be passed to another process");
                return hr;
            }
            args.push_back(w);
        }
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service_, path_, kDispatchInterface, "Invoke");
    call << static_cast<qint32>(member) << QVariant::fromValue(static_cast<quint16>(flags))
         << QVariant::fromValue(args);
    QDBusMessage reply;
    HRESULT hr = CallBounded(QDBusConnection(connection_), call, GetBusTimeouts().call_ms, &reply);
    if (hr == DISP_E_EXCEPTION) {
        // The member raised: its message goes into EXCEPINFO, its result into scode.
        HRESULT code = E_FAIL;
        bool is_exception = false;
        // If the error name cannot be parsed, scode stays E_FAIL.
        ParseErrorName(reply.errorName(), &code, &is_exception);
        if (exception) {
            ClearExcepInfo(exception);
            exception->bstrDescription = BstrFromUtf8(reply.errorMessage().toStdString());
            exception->scode = code;
        }
        return DISP_E_EXCEPTION;
    }
    if (FAILED(hr)) return hr;
    const QList<QVariant> out = reply.arguments();
    WireValue w;
    // The answer must be exactly one structure, the (qv) pair, which QtDBus delivers as a
    // QDBusArgument.
    if (out.size() != 1 || out[0].metaType().id() != qMetaTypeId<QDBusArgument>()) {
        SetErrorMessage("Malformed answer to Invoke");
        return RPC_E_SERVERFAULT;
    }
    out[0].value<QDBusArgument>() >> w;
    Variant value;
    hr = FromWire(w, &value);
    if (FAILED(hr)) {
        SetErrorMessage("Malformed result value");
        return RPC_E_SERVERFAULT;
    }
    // The value is decoded and checked even when the caller passes no result slot. VariantClear
    // frees whatever the slot held before.
    if (result) {
        VariantClear(result);
        *result = value.Detach();
    }
    return S_OK;
}

}  // namespace pgh::combus
