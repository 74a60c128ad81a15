/*
 * Shows a library as a tree of TPghResNode objects held by the model. The top node wraps the root
 * category, and a node's children are made from the object model when it is expanded. New
 * resources, deletes, pastes and recycle-bin actions go through the actions object. The *ResNode
 * methods bring existing nodes in line with changes in the object model. Sorting flips direction
 * on each call per node and keeps the recycle bin last. Drops are accepted only onto container
 * nodes.
 */
#include "runtime/views/resource_tree.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <cmath>

#include "platform/text/code_page.h"
#include "runtime/model/collection_interfaces.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/views/select_icon_dialog.h"
#include "runtime/views/view_helpers.h"

namespace pgh {

namespace {

bool IsContainer(std::int32_t type) {
    // Only these types can hold children; all other nodes are leaves and never get child nodes.
    return type == kResTypeCategory || type == kResTypeLibrary || type == kResTypeRecycleBin;
}

// Case-insensitive comparison of two names as system (ANSI) text.
int CompareNames(const std::u16string& a, const std::u16string& b) {
    return QString::fromStdU16String(a).compare(QString::fromStdU16String(b), Qt::CaseInsensitive);
}

}  // namespace

TVelmPghResourceTree::TVelmPghResourceTree(QWidget* Parent)
    : QTreeView(Parent),
      model_(new TPghResTreeModel(this)),
      actions_(MakeComObject<TPghResMgrActions>(nullptr)) {
    setModel(model_);
    header()->hide();
    // In-place editing starts from the edit key or from a click on the row that is already
    // selected.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setUniformRowHeights(true);
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { model_->EnsureLoaded(model_->NodeOf(index)); });
}

TVelmPghResourceTree::~TVelmPghResourceTree() {
    ClearAllRes();
    actions_ = nullptr;
    library_ = nullptr;
}

void TVelmPghResourceTree::SetLibrary(IPghLibrary* Library) {
    if (library_.Get() == Library) return;
    // The old nodes go before the new library is taken; a null library leaves the tree empty.
    ClearAllRes();
    library_ = Library;
    actions_->SetLibrary(Library);
    if (!library_) return;
    LoadLibraryIcons();
    InitializeNodes();
}

void TVelmPghResourceTree::LoadLibraryIcons() {
    model_->Icons = LoadLibraryIconList(library_.Get(), &icon_list_);
}

void TVelmPghResourceTree::InitializeNodes() {
    ComPtr<IPghCategory> root = library_->GetRootCategory();
    auto top = std::make_unique<TPghResNode>();
    // The root category is stored with the library type, so ChildCount and CreateChildren add the
    // entries that belong to the library under it.
    TPghResTreeModel::FillNode(*top, root.Get(), kResTypeLibrary);
    top->HasChildren = true;
    const bool locked = (top->ResProperty & kPropertyEncrypted) != 0;
    model_->SetTop(std::move(top));
    // An encrypted library is shown collapsed.
    if (!locked) expand(model_->IndexOf(model_->Top()));
}

std::int32_t TVelmPghResourceTree::ChildCount(const TPghResNode& Node) const {
    std::int32_t n = 0;
    IPghBaseResource* res = Node.Resource.Get();
    if (!res) return 0;
    // A recent-add node counts the library's recent-add collection instead of its own
    // sub-resources.
    if (Node.ResType == kResTypeRecentAdd) return library_->GetRecentAdd()->GetResCount();
    if (WithCategory) n += res->GetResCount(kResTypeCategory);
    if (WithArticle) n += res->GetResCount(kResTypeArticle);
    // The library node adds one for the bin and one for recent-add, each when its flag is set.
    // Example: 3 categories, 2 articles and both flags give 3 + 2 + 1 + 1 = 7.
    if (Node.ResType == kResTypeLibrary) n += int(WithRecyclebin) + int(WithRecentAdd);
    return n;
}

