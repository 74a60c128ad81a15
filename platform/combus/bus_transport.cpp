/*
 * Carries COM activation and IDispatch calls over the session message bus. Published class
 * factories and running objects claim well-known names derived from their class id. A client finds
 * the owner of such a name, starting the registered server when nobody owns it, then talks to that
 * unique owner through RemoteObject proxies. Incoming calls reach one virtual node that routes by
 * path to per-client instances, factories or running objects and invokes them through IDispatch.
 * The tables live under mu_. The connection is found by its Qt name and is rebuilt, with its names
 * requested again, whenever the bus address changes or the link drops.
 */
#include "platform/combus/bus_transport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/com_transport.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/server_registration.h"
#include "platform/com/wide_text.h"
#include "platform/combus/bus_call.h"
#include "platform/combus/bus_names.h"
#include "platform/combus/remote_object.h"
#include "platform/combus/wire_variant.h"

// Passed to posix_spawn, so a started server inherits this process's environment, including the
// bus address.
extern char** environ;

namespace pgh::combus {

namespace {

// Read at each call, so SetBusTimeouts affects later calls. They start from BusTimeouts' default
// values.
std::atomic<int> g_call_ms{BusTimeouts{}.call_ms};
std::atomic<int> g_lookup_ms{BusTimeouts{}.lookup_ms};
std::atomic<int> g_start_ms{BusTimeouts{}.start_ms};

// Sets the thread's error message and returns hr, so failures can be written as a single return
// statement.
HRESULT Fail(HRESULT hr, const std::string& message) {
    SetErrorMessage(message);
    return hr;
}

// The session bus address: DBUS_SESSION_BUS_ADDRESS, else the per-user socket
// $XDG_RUNTIME_DIR/bus when it exists. Empty when there is none (never autolaunched).
QString SessionAddress() {
    // An explicit address wins. The per-user socket is used only if the file exists, and it is
    // given in unix:path= form.
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) return address;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + "/bus"))
        return "unix:path=" + runtime + "/bus";
    return {};
}

// A call to the message bus daemon itself, used for RequestName, ReleaseName and GetNameOwner.
QDBusMessage BusDaemonCall(const char* member) {
    return QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", member);
}

// The error reply for a failure result, with the thread's error info as its text.
QDBusMessage ErrorReply(const QDBusMessage& msg, HRESULT hr, bool exception = false,
                        const std::string& fallback = {}) {
    // A description in the thread's error info replaces the fallback. If both are empty, the
    // standard text for hr is used. The error name carries hr and the exception flag for
    // ParseErrorName on the client.
    std::string text = fallback;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) == S_OK && info) {
        Bstr description;
        info->GetDescription(description.Out());
        if (!description.Empty()) text = description.Utf8();
    }
    if (text.empty()) text = HResultText(hr);
    return msg.createErrorReply(ErrorName(hr, exception), QString::fromStdString(text));
}

class BusTransport;

// The one node under /org/pagehoard/Com that answers for everything this process serves.
class ServedNode final : public QDBusVirtualObject {
  public:
    // A non-owning back pointer. BusTransport creates the node and deletes it.
    explicit ServedNode(BusTransport* owner) : owner_(owner) {}
    QString introspect(const QString&) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  private:
    BusTransport* owner_;
};

class BusTransport final : public ComTransport {
  public:
    // The wire value types are registered before any message is marshalled.
    BusTransport() : node_(new ServedNode(this)) { RegisterWireTypes(); }
    ~BusTransport() override {
        // Shutdown unregisters the node from the connection before the node is deleted.
        Shutdown();
        delete node_;
    }

