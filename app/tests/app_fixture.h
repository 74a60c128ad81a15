#pragma once
// The main window on real library files, offscreen, without the browser engine (the article
// shows in its source view): a fresh settings tree, the data service and the import/export
// manager registered in it, and a private lock folder so that tests never meet a running
// window of the user's.

#include <QApplication>

#include "app/main_form.h"
#include "platform/com/activation.h"
#include "runtime/tests/fixtures/wait_for.h"
#include "runtime/tests/model/model_fixture.h"

namespace pgh::testing {

class AppTest : public ModelTest {
  protected:
    static void SetUpTestSuite() {
        ModelTest::SetUpTestSuite();
        ASSERT_EQ(RegisterModule(PGH_IMPEXP_MODULE), S_OK);
    }
    void TearDown() override {
        form_.reset();
        ModelTest::TearDown();
    }
    // The window, made on first use; failures are recorded in errors_.
    TPghMainForm& Form(bool with_plugins = false) {
        if (!form_) {
            form_ = std::make_unique<TPghMainForm>(TPghMainFormOptions{false, with_plugins});
            form_->OnError = [this](const QString& m) { errors_.push_back(m.toStdString()); };
        }
        return *form_;
    }

    ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    TempDir runtime_dir_;
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", runtime_dir_.path().c_str()};
    int argc_ = 1;
    char arg0_[8] = "test";
    char* argv_[2] = {arg0_, nullptr};
    QApplication app_{argc_, argv_};
    std::unique_ptr<TPghMainForm> form_;
    std::vector<std::string> errors_;
};

}  // namespace pgh::testing
