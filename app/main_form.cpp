/*
 * Builds and drives the main window: a library list and resource tree on the left, a contents list
 * above the browser and source tabs, and docks for attachments, search and bookmarks. Selections
 * in the views flow into ShowResource, ShowArticle and ActivateLibrary, which move current_ (the
 * category or article shown) and keep every view on one library. Before the window leaves an
 * article, LeaveEditing saves or drops its unsaved edits or stops the move; KeepShowingCurrent
 * puts the selection back after a refusal. The library list's reports reach the tree and contents
 * list through FollowReport, filtered to the active library. Commands from other programs arrive
 * through InvokeCmd.
 */
#include "app/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "app/app_texts.h"
#include "app/plugin_host.h"
#include "app/property_dialog.h"
#include "impexp/imp_exp_mgr_server.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/browser/pagehoard_scheme.h"
#include "runtime/browser/source_editor.h"
#include "runtime/browser/web_browser.h"
#include "runtime/model/library_file.h"
#include "runtime/model/view_interfaces.h"
#include "runtime/services/settings_tree.h"
#include "runtime/views/atta_mgr_list_view.h"
#include "runtime/views/bookmark_list_view.h"
#include "runtime/views/lib_mgr_list_view.h"
#include "runtime/views/res_mgr_list_view.h"
#include "runtime/views/resource_tree.h"
#include "runtime/views/search_result_list_view.h"

namespace pgh {

namespace {

namespace fs = std::filesystem;
using namespace app_texts;

QString Text(const char* Utf8) {
    return QString::fromUtf8(Utf8);
}

// The absolute, normalised form of a file name (UTF-8), as the library list keys its rows.
std::string NormalPath(const std::string& FileName) {
    // weakly_canonical resolves the existing part and keeps the rest lexically, falling back to
    // the plain absolute path, so two spellings of one file give one key: "./lib/../Work.pgl" in
    // /home/u becomes "/home/u/Work.pgl".
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::u8path(FileName), ec);
    if (ec) p = fs::absolute(fs::u8path(FileName), ec);
    return p.string();
}

// Joins with exactly one slash: "/data" or "/data/" with "Work.pgl" both give "/data/Work.pgl"; an
// empty directory yields the bare file name.
std::string LibraryPath(IPghLibrary* Library) {
    std::u16string path = Library->GetDataFileDirectory();
    if (!path.empty() && path.back() != u'/') path += u'/';
    return Utf16ToUtf8(path + Library->GetDataFileName());
}

}  // namespace

// The plug-in host takes the article tabs and a callback into ShowResource, so it is created after
// CreateViews; the library list's search path comes from the general settings key, empty when
// unset.
TPghMainForm::TPghMainForm(const TPghMainFormOptions& Options, QWidget* Parent)
    : QMainWindow(Parent), options_(Options) {
    setObjectName("MainForm");
    setWindowTitle(Text(kAppName));
    resize(1200, 800);
    CreateViews();
    CreateActions();
    CreateMenus();
    ConnectViews();
    plugins_ = std::make_unique<TPghPluginHost>(
        this, article_tabs_, [this](IPghBaseResource* Res) { ShowResource(Res); });
    if (options_.WithPlugins) plugins_->LoadAll();
    lib_list_->SetSearchPath(
        GetPghRegistryInformation(kPghGeneralKey, "SearchPath", Variant(std::u16string_view()))
            .ToWide());
    lib_list_->LoadAllLibrarys();
    UpdateActions();
}

TPghMainForm::~TPghMainForm() {
    // Everything that holds a library lets go before the list frees them; plug-ins go before
    // the docks that hold their forms.
    plugins_->UnloadAll();
    CloseLibraryViews();
    current_ = nullptr;
    // The scheme stops serving every library that ActivateLibrary handed to it before
    // ClearAllLibList frees them.
    StopServingLibraries();
    lib_list_->ClearAllLibList();
}

