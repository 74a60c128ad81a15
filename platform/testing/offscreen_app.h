#pragma once
// A widget application on Qt's offscreen platform for one test: declare it as the first member
// of a fixture so that widgets can be made in the test body. Header-only: PghTesting itself
// does not link Qt, the tests that use this do.

#include <QApplication>

#include "platform/testing/test_env.h"

namespace pgh::testing {

class OffscreenApp {
  public:
    OffscreenApp() = default;
    OffscreenApp(const OffscreenApp&) = delete;
    OffscreenApp& operator=(const OffscreenApp&) = delete;

  private:
    ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    char arg0_[8] = "test";
    char* argv_[2] = {arg0_, nullptr};
    QApplication app_{argc_, argv_};
};

}  // namespace pgh::testing
