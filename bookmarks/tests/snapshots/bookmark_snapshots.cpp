// Saves pictures of the bookmark panel docked in a small host window over a library made from
// pages of the shared corpus, and of a docker previewing where a dragged window would dock, as
// PNG files in the folder given as the first argument, for a person to look at. The second
// argument is the corpus's pages folder. Run under a display (xvfb-run). Uses its own temporary
// settings home and library, never the user's.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/text/code_page.h"
#include "runtime/model/collection_interfaces.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/pgh_form.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/views/docker_panel.h"
#include "runtime/widgets/plugins.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

using namespace pgh;

// Runs the event loop twenty times without waiting, so pending show, resize, layout and paint
// events are handled before a picture is taken; it is a fixed count, not a wait on any condition.
void Settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// Grabs the screen area under the window's frame, title bar included, rather than rendering the
// widget itself; returns false only when the PNG cannot be written.
bool Save(QWidget* w, const QString& file) {
    Settle();
    const QRect frame = w->frameGeometry();
    return w->screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(file, "PNG");
}

// The <title> of a page, else its file name.
QString TitleOf(const QString& html, const QString& file) {
    // Static, so the pattern is compiled once. It takes the text of the first title element up to
    // the next '<', collapses whitespace and keeps at most 60 characters; for example "<title>
    // A\n  B </title>" gives "A B". With no match the file name is used.
    static const QRegularExpression title("<title[^>]*>([^<]+)</title>",
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = title.match(html);
    return m.hasMatch() ? m.captured(1).simplified().left(60) : file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <corpus pages folder>\n", argv[0]);
        return 2;
    }
    // The settings home is a fixed temporary folder that is removed and recreated on each run, so
    // leftovers from an earlier run cannot change the pictures; the variable is set before the
    // application and the modules start.
    const QString home = QDir::tempPath() + "/pgh-bookmark-snapshots";
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    setenv("PAGEHOARD_HOME", home.toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QDir pages(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out);
    // Both modules must register; exit code 1 marks a setup failure, apart from the usage error's
    // 2.
    if (RegisterModule(PGH_DATA_PROVIDER_MODULE) != S_OK ||
        RegisterModule(PGH_BOOKMARK_MODULE) != S_OK) {
        std::fprintf(stderr, "cannot register the modules\n");
        return 1;
    }

    // Counts pictures that could not be saved, plus a drag that found no target. The block below
    // ends before the summary is printed, so its objects are destroyed first.
    int failures = 0;
    {
        const std::string path = (home + "/Corpus.pgl").toStdString();
        CreateLibraryFile(path);
        ComPtr<IPghLibrary> library = OpenLibraryByFileName(Utf8ToSystem(path), false, nullptr);
        ComPtr<IPghResMgrActions> actions = MakeComObject<TPghResMgrActions>(nullptr);
        TPghResPtr root(library->GetRootCategory());
        TPghResPtr news = actions->AddNewCategory(root.Get(), u"新闻");
        TPghResPtr tech = actions->AddNewCategory(root.Get(), u"技术文章");
        TPghResPtr current;
        // Sorted by name, the first five pages are skipped and at most the next eight are taken;
        // with five or fewer pages the list is empty and no articles are added.
        const QStringList files = pages.entryList({"*.html"}, QDir::Files, QDir::Name).mid(5, 8);
        for (int i = 0; i < files.size(); ++i) {
            QFile f(pages.filePath(files[i]));
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString html = QString::fromUtf8(f.readAll());
            // Even indices go to the first category and odd ones to the second: files 0, 2, 4 and
            // 6 in one, 1, 3, 5 and 7 in the other. An unreadable file is skipped but still uses
            // up its index.
            TPghResPtr page = actions->AddNewArticle((i % 2 ? tech : news).Get(),
                                                     TitleOf(html, files[i]).toStdU16String(),
                                                     html.toStdU16String());
            // Only indices 0 to 4 are bookmarked. current ends up as the last article added and
            // later becomes the panel's current resource; if no file opens it stays empty.
            if (i < 5) library->GetBookMark()->Add(page->GetName(), u"", 0, page.Get());
            current = page;
        }
        // A category is bookmarked as well, after the articles, so the list holds both kinds of
        // entry.
        library->GetBookMark()->Add(u"技术文章", u"", 0, tech.Get());

        // The host: a window with a docker on its left, the plug-in found under "Panels".
        QWidget host;
        host.setWindowTitle("Pagehoard");
        host.resize(1000, 640);
        TVelmDockerPanel docker(&host);
        // The docker starts with zero width at the left edge; the label begins at x=340, leaving
        // room for the panel once it is docked.
        docker.setGeometry(0, 0, 0, 640);
        QLabel view("文章视图", &host);
        view.setAlignment(Qt::AlignCenter);
        view.setGeometry(340, 0, 660, 640);
        host.show();
        std::vector<TPghServerInfo> panels;
        // Exactly one panel plug-in is expected; none or several ends the run with code 1.
        GetAllServerWindow(nppPanels, panels);
        if (panels.size() != 1) {
            std::fprintf(stderr, "the bookmark plug-in is not registered\n");
            return 1;
        }
        IDispatch* plugin = panels[0].Server.pdispVal;
        // The notify object stands in for the host: when the plug-in calls its InvokeCmd, argument
        // 3 is shown in the label and 0 is returned.
        ComPtr<IDispatch> notify = MakeAutomationObject(
            {{"InvokeCmd", kDispInvokeCmd, [&](DispArgs& a) {
                  view.setText("SetCurrentRes: " + QString::fromStdU16String(a.Wide(3)));
                  return Variant(std::int32_t{0});
              }}});
        // The plug-in's form comes back inside a variant; its IUnknown is queried for IPghForm,
        // whose GetForm gives the widget that is docked on the left.
        Variant form_var = InvokeByName(plugin, "GetAppForm", {Variant::Dispatch(notify.Get())});
        ComPtr<IPghForm> form;
        form_var.punkVal->QueryInterface(IPghForm::kIid, form.ReleaseAndGetVoidAddress());
        QWidget* widget = nullptr;
        form->GetForm(&widget);
        docker.DoDockAction(widget, dtDock, ddLeft);
        const Variant zero(std::int32_t{0});
        // Sends InvokeCmd with ten arguments: 15 at position 1, the target at 2, the command name
        // at 3, its parameter at 4 and zeros elsewhere. The library is set before the resource
        // that belongs to it.
        auto send = [&](std::int32_t to, const char16_t* cmd, const Variant& p1) {
            InvokeByName(plugin, "InvokeCmd",
                         {zero, Variant(std::int32_t{15}), Variant(to), Variant(cmd), p1, zero,
                          zero, zero, zero, zero});
        };
        send(14, u"SetCurrentLib", Variant::Unknown(library.Get()));
        send(14, u"SetCurrentRes", Variant::Unknown(current.Get()));
        send(14, u"CanSwitchOn", zero);
        // Selects the second top-level row when there are at least two, so the picture shows a
        // selection; if the list is missing or shorter, nothing is selected and nothing counts as
        // a failure.
        auto* list = widget->findChild<QTreeWidget*>("ListView_BookMark");
        if (list && list->topLevelItemCount() > 1) list->setCurrentItem(list->topLevelItem(1));
        if (!Save(&host, out + "/bookmarks_docked.png")) ++failures;

        // A second window dragged over a docker on the right: the preview of its third.
        TVelmDockerPanel right(&host);
        right.SetDockDirection(ddRight);
        right.setGeometry(1000, 0, 0, 640);
        right.show();
        // A parentless Qt::Tool window placed 520 by 200 pixels from the host's origin, so it
        // starts over the host.
        QLabel notes("Notes: a window dragged to the right edge", nullptr, Qt::Tool);
        notes.setAutoFillBackground(true);
        notes.setStyleSheet("background: #ffe9a8; border: 1px solid #806000");
        notes.setWindowTitle("Notes");
        notes.setGeometry(host.geometry().x() + 520, host.geometry().y() + 200, 200, 160);
        notes.show();
        // The drag is moved to (995, 320) in host coordinates, 5 pixels inside the right edge and
        // halfway down the 640-pixel height; if no dock target is found there, it counts as a
        // failure.
        TVelmDockDrag drag(&notes);
        drag.MoveTo(host.mapToGlobal(QPoint(995, 320)));
        Settle();
        if (!drag.Target()) ++failures;
        // Grabs the whole screen and crops it to the host frame widened by 10 pixels on each side,
        // so the picture includes a margin around the frame.
        const QRect screen = host.screen()->geometry();
        if (!host.screen()
                 ->grabWindow(0, 0, 0, screen.width(), screen.height())
                 .copy(host.frameGeometry().adjusted(-10, -10, 10, 10))
                 .save(out + "/docker_drag_preview.png", "PNG"))
            ++failures;
        // Drops at the same point, then pictures the result.
        drag.Drop(host.mapToGlobal(QPoint(995, 320)));
        if (!Save(&host, out + "/docker_after_drop.png")) ++failures;
        // Both windows are undocked, then the form, its variant and the server list are released
        // explicitly, ahead of the objects the block destroys at its end.
        right.DoDockAction(&notes, dtUnDock, ddRight);
        docker.DoDockAction(widget, dtUnDock, ddLeft);
        form = nullptr;
        form_var = Variant();
        panels.clear();
    }
    // Exits with 1 if any picture failed or the drag found no target.
    std::printf("%s\n", failures ? "some pictures failed" : "pictures saved");
    return failures ? 1 : 0;
}
