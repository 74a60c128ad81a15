// The download manager window that ShowUI shows: the queue's tasks with their state, address
// (its password hidden) and error, and the automation member that shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>
#include <chrono>

#include "downloader/download_center.h"
#include "downloader/download_queue.h"
#include "downloader/download_window.h"
#include "platform/com/error_info.h"
#include "platform/testing/offscreen_app.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using downloader::TDownloadManagerWindow;
using downloader::TDownloadQueue;

class DownloadWindowTest : public ::testing::Test {
  protected:
    testing::OffscreenApp app_;
    testing::TempDir work_;
};

TEST_F(DownloadWindowTest, ListsTasksWithTheirStateAndError) {
    downloader::TFetchOptions options;
    options.ConnectTimeoutMs = 1000;
    options.MaxAttempts = 1;
    // No library is ever opened: both tasks fail or wait before filing.
    TDownloadQueue queue(
        options, nullptr, [](const std::string&) -> ComPtr<IPghLibrary> { return nullptr; },
        work_.path());
    queue.AddTask("http://user:secret@127.0.0.1:1/a.png", "a.png", "", 7, "/nowhere/L.pgl");
    TDownloadManagerWindow window(queue);
    window.show();  // fills the list
    QTreeWidget* list = window.List();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "http://user:***@127.0.0.1:1/a.png");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "7");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!queue.Idle() && std::chrono::steady_clock::now() < deadline) queue.Run(100);
    ASSERT_TRUE(queue.Idle());
    window.Refresh();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QString::fromUtf8("失败"));
    EXPECT_FALSE(list->topLevelItem(0)->text(3).isEmpty());
}

TEST_F(DownloadWindowTest, ShowUIShowsAndHidesAndFailsWithoutADisplay) {
    TDownloadQueue queue(
        {}, nullptr, [](const std::string&) -> ComPtr<IPghLibrary> { return nullptr; },
        work_.path());
    ComPtr<downloader::TPghDownloadCenter> center =
        MakeComObject<downloader::TPghDownloadCenter>(queue);
    Variant result;
    EXPECT_TRUE(FAILED(TryInvokeByName(center.Get(), "ShowUI", {Variant(true)}, &result)));
    SetErrorInfo(0, nullptr);

    TDownloadManagerWindow window(queue);
    center->OnShowUI = [&](bool show) { window.setVisible(show); };
    ASSERT_EQ(TryInvokeByName(center.Get(), "ShowUI", {Variant(true)}, &result), S_OK);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(TryInvokeByName(center.Get(), "ShowUI", {Variant(false)}, &result), S_OK);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace pgh
