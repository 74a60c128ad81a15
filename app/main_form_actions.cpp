// The main window's actions: menus, tool bar, context menus, and the window settings.
#include <QAction>
#include <QColorDialog>
#include <QDockWidget>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

#include <vector>

#include "app/app_texts.h"
#include "app/main_form.h"
#include "app/plugin_host.h"
#include "platform/text/code_page.h"
#include "runtime/browser/source_editor.h"
#include "runtime/browser/web_browser.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/services/common_dialog_calls.h"
#include "runtime/services/settings_tree.h"
#include "runtime/views/lib_mgr_list_view.h"
#include "runtime/views/res_mgr_list_view.h"
#include "runtime/views/resource_tree.h"
#include "runtime/views/view_helpers.h"

namespace pgh {

namespace {

using namespace app_texts;

// Turns the UTF-8 text constants into QString; every caption, title and prompt in this file goes
// through it.
QString Text(const char* Utf8) {
    return QString::fromUtf8(Utf8);
}

// The commands on resources: the edit menu and, those that apply, the views' context menus
// ("" a separator).
constexpr const char* kResourceActions[] = {"actNewCategory",
                                            "actNewArticle",
                                            "",
                                            "actCut",
                                            "actCopy",
                                            "actPaste",
                                            "actMove",
                                            "",
                                            "actRename",
                                            "actColor",
                                            "actIcon",
                                            "actPassword",
                                            "",
                                            "actRecycle",
                                            "actDelete",
                                            "actRestore",
                                            "actEmptyRecycleBin",
                                            "",
                                            "actBookmark",
                                            "actSearch",
                                            "actProperties"};

// The window's own settings below the settings root.
constexpr const char* kMainWindowKey = "Software\\Velmsoft\\Pagehoard\\2.0\\Settings\\MainWindow";

// Reads a value under the window's key as text, with an empty text as the default, and decodes it
// from base64. A setting that was never written therefore gives an empty byte array.
QByteArray ReadBytes(const char* Name) {
    const Variant v =
        GetPghRegistryInformation(kMainWindowKey, Name, Variant(std::u16string_view()));
    return QByteArray::fromBase64(QByteArray::fromStdString(v.ToUtf8()));
}

// Stores the bytes as base64 text so that the binary state from saveGeometry and saveState fits in
// the settings tree as a string; ReadBytes undoes this.
void WriteBytes(const char* Name, const QByteArray& Bytes) {
    SavePghRegistryInformation(kMainWindowKey, Name, Variant(Bytes.toBase64().toStdString()));
}

}  // namespace

// Looks an action up by its object name. Unknown names give null here, while the code below uses
// actions_.at, which throws on a name that is not in the map.
QAction* TPghMainForm::Action(const QString& Name) const {
    auto it = actions_.find(Name);
    return it == actions_.end() ? nullptr : it->second;
}

// Creates every action and files it in actions_ under its object name. CreateMenus,
// ShowContextMenu and UpdateActions look actions up by these same names with at(), so this must
// run before them. It also attaches cut, copy and paste to tree_ and res_list_, so those views
// must already exist.
void TPghMainForm::CreateActions() {
    // The window owns each action; a shortcut is set only for a non-empty key. The run function is
    // copied into the triggered slot. Adding a second action under a name already used would
    // replace the map entry.
    auto add = [this](const char* name, const QString& text, QKeySequence key,
                      std::function<void()> run) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, [run] { run(); });
        actions_[name] = a;
        return a;
    };
    // Gives the first selected resource, or the shown resource when nothing is selected. It is
    // null when neither exists; the commands that use it either check for that or pass the null
    // on.
    auto first = [this]() -> TPghResPtr {
        TPghResArray items = SelectedResources();
        return items.empty() ? current_ : items.front();
    };

    // Library files.
    add("actNewLibrary", Text(kActNewLibrary), QKeySequence("Ctrl+Shift+N"), [this] {
        const QString file = QFileDialog::getSaveFileName(this, Text(kNewLibraryTitle), QString(),
                                                          Text(kLibraryFileFilter));
        // An empty name means the dialog was cancelled.
        if (file.isEmpty()) return;
        // Appends the extension when it is missing, ignoring case: "notes" becomes "notes.pgl",
        // while "A.PGL" stays as it is. toStdString gives the UTF-8 that the library calls expect.
        NewLibraryFile(
            (file.endsWith(".pgl", Qt::CaseInsensitive) ? file : file + ".pgl").toStdString());
    });
    add("actOpenLibrary", Text(kActOpenLibrary), QKeySequence::Open, [this] {
        const QString file = QFileDialog::getOpenFileName(this, Text(kOpenLibraryTitle), QString(),
                                                          Text(kLibraryFileFilter));
        if (!file.isEmpty()) OpenLibraryFile(file.toStdString());
    });
    add("actRefreshLibraries", Text(kActRefreshLibraries), QKeySequence::Refresh, [this] {
        // When the user cancels leaving the edited article, nothing is closed or reloaded.
        if (!LeaveEditing()) return;
        ComPtr<IPghLibrary> active = CurrentLibrary();
        const std::vector<std::string> keep = recent_;
        CloseLibraryViews();
        StopServingLibraries();
        lib_list_->LoadAllLibrarys();
        // The file reopened is the first recent entry, copied before the views close. It is not
        // necessarily the library that was active; being active only decides whether anything is
        // reopened at all.
        if (active) OpenLibraryFile(keep.empty() ? std::string() : keep.front());
    });
    add("actRebuildLibrary", Text(kActRebuildLibrary), {}, [this] {
        // Runs only after a yes answer, and without a progress dialog (null).
        if (QMessageBox::question(this, Text(kRebuildTitle), Text(kRebuildQuestion)) ==
            QMessageBox::Yes)
            RebuildCurrentLibrary();
    });
    add("actExit", Text(kActExit), QKeySequence::Quit, [this] { close(); });

    // Import, export, mail.
    add("actImport", Text(kActImport), QKeySequence("Ctrl+I"),
        [this] { ImportRes(CurrentCategory().Get()); });
    add("actExport", Text(kActExport), QKeySequence("Ctrl+Shift+E"),
        [this, first] { ExportRes(first().Get()); });
    add("actEBook", Text(kActEBook), {}, [this] {
        // The export wizard opens on the e-book for this one call.
        SavePghRegistryInformation(kPghImpExpKey, kPghExportChoiceValue,
                                   Variant(kPghCategoryExportChm));
        // Exports the current category, not the selection as actExport does.
        ExportRes(CurrentCategory().Get());
    });
    add("actEmail", Text(kActEmail), {}, [this, first] {
        TPghResPtr res = first();
        // Only an article is mailed; for any other resource, or none, EmailRes gets null.
        EmailRes(res && res->GetResType() == kResTypeArticle ? res.Get() : nullptr);
    });

    // Resources.
    add("actNewCategory", Text(kActNewCategory), QKeySequence("Ctrl+Shift+K"), [this] {
        // The default name is prefilled; AskText edits it in place, and a cancel creates nothing.
        QString name = Text(kNewCategoryName);
        if (AskText(Text(kNewCategoryTitle), Text(kNewCategoryPrompt), false, &name))
            ShowResource(NewCategory(name.toStdU16String()).Get());
    });
    add("actNewArticle", Text(kActNewArticle), QKeySequence::New, [this] {
        QString name = Text(kNewArticleName);
        if (!AskText(Text(kNewArticleTitle), Text(kNewArticlePrompt), false, &name)) return;
        if (TPghResPtr a = NewArticle(name.toStdU16String())) {
            ShowResource(a.Get());
            // ShowResource can stay on the previous resource when leaving its edits is refused.
            // The check makes sure edit mode opens only on the new article and never on the one
            // still shown.
            if (CurrentResource().Get() == a.Get()) EditArticle();
        }
    });
    add("actRename", Text(kActRename), QKeySequence("F2"), [this, first] {
        TPghResPtr res = first();
        if (!res) return;
        // The prompt starts with the current name. A refusal is reported with the new name.
        QString name = QString::fromStdU16String(res->GetName());
        if (!AskText(Text(kRenameTitle), Text(kRenamePrompt), false, &name)) return;
        ComPtr<TPghResMgrActions> act = MakeComObject<TPghResMgrActions>(CurrentLibrary().Get());
        if (!act->Rename(res.Get(), name.toStdU16String())) Fail(Text(kRenameRefused).arg(name));
    });
    add("actColor", Text(kActColor), {}, [this] {
        // Unlike most commands, this one marks every selected resource, not just the first. The
        // colour dialog starts on red, and an invalid colour means it was cancelled.
        TPghResArray items = SelectedResources();
        if (items.empty()) return;
        const QColor c = QColorDialog::getColor(Qt::red, this, Text(kColorTitle));
        if (!c.isValid()) return;
        MakeComObject<TPghResMgrActions>(CurrentLibrary().Get())->Mark(items, TColorFromColor(c));
    });
    add("actIcon", Text(kActIcon), {}, [this, first] {
        if (TPghResPtr res = first()) tree_->SelectResIcon(res.Get());
    });
    add("actPassword", Text(kActPassword), {}, [this, first] {
        TPghResPtr res = first();
        if (!res) return;
        QString pass;
        // A resource that has a password or is encrypted gets the removal prompt, and the entered
        // password is used to remove the protection. Any other resource gets the entered text as
        // its new password. Both prompts mask the input.
        const bool has = !res->GetPassword().empty() || res->GetEncrypted();
        if (!AskText(Text(kPasswordTitle),
                     has ? Text(kPasswordRemovePrompt) : Text(kPasswordNewPrompt), true, &pass))
            return;
        ComPtr<TPghResMgrActions> act = MakeComObject<TPghResMgrActions>(CurrentLibrary().Get());
        const bool ok = has ? act->RemovePass(res.Get(), pass.toStdU16String())
                            : act->AddPass(res.Get(), pass.toStdU16String());
        if (!ok) Fail(Text(kPasswordNotChanged));
    });
    // Cut, copy and paste go through the tree whichever view holds the selection. Paste lands in
    // the current category.
    add("actCut", Text(kActCut), QKeySequence::Cut, [this] { tree_->Cut(SelectedResources()); });
    add("actCopy", Text(kActCopy), QKeySequence::Copy,
        [this] { tree_->Copy(SelectedResources()); });
    add("actPaste", Text(kActPaste), QKeySequence::Paste,
        [this] { tree_->Paste(CurrentCategory().Get()); });
    for (const char* name : {"actCut", "actCopy", "actPaste"}) {
        // Only while a resource view has the focus; the editors keep their own.
        actions_[name]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A widget-context shortcut fires only in widgets the action was added to, so the action
        // is added to both resource views.
        tree_->addAction(actions_[name]);
        res_list_->addAction(actions_[name]);
    }
    add("actMove", Text(kActMove), {}, [this] {
        // Asks for a target category through the resource chooser. A failed call or no choice
        // leaves everything where it is.
        TPghResArray items = SelectedResources();
        if (items.empty() || !CurrentLibrary()) return;
        TPghResPtr target;
        if (FAILED(ChoosePghResource(CurrentLibrary().Get(), {kResTypeCategory}, &target)) ||
            !target)
            return;
        MakeComObject<TPghResMgrActions>(CurrentLibrary().Get())->MoveTo(items, target.Get());
    });
    // Recycling goes straight ahead on the Delete key, while permanent deletion and emptying the
    // bin ask first.
    add("actRecycle", Text(kActRecycle), QKeySequence::Delete, [this] { RecycleSelected(); });
    add("actDelete", Text(kActDelete), QKeySequence("Shift+Del"), [this] {
        if (QMessageBox::question(this, Text(kConfirmTitle), Text(kDeleteQuestion)) ==
            QMessageBox::Yes)
            DeleteSelected();
    });
    add("actRestore", Text(kActRestore), {}, [this] { RestoreSelected(); });
    add("actEmptyRecycleBin", Text(kActEmptyRecycleBin), {}, [this] {
        if (QMessageBox::question(this, Text(kConfirmTitle), Text(kEmptyRecycleBinQuestion)) ==
            QMessageBox::Yes)
            EmptyRecycleBin();
    });
    add("actBookmark", Text(kActBookmark), QKeySequence("Ctrl+D"),
        [this, first] { BookMarkRes(first().Get()); });
    add("actSearch", Text(kActSearch), QKeySequence::Find,
        [this] { SearchRes(CurrentCategory().Get()); });
    add("actProperties", Text(kActProperties), QKeySequence("Alt+Return"),
        [this, first] { ShowProperty(first().Get()); });

    // The article.
    add("actEditArticle", Text(kActEditArticle), QKeySequence("Ctrl+E"), [this] { EditArticle(); });
    add("actSaveArticle", Text(kActSaveArticle), QKeySequence::Save, [this] { SaveArticle(); });
    // Only switches to the source tab; edit mode is not changed.
    add("actViewSource", Text(kActViewSource), QKeySequence("Ctrl+U"),
        [this] { article_tabs_->setCurrentWidget(source_); });

    // Common dialogs.
    add("actOptions", Text(kActOptions), {}, [] { ShowPghOptionsDialog(u""); });
    add("actAbout", Text(kActAbout), {}, [] { ShowPghAboutBox(); });
}

