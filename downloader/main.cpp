// PghDownloader: the download service. A local server on the session bus whose automation
// object "PghDownloader.PghDownloadCenter" queues files to fetch and file as attachments; it
// resumes the tasks its journal still holds when it starts, and ends when it has been idle for
// "IdleExit" seconds (Settings\Downloader, default 300) or the bus goes away.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "downloader/attachment_filing.h"
#include "downloader/download_center.h"
#include "downloader/download_queue.h"
#include "downloader/download_window.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/running_objects.h"
#include "platform/combus/bus_transport.h"
#include "platform/files/paths.h"
#include "runtime/model/data_service_setup.h"
#include "runtime/services/settings_tree.h"

namespace {

using namespace pgh;
using namespace pgh::downloader;

ComPtr<TPghDownloadCenter> g_center;  // the one object every client gets

HRESULT CreateCenter(REFIID iid, void** out) {
    if (!g_center) return E_UNEXPECTED;
    return g_center->QueryInterface(iid, out);
}

}  // namespace

int main(int argc, char** argv) {
    // With a display the service can show its download manager window; without one it runs
    // as before, and ShowUI fails.
    const bool gui = qEnvironmentVariableIsSet("DISPLAY") ||
                     qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                     qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    std::unique_ptr<QCoreApplication> app_holder(gui ? new QApplication(argc, argv)
                                                     : new QCoreApplication(argc, argv));
    QCoreApplication& app = *app_holder;
    if (gui) QApplication::setQuitOnLastWindowClosed(false);
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string program = ec ? std::string(argv[0]) : self.string();
    EnsureDataServiceRegistered(program);
    EnsureDownloadCenterRegistered(program);

    std::unique_ptr<TTaskJournal> journal;
    try {
        journal = std::make_unique<TTaskJournal>(DefaultJournalPath());
    } catch (const std::exception& e) {
        std::cerr << "PghDownloader: " << e.what() << "\n";
        return 2;
    }
    // The fetched files of this service (the only one: it holds the journal); what a killed
    // one left there goes.
    const std::string private_temp = PrivateTempDir();
    if (private_temp.empty()) {
        std::cerr << "PghDownloader: no private temporary folder\n";
        return 2;
    }
    const std::filesystem::path work = std::filesystem::path(private_temp) / "downloader";
    std::filesystem::remove_all(work, ec);
    std::filesystem::create_directories(work, ec);
    combus::InstallBusTransport();
    int rc = 0;
    {
        TDownloadQueue queue(ReadFetchSettings(), std::move(journal), &OpenLibraryForFiling,
                             work.string());
        g_center = MakeComObject<TPghDownloadCenter>(queue);
        std::unique_ptr<TDownloadManagerWindow> manager;
        if (gui) {
            g_center->OnShowUI = [&](bool show) {
                if (!manager) manager = std::make_unique<TDownloadManagerWindow>(queue);
                manager->setVisible(show);
                if (show) manager->raise();
            };
        }
        DWORD class_cookie = 0, active_cookie = 0;
        ComPtr<IClassFactory> factory = MakeComObject<ClassFactory>(&CreateCenter);
        if (FAILED(CoRegisterClassObject(CLSID_PghDownloadCenter, factory.Get(),
                                         CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &class_cookie)) ||
            FAILED(RegisterActiveObject(g_center->Identity(), CLSID_PghDownloadCenter,
                                        ACTIVEOBJECT_WEAK, &active_cookie))) {
            std::cerr << "PghDownloader: cannot offer the download service on the bus\n";
            rc = 2;
        } else {
            const std::int32_t idle_exit_s =
                GetPghRegistryInformation(kDownloaderSettingsKey, "IdleExit",
                                          Variant(std::int32_t{300}))
                    .ToInt();
            auto idle_since = std::chrono::steady_clock::now();
            QTimer pump;
            QObject::connect(&pump, &QTimer::timeout, &app, [&] {
                if (!combus::IsBusConnected()) app.quit();
                // Busy, the queue is driven at once again; idle, a new task waits at most 100 ms.
                pump.setInterval(queue.Idle() ? 100 : 5);
                if (!queue.Idle()) {
                    queue.Run(50);
                    idle_since = std::chrono::steady_clock::now();
                } else if (idle_exit_s > 0 && std::chrono::steady_clock::now() - idle_since >
                                                  std::chrono::seconds(idle_exit_s)) {
                    app.quit();
                }
            });
            pump.start(5);
            rc = app.exec();
        }
        if (active_cookie) RevokeActiveObject(active_cookie, nullptr);
        if (class_cookie) CoRevokeClassObject(class_cookie);
        g_center = nullptr;
        manager.reset();
    }
    combus::UninstallBusTransport();
    return rc;
}