    // active_ keeps the raw pointer under its cookie. Only the first object of a class requests
    // the bus name; later ones share it. If connecting fails, the entry stays, and its name is
    // requested again on the next new connection.
    HRESULT PublishActiveObject(const CLSID& clsid, IUnknown* obj, DWORD cookie) override {
        bool first;
        {
            std::lock_guard lock(mu_);
            first = active_[clsid].empty();
            active_[clsid][cookie] = obj;
        }
        QDBusConnection c("");
        HRESULT hr = Connect(&c);
        if (FAILED(hr)) return hr;
        // RequestName does not look at the daemon's reply code, so being queued behind another
        // owner also counts as success.
        return first ? RequestName(c, ActiveServiceName(clsid)) : S_OK;
    }

    void WithdrawActiveObject(const CLSID& clsid, DWORD cookie) override {
        bool last;
        {
            std::lock_guard lock(mu_);
            auto it = active_.find(clsid);
            if (it == active_.end()) return;
            // An unknown cookie erases nothing. The name is released only when no cookie is left
            // for the class.
            it->second.erase(cookie);
            last = it->second.empty();
            if (last) active_.erase(it);
        }
        if (last) ReleaseName(ActiveServiceName(clsid));
    }

    HRESULT GetRemoteActiveObject(const CLSID& clsid, IUnknown** out) override {
        QDBusConnection c("");
        HRESULT hr = Connect(&c);
        if (FAILED(hr)) return hr;
        QString owner;
        // The proxy is addressed to the unique owner name, so a later change of owner of the
        // well-known name does not redirect this proxy.
        hr = NameOwner(c, ActiveServiceName(clsid), &owner);
        if (FAILED(hr)) return hr;
        if (owner.isEmpty())
            return Fail(MK_E_UNAVAILABLE, "No running object of class " + GuidToString(clsid));
        ComPtr<RemoteObject> proxy =
            MakeComObject<RemoteObject>(connection_name_, owner, ActiveObjectPath(clsid), false);
        *out = proxy->Identity();
        (*out)->AddRef();
        return S_OK;
    }

    HRESULT PublishClassObject(const CLSID& clsid, IClassFactory* factory, DWORD cookie) override {
        bool first;
        {
            std::lock_guard lock(mu_);
            first = factories_[clsid].empty();
            // The factory table holds a reference to each factory.
            factories_[clsid][cookie] = ComPtr<IClassFactory>(factory);
        }
        QDBusConnection c("");
        HRESULT hr = Connect(&c);
        if (SUCCEEDED(hr) && first) hr = RequestName(c, ClassServiceName(clsid));
        // A failed connection or name request undoes the entry, so the class is not left half
        // published.
        if (FAILED(hr)) {
            std::lock_guard lock(mu_);
            factories_[clsid].erase(cookie);
            if (factories_[clsid].empty()) factories_.erase(clsid);
        }
        return hr;
    }

    void WithdrawClassObject(const CLSID& clsid, DWORD cookie) override {
        ComPtr<IClassFactory> gone;
        bool last;
        {
            std::lock_guard lock(mu_);
            auto it = factories_.find(clsid);
            if (it == factories_.end()) return;
            auto f = it->second.find(cookie);
            if (f != it->second.end()) {
                // The reference is moved into gone, so the factory's release runs after mu_ is
                // unlocked and after the name is released.
                gone = f->second;
                it->second.erase(f);
            }
            last = it->second.empty();
            if (last) factories_.erase(it);
        }
        if (last) ReleaseName(ClassServiceName(clsid));
    }

