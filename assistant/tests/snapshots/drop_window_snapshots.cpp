// Pictures of the capture assistant's drop window for a person to look at: narrow (as it
// starts), wide, and docked at the top edge of the screen (shown, then slid away with its
// 2-pixel strip). Run under a display (xvfb-run). Uses its own temporary settings home.
//
// Usage: pgh_assistant_snapshots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "assistant/drop_window.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n";
}

namespace {

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The screen around the window, so its edges and the desktop beside it show.
bool Shot(const QWidget& w, const QRect& area, const QString& file) {
    const QPixmap pm = w.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const bool ok =
        pm.scaled(pm.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation).save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pgh_assistant_snapshots OUTPUT_FOLDER\n");
        return 2;
    }
    QString home = QDir::temp().filePath("pgh-assistant-shots-XXXXXX");
    QByteArray templ = home.toLocal8Bit();
    if (!mkdtemp(templ.data())) return 2;
    setenv("PAGEHOARD_HOME", templ.constData(), 1);
    // No GL: the driver's allocations at exit have stacks the leak checker cannot read.
    setenv("QT_XCB_GL_INTEGRATION", "none", 0);
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    bool ok = true;
    {
        pgh::assistant::TForm_DropWindow w;
        w.move(40, 40);
        w.show();
        Pump(300);
        ok &= Shot(w, QRect(30, 30, 130, 61), out.filePath("drop_window_narrow.png"));
        w.SwitchWidth();
        Pump(200);
        ok &= Shot(w, QRect(30, 30, 130, 61), out.filePath("drop_window_wide.png"));
        w.SwitchWidth();
        w.SwitchDisplayType();
        Pump(300);
        const QRect top(w.x() - 60, 0, w.width() + 65, 60);
        ok &= Shot(w, top, out.filePath("drop_window_docked.png"));
        // Slid away: what stays of it is a strip along the top edge.
        w.move(w.x(), 2 - w.height());
        Pump(200);
        ok &= Shot(w, top, out.filePath("drop_window_docked_hidden.png"));
    }
    QDir(QString::fromLocal8Bit(templ)).removeRecursively();
    return ok ? 0 : 1;
}