void TVelmPghResourceTree::CreateChildren(TPghResNode& Node) {
    if (!library_ || !Node.Resource || !IsContainer(Node.ResType)) return;
    IPghBaseResource* res = Node.Resource.Get();
    std::vector<std::unique_ptr<TPghResNode>> made;
    auto add = [&](IPghBaseResource* child, std::int32_t type) {
        auto node = std::make_unique<TPghResNode>();
        TPghResTreeModel::FillNode(*node, child, type);
        // A child shows an expander only if it is a container with something below it, as
        // ChildCount counts it.
        node->HasChildren = IsContainer(type) && ChildCount(*node) > 0;
        made.push_back(std::move(node));
    };
    if (WithCategory) {
        const std::int32_t n = res->GetResCount(kResTypeCategory);
        for (std::int32_t i = 0; i < n; ++i)
            add(res->GetSubResourceByIndex(kResTypeCategory, i).Get(), kResTypeCategory);
    }
    if (WithArticle) {
        const std::int32_t n = res->GetResCount(kResTypeArticle);
        for (std::int32_t i = 0; i < n; ++i)
            add(res->GetSubResourceByIndex(kResTypeArticle, i).Get(), kResTypeArticle);
    }
    if (Node.ResType == kResTypeLibrary && WithRecyclebin) {
        ComPtr<IPghRecycleBin> bin = library_->GetRecycleBin();
        add(bin.Get(), kResTypeRecycleBin);
    }
    model_->AppendMany(&Node, std::move(made));
    // HasChildren now reflects what was actually made, which clears the expander of an empty
    // container.
    Node.HasChildren = !Node.Children.empty();
}

