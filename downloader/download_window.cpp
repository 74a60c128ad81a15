#include "downloader/download_window.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "downloader/download_queue.h"

namespace pgh::downloader {

namespace {

const char* StateText(TTaskState State) {
    switch (State) {
        case TTaskState::kQueued:
            return "等待";
        case TTaskState::kRunning:
            return "下载中";
        case TTaskState::kDone:
            return "完成";
        case TTaskState::kFailed:
            return "失败";
    }
    return "";
}

}  // namespace

TDownloadManagerWindow::TDownloadManagerWindow(const TDownloadQueue& Queue, QWidget* Parent)
    : QWidget(Parent), queue_(Queue) {
    setObjectName("DownloadManagerWindow");
    setWindowTitle(QString::fromUtf8("下载管理器"));
    resize(640, 320);
    list_ = new QTreeWidget(this);
    list_->setObjectName("TaskList");
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QString::fromUtf8("状态"), QString::fromUtf8("地址"),
                            QString::fromUtf8("文章"), QString::fromUtf8("附件或错误")});
    list_->header()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(list_);
    refresh_timer_.setInterval(500);
    connect(&refresh_timer_, &QTimer::timeout, this, [this] { Refresh(); });
}

void TDownloadManagerWindow::Refresh() {
    list_->clear();
    for (const TDownloadTask& t : queue_.Tasks()) {
        const std::string last = t.State == TTaskState::kFailed ? t.Error : t.Filed;
        auto* item = new QTreeWidgetItem(
            {QString::fromUtf8(StateText(t.State)), QString::fromStdString(RedactedUrl(t.Url)),
             QString::number(t.ArticleID), QString::fromStdString(last)});
        list_->addTopLevelItem(item);
    }
}

void TDownloadManagerWindow::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    Refresh();
    refresh_timer_.start();
}

void TDownloadManagerWindow::hideEvent(QHideEvent* Event) {
    refresh_timer_.stop();
    QWidget::hideEvent(Event);
}

}  // namespace pgh::downloader