    HRESULT CreateRemoteInstance(const CLSID& clsid, const std::string& command_line, REFIID iid,
                                 void** out) override {
        // Remote objects are proxied through IDispatch only, so no other interface can be handed
        // out.
        if (iid != IUnknown::kIid && iid != IDispatch::kIid)
            return Fail(E_NOINTERFACE,
                        "An object in another process is reached through IDispatch only");
        // Collects servers that have already exited before possibly starting a new one.
        ReapStartedServers();
        QDBusConnection c("");
        HRESULT hr = Connect(&c);
        if (FAILED(hr)) return hr;
        const QString name = ClassServiceName(clsid);
        QString owner;
        hr = NameOwner(c, name, &owner);
        if (FAILED(hr)) return hr;
        // Nobody owns the class name: the server is started, and on success owner is its unique
        // name.
        if (owner.isEmpty()) {
            hr = StartServer(c, clsid, command_line, &owner);
            if (FAILED(hr)) return hr;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(owner, ClassObjectPath(clsid),
                                                           kFactoryInterface, "CreateInstance");
        QDBusMessage reply;
        // The factory's reply must be a single object path naming the new instance.
        hr = CallBounded(c, call, g_lookup_ms, &reply);
        if (FAILED(hr)) return hr;
        const QList<QVariant> args = reply.arguments();
        if (args.size() != 1 || args[0].metaType().id() != qMetaTypeId<QDBusObjectPath>())
            return Fail(RPC_E_SERVERFAULT, "Malformed answer to CreateInstance");
        QString path = args[0].value<QDBusObjectPath>().path();
        ComPtr<RemoteObject> proxy =
            MakeComObject<RemoteObject>(connection_name_, owner, path, true);
        // If the query fails, the proxy is released with the ComPtr and out is left as
        // QueryInterface leaves it.
        return proxy->QueryInterface(iid, out);
    }

    // ---- serving ----

    bool Handle(const QDBusMessage& msg, const QDBusConnection& c) {
        const QString path = msg.path();
        // /org/pagehoard/Com/Object/<id> paths name instances made for clients. ok is false for a
        // non-numeric id, which then finds no object.
        if (path.startsWith(QString(kObjectPathRoot) + "/")) {
            bool ok = false;
            quint64 id =
                path.mid(static_cast<qsizetype>(strlen(kObjectPathRoot)) + 1).toULongLong(&ok);
            ComPtr<IUnknown> target;
            {
                std::lock_guard lock(mu_);
                auto it = instances_.find(id);
                if (ok && it != instances_.end()) target = it->second.obj;
            }
            if (!target)
                return Reply(c, msg.createErrorReply(QDBusError::UnknownObject, "No such object"));
            if (msg.member() == "Release") {
                ComPtr<IUnknown> gone;
                {
                    std::lock_guard lock(mu_);
                    auto it = instances_.find(id);
                    // Only the connection the instance was made for can release it. A Release from
                    // any other sender still gets a plain reply but drops nothing.
                    if (it != instances_.end() && it->second.owner == msg.service()) {
                        gone = it->second.obj;
                        instances_.erase(it);
                    }
                }
                // A caller that set the no-reply flag gets no answer.
                if (!msg.isReplyRequired()) return true;
                return Reply(c, msg.createReply());
            }
            return Dispatch(target.Get(), msg, c);
        }
        // Kind 0 matches the class-factory paths and kind 1 the running-object paths.
        for (auto kind : {0, 1}) {
            CLSID clsid;
            if (!MatchClassPath(
                    path, kind == 0 ? "/org/pagehoard/Com/Class/C" : "/org/pagehoard/Com/Active/C",
                    &clsid))
                continue;
            if (kind == 0) return CreateInstanceFor(clsid, msg, c);
            ComPtr<IUnknown> target;
            {
                std::lock_guard lock(mu_);
                auto it = active_.find(clsid);
                // The running object under the lowest cookie of the class answers.
                if (it != active_.end() && !it->second.empty()) target = it->second.begin()->second;
            }
            if (!target)
                return Reply(c,
                             msg.createErrorReply(QDBusError::UnknownObject, "No running object"));
            return Dispatch(target.Get(), msg, c);
        }
        // Any other path under the node's subtree gets an unknown-object error.
        return Reply(c, msg.createErrorReply(QDBusError::UnknownObject, "No such object"));
    }

    bool Connected() {
        std::lock_guard lock(mu_);
        // True only while a named connection exists and Qt still reports it connected.
        return !connection_name_.isEmpty() && QDBusConnection(connection_name_).isConnected();
    }

    void Shutdown() {
        std::map<quint64, Instance> instances;
        QString name;
        {
            std::lock_guard lock(mu_);
            // Instances are swapped out and released after the lock is dropped, since releasing an
            // object may run arbitrary code.
            instances.swap(instances_);
            factories_.clear();
            active_.clear();
            name = connection_name_;
            connection_name_.clear();
        }
        instances.clear();  // released outside the lock
        if (watcher_) {
            delete watcher_;
            watcher_ = nullptr;
        }
        if (!name.isEmpty()) {
            QDBusConnection c(name);
            // Removes the node from the connection before it is closed, so the node no longer
            // receives messages.
            c.unregisterObject("/org/pagehoard/Com", QDBusConnection::UnregisterTree);
            QDBusConnection::disconnectFromBus(name);
        }
    }

  private:
    // owner is the unique bus name of the client connection that asked for the instance.
    struct Instance {
        ComPtr<IUnknown> obj;
        QString owner;  // the client connection it was made for
    };

    static bool MatchClassPath(const QString& path, const char* prefix, CLSID* clsid) {
        if (!path.startsWith(prefix)) return false;
        QString hex = path.mid(static_cast<qsizetype>(strlen(prefix)));
        // Rebuilds the braced 8-4-4-4-12 GUID text from the 32 hex digits in the path, then parses
        // it; text that does not parse is not a match.
        if (hex.size() != 32) return false;
        QString braced = "{" + hex.mid(0, 8) + "-" + hex.mid(8, 4) + "-" + hex.mid(12, 4) + "-" +
                         hex.mid(16, 4) + "-" + hex.mid(20) + "}";
        auto g = GuidFromString(braced.toStdString());
        if (!g) return false;
        *clsid = *g;
        return true;
    }

    // Always returns true, so handleMessage reports the message as handled even when the reply is
    // an error.
    static bool Reply(const QDBusConnection& c, const QDBusMessage& reply) {
        c.send(reply);
        return true;
    }

    bool CreateInstanceFor(const CLSID& clsid, const QDBusMessage& msg, const QDBusConnection& c) {
        if (msg.member() != "CreateInstance")
            return Reply(c, msg.createErrorReply(QDBusError::UnknownMethod, "Unknown method"));
        ComPtr<IClassFactory> factory;
        {
            std::lock_guard lock(mu_);
            auto it = factories_.find(clsid);
            // The factory under the lowest cookie of the class creates the object.
            if (it != factories_.end() && !it->second.empty()) factory = it->second.begin()->second;
        }
        if (!factory) return Reply(c, ErrorReply(msg, CLASS_E_CLASSNOTAVAILABLE));
        // Clears any leftover error info, so an error reply carries only this call's failure text.
        SetErrorInfo(0, nullptr);
        ComPtr<IUnknown> obj;
        HRESULT hr =
            factory->CreateInstance(nullptr, IUnknown::kIid, obj.ReleaseAndGetVoidAddress());
        if (FAILED(hr)) return Reply(c, ErrorReply(msg, hr));
        quint64 id;
        {
            std::lock_guard lock(mu_);
            // Ids start at 1 and only increase, so an id is not reused while the transport lives.
            id = next_instance_++;
            instances_[id] = Instance{obj, msg.service()};
        }
        // The instance is tied to the asking client, and the watcher drops it when that client
        // leaves the bus.
        WatchOwner(c, msg.service());
        return Reply(c, msg.createReply(QVariant::fromValue(QDBusObjectPath(
                            QString(kObjectPathRoot) + "/" + QString::number(id)))));
    }

    // Objects made for a client go when its connection goes.
    void WatchOwner(const QDBusConnection& c, const QString& owner) {
        // Without a sender name the instance cannot be tracked and stays until Release or
        // Shutdown.
        if (owner.isEmpty()) return;
        if (!watcher_) {
            // One watcher serves all clients and is made on the current connection. Its handler
            // has node_ as context, so it does not outlive the node.
            watcher_ =
                new QDBusServiceWatcher(QString(), c, QDBusServiceWatcher::WatchForUnregistration);
            QObject::connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, node_,
                             [this](const QString& gone_owner) { DropInstancesOf(gone_owner); });
        }
        if (!watcher_->watchedServices().contains(owner)) watcher_->addWatchedService(owner);
    }

