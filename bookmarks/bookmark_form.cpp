/*
 * A tool window that makes, lists, renames, locates and removes the bookmarks of a library, driven
 * by a host through IPghForm. The host's commands reach HandleCmd through InvokeCmd and set the
 * library shown in ListView_BookMark, the resource current_res_ that a new bookmark is made for,
 * and whether the page is switched on (active_). Each user action is one QAction shared by a
 * button and the popup submenu, so UpdateActions and SwitchPage enable or disable both at once.
 * Locating sends the bookmarked resource back to the host held in ext_notify_, and a
 * std::exception thrown by the library during an action is shown in a message box.
 */
#include "bookmarks/bookmark_form.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <exception>

#include "bookmarks/bookmark_texts.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/views/docker_panel.h"
#include "runtime/widgets/message_box.h"
#include "runtime/widgets/window_helpers.h"

namespace pgh {
namespace {

namespace texts = bookmark_texts;

// The texts in bookmark_texts are UTF-8 C strings, and every caption and hint goes through this
// function.
QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Help keywords are read by the host's help system from this property.
constexpr const char* kHelpKeywordProperty = "HelpKeyword";
// The form's own tag, and that of the menu item it hands to the host.
constexpr int kFormTag = 3;
constexpr int kMenuItemTag = 2;

// Strip heights, in pixels.
constexpr int kTopStripHeight = 89;
constexpr int kBottomStripHeight = 33;
// The bottom strip's buttons and the room around and between them, in pixels.
constexpr int kButtonWidth = 75;
constexpr int kEdge = 8;
constexpr int kButtonGap = 4;
// The narrowest form that shows its three bottom buttons whole.
constexpr int kLeastWidth = 2 * kEdge + 3 * kButtonWidth + 2 * kButtonGap;

// The interface a variant holds (by reference too); false when it holds none. An empty or null
// variant is no interface at all (Object null, true).
bool InterfaceOf(const VARIANT& Value, ComPtr<IUnknown>& Object) {
    // VariantCopyInd reads a VT_BYREF variant through its pointer into v, so a variant that refers
    // to an interface is handled like one that holds it; a failed copy counts as no interface.
    Variant v;
    if (FAILED(VariantCopyInd(&v, &Value))) return false;
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            Object = nullptr;
            return true;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            Object = v.punkVal;
            return true;
        default:
            return false;
    }
}

template <class I>
ComPtr<I> Query(IUnknown* Object) {
    ComPtr<I> result;
    // A null Object or a failed QueryInterface leaves the result null, so callers test the pointer
    // instead of an HRESULT.
    if (Object) Object->QueryInterface(I::kIid, result.ReleaseAndGetVoidAddress());
    return result;
}

// Whether the library still has the resource a bookmark was made for.
bool StillExists(IPghLibrary* Library, IPghBaseResource* Res) {
    if (!Library || !Res) return false;
    try {
        // Looks the resource up again by type and ID instead of relying on Res, which the bookmark
        // list can still hold after the row is gone; a lookup that throws counts as gone.
        return Library->GetResByID(Res->GetResType(), Res->GetID()) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

// Runs a user's action; a failure of the library becomes a message instead of leaving the
// event loop.
template <class F>
void Guarded(F&& Action) {
    // Only std::exception is caught here; any other exception still propagates. The message box
    // blocks until the user closes it.
    try {
        Action();
    } catch (const std::exception& e) {
        PghMessageBox(e.what(), kSMsgDlgError, pghError, {pghbOK});
    }
}

// The button copies the action's text and enabled state now and follows later changes through
// changed; a click triggers the action, so the button and the menu item run the same handler.
void BindButton(QPushButton* Button, QAction* Action) {
    Button->setText(Action->text());
    Button->setEnabled(Action->isEnabled());
    QObject::connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
    QObject::connect(Action, &QAction::changed, Button,
                     [Button, Action] { Button->setEnabled(Action->isEnabled()); });
}

}  // namespace

TForm_Bookmark::TForm_Bookmark(QWidget* Parent) : QWidget(Parent, Qt::Tool) {
    setObjectName("Form_Bookmark");
    setWindowTitle(Text(texts::kFormCaption));
    setProperty("Tag", kFormTag);
    setProperty(kDockDragAutomaticProperty, true);
    QFont f(Text(texts::kFontName));
    f.setPixelSize(12);
    setFont(f);
    resize(330, 479);
    // kLeastWidth is 2*8 + 3*75 + 2*4 = 249 pixels; at that width LayoutControls places the Remove
    // button so that it ends 8 pixels before the right edge.
    setMinimumWidth(kLeastWidth);

    // Act_Bookmark has no triggered handler; it only lends its text and status tip to the submenu
    // and to the items GetMenuItem makes.
    Act_Bookmark = NewAction("Act_Bookmark", texts::kActBookmark, texts::kActBookmark);
    Act_BookmarkAdd = NewAction("Act_BookmarkAdd", texts::kActAdd, texts::kActAddHint);
    Act_BookmarkRemove = NewAction("Act_BookmarkRemove", texts::kActRemove, texts::kActRemoveHint);
    // NewAction gives every action WidgetWithChildrenShortcut, so Delete, Ctrl+L and F2 act only
    // while focus is inside this form.
    Act_BookmarkRemove->setShortcut(QKeySequence(Qt::Key_Delete));
    Act_BookmarkLocate = NewAction("Act_BookmarkLocate", texts::kActLocate, texts::kActLocate);
    Act_BookmarkLocate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    Act_BookmarkRename = NewAction("Act_BookmarkRename", texts::kActRename, texts::kActRename);
    Act_BookmarkRename->setShortcut(QKeySequence(Qt::Key_F2));
    Act_BookmarkExisting =
        NewAction("Act_BookmarkExisting", texts::kActExisting, texts::kActExistingHint);
    // Act_BookmarkExisting gets no handler; only its enabled state is used, for the Existing
    // submenu.
    connect(Act_BookmarkAdd, &QAction::triggered, this, [this] { AddBookMark(); });
    connect(Act_BookmarkRemove, &QAction::triggered, this, [this] { RemoveBookMark(); });
    connect(Act_BookmarkLocate, &QAction::triggered, this, [this] { LocateBookMark(); });
    connect(Act_BookmarkRename, &QAction::triggered, this, [this] { StartRename(); });

    // LayoutControls stretches the three strips over the form; the fixed positions below are the
    // starting layout, which it then recomputes.
    top_ = new QWidget(this);
    middle_ = new QWidget(this);
    bottom_ = new QWidget(this);

    name_label_ = new QLabel(Text(texts::kNameLabel), top_);
    name_label_->move(8, 8);
    Edit_BookMarkName = new QLineEdit(top_);
    Edit_BookMarkName->setObjectName("Edit_BookMarkName");
    // The starting width 314 is 330 - 2*8, which matches the starting form width; LayoutControls
    // resizes it with the form.
    Edit_BookMarkName->setGeometry(8, 26, 314, 21);
    Edit_BookMarkName->setProperty(kHelpKeywordProperty, Text(texts::kNameHelp));
    Btn_BookMarkAdd = new QPushButton(top_);
    Btn_BookMarkAdd->setObjectName("Btn_BookMarkAdd");
    // x = 8 + 314 - 75 = 247 puts the button's right edge at the edit's right edge, which
    // LayoutControls keeps.
    Btn_BookMarkAdd->setGeometry(247, 56, 75, 25);
    Btn_BookMarkAdd->setDefault(true);
    Btn_BookMarkAdd->setProperty(kHelpKeywordProperty, Text(texts::kAddHelp));
    BindButton(Btn_BookMarkAdd, Act_BookmarkAdd);
    connect(Edit_BookMarkName, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    // Return adds a bookmark only while Add is enabled, that is, while the page is on and the name
    // is not empty.
    connect(Edit_BookMarkName, &QLineEdit::returnPressed, Act_BookmarkAdd, [this] {
        if (Act_BookmarkAdd->isEnabled()) Act_BookmarkAdd->trigger();
    });

    list_label_ = new QLabel(Text(texts::kExistingLabel), middle_);
    list_label_->move(8, 8);
    ListView_BookMark = new TPghBookMarkListView(middle_);
    ListView_BookMark->setObjectName("ListView_BookMark");
    ListView_BookMark->setProperty(kHelpKeywordProperty, Text(texts::kListHelp));
    ListView_BookMark->setHeaderLabels(
        {Text(texts::kColumnName), Text(texts::kColumnType), Text(texts::kColumnModified)});
    ListView_BookMark->setColumnWidth(0, 150);
    ListView_BookMark->setColumnWidth(2, 100);
    ListView_BookMark->setRootIsDecorated(false);
    ListView_BookMark->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView_BookMark->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView_BookMark->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView_BookMark->header()->setSectionsMovable(true);
    // A click on a header sorts by that column and toggles the direction.
    ListView_BookMark->setSortingEnabled(true);
    ListView_BookMark->sortByColumn(-1, Qt::AscendingOrder);
    connect(ListView_BookMark, &QTreeWidget::itemSelectionChanged, this,
            [this] { UpdateActions(); });
    connect(ListView_BookMark, &QTreeWidget::itemDoubleClicked, this, [this] { LocateBookMark(); });
    // itemChanged is emitted for every change to a row, not only for edits; RowEdited acts only
    // while renaming_ is set.
    connect(ListView_BookMark, &QTreeWidget::itemChanged, this, &TForm_Bookmark::RowEdited);
    // An edit that ends without a change (Escape) ends the rename too.
    connect(ListView_BookMark->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        renaming_ = false;
        for (int i = 0; i < ListView_BookMark->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = ListView_BookMark->topLevelItem(i);
            if (row->flags() & Qt::ItemIsEditable)
                row->setFlags(row->flags() & ~Qt::ItemIsEditable);
        }
    });

    Btn_BookMarkShow = new QPushButton(bottom_);
    Btn_BookMarkShow->setObjectName("Btn_BookMarkShow");
    Btn_BookMarkRename = new QPushButton(bottom_);
    Btn_BookMarkRename->setObjectName("Btn_BookMarkRename");
    Btn_BookMarkRemove = new QPushButton(bottom_);
    Btn_BookMarkRemove->setObjectName("Btn_BookMarkRemove");
    for (auto [button, action, help] :
         {std::tuple{Btn_BookMarkShow, Act_BookmarkLocate, texts::kShowHelp},
          std::tuple{Btn_BookMarkRename, Act_BookmarkRename, texts::kRenameHelp},
          std::tuple{Btn_BookMarkRemove, Act_BookmarkRemove, texts::kRemoveHelp}}) {
        // Only the x position changes later: LayoutControls moves each button sideways and keeps y
        // at 4.
        button->setGeometry(0, 4, kButtonWidth, 25);
        button->setProperty(kHelpKeywordProperty, Text(help));
        BindButton(button, action);
    }

    PopupMenu = new QMenu(this);
    // The submenu holds the same action objects as the buttons, so an action disabled by
    // UpdateActions is disabled in both places.
    BookmarkSubMenu = PopupMenu->addMenu(Act_Bookmark->text());
    BookmarkSubMenu->menuAction()->setStatusTip(Act_Bookmark->statusTip());
    BookmarkSubMenu->addActions(
        {Act_BookmarkAdd, Act_BookmarkLocate, Act_BookmarkRename, Act_BookmarkRemove});
    BookmarkSubMenu->addSeparator();
    QMenu* existing = BookmarkSubMenu->addMenu(Act_BookmarkExisting->text());
    existing->menuAction()->setStatusTip(Act_BookmarkExisting->statusTip());
    // The Existing entry is the submenu's own menuAction and not Act_BookmarkExisting, so the
    // submenu's enabled state is copied from that action here.
    connect(Act_BookmarkExisting, &QAction::changed, existing,
            [this, existing] { existing->setEnabled(Act_BookmarkExisting->isEnabled()); });
    QPixmap background;
    // Only when a toolbar background is available do the popup and its submenu paint it as their
    // window brush.
    if (PghGetToolBarBackground(background)) {
        QPalette p = PopupMenu->palette();
        p.setBrush(QPalette::Window, QBrush(background));
        PopupMenu->setPalette(p);
        BookmarkSubMenu->setPalette(p);
    }

    // The form starts switched off, with every submenu action disabled, until the host sends
    // CanSwitchOn or SwitchPage.
    SwitchPage(false);
    LayoutControls();
}

TForm_Bookmark::~TForm_Bookmark() {
    // Detaches the list from the library and drops the resource and host references in the
    // destructor body, before QWidget's destructor deletes the child widgets.
    ListView_BookMark->SetPghLibrary(nullptr);
    current_res_ = nullptr;
    ext_notify_ = nullptr;
}

// Adding each action to the form makes its shortcut work inside the form's widgets; the hint
// serves as both the status tip and the tool tip.
QAction* TForm_Bookmark::NewAction(const char* Name, const char* Caption, const char* Hint) {
    auto* a = new QAction(Text(Caption), this);
    a->setObjectName(QString::fromLatin1(Name));
    a->setStatusTip(Text(Hint));
    a->setToolTip(Text(Hint));
    a->setProperty("Category", Text(texts::kActionCategory));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    return a;
}

// ---- IPghForm ----

HRESULT TForm_Bookmark::GetForm(QWidget** Form) {
    if (!Form) return E_POINTER;
    *Form = this;
    return S_OK;
}

HRESULT TForm_Bookmark::GetMenuItem(std::int32_t Index, QAction** Item) {
    if (!Item) return E_POINTER;
    *Item = nullptr;
    // Only an index of 0 or below yields an item, and each such call makes a new QAction owned by
    // the form; index 1 and higher yields S_OK with a null item.
    if (Index > 0) return S_OK;
    // A new item each time, owned by the form, that opens the popup's submenu.
    auto* item = new QAction(Act_Bookmark->text(), this);
    item->setStatusTip(Act_Bookmark->statusTip());
    item->setProperty("Tag", kMenuItemTag);
    item->setMenu(BookmarkSubMenu);
    *Item = item;
    return S_OK;
}

HRESULT TForm_Bookmark::GetExtraObject(std::int32_t, IUnknown** Object) {
    if (!Object) return E_POINTER;
    *Object = nullptr;
    return S_OK;
}

HRESULT TForm_Bookmark::SetExtNotify(IUnknown* Notify) {
    // Stored as given; a null value makes LocateBookMark do nothing.
    ext_notify_ = Notify;
    return S_OK;
}

HRESULT TForm_Bookmark::InvokeCmd(std::int32_t, std::int32_t FromServerID, std::int32_t ToServerID,
                                  BSTR Cmd, VARIANT Param1, VARIANT, VARIANT, VARIANT, VARIANT,
                                  VARIANT, VARIANT* Result) {
    if (!Result) return E_POINTER;
    // Result is initialised before HandleCmd runs, so it is a valid empty variant even when an
    // exception is turned into the HRESULT that is returned.
    VariantInit(Result);
    try {
        const Variant r = HandleCmd(FromServerID, ToServerID, BstrView(Cmd), Param1);
        return VariantCopy(Result, &r);
    } catch (...) {
        return HResultFromCurrentException();
    }
}

// ---- the command handler ----

Variant TForm_Bookmark::HandleCmd(std::int32_t FromServerID, std::int32_t ToServerID,
                                  std::u16string_view Cmd, const VARIANT& Param1) {
    // Commands that come from this form's own server ID are ignored, so the SetCurrentRes that
    // NotifyHost sends is not handled here again; a ToServerID of 0 or below is accepted as
    // addressed to every form.
    Variant result(std::int32_t{0});
    if (FromServerID == kBookMarkServerID) return result;
    if (ToServerID > 0 && ToServerID != kBookMarkServerID) return result;

    if (Cmd == u"SetCurrentLib" || Cmd == u"SetCurrentRes") {
        ComPtr<IUnknown> object;
        // A Param1 with no interface returns 0 before UpdateActions runs. An empty variant gives a
        // null object, so SetCurrentRes clears current_res_, while SetCurrentLib leaves the list's
        // library as it was.
        if (!InterfaceOf(Param1, object)) return Variant(std::int32_t{0});
        if (Cmd == u"SetCurrentLib") {
            ComPtr<IPghBaseResource> res = Query<IPghBaseResource>(object.Get());
            if (res && res->GetResType() == kResTypeLibrary)
                ListView_BookMark->SetPghLibrary(Query<IPghLibrary>(object.Get()).Get());
        } else {
            current_res_ = Query<IPghBaseResource>(object.Get());
        }
    }
    // SwitchPage takes effect only when sent straight to this form, while CanSwitchOff and
    // CanSwitchOn act whatever the target is, once past the filters above.
    if (Cmd == u"SwitchPage" && ToServerID == kBookMarkServerID) {
        SwitchPage(true);
        result = Variant(true);
    }
    if (Cmd == u"CanSwitchOff") {
        SwitchPage(false);
        result = Variant(true);
    }
    if (Cmd == u"CanSwitchOn") {
        SwitchPage(true);
        // Each time the page is switched on, the name field is refilled with the current
        // resource's name, which replaces any text the user typed.
        if (current_res_)
            Edit_BookMarkName->setText(QString::fromStdU16String(current_res_->GetName()));
        result = Variant(true);
    }
    // Runs for every command that passes the filters, including unknown ones, which return 0.
    UpdateActions();
    return result;
}

// ---- switching and enabling ----

void TForm_Bookmark::SwitchPage(bool On) {
    active_ = On;
    // Plain entries (Add, Locate, Rename, Remove) get On directly; the Existing entry is its own
    // submenu's menuAction, so its state goes through Act_BookmarkExisting.
    for (QAction* a : BookmarkSubMenu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu() == nullptr) {
            a->setEnabled(On);
        } else if (a->menu()->menuAction() == a) {
            Act_BookmarkExisting->setEnabled(On);
        }
    }
    if (On && Edit_BookMarkName->isVisibleTo(this) && Edit_BookMarkName->isEnabled())
        Edit_BookMarkName->setFocus();
}

void TForm_Bookmark::UpdateActions() {
    // While the page is off, typing or selecting cannot enable actions again, because the state
    // SwitchPage(false) set stays in place.
    if (!active_) return;
    // Add needs only a name that is not empty; a missing current resource is checked in
    // AddBookMark, where the action then does nothing.
    Act_BookmarkAdd->setEnabled(!Edit_BookMarkName->text().isEmpty());
    const bool selected = !ListView_BookMark->selectedItems().isEmpty();
    Act_BookmarkRemove->setEnabled(selected);
    Act_BookmarkRename->setEnabled(selected);
    Act_BookmarkLocate->setEnabled(selected);
    Act_BookmarkExisting->setEnabled(ListView_BookMark->RowCount() > 0);
}

// ---- the actions ----

void TForm_Bookmark::AddBookMark() {
    // With no current resource, no bookmark is made and no message is shown.
    if (!current_res_) return;
    Guarded([this] {
        ListView_BookMark->AddRes2BookMark(current_res_.Get(),
                                           Edit_BookMarkName->text().toStdU16String());
    });
    UpdateActions();
}

void TForm_Bookmark::LocateBookMark() {
    // Without a host there is nowhere to send the resource, so locating does nothing even when a
    // row is selected.
    if (ListView_BookMark->selectedItems().isEmpty() || !ext_notify_) return;
    Guarded([this] {
        TPghResPtr linked = ListView_BookMark->GetLinkedRes();
        if (StillExists(ListView_BookMark->GetPghLibrary().Get(), linked.Get())) {
            NotifyHost(Variant::Unknown(linked.Get()));
            return;
        }
        const int answer =
            PghMessageBox(Utf8ToSystem(texts::kDanglingQuestion),
                          Utf8ToSystem(texts::kConfirmCaption), pghConfirmation, {pghbYes, pghbNo});
        // The answer may include a check-box state in multiples of kCheckBoxResultOffset, so the
        // remainder is compared with Yes; RemoveBookMark then removes the row that is still
        // selected, and its own Guarded runs nested inside this one.
        if (answer % kCheckBoxResultOffset == kPghMsgDlgBtnInfo[pghbYes].Result) RemoveBookMark();
    });
    UpdateActions();
}

void TForm_Bookmark::NotifyHost(const Variant& Res) {
    const Variant zero(std::int32_t{0});
    // A host with IPghForm gets a direct InvokeCmd call, whose failure throws through ComCheck to
    // the Guarded call in LocateBookMark; otherwise the same ten arguments go by name through
    // IDispatch, and a host with neither interface gets nothing.
    if (ComPtr<IPghForm> form = Query<IPghForm>(ext_notify_.Get())) {
        Bstr cmd(u"SetCurrentRes");
        Variant ignored;
        ComCheck(form->InvokeCmd(0, kBookMarkServerID, kHostServerID, cmd.Get(), Res, zero, zero,
                                 zero, zero, zero, ignored.Out()));
        return;
    }
    if (ComPtr<IDispatch> host = Query<IDispatch>(ext_notify_.Get()))
        InvokeByName(host.Get(), "InvokeCmd",
                     {Variant(std::int32_t{0}), Variant(kBookMarkServerID), Variant(kHostServerID),
                      Variant(u"SetCurrentRes"), Res, zero, zero, zero, zero, zero});
}

void TForm_Bookmark::RemoveBookMark() {
    Guarded(
        [this] { ListView_BookMark->DeleteBooMark(ListView_BookMark->GetSelectedBookMarkID()); });
    UpdateActions();
}

void TForm_Bookmark::StartRename() {
    const QList<QTreeWidgetItem*> rows = ListView_BookMark->selectedItems();
    if (rows.isEmpty()) return;
    QTreeWidgetItem* row = rows.front();
    // Rows are not editable otherwise, so the first selected row becomes editable only for this
    // rename; renaming_ marks the next change to column 0 as the user's.
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    renaming_ = true;
    ListView_BookMark->editItem(row, 0);
}

void TForm_Bookmark::RowEdited(QTreeWidgetItem* Row, int Column) {
    // Changes made outside a rename, or to another column, are not renames.
    if (!renaming_ || Column != 0) return;
    renaming_ = false;
    Row->setFlags(Row->flags() & ~Qt::ItemIsEditable);
    // The ID comes from the selection, which is a single row and so the edited one; 0 means no
    // bookmark is selected, and nothing is renamed.
    const std::int32_t id = ListView_BookMark->GetSelectedBookMarkID();
    if (id == 0) return;
    Guarded([&] { ListView_BookMark->RenameBookMark(id, Row->text(0).toStdU16String()); });
}

// ---- layout ----

void TForm_Bookmark::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // Every resize places the strips and controls again.
    LayoutControls();
}

