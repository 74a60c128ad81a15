// Saves pictures of the options dialog (at both pages), a message box, the resource chooser over
// a small library and the e-mail dialog as PNG files in the folder given as the only argument,
// for a person to look at. Run under a display (xvfb-run). Uses its own temporary settings home
// and library, never the user's.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "impexp/show_dialogs.h"
#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/services/common_dialog_calls.h"
#include "runtime/services/common_dialog_server.h"
#include "runtime/services/settings_tree.h"
#include "runtime/network/smtp_password.h"
#include "runtime/widgets/message_box.h"

// Under a real display Qt's platform layer talks to the accessibility bus through libdbus,
// which keeps one buffer until exit; that allocation is not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

// Grabs the screen area of the active modal dialog into a file, then closes the dialog.
void SnapActiveDialog(const QString& file, bool* saved) {
    QTimer::singleShot(400, [file, saved] {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr) return;
        const QRect frame = w->frameGeometry();
        QPixmap shot =
            w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        *saved = shot.save(file, "PNG");
        w->close();
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QString home = QDir::tempPath() + "/pgh-snapshots-home";
    QDir(home).removeRecursively();
    setenv("PAGEHOARD_HOME", home.toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    using namespace pgh;

    if (FAILED(RegisterModule(PGH_COMMON_DIALOGS_MODULE))) return 1;
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghGeneralKey, "SearchPath",
                       RegValue::String("/home/user/资料库;/srv/pages"));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghGeneralKey, "AttaList",
                       RegValue::String("*.jpg;*.gif;*.png;*.css"));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghGeneralKey, "DownloadAttas", RegValue::DWord(1));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, "Server",
                       RegValue::String("smtp.example.com"));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, "Port", RegValue::DWord(465));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, "UserName", RegValue::String("张三"));
    SaveSmtpPassword("snapshot-password");

    bool general = false, mail = false, message = false;
    SnapActiveDialog(out + "/options_general.png", &general);
    ShowPghOptionsDialog(u"");
    SnapActiveDialog(out + "/options_mail.png", &mail);
    ShowPghOptionsDialog(kPghOptionsPageMailServer);
    SnapActiveDialog(out + "/message_box.png", &message);
    VelmMessageBox("确定要把选中的 3 篇文章移到回收站吗？", "Pagehoard", pghConfirmation,
                   {pghbYes, pghbNo, pghbCancel}, cbsUnChecked);

    bool chooser = false, email = false;
    {
        if (FAILED(RegisterModule(PGH_DATA_PROVIDER_MODULE))) return 1;
        const std::string path = home.toStdString() + "/旅行笔记.pgl";
        CreateLibraryFile(path, "旅行笔记 Travel notes");
        ComPtr<IPghLibrary> library = OpenLibraryByFileName(Utf8ToSystem(path), false, nullptr);
        ComPtr<IPghResMgrActions> actions = MakeComObject<TPghResMgrActions>(nullptr);
        TPghResPtr root(library->GetRootCategory());
        TPghResPtr asia = actions->AddNewCategory(root.Get(), u"亚洲 Asia");
        actions->AddNewArticle(asia.Get(), u"去西安的夜车 Night train to Xi'an", u"<p>train</p>");
        actions->AddNewCategory(root.Get(), u"食谱 Recipes");
        SnapActiveDialog(out + "/resource_chooser.png", &chooser);
        TPghResPtr chosen;
        ChoosePghResource(library.Get(), {1, 0}, &chosen);
        SnapActiveDialog(out + "/email_article.png", &email);
        ShowEmailArticleDialog(nullptr);
    }
    QDir(home).removeRecursively();
    std::printf("general=%d mail=%d message=%d chooser=%d email=%d\n", general, mail, message,
                chooser, email);
    return general && mail && message && chooser && email ? 0 : 1;
}
