#pragma once
// The import and export manager's dialogs as its server's methods run them: each is created
// with the window active in the calling thread as its owner, shown modally and freed inside the
// call. Thread: the user-interface thread.

#include <cstdint>
#include <string>

#include "runtime/model/resource_interfaces.h"

namespace pgh {

// Runs the e-mail dialog for Article (which may be null: the dialog opens all the same).
// False, with nothing shown, when the process has no widget application.
bool ShowEmailArticleDialog(IPghArticle* Article);

// Runs the import-article dialog for a page: Doc is a browser view's document (an object that
// answers IPghHtmlDocument) or null, in which case Src, Url and Title are the page. False, with
// nothing shown, when the process has no widget application. Throws ComError when Doc is not a
// document, and whatever reading the document raises.
bool ShowImportArticleDialog(IUnknown* Doc, bool Range, std::u16string Src, std::u16string Url,
                             std::u16string Title);

// Runs the import/export wizard on Resource: Mode 0 imports a file into the category Resource,
// 1 exports Resource. False at once when Resource is null or the process has no widget
// application.
bool ShowImportExportWizard(IPghBaseResource* Resource, std::int32_t Mode);

}  // namespace pgh
