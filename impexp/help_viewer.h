#pragma once
// The module's help system and its one viewer, "Velmstudio HTMLHelp Viewer".
//
// A control's help keyword is its Qt property "HelpKeyword". A keyword that begins with "#"
// shows its text without the "#" as a pop-up beside the control; any other keyword opens that
// topic of the help file, and a contents request opens the file, with the desktop's viewer
// ("xdg-open" and the file, one argument, never through a shell) and only when the file exists.
// The desktop's viewers take no topic address, so a topic opens the file at its start.
//
// One help file for the whole module (the import-article dialog sets it when it is made).
// Thread: the user-interface thread.

#include <QLabel>
#include <QPointer>
#include <QString>

#include "runtime/network/web_access.h"

class QWidget;

namespace pgh {

inline constexpr const char* kPghHelpViewerName = "Velmstudio HTMLHelp Viewer";
inline constexpr const char* kPghHelpFileName = "Pagehoard.chm";
inline constexpr const char* kHelpKeywordProperty = "HelpKeyword";

class TPghHelpViewer {
  public:
    static TPghHelpViewer& Instance();

    QString HelpFile() const { return help_file_; }
    void SetHelpFile(const QString& FileName) { help_file_ = FileName; }

    // Help for Control: its own keyword, else that of its nearest parent that has one. False
    // when nothing was shown or opened.
    bool ShowControlHelp(QWidget* Control);
    // Help for Keyword, with the pop-up beside Control (which may be null for topics).
    bool ShowKeyword(const QString& Keyword, QWidget* Control);
    // The help file's contents.
    bool ShowContents();

    // The pop-up of the last "#" keyword; null before the first.
    QLabel* Popup() const { return popup_; }
    // Installs a starter for the desktop's viewer (an empty one restores the default); returns
    // the old one.
    TProgramLauncher SetLauncher(TProgramLauncher Launcher);

  private:
    TPghHelpViewer() = default;
    bool OpenHelpFile();

    QString help_file_;
    QPointer<QLabel> popup_;  // a top-level tool tip window, made on first use
    TProgramLauncher launcher_;
};

}  // namespace pgh
