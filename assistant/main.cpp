// PghAssistant: the capture assistant. Shows the drop window as its main form and serves the
// automation object "PghAssistant.PghAssistantCtrl" on the session bus as the running
// assistant. "/regserver" and "/unregserver" (any case) register or remove the server and end.
#include <QApplication>
#include <filesystem>
#include <iostream>

#include "assistant/assistant_ctrl.h"
#include "assistant/drop_window.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/combus/bus_transport.h"
#include "runtime/services/program_begin.h"

namespace {

using namespace pgh;
using namespace pgh::assistant;

ComPtr<TPghAssistantCtrl> g_ctrl;  // the one object every client gets

HRESULT CreateCtrl(REFIID iid, void** out) {
    if (!g_ctrl) return E_UNEXPECTED;
    return g_ctrl->QueryInterface(iid, out);
}

std::string ProgramPath(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0) : self.string();
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.compare("/regserver", Qt::CaseInsensitive) == 0)
            return SUCCEEDED(RegisterAssistantServer(ProgramPath(argv[0]))) ? 0 : 1;
        if (arg.compare("/unregserver", Qt::CaseInsensitive) == 0)
            return SUCCEEDED(UnregisterAssistantServer()) ? 0 : 1;
    }
    QApplication app(argc, argv);
    PghProgramBegin();
    combus::InstallBusTransport();
    int rc = 0;
    {
        TForm_DropWindow window;
        QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
        g_ctrl = MakeComObject<TPghAssistantCtrl>(window);
        DWORD class_cookie = 0;
        ComPtr<IClassFactory> factory = MakeComObject<ClassFactory>(&CreateCtrl);
        if (FAILED(CoRegisterClassObject(CLSID_PghAssistantCtrl, factory.Get(), CLSCTX_LOCAL_SERVER,
                                         REGCLS_MULTIPLEUSE, &class_cookie)) ||
            !g_ctrl->RegisterRunning()) {
            std::cerr << "PghAssistant: the automation object is not offered on the bus\n";
        }
        window.show();
        rc = app.exec();
        if (class_cookie) CoRevokeClassObject(class_cookie);
        g_ctrl = nullptr;
    }
    combus::UninstallBusTransport();
    return rc;
}
