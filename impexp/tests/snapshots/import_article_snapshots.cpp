// Saves pictures of the import-article dialog at each of its pages, with a page of the shared
// corpus loaded, as PNG files in the folder given as the first argument, for a person to look
// at. The second argument is the corpus folder. Run under a display (xvfb-run). Uses its own
// temporary settings home and library, never the user's.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "impexp/import_article_form.h"
#include "platform/com/activation.h"
#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/services/settings_tree.h"

// Under a real display Qt's platform layer talks to the accessibility bus through libdbus,
// which keeps one buffer until exit; that allocation is not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    using namespace pgh;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <corpus folder>\n", argv[0]);
        return 2;
    }
    const QString home = QDir::tempPath() + "/pgh-capture-shots-home";
    QDir(home).removeRecursively();
    QDir().mkpath(home + "/libs");
    setenv("PAGEHOARD_HOME", home.toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    if (FAILED(RegisterModule(PGH_DATA_PROVIDER_MODULE))) {
        std::fprintf(stderr, "cannot register the data service\n");
        return 1;
    }

    const std::string path = (home + "/libs/Reading.pgl").toStdString();
    std::int32_t news = 0;
    {
        CreateLibraryFile(path, "Reading");
        ComPtr<IPghLibrary> library = OpenLibraryByFileName(Utf8ToSystem(path), false, nullptr);
        ComPtr<IPghResMgrActions> actions = MakeComObject<TPghResMgrActions>(library.Get());
        TPghResPtr root(library->GetRootCategory());
        news = actions->AddNewCategory(root.Get(), u"新闻")->GetID();
        actions->AddNewCategory(root.Get(), u"技术文档");
        library->CloseDatabase();
    }
    const auto general = [](const char* name, const Variant& value) {
        SavePghRegistryInformation("Settings\\General", name, value);
    };
    general("SearchPath", Variant((home + "/libs").toStdString()));
    general("CurrentLibrary", Variant(Utf8ToUtf16(path)));
    general("DefaultResID", Variant(news));
    general("DownloadAttas", Variant(true));
    general("AttaList", Variant("*.gif;*.css"));
    SavePghRegistryInformation("Settings\\BaseData", "HtmlTags", Variant("IMG;LINK;SCRIPT"));

    const std::string file = std::string(argv[2]) + "/sites/libxslt-docs/xslt.html";
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::u16string page = QString::fromLatin1(bytes.str()).toStdU16String();
    int saved = 0;
    {
        TForm_ImportArticle dialog(nullptr, false, page, u"http://xmlsoft.org/libxslt/xslt.html",
                                   u"The XSLT C library for GNOME");
        dialog.Prepare();
        dialog.show();
        auto* pages = dialog.findChild<QTabWidget*>("PageControl");
        const char* names[] = {"library", "node", "options", "comment"};
        for (int i = 0; i < 4; ++i) {
            pages->setCurrentIndex(i);
            for (int n = 0; n < 20; ++n) app.processEvents();
            const QRect frame = dialog.frameGeometry();
            QPixmap shot =
                dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
            if (shot.save(out + "/import_article_" + names[i] + ".png", "PNG")) ++saved;
        }
    }
    QDir(home).removeRecursively();
    std::printf("%d pictures saved in %s\n", saved, argv[1]);
    return saved == 4 ? 0 : 1;
}
