#pragma once
// The capture assistant on a real X display (the tests run under xvfb-run): one widget
// application for the whole process, the pointer and keyboard driven by xdotool, a stand-in
// import server registered in this process that records what the assistant hands it, and a
// stand-in browser window (registered as our browser's windows are) with a fixed page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "assistant/tests/fixtures/fake_import_server.h"
#include "platform/com/com_object.h"
#include "platform/testing/test_env.h"
#include "runtime/model/view_interfaces.h"

namespace pgh::testing {

// A page that answers as a loaded document does.
class TFakeDocument final : public ComObject<IPghHtmlDocument> {
  public:
    std::u16string GetHtmlElementOuterHtml() override { return u"<html><body>x</body></html>"; }
    std::u16string GetBodyOuterHtml() override { return u"<body>x</body>"; }
    bool GetSelectionHtml(std::u16string& Html) override {
        Html.clear();
        return false;
    }
    std::u16string GetTitle() override { return u"Fake page"; }
    std::u16string GetUrl() override { return u"http://fake.example/page.html"; }
};

// Runs xdotool with these arguments and waits for it (at most 5 s); true when it succeeded.
bool Xdotool(const std::vector<std::string>& Args);
// Starts xdotool without waiting; its process id.
int XdotoolAsync(const std::vector<std::string>& Args);
// Lets events run for Ms milliseconds.
void Pump(int Ms);

class X11Test : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Moves the pointer to the global point (x, y) and lets events run.
    void MoveTo(int x, int y);
    // A top-level window registered as a browser window at (x, y), 300 x 200; Doc false makes
    // one whose document cannot be obtained.
    QWidget* MakeBrowserWindow(int x, int y, bool Doc = true);

    std::vector<TImportCall> calls_;
    std::vector<std::unique_ptr<QWidget>> windows_;

  private:
    static inline std::unique_ptr<QApplication> app_;
    static inline int argc_ = 1;
    static inline char arg0_[16] = "assistant_x11";
    static inline char* argv_[2] = {arg0_, nullptr};
    DWORD class_cookie_ = 0;
};

}  // namespace pgh::testing