void TPghMainForm::CreateMenus() {
    // An empty name in a list adds a separator; any other name must be a known action, or at()
    // throws.
    auto put = [this](QMenu* menu, const std::vector<const char*>& names) {
        for (const char* n : names) {
            if (*n == 0)
                menu->addSeparator();
            else
                menu->addAction(actions_.at(n));
        }
    };
    QMenu* file = menuBar()->addMenu(Text(kMenuFile));
    put(file, {"actNewLibrary", "actOpenLibrary"});
    // The recent-libraries submenu sits between Open and Refresh; RebuildRecentMenu fills it.
    recent_menu_ = file->addMenu(Text(kMenuRecentLibraries));
    put(file, {"actRefreshLibraries", "", "actImport", "actExport", "actEBook", "actEmail", "",
               "actRebuildLibrary", "", "actExit"});
    QMenu* edit = menuBar()->addMenu(Text(kMenuEdit));
    put(edit, std::vector<const char*>(std::begin(kResourceActions), std::end(kResourceActions)));
    QMenu* article = menuBar()->addMenu(Text(kMenuArticle));
    put(article, {"actEditArticle", "actSaveArticle", "actViewSource"});
    QMenu* view = menuBar()->addMenu(Text(kMenuView));
    // The View menu lists the toggles of the dock widgets that exist at this point, so the views
    // and docks must be created before the menus.
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        view->addAction(dock->toggleViewAction());
    QMenu* tools = menuBar()->addMenu(Text(kMenuTools));
    put(tools, {"actOptions"});
    QMenu* help = menuBar()->addMenu(Text(kMenuHelp));
    put(help, {"actAbout"});

    QToolBar* bar = addToolBar(Text(kToolBar));
    // saveState and restoreState identify tool bars by object name, so the name lets the saved
    // layout find this bar again.
    bar->setObjectName("MainToolBar");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* n : {"actOpenLibrary", "actNewCategory", "actNewArticle", "actEditArticle",
                          "actSaveArticle", "actRecycle", "actSearch", "actImport", "actExport"})
        bar->addAction(actions_.at(n));
    RebuildRecentMenu();
}

