#pragma once
// TPghRebuildProgressDialog: runs the data service's rebuild of a library file with a progress
// dialog whose Cancel button stops it. The rebuild runs on the calling (user-interface) thread;
// every progress report lets events run, so the button is answered between steps. The file must
// not be open anywhere (the service opens it for exclusive use).
//
// Owned by its Qt parent. Thread: the user-interface thread.

#include <QProgressDialog>
#include <functional>
#include <string>

namespace pgh {

enum class TRebuildOutcome {
    kDone,       // rebuilt
    kCancelled,  // the user stopped it; the steps finished before are kept
    kInUse,      // not rebuilt: in use elsewhere, or not a library file
    kFailed,     // the service failed (Message says why)
};

class TPghRebuildProgressDialog : public QProgressDialog {
  public:
    explicit TPghRebuildProgressDialog(QWidget* Parent = nullptr);

    // Rebuilds FileName (UTF-8); Message receives the service's text on kFailed.
    TRebuildOutcome Run(const std::string& FileName, std::string* Message = nullptr);
    // Called after each report has been shown (with the percentage).
    std::function<void(int Percent)> OnProgress;

    // The service's report: shows it and tells whether the user cancelled.
    bool Report(const QString& Text, int Percent);
};

}  // namespace pgh
