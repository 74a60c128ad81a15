// Saves pictures of every page of the import/export wizard and of the e-book compile window as
// PNG files in the folder given as the only argument, for a person to look at. Run under a
// display (xvfb-run). Uses its own temporary settings home and library, never the user's.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <cstdlib>

#include "impexp/import_export_form.h"
#include "platform/com/activation.h"
#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/res_mgr_actions.h"

// Suppresses LeakSanitizer reports for libdbus, which Qt's platform layer loads under a real
// display and which keeps one buffer until exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

using namespace pgh;

namespace {

// Shows the widget and processes pending events once so layout and painting are done before
// grab(); returns false when the PNG cannot be written.
bool Save(QWidget& w, const QString& file) {
    w.show();
    QApplication::processEvents();
    return w.grab().save(file, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // The home folder is wiped and recreated, and PAGEHOARD_HOME is set before QApplication and
    // any settings use, so each run starts from an empty home.
    const QString home = QDir::tempPath() + "/pgh-wizard-snapshots-home";
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    setenv("PAGEHOARD_HOME", home.toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Counts pictures whose PNG could not be saved; the exit status is 0 only when it stays 0.
    int failed = 0;
    {
        // Libraries are opened through the registered data provider module; without it nothing
        // below can work.
        if (RegisterModule(PGH_DATA_PROVIDER_MODULE) != S_OK) return 1;
        const std::string path = (home + "/快照.pgl").toStdString();
        CreateLibraryFile(path, "快照");
        ComPtr<IPghLibrary> library = OpenLibraryByFileName(Utf8ToSystem(path), false, nullptr);
        ComPtr<IPghResMgrActions> actions = MakeComObject<TPghResMgrActions>(library.Get());
        TPghResPtr root(library->GetRootCategory().Get());
        TPghResPtr category = actions->AddNewCategory(root.Get(), u"旅行 Travel");
        TPghResPtr article =
            actions->AddNewArticle(category.Get(), u"夜行列车 Night train", u"<p>夜行列车</p>");

        const auto shot = [&](QWidget& w, const char* name) {
            if (!Save(w, out + "/" + name + ".png")) ++failed;
        };
        // Selects a choice, moves to its page, takes the picture and goes back, so the same wizard
        // is on its menu again for the next choice.
        const auto page = [&](TForm_ImportExport& d, const char* radio, const char* name) {
            d.findChild<QRadioButton*>(radio)->setChecked(true);
            d.findChild<QPushButton*>("NextButton")->click();
            shot(d, name);
            d.findChild<QPushButton*>("BackButton")->click();
        };
        TForm_ImportExport art(article.Get(), 1);
        shot(art, "wizard_0_article_menu");
        page(art, "ArticleChoice_0", "wizard_3_text");
        page(art, "ArticleChoice_1", "wizard_4_html");
        page(art, "ArticleChoice_2", "wizard_5_mht");
        page(art, "ArticleChoice_3", "wizard_6_eml");
        TForm_ImportExport cat(category.Get(), 1);
        shot(cat, "wizard_0_category_menu");
        page(cat, "CategoryChoice_0", "wizard_7_folder");
        page(cat, "CategoryChoice_1", "wizard_8_ebook");
        TForm_ImportExport import(category.Get(), 0);
        import.findChild<QLineEdit*>("ImportTitleEdit")->setText("导入的文章");
        shot(import, "wizard_1_import_file");
        TForm_CompilingProgress compiling;
        compiling.AddLine("Note: Index items:12");
        compiling.AddLine("Writing CHM 旅行.chm");
        shot(compiling, "compiling_progress");
    }
    std::printf("%d pictures failed\n", failed);
    return failed == 0 ? 0 : 1;
}
