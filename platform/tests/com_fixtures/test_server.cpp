// A COM local server for the bus tests. Its class has one automation method,
// InvokeCmd(FromServer, ToServer, Cmd, Param1..Param6), with these commands:
//   "Describe"    "<from>,<to>,<cmd>" then "|<vt>:<value as text>" for each parameter
//   "Echo"        Param1 as it arrived
//   "Fail"        raises an exception with Param1 as its message
//   "Sleep"       blocks the main thread for Param1 milliseconds
//   "MainThread"  whether the call runs on the main thread inside its event loop
//   "Pid"         the process id
//   "Quit"        ends the program after answering
// Every object registers itself as the running object of its class and stays until "Quit".
// The program also ends when the message bus goes away.
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/running_objects.h"
#include "platform/combus/bus_transport.h"
#include "platform/tests/com_fixtures/test_server_class.h"

namespace pgh::testing {
namespace {

class TestServerCtrl final : public AutomationObject<IDispatch> {
  public:
    TestServerCtrl() : table_({{"InvokeCmd", 201, [](DispArgs& a) { return InvokeCmd(a); }}}) {}

    void Announce() {
        RegisterActiveObject(Identity(), CLSID_TestServer, ACTIVEOBJECT_WEAK, &cookie_);
    }
    void Withdraw() {
        if (cookie_) RevokeActiveObject(cookie_, nullptr);
        cookie_ = 0;
    }

  protected:
    const DispatchTable& Members() override { return table_; }

  private:
    static Variant InvokeCmd(DispArgs& a) {
        const std::string cmd = a.Utf8(2);
        if (cmd == "Describe") {
            std::string text =
                std::to_string(a.Int(0)) + "," + std::to_string(a.Int(1)) + "," + cmd;
            for (std::size_t i = 3; i < 9; ++i) {
                Variant p = a.Has(i) ? a.Value(i) : Variant();
                text += "|" + std::to_string(p.vt) + ":" + (p.IsEmpty() ? "" : p.ToUtf8());
            }
            return Variant(text);
        }
        if (cmd == "Echo") return a.Value(3);
        if (cmd == "Fail") throw std::runtime_error(a.Utf8(3));
        if (cmd == "Sleep") {
            QThread::msleep(static_cast<unsigned long>(a.Int(3)));
            return Variant();
        }
        if (cmd == "MainThread") {
            QThread* here = QThread::currentThread();
            return Variant(here == QCoreApplication::instance()->thread() && here->loopLevel() > 0);
        }
        if (cmd == "Pid") return Variant(static_cast<std::int32_t>(getpid()));
        if (cmd == "Quit") {
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
            return Variant();
        }
        return Variant();
    }

    DispatchTable table_;
    DWORD cookie_ = 0;
};

std::vector<ComPtr<TestServerCtrl>> g_objects;  // kept alive until the program ends

HRESULT CreateCtrl(REFIID iid, void** out) {
    ComPtr<TestServerCtrl> obj = MakeComObject<TestServerCtrl>();
    obj->Announce();
    g_objects.push_back(obj);
    return obj->QueryInterface(iid, out);
}

}  // namespace
}  // namespace pgh::testing

int main(int argc, char** argv) {
    using namespace pgh;
    QCoreApplication app(argc, argv);
    combus::InstallBusTransport();
    DWORD cookie = 0;
    {
        ComPtr<IClassFactory> factory = MakeComObject<ClassFactory>(&testing::CreateCtrl);
        HRESULT hr = CoRegisterClassObject(testing::CLSID_TestServer, factory.Get(),
                                           CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        if (FAILED(hr)) {
            std::fprintf(stderr, "test server: cannot register: %s\n", HResultText(hr).c_str());
            combus::UninstallBusTransport();
            return 2;
        }
    }
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&app] {
        if (!combus::IsBusConnected()) app.quit();
    });
    watch.start(100);
    int rc = app.exec();

    CoRevokeClassObject(cookie);
    for (auto& obj : testing::g_objects) obj->Withdraw();
    testing::g_objects.clear();
    combus::UninstallBusTransport();
    return rc;
}