    void DropInstancesOf(const QString& owner) {
        // References collected here are released when the function returns, outside mu_.
        std::vector<ComPtr<IUnknown>> gone;
        {
            std::lock_guard lock(mu_);
            for (auto it = instances_.begin(); it != instances_.end();) {
                if (it->second.owner == owner) {
                    gone.push_back(it->second.obj);
                    it = instances_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (watcher_) watcher_->removeWatchedService(owner);
    }

    bool Dispatch(IUnknown* target, const QDBusMessage& msg, const QDBusConnection& c) {
        SetErrorInfo(0, nullptr);
        ComPtr<IDispatch> disp;
        if (FAILED(target->QueryInterface(IDispatch::kIid, disp.ReleaseAndGetVoidAddress())))
            return Reply(c, ErrorReply(msg, E_NOINTERFACE, false, "The object has no IDispatch"));
        const QList<QVariant> args = msg.arguments();
        if (msg.member() == "GetIDsOfNames") {
            // GetIDsOfNames takes exactly one string and answers with one 32-bit id.
            if (args.size() != 1 || args[0].metaType().id() != QMetaType::QString)
                return Reply(c, ErrorReply(msg, E_INVALIDARG));
            QString name = args[0].toString();
            // QString stores UTF-16, so its units are copied as they are.
            std::u16string wide(reinterpret_cast<const char16_t*>(name.utf16()),
                                static_cast<std::size_t>(name.size()));
            LPOLESTR names[] = {wide.data()};
            DISPID id = DISPID_UNKNOWN;
            HRESULT hr = disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
            if (FAILED(hr))
                return Reply(c, ErrorReply(msg, hr, false,
                                           "Unknown name \"" + name.toStdString() +
                                               "\": " + HResultText(hr)));
            return Reply(c, msg.createReply(QVariant(static_cast<qint32>(id))));
        }
        if (msg.member() != "Invoke")
            return Reply(c, msg.createErrorReply(QDBusError::UnknownMethod, "Unknown method"));
        // Invoke expects (i, q, a(qv)): the DISPID, the dispatch flags and the argument list.
        if (args.size() != 3 || args[0].metaType().id() != QMetaType::Int ||
            args[1].metaType().id() != QMetaType::UShort ||
            args[2].metaType().id() != qMetaTypeId<QDBusArgument>())
            return Reply(c, ErrorReply(msg, E_INVALIDARG, false,
                                       "Malformed Invoke call: " + msg.signature().toStdString()));
        QList<WireValue> wire = qdbus_cast<QList<WireValue>>(args[2]);
        std::vector<Variant> stored(static_cast<std::size_t>(wire.size()));
        for (qsizetype i = 0; i < wire.size(); ++i) {
            // DISPPARAMS holds the last argument first.
            HRESULT hr = FromWire(wire[i], &stored[static_cast<std::size_t>(wire.size() - 1 - i)]);
            if (FAILED(hr)) return Reply(c, ErrorReply(msg, hr, false, "Malformed argument"));
        }
        USHORT flags = static_cast<USHORT>(args[1].toUInt());
        DISPID put_id = DISPID_PROPERTYPUT;
        // A property put needs the named argument DISPID_PROPERTYPUT for rgvarg[0], which is the
        // last wire argument and so the value being put.
        bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        DISPPARAMS params{stored.empty() ? nullptr : stored.data(), put ? &put_id : nullptr,
                          static_cast<UINT>(stored.size()), put ? 1u : 0u};
        Variant result;
        EXCEPINFO exception{};
        UINT arg_error = 0;
        HRESULT hr = disp->Invoke(args[0].toInt(), IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                  &result, &exception, &arg_error);
        if (hr == DISP_E_EXCEPTION) {
            std::string text = BstrToUtf8(exception.bstrDescription);
            // A success code in scode is replaced by E_FAIL, so the client always sees a failure.
            HRESULT code = FAILED(exception.scode) ? exception.scode : E_FAIL;
            ClearExcepInfo(&exception);
            // Clears the error info before building the reply, so the text from the EXCEPINFO
            // description is the one sent. The client turns the exception error name into
            // DISP_E_EXCEPTION.
            SetErrorInfo(0, nullptr);
            return Reply(c, ErrorReply(msg, code, true, text));
        }
        ClearExcepInfo(&exception);
        if (FAILED(hr)) return Reply(c, ErrorReply(msg, hr));
        WireValue out;
        hr = ToWire(result, &out);
        if (FAILED(hr))
            return Reply(
                c, ErrorReply(msg, hr, false, "The result cannot be passed to another process"));
        // The result is sent back as one (qv) wire value.
        return Reply(c, msg.createReply(QVariant::fromValue(out)));
    }

    // ---- the connection ----

    // Never holds a lock across a bus call: waiting for an answer runs this thread's events, and
    // a call into one of our served objects may come in and need the connection meanwhile.
    HRESULT Connect(QDBusConnection* out) {
        std::vector<QString> names;
        HRESULT hr = ConnectLocked(out, &names);
        // On a new connection, ask again for the names published on an earlier one.
        for (const QString& n : names) RequestName(*out, n);
        return hr;
    }

    HRESULT ConnectLocked(QDBusConnection* out, std::vector<QString>* republish) {
        // connect_mu_ lets only one thread build a connection at a time. mu_ is taken only briefly
        // inside it.
        std::lock_guard lock(connect_mu_);
        QString address = SessionAddress();
        if (address.isEmpty())
            return Fail(RPC_E_SERVER_UNAVAILABLE,
                        "No session message bus: DBUS_SESSION_BUS_ADDRESS is not set");
        QString current;
        {
            std::lock_guard l(mu_);
            current = connection_name_;
        }
        if (!current.isEmpty()) {
            QDBusConnection c(current);
            // The current connection is reused while the address is unchanged and Qt still reports
            // it connected.
            if (address == address_ && c.isConnected()) {
                *out = c;
                return S_OK;
            }
            // The bus went away or another one is named now: start over on the new one.
            if (watcher_) {
                delete watcher_;
                watcher_ = nullptr;
            }
            c.unregisterObject("/org/pagehoard/Com", QDBusConnection::UnregisterTree);
            QDBusConnection::disconnectFromBus(current);
            std::lock_guard l(mu_);
            connection_name_.clear();
        }
        // Each attempt uses a new name, because Qt hands back any existing connection registered
        // under a name already in use.
        QString name = QString("pgh-com-%1").arg(++connection_count_);
        QDBusConnection c = QDBusConnection::connectToBus(address, name);
        if (!c.isConnected()) {
            std::string why = c.lastError().message().toStdString();
            // Removes the failed named connection, so it does not linger under that name.
            QDBusConnection::disconnectFromBus(name);
            return Fail(RPC_E_SERVER_UNAVAILABLE, "Cannot connect to the message bus at " +
                                                      address.toStdString() + ": " + why);
        }
        // SubPath sends every path below /org/pagehoard/Com to the one node.
        c.registerVirtualObject("/org/pagehoard/Com", node_, QDBusConnection::SubPath);
        {
            std::lock_guard l(mu_);
            connection_name_ = name;
            address_ = address;
            // Collects every published class and running-object name, so Connect can request them
            // again on this connection.
            for (auto& [clsid, set] : factories_) republish->push_back(ClassServiceName(clsid));
            for (auto& [clsid, set] : active_) republish->push_back(ActiveServiceName(clsid));
        }
        *out = c;
        return S_OK;
    }

    HRESULT RequestName(const QDBusConnection& c, const QString& name) {
        QDBusMessage call = BusDaemonCall("RequestName");
        // Flag 0 means no replacement of the current owner and no giving way: this process waits
        // in the queue.
        call << name << static_cast<quint32>(0);  // queue behind an earlier owner
        QDBusMessage reply;
        HRESULT hr = CallBounded(c, call, g_lookup_ms, &reply);
        if (FAILED(hr)) return hr;
        return S_OK;
    }

    void ReleaseName(const QString& name) {
        QString current;
        {
            std::lock_guard l(mu_);
            current = connection_name_;
        }
        if (current.isEmpty()) return;
        QDBusConnection c(current);
        // There is nothing to release without a live connection. A failed release is ignored, and
        // its error info is cleared so the withdrawing caller sees none.
        if (!c.isConnected()) return;
        QDBusMessage call = BusDaemonCall("ReleaseName");
        call << name;
        QDBusMessage reply;
        CallBounded(c, call, g_lookup_ms, &reply);
        SetErrorInfo(0, nullptr);
    }

    // The unique name owning a bus name; empty (and S_OK) when nobody owns it.
    HRESULT NameOwner(const QDBusConnection& c, const QString& name, QString* owner) {
        QDBusMessage call = BusDaemonCall("GetNameOwner");
        call << name;
        QDBusMessage reply;
        HRESULT hr = CallBounded(c, call, g_lookup_ms, &reply);
        owner->clear();
        if (FAILED(hr)) {
            // The daemon answers NameHasNoOwner for an unowned name. That counts as success with
            // an empty owner, and the error info CallBounded set is cleared.
            if (reply.type() == QDBusMessage::ErrorMessage &&
                reply.errorName() == "org.freedesktop.DBus.Error.NameHasNoOwner") {
                SetErrorInfo(0, nullptr);
                return S_OK;
            }
            return hr;
        }
        // The single answer argument is the owner's unique name.
        if (reply.arguments().size() == 1) *owner = reply.arguments()[0].toString();
        return S_OK;
    }

    // Starts the registered program and waits (bounded) for its class object on the bus.
    HRESULT StartServer(const QDBusConnection& c, const CLSID& clsid,
                        const std::string& command_line, QString* owner) {
        std::vector<std::string> words = SplitCommandLine(command_line);
        if (words.empty()) return Fail(CO_E_APPNOTFOUND, "Empty local server command line");
        // The server is started with an extra -Embedding argument. argv points into words, which
        // stays unchanged until the spawn.
        words.push_back("-Embedding");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // The child runs in a session of its own.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        // posix_spawn does not search PATH, so the first word must be a path to the program.
        int rc = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        if (rc != 0)
            return Fail(CO_E_SERVER_EXEC_FAILURE,
                        "Cannot start \"" + words[0] + "\": " + std::strerror(rc));
        const QString name = ClassServiceName(clsid);
        QElapsedTimer timer;
        timer.start();
        const int limit = g_start_ms;
        // Polls the class name every 20 ms until it has an owner, the child exits, or start_ms
        // passes.
        while (true) {
            HRESULT hr = NameOwner(c, name, owner);
            if (FAILED(hr)) {
                StopStarted(pid);
                return hr;
            }
            if (!owner->isEmpty()) break;
            int status = 0;
            // A child that has already exited is reaped here, so it is not stopped.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return Fail(CO_E_SERVER_EXEC_FAILURE,
                            "Local server \"" + words[0] + "\" ended (status " +
                                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                                ") without registering its class");
            }
            if (timer.elapsed() >= limit) {
                StopStarted(pid);
                return Fail(CO_E_SERVER_EXEC_FAILURE, "Local server \"" + words[0] +
                                                          "\" did not register its class within " +
                                                          std::to_string(limit) + " ms");
            }
            QThread::msleep(20);
        }
        std::lock_guard lock(mu_);
        // The server is recorded so that ReapStartedServers can collect its exit status later.
        started_.push_back(pid);
        return S_OK;
    }

    static void StopStarted(pid_t pid) {
        // Asks the process to stop, waits about a second in 10 ms steps, then kills it and waits
        // for it, so no zombie is left.
        kill(pid, SIGTERM);
        int status;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return;
            QThread::msleep(10);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }

    // Collects the exit status of started servers that have ended.
    void ReapStartedServers() {
        std::lock_guard lock(mu_);
        for (auto it = started_.begin(); it != started_.end();) {
            int status;
            pid_t r = waitpid(*it, &status, WNOHANG);
            // ECHILD means the process is not, or is no longer, a child to wait for, so its entry
            // is dropped as well.
            if (r == *it || (r < 0 && errno == ECHILD))
                it = started_.erase(it);
            else
                ++it;
        }
    }

    // mu_ guards factories_, active_, instances_, next_instance_, started_, connection_name_ and
    // address_.
    std::mutex mu_;          // guards the tables and connection_name_
    std::mutex connect_mu_;  // one connection attempt at a time
    // Owned by the transport and deleted in its destructor after Shutdown.
    ServedNode* node_;
    QDBusServiceWatcher* watcher_ = nullptr;
    // The Qt name of the current bus connection; empty when there is none.
    QString connection_name_;
    QString address_;
    int connection_count_ = 0;
    // Published factories by class, then by cookie; the table holds a reference to each one.
    std::map<CLSID, std::map<DWORD, ComPtr<IClassFactory>>> factories_;
    // Running objects by class, then by cookie, as raw pointers that this table does not
    // reference.
    std::map<CLSID, std::map<DWORD, IUnknown*>> active_;
    // Instances made for clients, keyed by the id in their object path.
    std::map<quint64, Instance> instances_;
    quint64 next_instance_ = 1;
    std::vector<pid_t> started_;
};

QString ServedNode::introspect(const QString&) const {
    // The same description is given for every path: the dispatch methods and the factory's
    // CreateInstance.
    return QStringLiteral(
        "<interface name=\"org.pagehoard.Com.Dispatch\">"
        "<method name=\"GetIDsOfNames\"><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"i\" direction=\"out\"/></method>"
        "<method name=\"Invoke\"><arg type=\"i\" direction=\"in\"/><arg type=\"q\" "
        "direction=\"in\"/>"
        "<arg type=\"a(qv)\" direction=\"in\"/><arg type=\"(qv)\" direction=\"out\"/></method>"
        "<method name=\"Release\"/></interface>"
        "<interface name=\"org.pagehoard.Com.ClassFactory\">"
        "<method name=\"CreateInstance\"><arg type=\"o\" direction=\"out\"/></method></interface>");
}

bool ServedNode::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // Only method calls are routed. Other message types are left unhandled.
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    return owner_->Handle(message, connection);
}

