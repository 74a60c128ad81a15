#include "platform/combus/bus_call.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QThread>

#include "platform/com/error_info.h"
#include "platform/combus/bus_names.h"

namespace pgh::combus {

HRESULT CallBounded(const QDBusConnection& connection, const QDBusMessage& call, int timeout_ms,
                    QDBusMessage* reply) {
    QDBusMessage msg = call;
    msg.setAutoStartService(false);
    QCoreApplication* app = QCoreApplication::instance();
    bool on_app_thread = app && app->thread() == QThread::currentThread();
    *reply = connection.call(msg, on_app_thread ? QDBus::BlockWithGui : QDBus::Block, timeout_ms);
    if (reply->type() == QDBusMessage::ReplyMessage) return S_OK;

    const QString name = reply->errorName();
    const std::string text = reply->errorMessage().toStdString();
    HRESULT hr;
    bool exception = false;
    if (ParseErrorName(name, &hr, &exception)) {
        SetErrorMessage(text.empty() ? HResultText(hr) : text);
        return exception ? DISP_E_EXCEPTION : hr;
    }
    QDBusError::ErrorType type = QDBusError(*reply).type();
    if (name == "org.freedesktop.DBus.Error.NameHasNoOwner") type = QDBusError::ServiceUnknown;
    switch (type) {
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
            hr = RPC_E_TIMEOUT;
            SetErrorMessage("The server did not answer within " + std::to_string(timeout_ms) +
                            " ms");
            break;
        case QDBusError::ServiceUnknown:
        case QDBusError::UnknownObject:
            hr = RPC_E_DISCONNECTED;
            SetErrorMessage("The object is no longer available: " + text);
            break;
        case QDBusError::Disconnected:
            hr = RPC_E_SERVER_UNAVAILABLE;
            SetErrorMessage("The message bus is not available: " + text);
            break;
        default:
            hr = RPC_E_SERVERFAULT;
            SetErrorMessage("Bus call failed: " + name.toStdString() + ": " + text);
            break;
    }
    return hr;
}

}  // namespace pgh::combus
