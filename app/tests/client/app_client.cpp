// Another program calling the running main application, as the import-article dialog and the
// capture assistant do: app_client added PARENT_TYPE PARENT_ID TYPE ID | updated TYPE ID |
// shown | show 0|1. Prints the answer of "shown" ("1" or "0"); exit status 1 when no
// instance answered.
#include <QCoreApplication>

#include <iostream>
#include <string>

#include "platform/combus/bus_transport.h"
#include "runtime/services/main_app_calls.h"

int main(int argc, char** argv) {
    using namespace pgh;
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const std::string cmd = argv[1];
    auto num = [&](int i) { return i < argc ? std::stoi(argv[i]) : 0; };
    combus::InstallBusTransport();
    int rc = 0;
    {
        ComPtr<IDispatch> running = GetRunningPagehoardApp();
        if (!running) {
            rc = 1;
        } else if (cmd == "added") {
            NotifyPagehoardResAdded(num(2), num(3), num(4), num(5));
        } else if (cmd == "updated") {
            NotifyPagehoardResUpdated(num(2), num(3));
        } else if (cmd == "shown") {
            std::optional<bool> shown = GetPagehoardShowUI(running.Get());
            if (!shown) rc = 1;
            std::cout << (shown && *shown ? "1" : "0") << std::endl;
        } else if (cmd == "show") {
            rc = SetPagehoardShowUI(running.Get(), num(2) != 0) ? 0 : 1;
        } else {
            rc = 2;
        }
    }
    combus::UninstallBusTransport();
    return rc;
}