void TPghMainForm::CreateViews() {
    lib_list_ = new TPghLibMgrListView;
    lib_list_->setObjectName("LibraryList");
    tree_ = new TPghResourceTree;
    tree_->setObjectName("ResourceTree");
    tree_->WithCategory = tree_->WithArticle = tree_->WithRecyclebin = true;
    tree_->CanDrag = true;
    res_list_ = new TPghResMgrListView;
    res_list_->setObjectName("ContentsList");

    left_split_ = new QSplitter(Qt::Vertical);
    left_split_->setObjectName("LeftSplitter");
    left_split_->addWidget(lib_list_);
    left_split_->addWidget(tree_);
    // Stretch factor 3 on the second widget gives it three quarters of any extra space.
    left_split_->setStretchFactor(1, 3);

    article_tabs_ = new QTabWidget;
    article_tabs_->setObjectName("ArticleTabs");
    // Without WithBrowser there is no browser tab and browser_ stays null; every later use checks
    // it, leaving the source editor as the only article view.
    if (options_.WithBrowser) {
        browser_ = new TPghWebBrowser;
        browser_->setObjectName("ArticleBrowser");
        article_tabs_->addTab(browser_, Text(kArticleTab));
    }
    source_ = new TPghSourceEditor;
    source_->setObjectName("SourceEditor");
    // The editor starts read-only; EditArticle unlocks it, and SaveArticle or DiscardEdits lock it
    // again.
    source_->setLexer(new TPghHighlighterHtml(source_));
    source_->setReadOnly(true);
    article_tabs_->addTab(source_, Text(kSourceTab));

    right_split_ = new QSplitter(Qt::Vertical);
    right_split_->setObjectName("RightSplitter");
    right_split_->addWidget(res_list_);
    right_split_->addWidget(article_tabs_);
    right_split_->setStretchFactor(1, 3);

    main_split_ = new QSplitter(Qt::Horizontal);
    main_split_->setObjectName("MainSplitter");
    main_split_->addWidget(left_split_);
    main_split_->addWidget(right_split_);
    main_split_->setStretchFactor(1, 3);
    setCentralWidget(main_split_);

    // Each dock gets an object name, which Qt's saved window state uses to find it again.
    auto make_dock = [this](const char* name, const QString& title, QWidget* content,
                            Qt::DockWidgetArea area) {
        auto* dock = new QDockWidget(title, this);
        dock->setObjectName(name);
        dock->setWidget(content);
        addDockWidget(area, dock);
        return dock;
    };
    attachments_ = new TPghAttaMgrListView;
    attachments_->setObjectName("Attachments");
    atta_dock_ = make_dock("AttachmentsDock", Text(kAttachmentsDock), attachments_,
                           Qt::BottomDockWidgetArea);
    bookmarks_ = new TPghBookMarkListView;
    bookmarks_->setObjectName("Bookmarks");
    bookmark_dock_ =
        make_dock("BookmarksDock", Text(kBookmarksDock), bookmarks_, Qt::RightDockWidgetArea);
    auto* search_box = new QWidget;
    auto* search_layout = new QVBoxLayout(search_box);
    search_layout->setContentsMargins(0, 0, 0, 0);
    search_text_ = new QLineEdit;
    search_text_->setObjectName("SearchText");
    search_text_->setPlaceholderText(Text(kSearchPlaceholder));
    search_results_ = new TPghSearchResultListView;
    search_results_->setObjectName("SearchResults");
    search_layout->addWidget(search_text_);
    search_layout->addWidget(search_results_);
    search_dock_ = make_dock("SearchDock", Text(kSearchDock), search_box, Qt::BottomDockWidgetArea);
    // Attachments and search share one tabbed area, with attachments on top at start.
    tabifyDockWidget(atta_dock_, search_dock_);
    atta_dock_->raise();
    resizeDocks({atta_dock_}, {170}, Qt::Vertical);
    resizeDocks({bookmark_dock_}, {230}, Qt::Horizontal);

    lib_list_->setHeaderLabels({Text(kColumnLibrary), Text(kColumnFile), Text(kColumnSize)});
    res_list_->setHeaderLabels(
        {Text(kColumnName), Text(kColumnModified), Text(kColumnSize), Text(kColumnType)});
    attachments_->setHeaderLabels(
        {Text(kColumnName), Text(kColumnModified), Text(kColumnType), Text(kColumnSize)});
    bookmarks_->setHeaderLabels({Text(kColumnBookmark), Text(kColumnType), Text(kColumnModified)});
    search_results_->setHeaderLabels(
        {Text(kColumnName), Text(kColumnModified), Text(kColumnMatch)});
    for (QTreeWidget* list :
         {static_cast<QTreeWidget*>(lib_list_), static_cast<QTreeWidget*>(bookmarks_),
          static_cast<QTreeWidget*>(search_results_)})
        list->setColumnCount(3);
    lib_list_->header()->resizeSection(0, 110);
    for (QTreeWidget* list :
         {static_cast<QTreeWidget*>(res_list_), static_cast<QTreeWidget*>(attachments_),
          static_cast<QTreeWidget*>(search_results_)})
        list->header()->resizeSection(0, 260);
}

