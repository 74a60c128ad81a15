/*
 * Sends one bus method call, waits for its answer under a deadline of its own, and turns the
 * outcome into a result code with the thread's error message set. Error names made by ErrorName
 * bring the remote result back unchanged. Other bus errors map to a timeout, disconnected,
 * unavailable or server-fault result.
 */
#include "platform/combus/bus_call.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "platform/com/error_info.h"
#include "platform/combus/bus_names.h"

namespace pgh::combus {

HRESULT CallBounded(const QDBusConnection& connection, const QDBusMessage& call, int timeout_ms,
                    QDBusMessage* reply) {
    QDBusMessage msg = call;
    // The bus is not asked to start the destination service; starting servers is left to the
    // caller.
    msg.setAutoStartService(false);
    QDBusPendingCall pending = connection.asyncCall(msg, timeout_ms);
    // The wait is ours and has its own deadline: the bus library's timeout normally ends it
    // first, but a lost completion notice must not turn into a hang.
    const int deadline_ms = timeout_ms + 1000;
    QElapsedTimer elapsed;
    elapsed.start();
    QCoreApplication* app = QCoreApplication::instance();
    // On the application object's thread a nested event loop runs, so that incoming calls are
    // served. It quits on the watcher's finished signal, and the 20 ms poll also ends it once the
    // call is done or the deadline has passed. Any other thread just sleeps in 2 ms steps.
    if (app && app->thread() == QThread::currentThread()) {
        QEventLoop loop;
        QDBusPendingCallWatcher watcher(pending);
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (pending.isFinished() || elapsed.elapsed() > deadline_ms) loop.quit();
        });
        poll.start(20);
        // The loop is skipped when the answer is already in, so there is no extra wait.
        if (!pending.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        while (!pending.isFinished() && elapsed.elapsed() <= deadline_ms) QThread::msleep(2);
    }
    // If the call is still pending past the deadline, an error message is built here. Callers can
    // then read *reply the same way as for a timeout that the bus reports.
    if (!pending.isFinished()) {
        SetErrorMessage("The server did not answer within " + std::to_string(timeout_ms) + " ms");
        *reply = QDBusMessage::createError(QDBusError::Timeout, "no answer");
        return RPC_E_TIMEOUT;
    }
    *reply = pending.reply();
    if (reply->type() == QDBusMessage::ReplyMessage) return S_OK;

    const QString name = reply->errorName();
    const std::string text = reply->errorMessage().toStdString();
    HRESULT hr;
    bool exception = false;
    // The names from ErrorName restore the exact result. An exception name becomes
    // DISP_E_EXCEPTION, with the remote text as the message, or the result's standard text when
    // the remote text is empty.
    if (ParseErrorName(name, &hr, &exception)) {
        SetErrorMessage(text.empty() ? HResultText(hr) : text);
        return exception ? DISP_E_EXCEPTION : hr;
    }
    QDBusError::ErrorType type = QDBusError(*reply).type();
    // The bus daemon's NameHasNoOwner is treated as an unknown service, so a vanished peer reads
    // as RPC_E_DISCONNECTED.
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