// Returns early while the menus do not exist yet. Each entry captures its file name by value, so
// later changes to recent_ do not touch the entries already built. An empty list leaves the
// submenu disabled.
void TPghMainForm::RebuildRecentMenu() {
    if (!recent_menu_) return;
    recent_menu_->clear();
    for (const std::string& file : recent_) {
        QAction* a = recent_menu_->addAction(QString::fromStdString(file));
        connect(a, &QAction::triggered, this, [this, file] { OpenLibraryFile(file); });
    }
    recent_menu_->setEnabled(!recent_.empty());
}

void TPghMainForm::ShowContextMenu(QWidget* View, const QPoint& Pos) {
    // Enabling is refreshed first, and disabled actions are left out, so the menu shows only the
    // commands that currently apply. It offers the resource commands plus import, export and mail.
    UpdateActions();
    QMenu menu(this);
    std::vector<const char*> names(std::begin(kResourceActions), std::end(kResourceActions));
    names.insert(names.end(), {"", "actImport", "actExport", "actEmail"});
    for (const char* n : names) {
        if (*n == 0)
            menu.addSeparator();
        else if (actions_.at(n)->isEnabled())
            menu.addAction(actions_.at(n));
    }
    auto* area = dynamic_cast<QAbstractScrollArea*>(View);
    // For scroll-area views the position arrives in viewport coordinates, so it is mapped from the
    // viewport rather than from the view itself.
    menu.exec((area ? area->viewport() : View)->mapToGlobal(Pos));
}

