#pragma once
// TPghMainForm: the main window. The library list and the category tree on the left, the
// contents list above the article on the right (the article in the web view, its HTML source
// in a second tab), attachments, bookmarks and search results as dock widgets, and the panels
// and pages of the registered plug-ins. The window keeps the views in step with the current
// library's change reports, carries out the views' commands from its menus, tool bar and
// context menus, and answers the commands other programs send through the automation object
// (app_automation.h).
//
// Thread: the user-interface thread.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/rebuild_dialog.h"
#include "platform/com/variant.h"
#include "runtime/model/resource_interfaces.h"
#include "runtime/model/resource_records.h"

class QAction;
class QDockWidget;
class QMenu;
class QSplitter;
class QTabWidget;
class QLineEdit;

namespace pgh {

class TPghLibMgrListView;
class TPghResourceTree;
class TPghResMgrListView;
class TVelmWebBrowser;
class TVelmPghSourceEditor;
class TPghAttaMgrListView;
class TPghBookMarkListView;
class TPghSearchResultListView;
class TPghPluginHost;

// The answer to "the article was edited: save it?".
enum class TPghEditAnswer { kSave, kDiscard, kCancel };

struct TPghMainFormOptions {
    // The article in the web view; without it (no display for the browser engine) the article
    // shows in the source view alone.
    bool WithBrowser = true;
    bool WithPlugins = true;
};

class TPghMainForm : public QMainWindow {
  public:
    explicit TPghMainForm(const TPghMainFormOptions& Options = {}, QWidget* Parent = nullptr);
    ~TPghMainForm() override;

    // Libraries (file names UTF-8). Failures are reported through OnError and return false.
    bool OpenLibraryFile(const std::string& FileName);
    // A library file, or a "pagehoard://" address of a library on the search path or among the
    // recent ones, whose resource is then shown.
    bool OpenArgument(const std::string& Argument);
    bool NewLibraryFile(const std::string& FileName);
    ComPtr<IPghLibrary> CurrentLibrary() const;
    std::vector<std::string> RecentLibraries() const { return recent_; }
    // Closes the current library, rebuilds its file with the progress dialog and opens it again.
    TRebuildOutcome RebuildCurrentLibrary(TPghRebuildProgressDialog* Dialog = nullptr);

    // Resources.
    void ShowResource(IPghBaseResource* Res);
    TPghResPtr CurrentResource() const { return current_; }
    TPghResPtr CurrentCategory() const;
    // The selection of the contents list when it has one, else the tree's.
    TPghResArray SelectedResources() const;
    TPghResPtr NewCategory(std::u16string_view Name);
    TPghResPtr NewArticle(std::u16string_view Name, std::u16string_view Content = u"");
    std::int32_t RecycleSelected();
    std::int32_t DeleteSelected();
    std::int32_t RestoreSelected();
    void EmptyRecycleBin();
    // Edit mode of the current article, and storing its edits.
    bool EditArticle();
    bool SaveArticle();
    bool Editing() const { return editing_; }
    void Search(std::u16string_view Text, bool InContent);

    // The view hosts' operations.
    void EmailRes(IPghBaseResource* Res);
    void ImportRes(IPghBaseResource* Res);
    void ExportRes(IPghBaseResource* Res);
    void ShowProperty(IPghBaseResource* Res);
    void SearchRes(IPghBaseResource* Res);
    void BookMarkRes(IPghBaseResource* Res);
    void SetRootRes(IPghBaseResource* Res);

    // A command of another program (see app_automation.h).
    Variant InvokeCmd(std::int32_t FromServer, std::int32_t ToServer, std::u16string_view Cmd,
                      const std::vector<Variant>& Params);

    // Layout, splitters and the library list kept in the settings tree.
    void SaveWindowSettings();
    void RestoreWindowSettings();

