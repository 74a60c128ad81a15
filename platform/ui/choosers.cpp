#include "platform/ui/choosers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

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
    if (!choice.root.isEmpty()) {
        const QString root = QDir::cleanPath(choice.root);
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&dialog, root](const QString& dir) {
                             const QString clean = QDir::cleanPath(dir);
                             if (clean != root && !clean.startsWith(root + u'/'))
                                 dialog.setDirectory(root);
                         });
        dialog.setDirectory(root);
    }
    if (!choice.start.isEmpty()) dialog.setDirectory(choice.start);
    // The selected path is shown as the dialog's status while the selection changes.
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                     [&dialog](const QString& path) { dialog.setToolTip(path); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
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
