// PghFFExt: started by the native messaging host (or any browser extension) without arguments
// once it has left a page in the hand-over file; passes the page to the import-article dialog
// and ends. It shows no window of its own and reports nothing: every failure ends it quietly.
#include <QApplication>

#include "extbridge/ext_bridge.h"
#include "platform/combus/bus_transport.h"
#include "runtime/services/program_begin.h"

int main(int argc, char** argv) {
    using namespace pgh;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    combus::InstallBusTransport();
    extbridge::RunExtensionBridge(GetTempDirectory());
    combus::UninstallBusTransport();
    return 0;
}
