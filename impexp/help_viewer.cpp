/*
 * Routes help requests through one shared viewer object, either to a tool-tip pop-up or to the
 * desktop's opener for the help file. ShowControlHelp walks from a widget up through its parents
 * to the first one with a non-empty HelpKeyword property and passes that keyword on. A "#" keyword
 * fills one reused label. Any other keyword, like ShowContents, goes to OpenHelpFile, which uses
 * the installed launcher or else StartDetached.
 */
#include "impexp/help_viewer.h"

#include <QFileInfo>
#include <QLabel>
#include <QVariant>
#include <QWidget>

#include "runtime/services/exec_and_wait.h"

namespace pgh {

TPghHelpViewer& TPghHelpViewer::Instance() {
    static TPghHelpViewer viewer;
    return viewer;
}

TProgramLauncher TPghHelpViewer::SetLauncher(TProgramLauncher Launcher) {
    TProgramLauncher old = std::move(launcher_);
    launcher_ = std::move(Launcher);
    return old;
}

bool TPghHelpViewer::ShowControlHelp(QWidget* Control) {
    for (QWidget* w = Control; w; w = w->parentWidget()) {
        const QString keyword = w->property(kHelpKeywordProperty).toString();
        if (!keyword.isEmpty()) return ShowKeyword(keyword, w);
    }
    return false;
}

bool TPghHelpViewer::ShowKeyword(const QString& Keyword, QWidget* Control) {
    if (Keyword.startsWith(u'#')) {
        if (!Control) return false;
        if (!popup_) {
            popup_ = new QLabel(nullptr, Qt::ToolTip);
            popup_->setObjectName("HelpPopup");
            popup_->setWordWrap(true);
            popup_->setMargin(4);
        }
        popup_->setText(Keyword.mid(1));
        popup_->adjustSize();
        // Places the pop-up's top-left corner at the middle of the control's bottom edge in screen
        // coordinates; a 100x20 control maps (50, 20).
        popup_->move(Control->mapToGlobal(QPoint(Control->width() / 2, Control->height())));
        popup_->show();
        return true;
    }
    return OpenHelpFile();
}

bool TPghHelpViewer::ShowContents() {
    return OpenHelpFile();
}

bool TPghHelpViewer::OpenHelpFile() {
    if (help_file_.isEmpty() || !QFileInfo(help_file_).isFile()) return false;
    const std::vector<std::string> argv{"xdg-open", help_file_.toStdString()};
    return launcher_ ? launcher_(argv) : StartDetached(argv);
}

}  // namespace pgh