    TPghLibMgrListView* LibraryList() const { return lib_list_; }
    TPghResourceTree* Tree() const { return tree_; }
    TPghResMgrListView* ContentsList() const { return res_list_; }
    TVelmWebBrowser* Browser() const { return browser_; }
    TVelmPghSourceEditor* SourceEditor() const { return source_; }
    TPghAttaMgrListView* Attachments() const { return attachments_; }
    TPghBookMarkListView* Bookmarks() const { return bookmarks_; }
    TPghSearchResultListView* SearchResults() const { return search_results_; }
    QTabWidget* ArticleTabs() const { return article_tabs_; }
    TPghPluginHost& Plugins() const { return *plugins_; }
    // The action with this object name ("actNewCategory", ...), or null.
    QAction* Action(const QString& Name) const;

    // How failures reach the user; a message box unless replaced.
    std::function<void(const QString& Message)> OnError;
    // Asks for a text (a name, a password); the input dialog unless replaced. False: cancelled.
    std::function<bool(const QString& Title, const QString& Label, bool Password, QString* Text)>
        OnAskText;
    // Asks whether the edits of the article (its title given) are to be saved before the window
    // leaves it; a message box unless replaced.
    std::function<TPghEditAnswer(const QString& Title)> OnAskSaveEdits;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateViews();
    void CreateActions();
    void CreateMenus();
    void ConnectViews();
    void ShowContextMenu(QWidget* View, const QPoint& Pos);
    void UpdateActions();

    // False when the user kept the article being edited (the library stays as it was).
    bool ActivateLibrary(IPghLibrary* Library);
    std::int32_t RemoveSelected(bool ToRecycleBin);
    void ShowArticle(IPghArticle* Article);
    void RevealInTree(IPghBaseResource* Res);
    void FollowReport(const char* Kind, IPghBaseResource* Res);
    void RememberLibrary(const std::string& FileName);
    void RebuildRecentMenu();
    void Fail(const QString& Message);
    bool AskText(const QString& Title, const QString& Label, bool Password, QString* Text);
    // Before the window leaves the article being edited (for another resource, another library,
    // a rebuild or closing): asks whether to save changed edits and saves or drops them. False
    // when the user cancels (or the save failed): the window stays where it is.
    bool LeaveEditing();
    // Ends edit mode without storing: both views show the stored article again.
    void DiscardEdits();
    // Puts the tree's and the list's selection back on the resource the window shows.
    void KeepShowingCurrent();
    bool EditsChanged();
    bool RunImpExp(const char* Member, IPghBaseResource* Res);
    void CloseLibraryViews();
    // The browser's "pagehoard" scheme serves the libraries the window opened until it lets go
    // of them (the list of served libraries holds a reference to each).
    void StopServingLibraries();

    TPghMainFormOptions options_;
    QSplitter* main_split_ = nullptr;
    QSplitter* left_split_ = nullptr;
    QSplitter* right_split_ = nullptr;
    TPghLibMgrListView* lib_list_ = nullptr;
    TPghResourceTree* tree_ = nullptr;
    TPghResMgrListView* res_list_ = nullptr;
    QTabWidget* article_tabs_ = nullptr;
    TVelmWebBrowser* browser_ = nullptr;  // none without the browser
    TVelmPghSourceEditor* source_ = nullptr;
    TPghAttaMgrListView* attachments_ = nullptr;
    TPghBookMarkListView* bookmarks_ = nullptr;
    TPghSearchResultListView* search_results_ = nullptr;
    QLineEdit* search_text_ = nullptr;
    QDockWidget* atta_dock_ = nullptr;
    QDockWidget* bookmark_dock_ = nullptr;
    QDockWidget* search_dock_ = nullptr;
    QMenu* recent_menu_ = nullptr;
    std::map<QString, QAction*> actions_;
    std::unique_ptr<TPghPluginHost> plugins_;
    TPghResPtr current_;                // the resource the window shows
    std::vector<std::string> recent_;   // most recent first
    std::vector<IPghLibrary*> served_;  // added to the scheme's libraries; held there
    bool editing_ = false;              // the article is in edit mode
};

}  // namespace pgh
