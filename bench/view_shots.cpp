// Pictures of the resource views for a person to look at (not a timing program): a small
// library with Chinese and Latin names shown in the tree, the contents, attachment, bookmark and
// search result lists and the library list, each saved as a PNG file in the given folder. Meant
// to run under a real display (xvfb-run), so that fonts and styles are the desktop's.
//
// Usage: view_shots <folder>

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/content_variants.h"
#include "platform/datetime/date_time.h"
#include "platform/text/code_page.h"
#include "runtime/model/collection_interfaces.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/new_records.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/views/atta_mgr_list_view.h"
#include "runtime/views/bookmark_list_view.h"
#include "runtime/views/hint_check_list_box.h"
#include "runtime/views/lib_mgr_list_view.h"
#include "runtime/views/res_mgr_list_view.h"
#include "runtime/views/resource_tree.h"
#include "runtime/views/search_result_list_view.h"
#include "runtime/views/title_panel.h"

namespace fs = std::filesystem;
using namespace pgh;

namespace {

// Shows the widget and then runs ten passes of pending events so that the first layout and paint
// happen before the grab; there is no timed wait as in the shared Settle helper.
void Save(QWidget& w, const fs::path& file) {
    w.show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    w.grab().save(QString::fromStdString(file.string()));
    std::printf("%s\n", file.c_str());
}

// A 16 by 16 bitmap of one colour with a white frame (the frame's colour is transparent).
std::string IconBitmap(QColor colour) {
    // Paints the whole image white, then fills x and y from 2 to 13, a 12 by 12 square, so a
    // two-pixel white border is left on every side; the BMP bytes are written into memory and
    // returned as a string of raw file bytes.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) image.setPixelColor(x, y, colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

// Sets the column count and header titles before any rows are shown, and widens the first column
// to 200 pixels so that the long mixed-script names fit.
void Columns(QTreeWidget& list, const QStringList& names) {
    list.setColumnCount(int(names.size()));
    list.setHeaderLabels(names);
    list.header()->resizeSection(0, 200);
}

}  // namespace

int main(int argc, char** argv) {
    // The output folder is the only argument; a usage mistake exits with 2, and a failure inside
    // the try block exits with 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: view_shots <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    QApplication app(argc, argv);
    // The folder is named with the process ID so that parallel runs never share it, and it becomes
    // PAGEHOARD_HOME before the module is registered or any library is made.
    const fs::path dir = fs::temp_directory_path() / ("pgh-view-shots-" + std::to_string(getpid()));
    fs::create_directories(dir / "libs");
    setenv("PAGEHOARD_HOME", dir.c_str(), 1);
    int rc = 0;
    try {
        RegisterModule(PGH_DATA_PROVIDER_MODULE);
        const std::string path = (dir / "libs" / "网页收藏 Web.pgl").string();
        CreateLibraryFile(path, "网页收藏 Web");
        CreateLibraryFile((dir / "libs" / "Second library.pgl").string(), "Second library");
        { std::ofstream(dir / "libs" / "损坏 broken.pgl") << "not a library"; }
        TVelmPghLibMgrListView libs;
        Columns(libs, {"名称", "文件", "大小"});
        libs.resize(640, 160);
        // The list looks in the libs folder; the library made at path is then fetched back by its
        // file name and made active, and everything below is added to it.
        libs.SetSearchPath(Utf8ToUtf16((dir / "libs").string()));
        libs.LoadAllLibrarys();
        ComPtr<IPghLibrary> library = libs.GetLibraryByFileName(Utf8ToUtf16(path));
        libs.SetActiveLibrary(library.Get());
        ComPtr<IPghCategory> root = library->GetRootCategory();
        auto actions = MakeComObject<TPghResMgrActions>(library.Get());
        // Three coloured icons, gold, blue and green, are added for the SetIconID calls below,
        // which use the IDs 1 to 3.
        for (QColor c :
             {QColor(0xE0, 0xB0, 0x30), QColor(0x30, 0x70, 0xD0), QColor(0x40, 0xA0, 0x40)})
            library->GetIcon()->Add(u"icon", u"", 0, BytesToVariant(IconBitmap(c)));
        // The root holds two categories and one unsorted article, and Technology holds a
        // subcategory and two articles, so the tree shows more than one level.
        TPghResPtr tech = actions->AddNewCategory(root.Get(), u"技术文章 Technology");
        TPghResPtr news = actions->AddNewCategory(root.Get(), u"新闻 News");
        actions->AddNewCategory(tech.Get(), u"Linux 内核");
        TPghResPtr page =
            actions->AddNewArticle(tech.Get(), u"Qt 6 模型/视图 Model/View", u"<p>内核 kernel</p>");
        actions->AddNewArticle(tech.Get(), u"C++20 协程 Coroutines", u"<p>co_await</p>");
        actions->AddNewArticle(news.Get(), u"今日要闻 Headlines", u"<p>新闻</p>");
        actions->AddNewArticle(root.Get(), u"未分类的网页 Unsorted page", u"<p>x</p>");
        // Gives News its own colour, so the pictures also show a coloured name.
        news->SetColor(0x0000C0);
        for (const TPghResPtr& cat : {tech, news}) cat->SetIconID(1);
        page->SetIconID(2);
        root->SetIconID(3);
        // Attachments are added through the page's IPghArticle interface; each gets 1500 bytes of
        // 'x', so the size column shows a size that is not zero.
        auto article = page.Query<IPghArticle>();
        for (const char16_t* name : {u"截图.png", u"style.css", u"说明文档.pdf"}) {
            const TNewAttachmentRecord record(article->GetID(), name, false);
            article->AddAttachment(record.Info(), BytesToVariant(std::string(1500, 'x')));
        }
        library->GetBookMark()->Add(u"常用 Favourite", u"", 0, page.Get());
        library->GetBookMark()->Add(u"News 新闻", u"", 0, news.Get());

        TVelmPghResourceTree tree;
        // Turns on categories, articles and the recycle bin; the tree is then expanded fully and
        // the page is selected, so the picture shows every level and a highlighted row.
        tree.WithCategory = tree.WithArticle = tree.WithRecyclebin = true;
        tree.resize(320, 300);
        tree.SetLibrary(library.Get());
        tree.expandAll();
        tree.SetSelectedRes(page.Get());
        Save(tree, out / "tree.png");

        TVelmPghResMgrListView contents;
        Columns(contents, {"名称", "修改时间", "大小", "类型"});
        contents.resize(640, 200);
        // The same list is pictured twice, once at the root and once inside Technology.
        contents.SetRootRes(root.Get());
        Save(contents, out / "contents_top.png");
        contents.SetRootRes(tech.Get());
        Save(contents, out / "contents_category.png");

        TVelmPghAttaMgrListView attachments;
        Columns(attachments, {"文件名", "修改时间", "类型", "大小"});
        attachments.resize(640, 160);
        attachments.SetArticle(article.Get());
        Save(attachments, out / "attachments.png");

        TVelmPghBookMarkListView bookmarks;
        Columns(bookmarks, {"名称", "类型", "修改时间"});
        bookmarks.resize(480, 140);
        bookmarks.SetPghLibrary(library.Get());
        Save(bookmarks, out / "bookmarks.png");

        TVelmPghSearchResultListView results;
        Columns(results, {"名称", "修改时间", "匹配"});
        results.resize(480, 160);
        results.SetSearchRes(library.Get());
        // '内核' occurs in the name of the Linux 内核 category and in the Qt article's content, so
        // what is found depends on the four flags; no notify object is passed.
        results.Search(u"内核", {true, true, true, false}, nullptr);
        Save(results, out / "search.png");

        // The library list is pictured last, after the active library has been filled.
        Save(libs, out / "libraries.png");

        TVelmTitlePanel panel;
        panel.SetTitle("导入文章");
        panel.SetDescription("选择保存网页的分类 Choose a category");
        panel.resize(480, 64);
        Save(panel, out / "title_panel.png");

        TVelmHintCheckListBox box;
        box.AddItem("index.html", true);
        box.AddItem("images/一张很长的图片文件名称 a very long picture name.png", true);
        box.AddItem("style.css", false);
        box.resize(220, 100);
        Save(box, out / "check_list.png");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "view_shots: %s\n", e.what());
        rc = 1;
    }
    // Deletes the temporary home and the libraries in it, also after a failure; the pictures in
    // the output folder remain.
    fs::remove_all(dir);
    return rc;
}
