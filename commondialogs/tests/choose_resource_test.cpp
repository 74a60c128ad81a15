// The resource chooser as its callers reach it: through the common-dialog server module, over a
// real library opened with the object model.
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include <gtest/gtest.h>

#include "commondialogs/resource_chooser.h"
#include "platform/com/activation.h"
#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/services/common_dialog_calls.h"

namespace pgh {
namespace {

class ChooseResourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both modules are registered before the library is created and opened in this test's own
        // home.
        ASSERT_EQ(RegisterModule(PGH_COMMON_DIALOGS_MODULE), S_OK);
        ASSERT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK);
        const std::string path = dir_.file("Chooser.pgl");
        // Builds root → "Asia" → "Night train", one child per level, so Show can reach the article
        // by always taking the first child.
        CreateLibraryFile(path, "Travel");
        library_ = OpenLibraryByFileName(Utf8ToSystem(path), false, nullptr);
        TPghResPtr root(library_->GetRootCategory());
        asia_ = actions_->AddNewCategory(root.Get(), u"Asia");
        article_ = actions_->AddNewArticle(asia_.Get(), u"Night train", u"<p>train</p>");
    }
    void TearDown() override {
        // The resources are released before the library they belong to.
        article_ = nullptr;
        asia_ = nullptr;
        library_ = nullptr;
    }

    // Chooses through the server while act() drives the chooser; returns what came back.
    TPghResPtr Choose(std::vector<std::int32_t> types,
                      const std::function<void(TPghResourceChooser&)>& act) {
        bool acted = false;
        // A zero-delay timer fires only once an event loop runs, here the modal loop inside
        // ChoosePghResource, so act sees the open chooser.
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<TPghResourceChooser*>(QApplication::activeModalWidget());
            // An ASSERT failing here returns from the lambda only. acted then stays false, and the
            // EXPECT on it reports the failure in the test.
            ASSERT_NE(dialog, nullptr);
            acted = true;
            act(*dialog);
        });
        TPghResPtr chosen;
        // The call returns S_OK even when cancelled; only chosen tells a choice from none.
        EXPECT_EQ(ChoosePghResource(library_.Get(), types, &chosen), S_OK);
        EXPECT_TRUE(acted);
        return chosen;
    }
    // Opens the categories down to the node so that it can be selected.
    static void Show(TPghResourceChooser& d) {
        auto* tree = d.findChild<QTreeWidget*>("ResourceTree");
        // Expands the root, then "Asia", which reads the article. The loop stops at the article
        // because it has no child.
        for (QTreeWidgetItem* item = tree->topLevelItem(0); item; item = item->child(0))
            tree->expandItem(item);
    }

    testing::TempDir home_;
    testing::ScopedEnv home_env_{"PAGEHOARD_HOME", home_.path().c_str()};
    // Members are set up in the order they are declared, so the platform is already offscreen when
    // app_ is constructed.
    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
    testing::TempDir dir_;
    ComPtr<IPghLibrary> library_;
    ComPtr<IPghResMgrActions> actions_ = MakeComObject<TPghResMgrActions>(nullptr);
    TPghResPtr asia_, article_;
};

TEST_F(ChooseResourceTest, TheChosenResourceOfTheLibraryComesBack) {
    TPghResPtr chosen = Choose({1, 0}, [&](TPghResourceChooser& d) {
        Show(d);
        // SelectNode matches type, ID and name together, so all three must be as the library
        // reports them.
        ASSERT_TRUE(d.SelectNode({0, article_->GetID(), u"Night train"}));
        d.accept();
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->GetResType(), 0);
    EXPECT_EQ(chosen->GetID(), article_->GetID());
    EXPECT_EQ(chosen->GetName(), u"Night train");

    chosen = Choose({1}, [&](TPghResourceChooser& d) {
        Show(d);
        ASSERT_TRUE(d.SelectNode({0, article_->GetID(), u"Night train"}));
        // The article stays selectable with only categories allowed, but accepting it is refused.
        d.accept();  // refused: articles are not allowed
        ASSERT_TRUE(d.isVisible());
        ASSERT_TRUE(d.SelectNode({1, asia_->GetID(), u"Asia"}));
        d.accept();
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->GetResType(), 1);
    EXPECT_EQ(chosen->GetName(), u"Asia");

    // A cancelled chooser hands back a null resource.
    chosen = Choose({1}, [](TPghResourceChooser& d) { d.reject(); });
    EXPECT_FALSE(chosen) << "cancelled: nothing chosen";
}

}  // namespace
}  // namespace pgh