void TPghMainForm::ConnectViews() {
    // Each report is passed to FollowReport with a kind word that it compares against.
    lib_list_->OnResAdded = [this](QObject*, IPghBaseResource* r) { FollowReport("added", r); };
    lib_list_->OnResUpdated = [this](QObject*, IPghBaseResource* r) { FollowReport("updated", r); };
    lib_list_->OnResDeleted = [this](QObject*, IPghBaseResource* r) { FollowReport("deleted", r); };
    lib_list_->OnSubResCleared = [this](QObject*, IPghBaseResource* r) {
        FollowReport("cleared", r);
    };
    lib_list_->OnResMoved = [this](QObject*, IPghBaseResource* r, IPghBaseResource* from,
                                   IPghBaseResource* to) {
        // Moves in libraries other than the active one are ignored; the contents list reloads when
        // it shows either the old or the new parent.
        if (!r || r->GetPghLibrary().Get() != CurrentLibrary().Get()) return;
        tree_->MoveResNode(r, from, to);
        const TPghResPtr root = res_list_->GetRootRes();
        if (root && (root.Get() == from || root.Get() == to)) res_list_->LoadAllRes();
    };
    lib_list_->OnSomeErrorFound = [this](QObject*, std::u16string_view msg) {
        // Library errors appear in the status bar for ten seconds instead of a dialog.
        statusBar()->showMessage(QString::fromStdU16String(std::u16string(msg)), 10000);
    };

    connect(lib_list_, &QTreeWidget::itemActivated, this, [this] {
        if (ComPtr<IPghLibrary> lib = lib_list_->GetSelectedLibrary()) ActivateLibrary(lib.Get());
    });
    // Choosing a resource other than the current one must first pass LeaveEditing, otherwise the
    // old selection is restored without a new report. A library node shows its root category, an
    // article goes to ShowArticle, which sets current_ itself, and any other node becomes the
    // contents list's root.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        TPghResPtr res = tree_->GetSelectedRes();
        if (!res) return;
        if (res.Get() != current_.Get() && !LeaveEditing()) {
            KeepShowingCurrent();
            return;
        }
        switch (res->GetResType()) {
            case kResTypeArticle:
                if (ComPtr<IPghArticle> a = res.Query<IPghArticle>()) ShowArticle(a.Get());
                break;
            case kResTypeLibrary:
                if (ComPtr<IPghLibrary> lib = res.Query<IPghLibrary>()) {
                    current_ = TPghResPtr(lib->GetRootCategory());
                    res_list_->SetRootRes(current_.Get());
                }
                break;
            default:
                current_ = res;
                res_list_->SetRootRes(res.Get());
                plugins_->SetCurrentRes(res.Get());
        }
        UpdateActions();
    });
    connect(res_list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        // An article selected in the contents list is shown at once; other kinds wait for
        // activation, so a single click does not change the list's root.
        TPghResPtr res = res_list_->GetSelectedRes();
        if (res && res->GetResType() == kResTypeArticle)
            if (ComPtr<IPghArticle> a = res.Query<IPghArticle>()) ShowArticle(a.Get());
        UpdateActions();
    });
    connect(res_list_, &QTreeWidget::itemActivated, this, [this] {
        TPghResPtr res = res_list_->GetSelectedRes();
        if (res && res->GetResType() != kResTypeArticle) ShowResource(res.Get());
    });
    connect(search_results_, &QTreeWidget::itemActivated, this, [this] {
        if (TPghResPtr res = search_results_->GetSelectedRes()) ShowResource(res.Get());
    });
    connect(bookmarks_, &QTreeWidget::itemActivated, this, [this] {
        if (TPghResPtr res = bookmarks_->GetSelectedBookMarkLinkedRes()) ShowResource(res.Get());
    });
    connect(search_text_, &QLineEdit::returnPressed, this,
            [this] { Search(search_text_->text().toStdU16String(), true); });
    for (QWidget* view : {static_cast<QWidget*>(tree_), static_cast<QWidget*>(res_list_)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { ShowContextMenu(view, pos); });
    }
    // An attachment's own menu: its properties.
    attachments_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is offered only while an attachment is selected, and its entry reuses the
    // properties action's text.
    connect(attachments_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        ComPtr<IPghAttachment> attachment = attachments_->GetSelectedAttachment();
        if (!attachment) return;
        QMenu menu(this);
        QAction* properties = menu.addAction(Action("actProperties")->text());
        if (menu.exec(attachments_->viewport()->mapToGlobal(pos)) == properties)
            ShowProperty(attachment.Get());
    });
}

// ---- libraries ----

ComPtr<IPghLibrary> TPghMainForm::CurrentLibrary() const {
    return lib_list_->ActiveLibrary();
}

// The library is looked up by its normalised path, so opening the same file twice reuses the
// list's entry; only a newly created library is added to the list, and it is then activated like
// any other.
bool TPghMainForm::OpenLibraryFile(const std::string& FileName) {
    const std::string path = NormalPath(FileName);
    std::error_code ec;
    if (!fs::is_regular_file(fs::u8path(path), ec)) {
        Fail(Text(kLibraryFileMissing).arg(QString::fromStdString(FileName)));
        return false;
    }
    const std::u16string wide = Utf8ToUtf16(path);
    ComPtr<IPghLibrary> lib = lib_list_->GetLibraryByFileName(wide);
    if (!lib) {
        try {
            lib = lib_list_->CreateLibrary(wide);
            // A failed database connection counts as no library and gets the shorter message.
            if (lib && !lib->ConnectDataBase()) lib = nullptr;
        } catch (const std::exception& e) {
            Fail(Text(kCannotOpenLibraryBecause)
                     .arg(QString::fromStdString(FileName), QString::fromUtf8(e.what())));
            return false;
        }
        if (!lib) {
            Fail(Text(kCannotOpenLibrary).arg(QString::fromStdString(FileName)));
            return false;
        }
        lib_list_->AddLibInfoItem(lib.Get());
    }
    return ActivateLibrary(lib.Get());
}