void TPghMainForm::UpdateActions() {
    // The enabled state depends on three things: whether a library is open, whether
    // CurrentCategory is really a category, and whether the shown resource is an article. The
    // library-wide commands need only the first.
    const bool lib = CurrentLibrary() != nullptr;
    const TPghResPtr cat = CurrentCategory();
    const bool in_category = cat && cat->GetResType() == kResTypeCategory;
    const bool article = current_ && current_->GetResType() == kResTypeArticle;
    for (const char* n : {"actNewCategory", "actNewArticle", "actImport", "actEBook"})
        actions_.at(n)->setEnabled(in_category);
    for (const char* n :
         {"actRebuildLibrary", "actExport", "actEmail", "actRename", "actColor", "actIcon",
          "actPassword", "actCut", "actCopy", "actPaste", "actMove", "actRecycle", "actDelete",
          "actRestore", "actEmptyRecycleBin", "actBookmark", "actSearch", "actProperties"})
        actions_.at(n)->setEnabled(lib);
    // Edit is offered for an article not yet in edit mode, and Save only while one is being
    // edited. The two are never enabled together.
    actions_.at("actEditArticle")->setEnabled(article && !editing_);
    // The view being edited says so on its tab.
    const bool in_browser = editing_ && browser_ && browser_->Mode() == nwmEditMode;
    if (browser_)
        article_tabs_->setTabText(article_tabs_->indexOf(browser_),
                                  in_browser ? Text(kArticleTabEditing) : Text(kArticleTab));
    article_tabs_->setTabText(article_tabs_->indexOf(source_),
                              editing_ && !in_browser ? Text(kSourceTabEditing) : Text(kSourceTab));
    actions_.at("actSaveArticle")->setEnabled(article && editing_);
}

