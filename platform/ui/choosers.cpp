#include "platform/ui/choosers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>
#include <QUrl>

namespace pgh::ui {

QString QtFilterFromPghFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    return out.join(QStringLiteral(";;"));
}

QString ChooseFolder(QWidget* owner, const FolderChoice& choice) {
    QFileDialog dialog(owner, choice.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    const QString root = choice.root.isEmpty() ? QString() : QDir::cleanPath(choice.root);
    auto inside = [&root](const QString& path) {
        if (root.isEmpty()) return true;
        const QString clean = QDir::cleanPath(path);
        return clean == root || clean.startsWith(root == u'/' ? root : root + u'/');
    };
    if (!root.isEmpty()) {
        dialog.setSidebarUrls({QUrl::fromLocalFile(root)});
        // Browsing above the root leads back to it.
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&dialog, &root, inside](const QString& dir) {
                             if (!inside(dir)) dialog.setDirectory(root);
                         });
        dialog.setDirectory(root);
    }
    if (!choice.start.isEmpty() && inside(choice.start)) dialog.setDirectory(choice.start);
    // The chooser has no status line; the selected path shows as its tool tip.
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                     [&dialog](const QString& path) { dialog.setToolTip(path); });
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        const QString chosen = dialog.selectedFiles().first();
        if (inside(chosen)) return chosen;
        // A folder outside the root was typed in: the chooser opens again at the root, with
        // the typed name gone.
        dialog.setDirectory(root);
        if (auto* typed = dialog.findChild<QLineEdit*>("fileNameEdit")) typed->clear();
    }
}

bool ChooseFile(QWidget* owner, const FileChoice& choice, QString* file_name) {
    QFileDialog dialog(owner, choice.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (choice.mode == FileChoiceMode::kSave) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!choice.filter.isEmpty()) dialog.setNameFilter(QtFilterFromPghFilter(choice.filter));
    if (!choice.default_ext.isEmpty()) dialog.setDefaultSuffix(choice.default_ext);
    if (!choice.file_name.isEmpty()) {
        QFileInfo info(choice.file_name);
        if (info.path() != QStringLiteral(".")) dialog.setDirectory(info.path());
        dialog.selectFile(info.fileName());
    }
    const bool ok = dialog.exec() == QDialog::Accepted;
    const QStringList chosen = dialog.selectedFiles();
    if (file_name) *file_name = chosen.isEmpty() ? choice.file_name : chosen.first();
    return ok;
}

}  // namespace pgh::ui