bool TPghMainForm::OpenArgument(const std::string& Argument) {
    // An empty argument succeeds without doing anything; InvokeCmd has already brought the window
    // forward.
    if (Argument.empty()) return true;
    const QUrl url(QString::fromStdString(Argument));
    // Text outside the pagehoard scheme is a library file: a file URL becomes its local path, and
    // any other text is used as given.
    if (url.scheme().compare(kPghSchemeName, Qt::CaseInsensitive) != 0)
        return OpenLibraryFile(url.isLocalFile() ? url.toLocalFile().toStdString() : Argument);
    // "pagehoard://Work.pgl/Article=7/": the first item names the library's file.
    std::string rest = Argument.substr(Argument.find("://") + 3);
    const std::string lib_name = rest.substr(0, rest.find('/'));
    std::string file;
    for (const std::string& known : recent_)
        if (fs::u8path(known).filename().string() == lib_name) file = known;
    if (file.empty()) {
        std::vector<std::u16string> found;
        lib_list_->SearchAllLibraryFiles(found);
        for (const std::u16string& f : found)
            if (fs::u8path(Utf16ToUtf8(f)).filename().string() == lib_name) file = Utf16ToUtf8(f);
    }
    if (file.empty()) {
        Fail(Text(kLibraryOfAddressNotFound).arg(QString::fromStdString(Argument)));
        return false;
    }
    if (!OpenLibraryFile(file)) return false;
    try {
        // The full address goes to the library in the system code page; a null result shows
        // nothing but still counts as success.
        ComPtr<IPghRootResource> target = CurrentLibrary()->GetResByUrl(Utf8ToSystem(Argument));
        if (ComPtr<IPghBaseResource> res = target ? target.Query<IPghBaseResource>() : nullptr)
            ShowResource(res.Get());
    } catch (const std::exception& e) {
        Fail(Text(kCannotShow).arg(QString::fromStdString(Argument), QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

bool TPghMainForm::NewLibraryFile(const std::string& FileName) {
    std::error_code ec;
    // Any existing path, file or not, is refused, so a library is not created over it.
    if (fs::exists(fs::u8path(FileName), ec)) {
        Fail(Text(kFileExists).arg(QString::fromStdString(FileName)));
        return false;
    }
    try {
        CreateLibraryFile(FileName);
    } catch (const std::exception& e) {
        Fail(Text(kCannotCreateLibrary)
                 .arg(QString::fromStdString(FileName), QString::fromUtf8(e.what())));
        return false;
    }
    return OpenLibraryFile(FileName);
}

// Switching to another library first passes LeaveEditing and clears every view; activating the
// current one again only refreshes them. With a browser each library is handed to the scheme once,
// tracked in served_. The library's path becomes the next start's CurrentLibrary and moves to the
// front of the recent list.
bool TPghMainForm::ActivateLibrary(IPghLibrary* Library) {
    if (!Library) return false;
    if (Library != CurrentLibrary().Get()) {
        if (!LeaveEditing()) return false;
        CloseLibraryViews();
    }
    lib_list_->SetActiveLibrary(Library);
    tree_->SetLibrary(Library);
    current_ = TPghResPtr(Library->GetRootCategory());
    res_list_->SetRootRes(current_.Get());
    bookmarks_->SetPghLibrary(Library);
    if (browser_ && std::find(served_.begin(), served_.end(), Library) == served_.end()) {
        AddSchemeLibrary(Library);
        served_.push_back(Library);
    }
    plugins_->SetCurrentLib(Library);
    const std::string path = LibraryPath(Library);
    SavePghRegistryInformation(kPghGeneralKey, "CurrentLibrary", Variant(path));
    RememberLibrary(path);
    setWindowTitle(Text(kAppTitleWithLibrary).arg(QString::fromStdU16String(Library->GetName())));
    UpdateActions();
    return true;
}

void TPghMainForm::CloseLibraryViews() {
    // Drops edits without asking; callers that need the question call LeaveEditing first. The
    // browser leaves edit mode and shows a blank page.
    editing_ = false;
    source_->SetArticle(nullptr);
    source_->setReadOnly(true);
    attachments_->SetArticle(nullptr);
    search_results_->ClearSearchResult();
    search_results_->SetSearchRes(nullptr);
    bookmarks_->SetPghLibrary(nullptr);
    res_list_->SetRootRes(nullptr);
    tree_->SetLibrary(nullptr);
    if (browser_) {
        browser_->SwitchToNomalMode();
        browser_->VisitUrl(u"about:blank");
    }
    current_ = nullptr;
}

void TPghMainForm::StopServingLibraries() {
    for (IPghLibrary* lib : served_) RemoveSchemeLibrary(lib);
    served_.clear();
}

void TPghMainForm::RememberLibrary(const std::string& FileName) {
    // Moves the name to the front, dropping an earlier copy, and keeps at most eight: remembering
    // B in [A, B, C] gives [B, A, C].
    std::erase(recent_, FileName);
    recent_.insert(recent_.begin(), FileName);
    if (recent_.size() > 8) recent_.resize(8);
    RebuildRecentMenu();
}

// Views, plug-ins, cached memory and the database connection are released before the dialog works
// on the file. Afterwards the library reconnects and is activated again whatever the outcome, so
// the window returns to it after a failed or cancelled rebuild. A caller may pass its own dialog;
// otherwise one is made and owned here.
TRebuildOutcome TPghMainForm::RebuildCurrentLibrary(TPghRebuildProgressDialog* Dialog) {
    ComPtr<IPghLibrary> lib = CurrentLibrary();
    if (!lib) return TRebuildOutcome::kFailed;
    // Cancelling the save question is reported as a cancelled rebuild before anything has been
    // closed.
    if (!LeaveEditing()) return TRebuildOutcome::kCancelled;
    const std::string path = LibraryPath(lib.Get());
    // The rebuild needs the file to itself: every view lets go and the connection closes.
    CloseLibraryViews();
    plugins_->SetCurrentLib(nullptr);
    lib->FreeAllMemorys();
    lib->CloseDatabase();
    std::unique_ptr<TPghRebuildProgressDialog> own;
    if (!Dialog) {
        own = std::make_unique<TPghRebuildProgressDialog>(this);
        Dialog = own.get();
    }
    std::string message;
    const TRebuildOutcome outcome = Dialog->Run(path, &message);
    lib->ConnectDataBase();
    ActivateLibrary(lib.Get());
    switch (outcome) {
        case TRebuildOutcome::kDone:
            statusBar()->showMessage(Text(kLibraryRebuilt), 5000);
            break;
        case TRebuildOutcome::kCancelled:
            statusBar()->showMessage(Text(kRebuildCancelled), 5000);
            break;
        case TRebuildOutcome::kInUse:
            Fail(Text(kLibraryInUse));
            break;
        case TRebuildOutcome::kFailed:
            Fail(Text(kRebuildFailed).arg(QString::fromStdString(message)));
            break;
    }
    return outcome;
}

// ---- resources ----

TPghResPtr TPghMainForm::CurrentCategory() const {
    // An article's parent stands in for it, so new items and searches go beside the shown article;
    // any other current_ is returned as is, which need not be a category.
    TPghResPtr res = current_;
    if (res && res->GetResType() == kResTypeArticle) res = res->GetParent();
    return res;
}

TPghResArray TPghMainForm::SelectedResources() const {
    // The contents list's selection wins unless it is empty, or the tree has focus while the list
    // does not.
    TPghResArray items = res_list_->GetSelectedResArray();
    if (items.empty() || (!res_list_->hasFocus() && tree_->hasFocus()))
        items = tree_->GetSelectedResArray();
    return items;
}

void TPghMainForm::ShowResource(IPghBaseResource* Res) {
    if (!Res) return;
    // Attachments skip the question here because showing their parent article asks it.
    if (Res != current_.Get() && Res->GetResType() != kResTypeAttachment && !LeaveEditing()) {
        KeepShowingCurrent();
        return;
    }
    ComPtr<IPghLibrary> lib = Res->GetPghLibrary();
    // A resource of another library activates that library first; if that is refused, nothing is
    // shown.
    if (lib && lib.Get() != CurrentLibrary().Get() && !ActivateLibrary(lib.Get())) return;
    switch (Res->GetResType()) {
        case kResTypeLibrary:
            // A library is shown through its root category, which takes the default branch on the
            // second call.
            if (lib) ShowResource(TPghResPtr(lib->GetRootCategory()).Get());
            return;
        case kResTypeAttachment:
            if (TPghResPtr parent = Res->GetParent()) {
                // The parent article is shown first, then the attachment is selected in its list
                // and its dock raised.
                ShowResource(parent.Get());
                if (ComPtr<IPghAttachment> a =
                        ComPtr<IPghBaseResource>(Res).Query<IPghAttachment>())
                    attachments_->SetSelectedAttachment(a.Get());
                atta_dock_->raise();
            }
            return;
        case kResTypeArticle: {
            TPghResPtr parent = Res->GetParent();
            // The contents list moves to the article's category so that the article can be
            // selected there.
            if (parent) res_list_->SetRootRes(parent.Get());
            res_list_->SetSelectedRes(Res);
            RevealInTree(Res);
            if (ComPtr<IPghArticle> a = ComPtr<IPghBaseResource>(Res).Query<IPghArticle>())
                ShowArticle(a.Get());
            return;
        }
        default:
            RevealInTree(Res);
            current_ = TPghResPtr(Res);
            res_list_->SetRootRes(Res);
            plugins_->SetCurrentRes(Res);
            UpdateActions();
    }
}

void TPghMainForm::RevealInTree(IPghBaseResource* Res) {
    // The tree makes its nodes on expansion: every ancestor is expanded first, top down.
    std::vector<TPghResPtr> ancestors;
    // At most 256 ancestors are collected, nearest first; the reverse loop then expands from the
    // root down, skipping nodes the tree cannot find.
    for (TPghResPtr p = Res->GetParent(); p && ancestors.size() < 256; p = p->GetParent())
        ancestors.push_back(p);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        if (TPghResNode* node = tree_->SearchNodeByID(it->Get()))
            tree_->expand(tree_->IndexOf(node));
    tree_->SetSelectedRes(Res);
}

void TPghMainForm::ShowArticle(IPghArticle* Article) {
    if (!Article) return;
    // Showing the article already shown does nothing, so it never asks the save question about
    // itself.
    if (current_.Get() == static_cast<IPghBaseResource*>(Article)) return;
    if (!LeaveEditing()) {
        KeepShowingCurrent();
        return;
    }
    current_ = TPghResPtr(Article);
    source_->SetArticle(Article);
    attachments_->SetArticle(Article);
    if (browser_) {
        // The source editor and attachment list follow the article even without a browser; with
        // one, the browser loads the article's address and comes to the front.
        browser_->VisitUrl(Article->GetVisitUrl());
        article_tabs_->setCurrentWidget(browser_);
    }
    plugins_->SetCurrentRes(Article);
    UpdateActions();
}

TPghResPtr TPghMainForm::NewCategory(std::u16string_view Name) {
    TPghResPtr parent = CurrentCategory();
    // New items need a category: when current_ is a recycle bin or nothing, null is returned and
    // nothing is created.
    if (!parent || parent->GetResType() != kResTypeCategory) return nullptr;
    try {
        return tree_->AddNewCategory(parent.Get(), Name);
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
        return nullptr;
    }
}

TPghResPtr TPghMainForm::NewArticle(std::u16string_view Name, std::u16string_view Content) {
    TPghResPtr parent = CurrentCategory();
    if (!parent || parent->GetResType() != kResTypeCategory) return nullptr;
    try {
        return tree_->AddNewArticle(parent.Get(), Name, Content);
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
        return nullptr;
    }
}

std::int32_t TPghMainForm::RecycleSelected() {
    return RemoveSelected(true);
}

std::int32_t TPghMainForm::DeleteSelected() {
    return RemoveSelected(false);
}

// Uses the selection rule of SelectedResources; the result is the count DeleteRes reports, or zero
// on an exception.
std::int32_t TPghMainForm::RemoveSelected(bool ToRecycleBin) {
    TPghResArray items = SelectedResources();
    if (items.empty()) return 0;
    try {
        return res_list_->DeleteRes(items, ToRecycleBin);
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
        return 0;
    }
}

std::int32_t TPghMainForm::RestoreSelected() {
    ComPtr<IPghLibrary> lib = CurrentLibrary();
    if (!lib) return 0;
    ComPtr<IPghRecycleBin> bin = lib->GetRecycleBin();
    std::int32_t restored = 0;
    try {
        // Only items directly inside the recycle bin are restored, one count per successful
        // ReCallRes; an exception keeps the count reached so far.
        for (const TPghResPtr& r : SelectedResources()) {
            TPghResPtr parent = r->GetParent();
            if (parent && parent->GetResType() == kResTypeRecycleBin && bin->ReCallRes(r.Get()))
                ++restored;
        }
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
    }
    return restored;
}

void TPghMainForm::EmptyRecycleBin() {
    try {
        tree_->EmptyRecycleBin();
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
    }
}

// In the browser tab editing_ follows whether the browser accepted edit mode; otherwise the source
// editor is unlocked and the result is true.
bool TPghMainForm::EditArticle() {
    if (!current_ || current_->GetResType() != kResTypeArticle) return false;
    if (browser_ && article_tabs_->currentWidget() == browser_) {
        editing_ = browser_->SwitchToEditMode();
        UpdateActions();
        return editing_;
    }
    article_tabs_->setCurrentWidget(source_);
    source_->setReadOnly(false);
    editing_ = true;
    UpdateActions();
    return true;
}

// Browser edits are written only when the document changed and returned non-empty HTML; clearing
// and setting the article then reloads the source editor. Source edits go through SetSource and
// the browser refreshes to show them. An exception leaves editing_ set, so the edits stay.
bool TPghMainForm::SaveArticle() {
    if (!editing_ || !current_) return false;
    ComPtr<IPghArticle> article = current_.Query<IPghArticle>();
    if (!article) return false;
    try {
        if (browser_ && browser_->Mode() == nwmEditMode) {
            if (browser_->GetHtmlDocumentChanged()) {
                const std::u16string html = browser_->GetHtmlSource();
                if (!html.empty()) article->SetContent(Variant(html));
            }
            browser_->Save();
            browser_->SwitchToNomalMode();
            source_->SetArticle(nullptr);
            source_->SetArticle(article.Get());
        } else {
            source_->SetSource(source_->text().toStdU16String());
            source_->setReadOnly(true);
            if (browser_) browser_->Refresh();
        }
    } catch (const std::exception& e) {
        Fail(Text(kSaveFailed).arg(QString::fromUtf8(e.what())));
        return false;
    }
    editing_ = false;
    UpdateActions();
    return true;
}

bool TPghMainForm::EditsChanged() {
    // In the browser's edit mode the browser's change flag decides; otherwise the editor's text is
    // compared with the source it loaded.
    if (browser_ && browser_->Mode() == nwmEditMode) return browser_->GetHtmlDocumentChanged();
    return source_->text().toStdU16String() != source_->GetSource();
}

void TPghMainForm::DiscardEdits() {
    if (!editing_) return;
    editing_ = false;
    ComPtr<IPghArticle> article = current_ ? current_.Query<IPghArticle>() : nullptr;
    // Clearing and then setting the article reloads the stored source, dropping the typed text.
    source_->SetArticle(nullptr);
    source_->SetArticle(article.Get());
    source_->setReadOnly(true);
    if (browser_ && browser_->Mode() == nwmEditMode) {
        browser_->SwitchToNomalMode();
        browser_->Refresh();
    }
    UpdateActions();
}

// True lets the caller go on: not editing, nothing changed, saved, or discarded. Unchanged edits
// are dropped silently, OnAskSaveEdits replaces the message box when set, and a failed save or
// Cancel gives false.
bool TPghMainForm::LeaveEditing() {
    if (!editing_) return true;
    if (!EditsChanged()) {
        DiscardEdits();
        return true;
    }
    const QString title = current_ ? QString::fromStdU16String(current_->GetName()) : QString();
    TPghEditAnswer answer = TPghEditAnswer::kCancel;
    if (OnAskSaveEdits) {
        answer = OnAskSaveEdits(title);
    } else {
        QMessageBox box(QMessageBox::Question, Text(kAppName), Text(kSaveEditsQuestion).arg(title),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.setObjectName("SaveEditsBox");
        box.button(QMessageBox::Save)->setText(Text(kSaveEditsSave));
        box.button(QMessageBox::Discard)->setText(Text(kSaveEditsDiscard));
        box.button(QMessageBox::Cancel)->setText(Text(kSaveEditsCancel));
        box.setDefaultButton(QMessageBox::Save);
        const int pressed = box.exec();
        answer = pressed == QMessageBox::Save      ? TPghEditAnswer::kSave
                 : pressed == QMessageBox::Discard ? TPghEditAnswer::kDiscard
                                                   : TPghEditAnswer::kCancel;
    }
    switch (answer) {
        case TPghEditAnswer::kSave:
            return SaveArticle();
        case TPghEditAnswer::kDiscard:
            DiscardEdits();
            return true;
        case TPghEditAnswer::kCancel:
            break;
    }
    return false;
}

void TPghMainForm::KeepShowingCurrent() {
    // The views go back to what the window shows, without reporting it again.
    const QSignalBlocker tree_signals(tree_->selectionModel());
    const QSignalBlocker list_signals(res_list_);
    if (current_) {
        tree_->SetSelectedRes(current_.Get());
        res_list_->SetSelectedRes(current_.Get());
    }
    tree_->viewport()->update();
}

void TPghMainForm::Search(std::u16string_view Text, bool InContent) {
    // Searches under CurrentCategory and does nothing when the window shows nothing; the box is
    // filled so it shows the searched text whatever started the search.
    TPghResPtr where = CurrentCategory();
    if (!where) return;
    search_text_->setText(QString::fromStdU16String(std::u16string(Text)));
    search_results_->SetSearchRes(where.Get());
    TPghSearchOptions options{true, InContent, true, false};
    search_dock_->show();
    search_dock_->raise();
    try {
        search_results_->Search(Text, options, nullptr);
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
    }
}

// ---- the view hosts' operations ----

bool TPghMainForm::RunImpExp(const char* Member, IPghBaseResource* Res) {
    // A new import/export server is created by ProgID for each call and the named member gets the
    // resource or null; its result tells whether a dialog was shown, and any failure is reported
    // as false.
    try {
        ComPtr<IDispatch> server = CreateAutomationObject(kPghImpExpMgrProgId);
        Variant shown =
            InvokeByName(server.Get(), Member, {Res ? Variant::Unknown(Res) : Variant::Null()});
        return shown.ToBool();
    } catch (const std::exception& e) {
        Fail(Text(kImpExpUnavailable).arg(QString::fromUtf8(e.what())));
        return false;
    }
}

void TPghMainForm::EmailRes(IPghBaseResource* Res) {
    RunImpExp("ShowEmailArticleDialog", Res);
}

void TPghMainForm::ImportRes(IPghBaseResource* Res) {
    // Imports go only into categories.
    if (!Res || Res->GetResType() != kResTypeCategory) return;
    RunImpExp("ShowImportDialog", Res);
}

void TPghMainForm::ExportRes(IPghBaseResource* Res) {
    if (Res) RunImpExp("ShowExportDialog", Res);
}

void TPghMainForm::ShowProperty(IPghBaseResource* Res) {
    if (!Res) return;
    TPghPropertyDialog dialog(Res, this);
    // The dialog reports through the window's error hook when one is set.
    if (OnError) dialog.OnError = OnError;
    dialog.exec();
}

void TPghMainForm::SearchRes(IPghBaseResource* Res) {
    if (!Res) return;
    search_results_->SetSearchRes(Res);
    search_dock_->show();
    search_dock_->raise();
    search_text_->setFocus();
}

void TPghMainForm::BookMarkRes(IPghBaseResource* Res) {
    if (!Res) return;
    QString name = QString::fromStdU16String(Res->GetName());
    // The resource's name is the default; a cancelled prompt adds nothing.
    if (!AskText(Text(kBookmarkTitle), Text(kBookmarkPrompt), false, &name)) return;
    try {
        bookmarks_->AddRes2BookMark(Res, name.toStdU16String());
        bookmark_dock_->show();
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
    }
}

void TPghMainForm::SetRootRes(IPghBaseResource* Res) {
    res_list_->SetRootRes(Res);
}

// ---- commands of other programs ----

Variant TPghMainForm::InvokeCmd(std::int32_t, std::int32_t, std::u16string_view Cmd,
                                const std::vector<Variant>& Params) {
    // Missing parameters read as integer zero, so a short call acts like one padded with zeros.
    auto param = [&Params](std::size_t i) { return i < Params.size() ? Params[i] : Variant(0); };
    // True only while the window is visible and not minimised.
    if (Cmd == u"GetShowUI") return Variant(isVisible() && !isMinimized());
    if (Cmd == u"SetShowUI") {
        if (param(0).ToBool()) {
            showNormal();
            raise();
            activateWindow();
        } else {
            hide();
        }
        return Variant();
    }
    // The window comes forward before opening, so the empty argument from a bare second start only
    // raises it.
    if (Cmd == u"OpenArgument") {
        showNormal();
        raise();
        activateWindow();
        return Variant(OpenArgument(param(0).ToUtf8()));
    }
    // The ExtLib commands name a resource of the current library by parameters 0 and 1, and do
    // nothing without a library or a match.
    ComPtr<IPghLibrary> lib = CurrentLibrary();
    if (Cmd == u"ExtLibAddRes") {
        if (!lib) return Variant();
        TPghResPtr parent = lib->GetResByID(param(0).ToInt(), param(1).ToInt());
        ComPtr<IPghCategory> category = parent ? parent.Query<IPghCategory>() : nullptr;
        if (category) category->CheckNewAddedRes(param(2).ToInt(), param(3).ToInt());
        return Variant();
    }
    if (Cmd == u"ExtLibUpdateRes") {
        if (!lib) return Variant();
        TPghResPtr res = lib->GetResByID(param(0).ToInt(), param(1).ToInt());
        if (!res) return Variant();
        res->Refresh();
        lib->ResUpdated(res.Get());
        // The shown article is reloaded only while not being edited, so unsaved edits are not
        // replaced.
        if (res.Get() == current_.Get() && !editing_) {
            ComPtr<IPghArticle> article = res.Query<IPghArticle>();
            source_->SetArticle(nullptr);
            source_->SetArticle(article.Get());
            if (browser_) browser_->Refresh();
        }
        return Variant();
    }
    // Unknown commands answer an empty variant.
    return Variant();
}

// ---- reports of the current library ----

void TPghMainForm::FollowReport(const char* Kind, IPghBaseResource* Res) {
    if (!Res) return;
    ComPtr<IPghLibrary> lib = CurrentLibrary();
    // Reports about other libraries are ignored.
    if (!lib || Res->GetPghLibrary().Get() != lib.Get()) return;
    const std::string kind = Kind;
    const TPghResPtr root = res_list_->GetRootRes();
    if (kind == "added") {
        if (Res->GetResType() == kResTypeCategory)
            tree_->AddNewCategoryNode(Res);
        else if (Res->GetResType() == kResTypeArticle)
            tree_->AddNewArticleNode(Res);
        TPghResPtr parent = Res->GetParent();
        // The contents list reloads only when it shows the new item's parent.
        if (root && parent && root.Get() == parent.Get()) res_list_->LoadAllRes();
    } else if (kind == "updated") {
        tree_->UpdateResNode(Res);
        res_list_->UpdateResNode(Res);
    } else if (kind == "deleted") {
        // current_ falls back to the deleted resource's parent as CurrentCategory finds it.
        if (Res == current_.Get()) {
            // The article is gone, and its edits with it.
            DiscardEdits();
            source_->SetArticle(nullptr);
            attachments_->SetArticle(nullptr);
            current_ = CurrentCategory();
        }
        tree_->DeleteResNode(Res);
        // Any deletion or clearing reloads the contents list whenever it has a root.
        if (root) res_list_->LoadAllRes();
    } else if (kind == "cleared") {
        tree_->ClearSubRes(Res);
        if (root) res_list_->LoadAllRes();
    }
    UpdateActions();
}

// ---- window ----

void TPghMainForm::Fail(const QString& Message) {
    // When set, OnError takes every message instead of a warning box.
    if (OnError) {
        OnError(Message);
        return;
    }
    QMessageBox::warning(this, Text(kAppName), Message);
}

bool TPghMainForm::AskText(const QString& Title, const QString& Label, bool Password,
                           QString* Text) {
    // Text holds the default on entry and the answer on success; it is left unchanged when
    // cancelled.
    if (OnAskText) return OnAskText(Title, Label, Password, Text);
    bool ok = false;
    const QString answer = QInputDialog::getText(
        this, Title, Label, Password ? QLineEdit::Password : QLineEdit::Normal, *Text, &ok);
    if (ok) *Text = answer;
    return ok;
}

void TPghMainForm::closeEvent(QCloseEvent* event) {
    // Closing is refused when the save question is cancelled, and window settings are saved only
    // on an actual close.
    if (!LeaveEditing()) {
        event->ignore();
        return;
    }
    SaveWindowSettings();
    QMainWindow::closeEvent(event);
}

}  // namespace pgh
