/*
 * Runs the capture assistant's display tests against a real X server: one widget application per
 * suite on the xcb platform, and per test a fake import server registered for the import class
 * whose calls land in calls_. Each test starts with the pointer parked at (1200, 1000), and tests
 * use Xdotool and Pump to drive input and let Qt catch up. MakeBrowserWindow adds registered
 * browser windows that the fixture owns until TearDown. TearDown undoes SetUp's steps.
 */
#include "assistant/tests/x11/x11_fixture.h"

#include <sys/wait.h>

#include <QElapsedTimer>
#include <QWindow>

#include "platform/com/activation.h"
#include "platform/com/server_registration.h"
#include "platform/testing/test_bus.h"
#include "platform/ui/window_registry.h"
#include "runtime/tests/fixtures/wait_for.h"
#include "runtime/widgets/window_capture.h"

namespace pgh::testing {

namespace {

// Activation callback for the class factory in SetUp; each request for the import class is
// answered by a TFakeImportServer queried for iid.
HRESULT CreateFakeServer(REFIID iid, void** out) {
    return CreateInstanceOf<TFakeImportServer>(iid, out);
}

// Prepends the program path so the result is a full argv, e.g. {"mousemove","5","6"} becomes
// {"/usr/bin/xdotool","mousemove","5","6"}.
std::vector<std::string> XdotoolArgs(const std::vector<std::string>& Args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), Args.begin(), Args.end());
    return argv;
}

}  // namespace

// A negative pid means the spawn failed; success needs WaitForExit to give 0 within its 5000 ms
// limit.
bool Xdotool(const std::vector<std::string>& Args) {
    const pid_t pid = SpawnProgram(XdotoolArgs(Args));
    if (pid < 0) return false;
    return WaitForExit(pid, 5000) == 0;
}

int XdotoolAsync(const std::vector<std::string>& Args) {
    return SpawnProgram(XdotoolArgs(Args));
}

// Polls events in slices of at most 5 ms rather than sleeping, so queued X events are handled
// during the wait; Pump(0) returns at once.
void Pump(int Ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The platform must be set before the QApplication is built; argc_ and argv_ are static because Qt
// requires them to stay valid while the application lives.
void X11Test::SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "xcb");
    app_ = std::make_unique<QApplication>(argc_, argv_);
}

void X11Test::TearDownTestSuite() {
    app_.reset();
}

// The DISPLAY check comes first so a run without X fails with a hint instead of inside Qt.
void X11Test::SetUp() {
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "run under xvfb-run";
    ClassRegistration r;
    r.clsid = CLSID_PghImpExpMgrServer;
    r.prog_id = kPghImpExpMgrProgId;
    r.description = "fake import server";
    ASSERT_EQ(RegisterClassServer(r), S_OK);
    ComPtr<IClassFactory> factory = MakeComObject<ClassFactory>(&CreateFakeServer);
    ASSERT_EQ(CoRegisterClassObject(CLSID_PghImpExpMgrServer, factory.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &class_cookie_),
              S_OK);
    // The sink captures this, so TearDown must clear it before the fixture is destroyed.
    ImportSink() = [this](const TImportCall& call) { calls_.push_back(call); };
    // Every test starts from the same pointer position, independent of where the previous test
    // left it.
    MoveTo(1200, 1000);
}

void X11Test::TearDown() {
    ImportSink() = nullptr;
    windows_.clear();
    // The cookie stays 0 when an ASSERT in SetUp returned before CoRegisterClassObject, so revoke
    // only a real registration.
    if (class_cookie_) CoRevokeClassObject(class_cookie_);
    Pump(20);
}

void X11Test::MoveTo(int x, int y) {
    // Not "--sync": it waits for ever when the pointer is there already.
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
    // xdotool may exit before the server has moved the pointer, so poll up to 1 s; EXPECT reports
    // a miss without stopping the test.
    EXPECT_TRUE(WaitFor([&] { return ui::CursorPos() == QPoint(x, y); }, 1000));
    Pump(30);
}

QWidget* X11Test::MakeBrowserWindow(int x, int y, bool Doc) {
    auto w = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    w->setGeometry(x, y, 300, 200);
    w->setStyleSheet("background: white");
    ComPtr<IPghHtmlDocument> doc;
    if (Doc) doc = MakeComObject<TFakeDocument>();
    // The lambda holds its own reference to doc, keeping the fake page alive after this function;
    // with Doc false it hands back a null pointer.
    ui::RegisterWindowClass(w.get(), kBrowserWindowClassName,
                            [doc]() -> ComPtr<IUnknown> { return doc; });
    w->show();
    QWidget* raw = w.get();
    // Waits up to 2 s for the window to be mapped and exposed; the result is ignored, so a slow
    // window does not fail here.
    WaitFor(
        [raw] {
            return raw->isVisible() && raw->windowHandle() && raw->windowHandle()->isExposed();
        },
        2000);
    // windows_ owns the widget; the returned pointer is valid only until TearDown clears the
    // vector.
    windows_.push_back(std::move(w));
    return raw;
}

}  // namespace pgh::testing
