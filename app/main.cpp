// pagehoard-app: the main window. Arguments: a library file or a "pagehoard://" address to open
// ("-Embedding", added when the COM layer starts the program for a client, is ignored). When the
// session already runs the program, the arguments go to it and this start ends.
#include <QApplication>
#include <QSocketNotifier>

#include <filesystem>
#include <iostream>

#include "app/app_automation.h"
#include "app/app_texts.h"
#include "app/main_form.h"
#include "impexp/imp_exp_mgr_server.h"
#include "platform/combus/bus_transport.h"
#include "runtime/browser/pagehoard_scheme.h"
#include "runtime/model/data_service_setup.h"
#include "runtime/services/common_dialog_server.h"
#include "runtime/services/settings_tree.h"
#include "runtime/services/single_instance.h"

int main(int argc, char** argv) {
    using namespace pgh;
    // "-Embedding" is dropped wherever it appears, so a start by the COM layer with nothing else
    // behaves like a plain start.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) != "-Embedding") args.emplace_back(argv[i]);

    // Runs before the QApplication exists; InstallPagehoardScheme comes later and only in the
    // instance that keeps running.
    RegisterPagehoardScheme();
    QApplication app(argc, argv);
    std::error_code ec;
    // The program's own path comes from the process's executable link, with argv[0] as the
    // fallback; it is written into each class registration below.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string program = ec ? std::string(argv[0]) : self.string();
    EnsureDataServiceRegistered(program);
    EnsureModuleRegistered(CLSID_PghImpExpMgrServer, program, "PghImpExpMgr");
    EnsureModuleRegistered(CLSID_PghCommonDialogServer, program, "PghCommonDialogs");
    EnsurePagehoardAppRegistered(program);

    // Installed before the lock is taken, since both the handover and Publish use the bus.
    combus::InstallBusTransport();
    int rc = 0;
    {
        // Scoped so that the instance withdraws its registrations and releases the lock before the
        // transport is uninstalled.
        TPghAppInstance instance;
        if (!instance.Acquire()) {
            // Waits up to ten seconds for the running instance's object; exit code 1 when it never
            // answers.
            const bool handed = HandOverToRunningApp(args, 10000);
            if (!handed) std::cerr << app_texts::kStartNoAnswer << '\n';
            rc = handed ? 0 : 1;
        } else {
            InstallPagehoardScheme();
            TPghMainForm form;
            ComPtr<TPghAppAutomation> automation = MakeComObject<TPghAppAutomation>();
            // The handler holds the form by reference; it is cleared after exec returns, so calls
            // that arrive later fail instead of reaching the window.
            automation->SetHandler([&form](std::int32_t from, std::int32_t to,
                                           std::u16string_view cmd,
                                           const std::vector<Variant>& params) {
                return form.InvokeCmd(from, to, cmd, params);
            });
            // A failed publish is only reported; later starts may then not find this instance's
            // object.
            if (FAILED(instance.Publish(automation.Get())))
                std::cerr << app_texts::kStartCannotPublish << '\n';
            // Callback the single-instance service runs when another start asks for this window to
            // come forward.
            SetInstanceWindow(kPagehoardAppLockName, [&form] {
                form.showNormal();
                form.raise();
                form.activateWindow();
            });
            std::unique_ptr<QSocketNotifier> requests;
            // The notifier exists only when the lock offers a descriptor; -1 means no requests are
            // served.
            if (instance.RequestDescriptor() >= 0) {
                requests = std::make_unique<QSocketNotifier>(instance.RequestDescriptor(),
                                                             QSocketNotifier::Read);
                QObject::connect(requests.get(), &QSocketNotifier::activated, &form,
                                 [&instance] { instance.ServeRequests(); });
            }
            form.RestoreWindowSettings();
            form.show();
            // Only the first argument is opened at start.
            if (!args.empty()) {
                form.OpenArgument(args.front());
            } else {
                // Without arguments the library recorded by the last ActivateLibrary is reopened,
                // if that file still exists.
                const std::string last = GetPghRegistryInformation(kPghGeneralKey, "CurrentLibrary",
                                                                   Variant(std::u16string_view()))
                                             .ToUtf8();
                if (!last.empty() && std::filesystem::is_regular_file(last, ec))
                    form.OpenLibraryFile(last);
            }
            rc = app.exec();
            // Teardown reverses the setup: requests stop, then the window callback and the command
            // handler are cleared.
            requests.reset();
            SetInstanceWindow(kPagehoardAppLockName, {});
            automation->SetHandler(nullptr);
        }
    }
    combus::UninstallBusTransport();
    return rc;
}
