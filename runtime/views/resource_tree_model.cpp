/*
 * Serves the view from a tree of TPghResNode records. Each index carries its node as
 * internalPointer, so index, parent and rowCount just follow the node links, and the invisible
 * root has exactly one row, the top node. Children are made lazily: hasChildren answers from
 * HasChildren until a node is Loaded, and fetchMore hands the node once to the tree's
 * CreateChildren. Every structural change is wrapped in the matching begin/end notification and
 * followed by Renumber, because Row() reads the cached RowIndex rather than searching the parent.
 * Renames go through setData to the resource and are undone if the resource throws.
 */
#include "runtime/views/resource_tree_model.h"

#include <QMimeData>

#include "runtime/model/resource_interfaces.h"
#include "runtime/views/resource_tree.h"
#include "runtime/views/view_helpers.h"

namespace pgh {

// The tree is the QObject parent, so the model is deleted with it; tree_ is used for loading
// children and for the focus check in data.
TPghResTreeModel::TPghResTreeModel(TVelmPghResourceTree* Tree)
    : QAbstractItemModel(Tree), tree_(Tree) {}

TPghResTreeModel::~TPghResTreeModel() = default;

// Every valid index comes from createIndex with a node pointer, so the cast gets the node back;
// the invalid index (the invisible root) gives null.
TPghResNode* TPghResTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TPghResNode*>(index.internalPointer()) : nullptr;
}

// Row() is the cached RowIndex, so the index is only right while Renumber has been run after each
// change to the parent's Children.
QModelIndex TPghResTreeModel::IndexOf(const TPghResNode* node) const {
    if (!node) return {};
    return createIndex(node->Row(), 0, const_cast<TPghResNode*>(node));
}

// There is one column. Under the invisible root only row 0 exists, e.g. index(1, 0, {}) is
// invalid, and a row past the children made so far is invalid too.
QModelIndex TPghResTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return top_ && row == 0 ? createIndex(0, 0, top_.get()) : QModelIndex();
    TPghResNode* p = NodeOf(parent);
    if (row >= int(p->Children.size())) return {};
    return createIndex(row, 0, p->Children[row].get());
}

// The top node has no Parent, so its parent is the invisible root.
QModelIndex TPghResTreeModel::parent(const QModelIndex& child) const {
    TPghResNode* n = NodeOf(child);
    return n && n->Parent ? IndexOf(n->Parent) : QModelIndex();
}

int TPghResTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return top_ ? 1 : 0;
    return int(NodeOf(parent)->Children.size());
}

int TPghResTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

// Before loading, the node's HasChildren flag decides the expand button; after loading, the real
// children do, so a loaded category with no children shows none even if HasChildren is still true.
bool TPghResTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return bool(top_);
    TPghResNode* n = NodeOf(parent);
    return n->Loaded ? !n->Children.empty() : n->HasChildren;
}

// The invisible root gives null here and never fetches; its only child is set whole by SetTop.
bool TPghResTreeModel::canFetchMore(const QModelIndex& parent) const {
    TPghResNode* n = NodeOf(parent);
    return n && !n->Loaded;
}

void TPghResTreeModel::fetchMore(const QModelIndex& parent) {
    if (TPghResNode* n = NodeOf(parent)) EnsureLoaded(n);
}

// Loaded is set before CreateChildren, so a fetchMore that arrives while the children are being
// appended returns at once instead of making them twice.
void TPghResTreeModel::EnsureLoaded(TPghResNode* node) {
    if (!node || node->Loaded) return;
    node->Loaded = true;
    tree_->CreateChildren(*node);
}

