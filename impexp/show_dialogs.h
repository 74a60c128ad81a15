#pragma once
// The import and export manager's dialogs as its server's methods run them: each is created
// with the window active in the calling thread as its owner, shown modally and freed inside the
// call. Thread: the user-interface thread.

#include "runtime/model/resource_interfaces.h"

namespace pgh {

// Runs the e-mail dialog for Article (which may be null: the dialog opens all the same).
// False, with nothing shown, when the process has no widget application.
bool ShowEmailArticleDialog(IPghArticle* Article);

}  // namespace pgh
