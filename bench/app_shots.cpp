// Pictures of the main window for a person to look at (not a timing program): a fresh library
// of the shared corpus's pages (the documentation site with its pictures as a category tree,
// a few news pages beside it) opened in pagehoard-app's window at a page with pictures; the
// article in edit mode; the search results docked under it; the properties dialog of the
// article. Run under a display (xvfb-run).
//
// Usage: app_shots <folder> [corpus folder]

#include <QApplication>
#include <QDockWidget>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/main_form.h"
#include "app/property_dialog.h"
#include "bench/shot_helpers.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/browser/page_script.h"
#include "runtime/browser/pagehoard_scheme.h"
#include "runtime/browser/web_browser.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/res_mgr_actions.h"
#include "tools/pagehoard/page_import.h"

namespace fs = std::filesystem;
using namespace pgh;

namespace {

void Save(QWidget& w, const fs::path& file) {
    shots::Save(w, file, 1000);
}

// Waits until the browser has loaded what it was sent to (at most 20 seconds).
void WaitForPage(TVelmWebBrowser* view) {
    QEventLoop loop;
    QObject::connect(view, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
}

// The library: the documentation site as a tree, and a category of news pages.
std::string MakeLibrary(const fs::path& dir, const fs::path& corpus) {
    const std::string path = (dir / "网页收藏.pgl").string();
    CreateLibraryFile(path, "网页收藏");
    ComPtr<IPghLibrary> library = OpenLibraryByFileName(Utf8ToSystem(path), false, nullptr);
    auto actions = MakeComObject<TPghResMgrActions>(library.Get());
    std::ostringstream out, err;
    cli::TPageImport import(actions.Get(), {}, out, err);
    TPghResPtr root(library->GetRootCategory());
    import.ImportTree(root.Get(), corpus / "sites" / "libxslt-docs");
    TPghResPtr news = actions->AddNewCategory(root.Get(), u"新闻");
    for (const char* page : {"bbc-1.html", "ars-1.html", "cnn.html", "wikipedia.html"})
        if (fs::exists(corpus / "pages" / page))
            import.ImportFile(news.Get(), corpus / "pages" / page);
    actions->AddNewCategory(root.Get(), u"旅行");
    return path;
}

// Pictures the next modal dialog once it shows, then closes it with Close.
void PictureNextModal(const fs::path& File, std::function<void(QWidget*)> Close) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, File, Close] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        Save(*modal, File);
        Close(modal);
    });
    poll->start(100);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_shots <folder> [corpus folder]\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    const fs::path corpus = argc > 2 ? fs::path(argv[2]) : fs::path(PAGEHOARD_CORPUS_DEFAULT);
    fs::create_directories(out);
    // As in the tests: Qt Quick, which WebEngine draws through, renders in software.
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    const fs::path dir = fs::temp_directory_path() / ("pgh-app-shots-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("PAGEHOARD_HOME", dir.c_str(), 1);
    RegisterPagehoardScheme();
    QApplication app(argc, argv);
    InstallPagehoardScheme();
    int rc = 0;
    try {
        RegisterModule(PGH_DATA_PROVIDER_MODULE);
        RegisterModule(PGH_IMPEXP_MODULE);
        const std::string path = MakeLibrary(dir, corpus);

        // The window with the bookmark plug-in, registered as an installed one is, docked on
        // the right and holding bookmarks of three pages the user added through it.
        {
            ComCheck(RegisterModule(PGH_BOOKMARK_MODULE));
            TPghMainForm form(TPghMainFormOptions{true, true});
            form.resize(1360, 900);
            form.show();
            if (!form.OpenLibraryFile(path)) throw std::runtime_error("the library did not open");
            QWidget* panel = form.findChild<QWidget*>("Form_Bookmark");
            if (!panel) throw std::runtime_error("the bookmark plug-in did not dock");
            TPghResPtr news = TPghResPtr(form.CurrentLibrary()->GetRootCategory())
                                  ->GetSubResourceByName(kResTypeCategory, u"新闻");
            for (std::int32_t i = 0; news && i < news->GetResCount(kResTypeArticle) && i < 3; ++i) {
                TPghResPtr article = news->GetSubResourceByIndex(kResTypeArticle, i);
                form.ShowResource(article.Get());
                panel->findChild<QLineEdit*>("Edit_BookMarkName")
                    ->setText(QString::fromStdU16String(article->GetName()));
                panel->findChild<QPushButton*>("Btn_BookMarkAdd")->click();
            }
            WaitForPage(form.Browser());
            Save(form, out / "main_bookmark_plugin.png");
            form.close();
            UnregisterModule(PGH_BOOKMARK_MODULE);
        }

        TPghMainForm form(TPghMainFormOptions{true, false});
        form.OnAskSaveEdits = [](const QString&) { return TPghEditAnswer::kDiscard; };
        form.resize(1360, 900);
        form.show();
        if (!form.OpenLibraryFile(path)) throw std::runtime_error("the library did not open");
        TPghResPtr site = TPghResPtr(form.CurrentLibrary()->GetRootCategory())
                              ->GetSubResourceByName(kResTypeCategory, u"libxslt-docs");
        if (!site) throw std::runtime_error("the site was not imported");
        TPghResPtr page = site->GetSubResourceByName(kResTypeArticle, u"Library internals");
        if (!page) page = site->GetSubResourceByIndex(kResTypeArticle, 0);
        form.ShowResource(page.Get());
        WaitForPage(form.Browser());
        Save(form, out / "main_window.png");

        // Edit mode: the heading red and italic, a rule after it.
        form.EditArticle();
        RunPageScript(form.Browser()->page(),
                      "var r = document.createRange();"
                      "r.selectNodeContents(document.querySelector('h1'));"
                      "getSelection().removeAllRanges(); getSelection().addRange(r); 1");
        form.Browser()->SetFontColor(0x0000FF);
        form.Browser()->SetFontItalic();
        RunPageScript(form.Browser()->page(), "getSelection().collapseToEnd(); 1");
        form.Browser()->InsertHorizonLine();
        Save(form, out / "main_edit_mode.png");

        // The search results docked below the article.
        form.Search(u"stylesheet", true);
        Save(form, out / "main_search_dock.png");

        TPghPropertyDialog properties(page.Get(), &form);
        properties.show();
        Save(properties, out / "properties_dialog.png");
        properties.reject();

        // Leaving the edited article asks whether to keep the edits: the question as the user
        // sees it, answered "do not save".
        form.OnAskSaveEdits = nullptr;
        PictureNextModal(out / "save_edits_question.png", [](QWidget* box) {
            if (auto* question = qobject_cast<QMessageBox*>(box))
                question->button(QMessageBox::Discard)->click();
        });
        form.ShowResource(site.Get());
        if (form.Editing()) throw std::runtime_error("the edit question was not answered");

        // The e-book action opens the export wizard on its e-book choice.
        PictureNextModal(out / "ebook_wizard.png",
                         [](QWidget* wizard) { qobject_cast<QDialog*>(wizard)->reject(); });
        form.Action("actEBook")->trigger();
        form.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "app_shots: %s\n", e.what());
        rc = 1;
    }
    fs::remove_all(dir);
    return rc;
}
