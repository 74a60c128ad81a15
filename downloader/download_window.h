#pragma once
// The download manager window of the download service: the queue's tasks (queued, running,
// done, failed) with their address, article, attachment name or error, refreshed twice a second
// while shown. Shown and hidden through the automation object's ShowUI.
//
// Reads the queue (borrowed; it outlives the window). Thread: the user-interface thread.

#include <QTimer>
#include <QWidget>

class QTreeWidget;

namespace pgh::downloader {

class TDownloadQueue;

class TDownloadManagerWindow : public QWidget {
  public:
    explicit TDownloadManagerWindow(const TDownloadQueue& Queue, QWidget* Parent = nullptr);

    // Fills the list from the queue now.
    void Refresh();
    QTreeWidget* List() const { return list_; }

  protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

  private:
    const TDownloadQueue& queue_;
    QTreeWidget* list_ = nullptr;
    QTimer refresh_timer_;
};

}  // namespace pgh::downloader
