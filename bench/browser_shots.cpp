// Pictures of the article browser, the editor in edit mode and the source editor for a person
// to look at (not a timing program): a page of the documentation site in the shared corpus,
// stored with its pictures as an article of a fresh library and shown through its
// "pagehoard://" address, then edited, then shown as source. Run under a display (xvfb-run).
//
// Usage: browser_shots <folder> [corpus folder]

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "bench/shot_helpers.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/content_variants.h"
#include "platform/datetime/date_time.h"
#include "platform/text/code_page.h"
#include "runtime/browser/page_script.h"
#include "runtime/browser/pagehoard_scheme.h"
#include "runtime/browser/source_editor.h"
#include "runtime/browser/web_browser.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/new_records.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/views/win_panel.h"

namespace fs = std::filesystem;
using namespace pgh;

namespace {

// Binary mode keeps the bytes as stored, so HTML and picture files pass through unchanged.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Save(QWidget& w, const fs::path& file) {
    shots::Save(w, file, 800);
}

// The signal is connected before VisitUrl so a load that finishes quickly is not missed; ok stays
// false when the page fails or the 20 s timer ends the loop first.
bool Load(TVelmWebBrowser& view, std::u16string_view url) {
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, &loop, [&](bool result) {
        ok = result;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    view.VisitUrl(url);
    loop.exec();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: browser_shots <folder> [corpus folder]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path corpus = argc > 2 ? fs::path(argv[2]) : fs::path(PAGEHOARD_CORPUS_DEFAULT);
    fs::create_directories(out);
    // As in the tests: Qt Quick, which WebEngine draws through, renders in software.
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    // The scheme is registered before the application object and installed after it; that order is
    // kept.
    RegisterPagehoardScheme();
    QApplication app(argc, argv);
    InstallPagehoardScheme();
    // The process id in the name keeps concurrent runs apart, and PAGEHOARD_HOME points the
    // program's home at this folder, removed at the end.
    const fs::path dir =
        fs::temp_directory_path() / ("pgh-browser-shots-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("PAGEHOARD_HOME", dir.c_str(), 1);
    int rc = 0;
    try {
        RegisterModule(PGH_DATA_PROVIDER_MODULE);
        const std::string path = (dir / "网页收藏.pgl").string();
        CreateLibraryFile(path, "网页收藏");
        ComPtr<IPghLibrary> library = OpenLibraryByFileName(Utf8ToSystem(path), false, nullptr);
        AddSchemeLibrary(library.Get());
        auto actions = MakeComObject<TPghResMgrActions>(library.Get());
        const fs::path site = corpus / "sites" / "libxslt-docs";
        // The page's bytes are converted from the system code page to UTF-16 to become the
        // article's content.
        TPghResPtr page =
            actions->AddNewArticle(library->GetRootCategory().Get(), u"Library internals",
                                   SystemToUtf16(Read(site / "internals.html")));
        auto article = page.Query<IPghArticle>();
        // Each picture the page uses is stored as an attachment named as its file, so the page
        // loads them from the article.
        for (const char* name :
             {"epatents.png", "gnome2.png", "w3c.png", "redhat.gif", "Libxslt-Logo-180x168.gif"}) {
            const TNewAttachmentRecord record(article->GetID(), Utf8ToUtf16(name), false);
            article->AddAttachment(record.Info(), BytesToVariant(Read(site / name)));
        }

        {
            // The view lives in its own block, so it is destroyed before the source editor is
            // built.
            TVelmWebBrowser view;
            view.resize(1000, 700);
            view.show();
            // A failed or timed-out load throws to the catch below, which sets rc to 1; the
            // temporary folder is still removed.
            if (!Load(view, page->GetVisitUrl())) throw std::runtime_error("page did not load");
            Save(view, out / "article.png");

            // Edit mode: the heading made red and italic, a rule and a check box after it.
            view.SwitchToEditMode();
            // Selects the contents of the first h1 so the colour and italic below apply to the
            // heading; the trailing 1 gives the script a plain result.
            RunPageScript(view.page(),
                          "var r = document.createRange();"
                          "r.selectNodeContents(document.querySelector('h1'));"
                          "getSelection().removeAllRanges(); getSelection().addRange(r); 1");
            view.SetFontColor(0x0000FF);
            view.SetFontItalic();
            // Collapsing to the end of the selection makes the rule and the check box go after the
            // heading instead of replacing it.
            RunPageScript(view.page(), "getSelection().collapseToEnd(); 1");
            view.InsertHorizonLine();
            view.InsertInputCheckBox();
            // Prints whether the view reports the document as changed after these edits.
            std::printf("edited: %s\n", view.GetHtmlDocumentChanged() ? "yes" : "no");
            Save(view, out / "article_edit_mode.png");
        }

        TVelmWinPanel panel;
        panel.Caption = "源代码 Source";
        panel.resize(900, 640);
        panel.SetContentHeight(640);
        // The geometry leaves a 2 px border on the sides and bottom and 22 px at the top: 2 + 896
        // + 2 = 900 wide, 22 + 616 + 2 = 640 high, the panel's size.
        TVelmPghSourceEditor editor(&panel);
        editor.setGeometry(2, 22, 896, 616);
        editor.setLexer(new TPghHighlighterHtml(&editor));
        // Margin 0 is sized to the text "00000", room for five-digit line numbers.
        editor.setMarginWidth(0, "00000");
        editor.setMarginLineNumbers(0, true);
        editor.setWrapMode(QsciScintilla::WrapWord);
        editor.SetArticle(article.Get());
        // Searches the whole text for the heading's words, so the picture shows a located match.
        editor.FindText("Library internals", ssoEntireScope);
        panel.show();
        Save(panel, out / "source_editor.png");
        // The editor lets go of the article before the library leaves the scheme and the objects
        // are released.
        editor.SetArticle(nullptr);
        RemoveSchemeLibrary(library.Get());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "browser_shots: %s\n", e.what());
        rc = 1;
    }
    // Runs after both success and a caught failure, so no library file stays in the temporary
    // folder.
    fs::remove_all(dir);
    return rc;
}