TPghResNode* TVelmPghResourceTree::SearchNodeByID(IPghBaseResource* Res) const {
    TPghResNode* top = model_->Top();
    if (!Res || !top) return nullptr;
    // Any non-article with ID 0 stands for the root and maps to the top node.
    if (Res->GetID() == 0 && Res->GetResType() != kResTypeArticle) return top;
    std::vector<TPghResNode*> stack{top};
    while (!stack.empty()) {
        TPghResNode* n = stack.back();
        stack.pop_back();
        // Nodes are matched by resource pointer in a depth-first walk in display order. Only nodes
        // already made are searched, so a resource under a never-expanded node is not found.
        if (n != top && n->Resource.Get() == Res) return n;
        for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

TPghResNode* TVelmPghResourceTree::FocusedNode() const {
    return model_->NodeOf(currentIndex());
}

void TVelmPghResourceTree::FocusNode(TPghResNode* Node) {
    QModelIndex i = model_->IndexOf(Node);
    setCurrentIndex(i);
    selectionModel()->select(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
    update(i);
}

TPghResNode* TVelmPghResourceTree::AddNewResNode(IPghBaseResource* Res) {
    if (!Res || !library_) return nullptr;
    TPghResNode* parent = SearchNodeByID(Res->GetParent().Get());
    if (!parent) return nullptr;
    // A resource that already has a node returns that node unchanged, so a repeated add creates no
    // duplicate.
    if (TPghResNode* existing = SearchNodeByID(Res)) return existing;
    // A parent that was never expanded makes its children now, the new one among them.
    if (!parent->Loaded) {
        model_->EnsureLoaded(parent);
        expand(model_->IndexOf(parent));
        return SearchNodeByID(Res);
    }
    auto node = std::make_unique<TPghResNode>();
    TPghResTreeModel::FillNode(*node, Res, Res->GetResType());
    node->HasChildren = IsContainer(node->ResType) && ChildCount(*node) > 0;
    // A new container with children is left unloaded so that expanding it makes them; an empty one
    // counts as loaded.
    node->Loaded = !node->HasChildren;
    TPghResNode* added = model_->Append(parent, std::move(node));
    expand(model_->IndexOf(parent));
    // Setting only the descending bit makes this sort order the children by type in reverse, after
    // which PghResourceSort clears the bit.
    parent->SortType = kSortDescendingBit;
    PghResourceSort(parent, kSortByType);
    TPghResNode* top = model_->Top();
    for (auto& c : top->Children) {
        if (c->ResType == kResTypeRecycleBin && c.get() != top->Children.back().get()) {
            model_->Move(c.get(), top, int(top->Children.size()));
            break;
        }
    }
    return added;
}

TPghResNode* TVelmPghResourceTree::AddNewCategoryNode(IPghBaseResource* Res) {
    return AddNewResNode(Res);
}
TPghResNode* TVelmPghResourceTree::AddNewArticleNode(IPghBaseResource* Res) {
    return AddNewResNode(Res);
}

TPghResPtr TVelmPghResourceTree::AddNewCategory(IPghBaseResource* Parent,
                                                std::u16string_view Name) {
    TPghResPtr res = actions_->AddNewCategory(Parent, Name);
    // If a node for the resource already exists, AddNewCategoryNode returns it, so focus and
    // editing still apply.
    if (TPghResNode* node = AddNewCategoryNode(res.Get())) {
        FocusNode(node);
        if (AutoEdit) edit(model_->IndexOf(node));
    }
    return res;
}

TPghResPtr TVelmPghResourceTree::AddNewArticle(IPghBaseResource* Parent, std::u16string_view Name,
                                               std::u16string_view Content) {
    TPghResPtr res = actions_->AddNewArticle(Parent, Name, Content);
    if (TPghResNode* node = AddNewArticleNode(res.Get())) {
        FocusNode(node);
        if (AutoEdit) edit(model_->IndexOf(node));
    }
    return res;
}

void TVelmPghResourceTree::UpdateResNode(IPghBaseResource* Res) {
    TPghResNode* node = SearchNodeByID(Res);
    if (!node) return;
    const std::int32_t type = node->ResType;
    const std::int32_t sort = node->SortType;
    TPghResTreeModel::FillNode(*node, node->Resource.Get(), type);
    // FillNode resets SortType from the resource. Containers keep that fresh value, while other
    // nodes get their previous value back.
    if (type != kResTypeCategory && type != kResTypeRecycleBin && type != kResTypeLibrary)
        node->SortType = sort;
    model_->Changed(node);
}

void TVelmPghResourceTree::MoveResNode(IPghBaseResource* Res, IPghBaseResource* OldParent,
                                       IPghBaseResource* NewParent) {
    if (!Res || !OldParent || !NewParent) return;
    TPghResNode* node = SearchNodeByID(Res);
    TPghResNode* to = SearchNodeByID(NewParent);
    if (!node || !node->Parent || !to) return;
    if (node->Parent == to) return;
    // An unloaded target gets no new node. The node is removed, and the target is marked as having
    // children so that expanding it makes them from the object model.
    if (!to->Loaded) {
        // The new parent makes its children from the object model when it is expanded.
        model_->Remove(node);
        to->HasChildren = true;
        model_->ChildrenChanged(to);
        return;
    }
    // The node goes to the end, and the sort below puts it in place.
    model_->Move(node, to, int(to->Children.size()));
    if (auto cat = TPghResPtr(NewParent).Query<IPghCategory>()) {
        // The category's sort type is reset to 0, and the node takes whatever the category then
        // reports; that value sets the direction of the sort below.
        cat->SetSortType(0);
        to->SortType = cat->GetSortType();
    }
    PghResourceSort(to, kSortByType);
}

void TVelmPghResourceTree::DeleteResNode(IPghBaseResource* Res) {
    TPghResNode* node = SearchNodeByID(Res);
    // The top node is never removed.
    if (node && node != model_->Top()) model_->Remove(node);
}

void TVelmPghResourceTree::DeleteRes(IPghBaseResource* Res, bool ToRecycleBin) {
    actions_->Delete({TPghResPtr(Res)}, ToRecycleBin);
    // Only a permanent delete removes the node here; a move to the recycle bin leaves the tree as
    // it is.
    if (!ToRecycleBin) DeleteResNode(Res);
}

void TVelmPghResourceTree::ClearSubRes(IPghBaseResource* Res) {
    TPghResNode* node = SearchNodeByID(Res);
    if (!node) return;
    model_->RemoveChildren(node);
    // Marking the node unloaded makes its next expansion rebuild the children; HasChildren comes
    // from the current counts.
    node->Loaded = false;
    node->HasChildren = ChildCount(*node) > 0;
    model_->ChildrenChanged(node);
}

void TVelmPghResourceTree::Cut(const TPghResArray& Items) {
    actions_->CutToClipboard(Items);
}
void TVelmPghResourceTree::Copy(const TPghResArray& Items) {
    actions_->CopyToClipboard(Items);
}
void TVelmPghResourceTree::Paste(IPghBaseResource* Target) {
    actions_->PasteFromClipboard(Target);
}
bool TVelmPghResourceTree::GetCanPaste() {
    return actions_->GetCanPaste();
}

void TVelmPghResourceTree::EmptyRecycleBin() {
    if (library_) library_->GetRecycleBin()->EmptyRecycleBin();
}
void TVelmPghResourceTree::RestoreAll() {
    if (library_) library_->GetRecycleBin()->RestoreAll();
}
void TVelmPghResourceTree::RecallRes(IPghBaseResource* Res) {
    if (library_) library_->GetRecycleBin()->ReCallRes(Res);
}

void TVelmPghResourceTree::SelectResIcon(IPghBaseResource* Res) {
    if (!Res) return;
    std::int32_t icon = 0;
    // The dialog starts from icon 0, and the resource's icon changes only when the dialog is
    // accepted.
    if (ShowSelctResIconDialog(icon_list_, icon) == QDialog::Accepted) Res->SetIconID(icon);
}

TPghResPtr TVelmPghResourceTree::GetResbyNode(const TPghResNode* Node) const {
    return Node ? Node->Resource : nullptr;
}

TPghResArray TVelmPghResourceTree::GetSelectedResArray() {
    // Always holds one element, and that element is none when no node is current.
    return {GetSelectedRes()};
}

TPghResNode* TVelmPghResourceTree::GetFirstArticleNode(TPghResNode* Node) const {
    return Node && !Node->Children.empty() ? Node->Children.front().get() : nullptr;
}

int TVelmPghResourceTree::Compare(const TPghResNode& A, const TPghResNode& B) const {
    // The recycle bin compares greater than everything, so it sorts last.
    if (A.ResType == kResTypeRecycleBin) return 1;
    if (B.ResType == kResTypeRecycleBin) return -1;
    // Only the low 7 bits of SortKind choose the key.
    switch (SortKind & 0x7F) {
        case kSortByName:
            return CompareNames(A.ResName, B.ResName);
        case kSortByType:
            return A.ResType - B.ResType;
        case kSortByTime:
            // Times compare by their difference rounded to a whole number, so times less than half
            // a unit apart compare equal.
            return int(std::lround(A.ModifyTime - B.ModifyTime));
        case kSortBySize:
            return A.ResSize < B.ResSize ? -1 : A.ResSize > B.ResSize ? 1 : 0;
        default:
            return 0;
    }
}

void TVelmPghResourceTree::PghResourceSort(TPghResNode* Node, std::int32_t Kind) {
    if (!library_ || !Node ||
        (Node->ResType != kResTypeCategory && Node->ResType != kResTypeLibrary))
        return;
    SortKind = Kind;
    // The direction comes from the node's stored bit, and the bit is flipped after sorting, so
    // repeated calls alternate. Example: SortType 0 sorts ascending and stores the bit; the next
    // call sorts descending and clears it.
    const bool descending = (Node->SortType & kSortDescendingBit) != 0;
    // The recycle bin stays last in both directions.
    model_->SortChildren(Node, [&](const TPghResNode& a, const TPghResNode& b) {
        if (a.ResType == kResTypeRecycleBin || b.ResType == kResTypeRecycleBin)
            return Compare(a, b) < 0;
        return descending ? Compare(b, a) < 0 : Compare(a, b) < 0;
    });
    Node->SortType =
        descending ? (Node->SortType & ~kSortDescendingBit) : (Node->SortType | kSortDescendingBit);
    if (Node->ResType == kResTypeCategory) {
        // Category nodes write the flipped sort type back to the category, so the next direction
        // survives a reload.
        if (auto cat = Node->Resource.Query<IPghCategory>()) cat->SetSortType(Node->SortType);
    }
}

void TVelmPghResourceTree::SortRes(IPghBaseResource*, std::int32_t Kind) {
    // The resource argument is not used; the focused node is the one sorted.
    PghResourceSort(FocusedNode(), Kind);
}

void TVelmPghResourceTree::LoadAllRes() {
    ComPtr<IPghLibrary> library = library_;
    ClearAllRes();
    if (!library) return;
    LoadLibraryIcons();
    InitializeNodes();
}

void TVelmPghResourceTree::ClearAllRes() {
    model_->Clear();
}

TPghResPtr TVelmPghResourceTree::GetRootRes() {
    return library_ ? TPghResPtr(library_->GetRootCategory()) : nullptr;
}

TPghResPtr TVelmPghResourceTree::GetSelectedRes() {
    try {
        TPghResNode* node = FocusedNode();
        if (!node) return nullptr;
        // The current row is repainted, and any std::exception thrown while reading the node gives
        // none.
        update(currentIndex());
        return node->Resource;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TVelmPghResourceTree::SetSelectedRes(IPghBaseResource* Res) {
    if (TPghResNode* node = SearchNodeByID(Res)) FocusNode(node);
}

void TVelmPghResourceTree::SetFocusedNodeColor(const QColor& Color) {
    model_->FocusedColor = Color;
    if (currentIndex().isValid()) update(currentIndex());
}

bool TVelmPghResourceTree::CanDropOn(const TPghResNode* Target, bool FromSelf) const {
    if (!CanDrag || !Target || !IsContainer(Target->ResType)) return false;
    // Drags from another widget may drop on any container; what they carry is asked from
    // OnGetOtherResData at drop time.
    if (!FromSelf) return true;
    const TPghResNode* dragged = FocusedNode();
    if (!dragged || dragged->ResType == kResTypeLibrary || dragged->ResType == kResTypeRecycleBin)
        return false;
    // The target may not be the dragged node or lie under it. Example: dragging A onto A/B/C walks
    // C, B, A and refuses at A.
    for (const TPghResNode* n = Target; n; n = n->Parent)
        if (n == dragged) return false;
    return true;
}

void TVelmPghResourceTree::DropOn(TPghResNode* Target, bool FromSelf) {
    if (!CanDropOn(Target, FromSelf)) return;
    TPghResArray items;
    if (FromSelf) {
        // From this tree, only the focused node's resource is moved.
        items.push_back(FocusedNode()->Resource);
    } else if (OnGetOtherResData) {
        OnGetOtherResData(this, items);
    }
    if (items.empty()) return;
    if (Target->ResType == kResTypeRecycleBin)
        actions_->Delete(items, true);
    else
        actions_->MoveTo(items, Target->Resource.Get());
}

bool TVelmPghResourceTree::DragIsOurs(const QMimeData* Data) const {
    return IsResourceDragFrom(Data, this);
}

void TVelmPghResourceTree::dragEnterEvent(QDragEnterEvent* event) {
    // Only the data format is checked here; whether the row under the pointer can take the drop is
    // decided in dragMoveEvent.
    if (CanDrag && event->mimeData()->hasFormat(kResourceDragMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TVelmPghResourceTree::dragMoveEvent(QDragMoveEvent* event) {
    TPghResNode* target = model_->NodeOf(indexAt(event->position().toPoint()));
    if (event->mimeData()->hasFormat(kResourceDragMime) &&
        CanDropOn(target, DragIsOurs(event->mimeData()))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TVelmPghResourceTree::dropEvent(QDropEvent* event) {
    TPghResNode* target = model_->NodeOf(indexAt(event->position().toPoint()));
    const bool ours = DragIsOurs(event->mimeData());
    if (!event->mimeData()->hasFormat(kResourceDragMime) || !CanDropOn(target, ours)) {
        event->ignore();
        return;
    }
    // The resources are moved through the actions object; the view follows the library's
    // notifications, so the drag itself changes no rows.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    DropOn(target, ours);
}

void TVelmPghResourceTree::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // The current row is repainted so that its drawing follows the change of focus.
    if (currentIndex().isValid()) update(currentIndex());
}

void TVelmPghResourceTree::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    if (currentIndex().isValid()) update(currentIndex());
}

}  // namespace pgh