std::mutex g_install_mu;
BusTransport* g_transport = nullptr;

}  // namespace

void InstallBusTransport() {
    std::lock_guard lock(g_install_mu);
    // Installing again while a transport exists does nothing.
    if (g_transport) return;
    g_transport = new BusTransport;
    SetComTransport(g_transport);
}

void UninstallBusTransport() {
    BusTransport* t;
    {
        std::lock_guard lock(g_install_mu);
        // The pointer is taken under the lock and the transport is deleted outside it. The global
        // transport is reset only if it is still this one.
        t = g_transport;
        g_transport = nullptr;
    }
    if (!t) return;
    if (GetComTransport() == t) SetComTransport(nullptr);
    delete t;
}

void SetBusTimeouts(const BusTimeouts& timeouts) {
    // Each field is stored separately, so a reader running at the same time may see old and new
    // values mixed.
    g_call_ms = timeouts.call_ms;
    g_lookup_ms = timeouts.lookup_ms;
    g_start_ms = timeouts.start_ms;
}

BusTimeouts GetBusTimeouts() {
    return BusTimeouts{g_call_ms, g_lookup_ms, g_start_ms};
}

bool IsBusConnected() {
    std::lock_guard lock(g_install_mu);
    // False when no transport is installed or its connection is down.
    return g_transport && g_transport->Connected();
}

}  // namespace pgh::combus
