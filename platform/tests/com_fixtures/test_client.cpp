// A second client for the bus tests: finds the running test server object ("active") or
// creates one ("create"), calls InvokeCmd(22, 11, "Describe", ...) and prints the result, then
// "pid=<server pid>". On failure prints "error: <message>" and ends with status 1.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/combus/bus_transport.h"
#include "platform/tests/com_fixtures/test_server_class.h"

int main(int argc, char** argv) {
    using namespace pgh;
    QCoreApplication app(argc, argv);
    combus::InstallBusTransport();
    int rc = 0;
    try {
        bool create = argc > 1 && std::strcmp(argv[1], "create") == 0;
        ComPtr<IDispatch> server = create ? CreateAutomationObject(testing::kTestServerProgId)
                                          : GetActiveAutomationObject(testing::kTestServerProgId);
        Variant text =
            InvokeByName(server.Get(), "InvokeCmd",
                         {Variant(22), Variant(11), Variant("Describe"), Variant(1), Variant("二"),
                          Variant(true), Variant(), Variant(), Variant()});
        Variant pid = InvokeByName(server.Get(), "InvokeCmd",
                                   {Variant(22), Variant(11), Variant("Pid"), Variant(), Variant(),
                                    Variant(), Variant(), Variant(), Variant()});
        std::printf("%s\npid=%d\n", text.ToUtf8().c_str(), pid.ToInt());
    } catch (const ComError& e) {
        std::printf("error: %s\n", e.what());
        rc = 1;
    }
    combus::UninstallBusTransport();
    return rc;
}
