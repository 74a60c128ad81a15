#pragma once
// The browser views against real library files served through the "pagehoard" scheme. The one
// application object of the process is made by the executable's main (browser_main.cpp).

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWebEngineView>
#include <functional>

#include "runtime/browser/page_script.h"
#include "runtime/browser/pagehoard_scheme.h"
#include "runtime/tests/fixtures/wait_for.h"
#include "runtime/tests/model/model_fixture.h"

namespace pgh::testing {

class BrowserTest : public ModelTest {
  protected:
    void TearDown() override {
        for (const auto& library : served_) RemoveSchemeLibrary(library.Get());
        served_.clear();
        ModelTest::TearDown();
    }
    // Lets the scheme serve Library until the test ends.
    void Serve(IPghLibrary* Library) {
        AddSchemeLibrary(Library);
        served_.emplace_back(Library);
    }
    // Opens "Work.pgl" and lets the scheme serve it.
    void OpenServedWork() {
        OpenWork();
        Serve(library_.Get());
    }

    std::vector<ComPtr<IPghLibrary>> served_;
};

// Runs start() (a navigation) and waits for the view to finish loading; the load's result, or
// false when it did not finish within 20 seconds.
inline bool LoadAndWait(QWebEngineView& view, const std::function<void()>& start) {
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    start();
    if (!finished.wait(20000)) return false;
    return finished.first().first().toBool();
}

// A script's value in the view's page (scripts here answer directly, not as a list).
inline QVariant Eval(QWebEngineView& view, const QString& script) {
    return RunPageScript(view.page(), script);
}

}  // namespace pgh::testing
