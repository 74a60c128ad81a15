#pragma once
// The system's folder and file choosers. Both are modal and use Qt's own dialogs (never a
// desktop portal), so they behave the same on every desktop and under test.
// Thread: the user-interface thread.

#include <QString>

class QWidget;

namespace pgh::ui {

struct FolderChoice {
    QString title;
    QString start;  // folder selected when the chooser opens; may be empty
    QString root;   // the chooser cannot leave this folder; empty: the whole file system
};

// The chosen folder, or a null string when the user cancelled.
QString ChooseFolder(QWidget* owner, const FolderChoice& choice);

enum class FileChoiceMode { kOpen, kSave };

struct FileChoice {
    FileChoiceMode mode = FileChoiceMode::kOpen;
    QString title;
    // Filters as the suite writes them: "caption|patterns|caption|patterns", patterns separated
    // by ";" ("html file(*.htm,*.html)|*.html;*.htm|text file(*.txt)|*.txt").
    QString filter;
    QString file_name;    // initial file name; may be empty
    QString default_ext;  // appended (with a ".") to a typed name that has no extension
};

// Shows the chooser. Returns whether the user confirmed; *file_name receives the dialog's file
// name in either case.
bool ChooseFile(QWidget* owner, const FileChoice& choice, QString* file_name);

// Converts a "caption|patterns|..." filter to Qt's "caption (patterns);;..." form.
QString QtFilterFromPghFilter(const QString& filter);

}  // namespace pgh::ui