QVariant TPghResTreeModel::data(const QModelIndex& index, int role) const {
    TPghResNode* n = NodeOf(index);
    if (!n) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return QString::fromStdU16String(n->ResName);
        case Qt::DecorationRole:
            // ImageIndex is the icon ID minus one (FillNode), so icon ID 0 gives -1 and no icon,
            // as does an index past the loaded Icons.
            if (n->ImageIndex >= 0 && n->ImageIndex < int(Icons.size()))
                return Icons[n->ImageIndex];
            return {};
        case Qt::ForegroundRole:
            // FocusedColor replaces the node's own colour only on the current row and only while
            // the tree has the focus.
            if (FocusedColor.isValid() && tree_->hasFocus() && tree_->currentIndex() == index)
                return FocusedColor;
            return ColorFromTColor(n->ResColor);
        default:
            return {};
    }
}

// The node takes the new name first, since SetName is given n->ResName. If SetName throws, the old
// name is put back, and dataChanged is sent in both cases so the view shows whichever name stands.
// Nodes without a Resource cannot be renamed.
bool TPghResTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TPghResNode* n = NodeOf(index);
    if (!n || role != Qt::EditRole || !n->Resource) return false;
    const std::u16string old = n->ResName;
    n->ResName = value.toString().toStdU16String();
    try {
        n->Resource->SetName(n->ResName);
    } catch (const std::exception&) {
        n->ResName = old;  // the library refused the name: the node keeps the stored one
        emit dataChanged(index, index);
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TPghResTreeModel::flags(const QModelIndex& index) const {
    TPghResNode* n = NodeOf(index);
    // The invalid index, the space below the top node, only takes drops. For example, an article
    // node is enabled, selectable, editable and draggable but takes no drops.
    if (!n) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (n->ResType != kResTypeRecentAdd && n->ResType != kResTypeRecycleBin)
        f |= Qt::ItemIsEditable;
    if (n->ResType != kResTypeLibrary && n->ResType != kResTypeRecycleBin &&
        n->ResType != kResTypeRecentAdd)
        f |= Qt::ItemIsDragEnabled;
    if (n->ResType == kResTypeCategory || n->ResType == kResTypeLibrary ||
        n->ResType == kResTypeRecycleBin)
        f |= Qt::ItemIsDropEnabled;
    return f;
}

// A drop may move or copy, but a drag from this model only moves.
Qt::DropActions TPghResTreeModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}
Qt::DropActions TPghResTreeModel::supportedDragActions() const {
    return Qt::MoveAction;
}

QStringList TPghResTreeModel::mimeTypes() const {
    return {QString(kResourceDragMime)};
}

// The indexes are not used: the drag data names the tree the drag started in (kResourceDragMime).
QMimeData* TPghResTreeModel::mimeData(const QModelIndexList&) const {
    return MakeResourceDragData(tree_);
}

// The library top node gets ID 0 and size 0 instead of asking the resource. ImageIndex is the icon
// ID minus one, so icon 3 shows Icons[2]. SortType is read only from category, library and
// recycle-bin nodes whose resource answers IPghCategory; all others keep 0.
void TPghResTreeModel::FillNode(TPghResNode& node, IPghBaseResource* res, std::int32_t type) {
    node.Resource = res;
    node.ResType = type;
    node.ResID = type == kResTypeLibrary ? 0 : res->GetID();
    node.ResName = res->GetName();
    node.ResProperty = res->GetProperty();
    node.ResPassword = res->GetPassword();
    node.ImageIndex = res->GetIconID() - 1;
    node.ResColor = res->GetColor();
    node.ResSize = type == kResTypeLibrary ? 0 : res->GetSize();
    node.ModifyTime = res->GetModifyTime();
    node.SortType = 0;
    if (type == kResTypeCategory || type == kResTypeLibrary || type == kResTypeRecycleBin) {
        if (auto cat = TPghResPtr(res).Query<IPghCategory>()) node.SortType = cat->GetSortType();
    }
}

// A model reset: views drop every index, including persistent ones, and the old node tree is
// destroyed inside the reset.
void TPghResTreeModel::SetTop(std::unique_ptr<TPghResNode> top) {
    beginResetModel();
    top_ = std::move(top);
    endResetModel();
}