void TForm_Bookmark::LayoutControls() {
    // At the starting size of 330 by 479, the top strip is 89 high, the bottom strip starts at
    // 446, the list is at (8, 28) and 314 by 321, Add is at x 247, Show at 8, Rename at
    // max(8+314-150-4, 87) = 168 and Remove at 168+79 = 247, under Add.
    const int w = width();
    const int h = height();
    top_->setGeometry(0, 0, w, kTopStripHeight);
    bottom_->setGeometry(0, h - kBottomStripHeight, w, kBottomStripHeight);
    // The max keeps the middle strip's height from going below 0 when the form is shorter than 89
    // + 33 = 122 pixels.
    middle_->setGeometry(0, kTopStripHeight, w,
                         std::max(0, h - kTopStripHeight - kBottomStripHeight));

    Edit_BookMarkName->resize(top_->width() - 2 * kEdge, Edit_BookMarkName->height());
    ListView_BookMark->setGeometry(kEdge, 28, middle_->width() - 2 * kEdge,
                                   middle_->height() - 36);
    const QRect edit = Edit_BookMarkName->geometry();
    Btn_BookMarkAdd->move(
        std::max(edit.left(), edit.left() + edit.width() - Btn_BookMarkAdd->width()),
        Btn_BookMarkAdd->y());

    const QRect list = ListView_BookMark->geometry();
    Btn_BookMarkShow->move(list.left(), Btn_BookMarkShow->y());
    const int show_right = Btn_BookMarkShow->x() + Btn_BookMarkShow->width();
    const int rename_w = Btn_BookMarkRename->width();
    Btn_BookMarkRename->move(
        std::max(list.left() + list.width() - 2 * rename_w - kButtonGap, show_right + kButtonGap),
        Btn_BookMarkRename->y());
    Btn_BookMarkRemove->move(Btn_BookMarkRename->x() + rename_w + kButtonGap,
                             Btn_BookMarkRemove->y());
}

void TForm_Bookmark::contextMenuEvent(QContextMenuEvent* Event) {
    // The same popup, holding the bookmark submenu, opens wherever in the form the context menu is
    // asked for.
    PopupMenu->popup(Event->globalPos());
}

}  // namespace pgh