// Saves the window, the dock layout and the three splitters as base64 bytes. The recent list is
// joined with ';' in order: {"a.pgl", "b.pgl"} is stored as "a.pgl;b.pgl".
void TPghMainForm::SaveWindowSettings() {
    WriteBytes("Geometry", saveGeometry());
    WriteBytes("State", saveState());
    WriteBytes("MainSplitter", main_split_->saveState());
    WriteBytes("LeftSplitter", left_split_->saveState());
    WriteBytes("RightSplitter", right_split_->saveState());
    std::string recent;
    for (const std::string& f : recent_) recent += (recent.empty() ? "" : ";") + f;
    SavePghRegistryInformation(kMainWindowKey, "RecentLibraries", Variant(recent));
}

void TPghMainForm::RestoreWindowSettings() {
    // Values that were never saved come back as empty arrays; the Qt restore calls do nothing with
    // those, so the default layout stays.
    restoreGeometry(ReadBytes("Geometry"));
    restoreState(ReadBytes("State"));
    main_split_->restoreState(ReadBytes("MainSplitter"));
    left_split_->restoreState(ReadBytes("LeftSplitter"));
    right_split_->restoreState(ReadBytes("RightSplitter"));
    const std::string recent =
        GetPghRegistryInformation(kMainWindowKey, "RecentLibraries", Variant(std::u16string_view()))
            .ToUtf8();
    recent_.clear();
    // Splits on ';' and skips empty parts, so an empty stored text gives an empty list, and
    // "a.pgl;;b.pgl" gives two entries.
    for (const QString& f : QString::fromStdString(recent).split(';', Qt::SkipEmptyParts))
        recent_.push_back(f.toStdString());
    // Rebuilds the submenu so that it matches the list just read.
    RebuildRecentMenu();
}

}  // namespace pgh
