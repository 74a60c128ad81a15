#include "impexp/show_dialogs.h"

#include <QApplication>

#include "impexp/email_article_form.h"

namespace pgh {

namespace {
bool HasWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}
}  // namespace

bool ShowEmailArticleDialog(IPghArticle* Article) {
    if (!HasWidgets()) return false;
    TForm_EmailArticle dialog(Article, QApplication::activeWindow());
    dialog.exec();
    return true;
}

}  // namespace pgh
