/*
 * Checks the chooser over a fixed tree held in memory. It covers which types can be accepted, that
 * children are read once and only on demand, and that only items already in the tree can be
 * selected. FixedLibrary counts reads per category ID, so a test can tell whether opening a
 * category read it and how often.
 */
#include "commondialogs/resource_chooser.h"

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <map>

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"

namespace pgh {
namespace {

// A library of two categories below the top level; "新闻" holds a subcategory and two articles.
class FixedLibrary final : public TResourceChooserSource {
  public:
    TChooserNode Root() override { return {1, 0, u"我的资料库"}; }
    std::vector<TChooserNode> Children(const TChooserNode& parent) override {
        // Counted before the type check, so any read is recorded, even one asked of a
        // non-category.
        ++reads[parent.ID];
        if (parent.ResType != 1) return {};
        switch (parent.ID) {
            case 0:
                return {{1, 2, u"新闻"}, {1, 3, u"技术"}};
            case 2:
                // The node of type 2 is dropped by the chooser, leaving three children.
                return {{1, 4, u"国内"}, {0, 10, u"头条"}, {0, 11, u"快讯"}, {2, 99, u"附件"}};
            default:
                return {};
        }
    }
    std::map<std::int32_t, int> reads;  // category ID -> how often its children were read
};

class ResourceChooserTest : public ::testing::Test {
  protected:
    static QPushButton* Ok(TPghResourceChooser& d) { return d.findChild<QPushButton*>("OkButton"); }
    static QTreeWidget* Tree(TPghResourceChooser& d) {
        return d.findChild<QTreeWidget*>("ResourceTree");
    }

    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
    FixedLibrary library_;
};

TEST_F(ResourceChooserTest, CategoriesOnlyRefusesArticlesAndReadsChildrenOnDemand) {
    TPghResourceChooser d(library_, {1});
    d.show();
    QTreeWidget* tree = Tree(d);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "我的资料库");
    // Building the dialog read the top level once, and "新闻" has not been read.
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(library_.reads[0], 1);
    EXPECT_EQ(library_.reads.count(2), 0u);  // not opened yet
    EXPECT_FALSE(Ok(d)->isEnabled());        // nothing selected

    // Expanding, collapsing and expanding again reads the category only once.
    root->child(0)->setExpanded(true);
    root->child(0)->setExpanded(false);
    root->child(0)->setExpanded(true);
    EXPECT_EQ(library_.reads[2], 1);
    // The subcategory and both articles; the attachment is not offered.
    ASSERT_EQ(root->child(0)->childCount(), 3);

    // An article with only categories allowed: selectable, but OK stays disabled.
    ASSERT_TRUE(d.SelectNode({0, 10, u"头条"}));
    EXPECT_FALSE(Ok(d)->isEnabled());
    d.accept();  // refused: an article is not in the list
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.Chosen(), std::nullopt);
    // A double click on the refused article also leaves the dialog open.
    emit tree->itemDoubleClicked(tree->currentItem(), 0);
    EXPECT_TRUE(d.isVisible());

    // "国内" can be selected because expanding "新闻" put it in the tree.
    ASSERT_TRUE(d.SelectNode({1, 4, u"国内"}));
    EXPECT_TRUE(Ok(d)->isEnabled());
    Ok(d)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Chosen(), (TChooserNode{1, 4, u"国内"}));
}

TEST_F(ResourceChooserTest, CategoriesAndArticlesAcceptBothAndTheTopLevel) {
    {
        TPghResourceChooser d(library_, {1, 0});
        d.show();
        Tree(d)->topLevelItem(0)->child(0)->setExpanded(true);
        ASSERT_TRUE(d.SelectNode({0, 11, u"快讯"}));
        // With articles allowed, a double click accepts at once.
        emit Tree(d)->itemDoubleClicked(Tree(d)->currentItem(), 0);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.Chosen(), (TChooserNode{0, 11, u"快讯"}));
    }
    {
        TPghResourceChooser d(library_, {1});
        d.show();
        // The top level itself, ID 0, is a category and can be chosen.
        ASSERT_TRUE(d.SelectNode({1, 0, u"我的资料库"}));
        Ok(d)->click();
        EXPECT_EQ(d.Chosen(), (TChooserNode{1, 0, u"我的资料库"}));
    }
    {
        // Cancelled: nothing is chosen, and what is not in the tree cannot be selected.
        TPghResourceChooser d(library_, {1});
        d.show();
        // "新闻" was not expanded in this dialog, so its subcategory has no item and cannot be
        // selected.
        EXPECT_FALSE(d.SelectNode({1, 4, u"国内"}));
        // The top-level categories were read when the dialog was built, so "技术" is found.
        ASSERT_TRUE(d.SelectNode({1, 3, u"技术"}));
        d.reject();
        EXPECT_EQ(d.Chosen(), std::nullopt);
    }
}

}  // namespace
}  // namespace pgh