void TPghResTreeModel::Clear() {
    SetTop(nullptr);
}

// The child goes at the end, so its row is the old count and no sibling needs renumbering.
// HasChildren is set so the parent keeps its expand button.
TPghResNode* TPghResTreeModel::Append(TPghResNode* parent, std::unique_ptr<TPghResNode> child) {
    const int row = int(parent->Children.size());
    beginInsertRows(IndexOf(parent), row, row);
    child->Parent = parent;
    child->RowIndex = row;
    parent->Children.push_back(std::move(child));
    parent->HasChildren = true;
    endInsertRows();
    return parent->Children.back().get();
}

// The pointers are moved out of children. Renumber(first) numbers only the new nodes, e.g. 3
// existing and 2 new ones become rows 3 and 4.
void TPghResTreeModel::AppendMany(TPghResNode* parent,
                                  std::vector<std::unique_ptr<TPghResNode>> children) {
    if (children.empty()) return;
    const int first = int(parent->Children.size());
    beginInsertRows(IndexOf(parent), first, first + int(children.size()) - 1);
    for (auto& c : children) {
        c->Parent = parent;
        parent->Children.push_back(std::move(c));
    }
    parent->Renumber(first);
    parent->HasChildren = true;
    endInsertRows();
}

// The top node has no Parent, so removing it resets the whole model. erase destroys the node and
// its subtree, so the pointer passed in is dangling afterwards. Renumber(row) moves each later
// sibling up one row.
void TPghResTreeModel::Remove(TPghResNode* node) {
    if (!node) return;
    if (!node->Parent) {
        Clear();
        return;
    }
    TPghResNode* p = node->Parent;
    const int row = node->Row();
    beginRemoveRows(IndexOf(p), row, row);
    p->Children.erase(p->Children.begin() + row);
    p->Renumber(row);
    endRemoveRows();
}

// Loaded and HasChildren keep their values, so a loaded node that is cleared shows no expand
// button and will not be fetched again.
void TPghResTreeModel::RemoveChildren(TPghResNode* node) {
    if (!node || node->Children.empty()) return;
    beginRemoveRows(IndexOf(node), 0, int(node->Children.size()) - 1);
    node->Children.clear();
    endRemoveRows();
}

// row counts positions in new_parent before the node is taken out, as beginMoveRows expects.
// Moving to the node's own row or the next one in the same parent changes nothing and is skipped.
// After the erase, a later row shifts down one: moving row 1 to row 4 in the same parent inserts
// at index 3.
void TPghResTreeModel::Move(TPghResNode* node, TPghResNode* new_parent, int row) {
    TPghResNode* old_parent = node->Parent;
    const int from = node->Row();
    if (old_parent == new_parent && (row == from || row == from + 1)) return;
    beginMoveRows(IndexOf(old_parent), from, from, IndexOf(new_parent), row);
    std::unique_ptr<TPghResNode> owned = std::move(old_parent->Children[from]);
    old_parent->Children.erase(old_parent->Children.begin() + from);
    if (old_parent == new_parent && row > from) --row;
    owned->Parent = new_parent;
    new_parent->Children.insert(new_parent->Children.begin() + row, std::move(owned));
    old_parent->Renumber();
    new_parent->Renumber();
    new_parent->HasChildren = true;
    endMoveRows();
}

void TPghResTreeModel::ChildrenChanged(TPghResNode* node) {
    // The view keeps whether a row has children from its last layout: a node that gains
    // children it has not made yet gets laid out again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    // Changed also makes the view redraw the node's own row.
    Changed(node);
}

// A one-cell dataChanged makes the view read the node's text, icon and colour again.
void TPghResTreeModel::Changed(TPghResNode* node) {
    QModelIndex i = IndexOf(node);
    emit dataChanged(i, i);
}

}  // namespace pgh
