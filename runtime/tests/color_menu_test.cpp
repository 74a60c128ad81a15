/*
 * Tests GetRegistryColorList. It adds one action per DWORD value under the colour list key,
 * skipping other value types, then a separator and a Select Color action whose data is -1. Each
 * action's data is its stored value and its Color property is the converted colour. Triggering an
 * action passes it to the handler only while the context object exists. The offscreen platform
 * lets QApplication run without a display.
 */
#include "runtime/widgets/color_menu.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QMenu>

#include <memory>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"
#include "runtime/services/settings_tree.h"

namespace pgh {
namespace {

TEST(ColorMenuTest, OneItemPerColourThenSelectColor) {
    testing::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // The stored DWORD keeps red in its low byte, so 0x0000FF gives QColor(255, 0, 0) and 0xFFCC99
    // gives (0x99, 0xCC, 0xFF).
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghColorListKey, "红色", RegValue::DWord(0x0000FF));
    // A string value is not a colour and gets no menu item.
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghColorListKey, "Text", RegValue::String("x"));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghColorListKey, "Sky", RegValue::DWord(0xFFCC99));

    QMenu menu;
    auto context = std::make_unique<QObject>();
    std::vector<int> clicked;
    GetRegistryColorList(
        &menu, [&](QAction* a) { clicked.push_back(a->data().toInt()); }, context.get());
    // A null menu, handler and context are expected to do nothing.
    GetRegistryColorList(nullptr, nullptr, nullptr);

    const QList<QAction*> items = menu.actions();
    // Four actions: the two DWORD colours, the separator and Select Color.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QString::fromUtf8("红色"));
    EXPECT_EQ(items[0]->data().toInt(), 0x0000FF);
    EXPECT_EQ(items[0]->property("Color").value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(items[1]->text(), "Sky");
    EXPECT_EQ(items[1]->property("Color").value<QColor>(), QColor(0x99, 0xCC, 0xFF));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "Select Color");
    EXPECT_EQ(items[3]->data().toInt(), -1);

    items[1]->trigger();
    items[3]->trigger();
    EXPECT_EQ(clicked, (std::vector<int>{0xFFCC99, -1}));
    context.reset();  // the handler's object is gone: nothing is called any more
    items[0]->trigger();
    EXPECT_EQ(clicked.size(), 2u);
}

TEST(ColorMenuTest, NoColourListGivesOnlySelectColor) {
    testing::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMenu menu;
    GetRegistryColorList(&menu, nullptr, nullptr);
    // With no colour values, the menu holds only the separator and Select Color.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[1]->text(), "Select Color");
}

}  // namespace
}  // namespace pgh
