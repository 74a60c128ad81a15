#pragma once
// TForm_Bookmark: the bookmark plug-in's dockable panel. It lists the bookmarks of the host's
// current library, adds the host's current resource as a bookmark, renames and removes
// bookmarks, and asks the host to show a bookmarked resource.
//
// The host talks to the form through IPghForm (the form is its own IPghForm; the count only
// counts, see widget_com.h) and gets answers through the notification interface it hands over
// (ExtNotify). The form calls the notification's InvokeCmd: through IPghForm when the host's
// object has it, else late-bound by name through IDispatch.
//
// Owner: the plug-in's automation object (TPghBookMarkMgrServer) while undocked; a host that
// docks it reparents it, and the automation object still frees it when it goes.
// Thread: the user-interface thread.

#include <QWidget>

#include "platform/com/com_ptr.h"
#include "runtime/model/pgh_form.h"
#include "runtime/model/resource_interfaces.h"
#include "runtime/views/bookmark_list_view.h"
#include "runtime/views/widget_com.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidgetItem;

namespace pgh {

// The plug-in's own server number and the host's resource view.
inline constexpr std::int32_t kBookMarkServerID = 14;
inline constexpr std::int32_t kHostServerID = 15;

class TForm_Bookmark : public QWidget, public TWidgetCom<IPghForm> {
  public:
    explicit TForm_Bookmark(QWidget* Parent = nullptr);
    ~TForm_Bookmark() override;
    TForm_Bookmark(const TForm_Bookmark&) = delete;
    TForm_Bookmark& operator=(const TForm_Bookmark&) = delete;

    // IPghForm
    HRESULT GetForm(QWidget** Form) override;
    HRESULT GetMenuItem(std::int32_t Index, QAction** Item) override;
    HRESULT GetExtraObject(std::int32_t Index, IUnknown** Object) override;
    HRESULT SetExtNotify(IUnknown* Notify) override;
    HRESULT InvokeCmd(std::int32_t PageIndex, std::int32_t FromServerID, std::int32_t ToServerID,
                      BSTR Cmd, VARIANT Param1, VARIANT Param2, VARIANT Param3, VARIANT Param4,
                      VARIANT Param5, VARIANT Param6, VARIANT* Result) override;

    // The command handler behind both InvokeCmd entries.
    Variant HandleCmd(std::int32_t FromServerID, std::int32_t ToServerID, std::u16string_view Cmd,
                      const VARIANT& Param1);

    bool Active() const { return active_; }
    TPghResPtr CurrentRes() const { return current_res_; }
    void SwitchPage(bool On);
    // The enabling rules of the actions (run whenever what they depend on changes, and only
    // while switched on).
    void UpdateActions();

    void AddBookMark();
    void LocateBookMark();
    void RemoveBookMark();
    void StartRename();

    QLineEdit* Edit_BookMarkName;
    QPushButton* Btn_BookMarkAdd;
    TPghBookMarkListView* ListView_BookMark;
    QPushButton* Btn_BookMarkShow;
    QPushButton* Btn_BookMarkRename;
    QPushButton* Btn_BookMarkRemove;

    QAction* Act_Bookmark;
    QAction* Act_BookmarkAdd;
    QAction* Act_BookmarkRemove;
    QAction* Act_BookmarkLocate;
    QAction* Act_BookmarkRename;
    QAction* Act_BookmarkExisting;
    QMenu* PopupMenu;        // holds the plug-in's submenu
    QMenu* BookmarkSubMenu;  // Add, Locate, Rename, Remove, a separator, Existing

  protected:
    void resizeEvent(QResizeEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

  private:
    QAction* NewAction(const char* Name, const char* Caption, const char* Hint);
    void LayoutControls();
    void RowEdited(QTreeWidgetItem* Row, int Column);
    void NotifyHost(const Variant& Res);

    QWidget* top_;
    QWidget* middle_;
    QWidget* bottom_;
    QLabel* name_label_;
    QLabel* list_label_;
    TPghResPtr current_res_;
    ComPtr<IUnknown> ext_notify_;
    bool active_ = false;
    bool renaming_ = false;  // a row's caption is being edited by Act_BookmarkRename
};

}  // namespace pgh
