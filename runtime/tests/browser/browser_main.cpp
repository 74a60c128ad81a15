// The main of the browser tests: Qt WebEngine starts once per process and its scheme must be
// declared before the application object, so the whole executable shares one application.
// Each test process gets a fresh PAGEHOARD_HOME, as every other test executable.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/testing/test_env.h"
#include "runtime/browser/pagehoard_scheme.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pgh::testing::TempDir home;
    pgh::testing::ScopedEnv env("PAGEHOARD_HOME", home.path().c_str());
    // Qt Quick, which WebEngine draws through, renders in software, and the windows ask for no
    // OpenGL: the virtual display has none worth having.
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    pgh::RegisterPagehoardScheme();
    QApplication app(argc, argv);
    pgh::InstallPagehoardScheme();
    return RUN_ALL_TESTS();
}
