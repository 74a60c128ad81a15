#pragma once
// TPghResTreeModel: the item model under the category tree. One TPghResNode per resource shown,
// created lazily: a node's children are made from the object model the first time the view
// fetches them (on expansion), so a category with many articles costs nothing until it is
// opened. The model belongs to its TVelmPghResourceTree, which decides what is shown (its With*
// properties) and carries out every change; the model only holds the nodes and answers the
// view. Thread: the user-interface thread.

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runtime/model/resource_records.h"

namespace pgh {

class TVelmPghResourceTree;

// The record the tree keeps for each node; Resource is released with the node.
struct TPghResNode {
    std::int32_t ResID = 0;
    std::u16string ResName;
    std::int32_t ResProperty = 0;
    std::u16string ResPassword;
    std::int32_t ImageIndex = -1;
    TColor ResColor = 0;
    std::int32_t ResType = 0;
    std::int32_t ResSize = 0;
    DATE ModifyTime = 0;
    std::int32_t SortType = 0;  // bit 0x80: the next sort runs descending
    TPghResPtr Resource;

    TPghResNode* Parent = nullptr;
    std::vector<std::unique_ptr<TPghResNode>> Children;
    bool HasChildren = false;  // shows an expand button
    bool Loaded = false;       // Children were created from the object model

    int RowIndex = 0;  // position among the parent's children

    int Row() const { return RowIndex; }
    void Renumber(std::size_t from = 0) {
        for (std::size_t i = from; i < Children.size(); ++i) Children[i]->RowIndex = int(i);
    }
};

inline constexpr std::int32_t kSortDescendingBit = 0x80;

class TPghResTreeModel : public QAbstractItemModel {
  public:
    explicit TPghResTreeModel(TVelmPghResourceTree* Tree);
    ~TPghResTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    TPghResNode* Top() const { return top_.get(); }
    TPghResNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TPghResNode* node) const;

    // Fills a node's record from its resource (type 6 for the top node).
    static void FillNode(TPghResNode& node, IPghBaseResource* res, std::int32_t type);
    void SetTop(std::unique_ptr<TPghResNode> top);
    void Clear();
    void EnsureLoaded(TPghResNode* node);
    TPghResNode* Append(TPghResNode* parent, std::unique_ptr<TPghResNode> child);
    void AppendMany(TPghResNode* parent, std::vector<std::unique_ptr<TPghResNode>> children);
    void Remove(TPghResNode* node);
    void RemoveChildren(TPghResNode* node);
    void Move(TPghResNode* node, TPghResNode* new_parent, int row);
    void Changed(TPghResNode* node);
    // A node whose HasChildren changed without rows coming or going.
    void ChildrenChanged(TPghResNode* node);
    // Reorders the children with a strict-weak "less"; stable.
    template <class Less>
    void SortChildren(TPghResNode* node, Less less);

    std::vector<QIcon> Icons;  // the library's icons, by image index
    QColor FocusedColor;       // text colour of the focused node while the tree has the focus

  private:
    TVelmPghResourceTree* tree_;
    std::unique_ptr<TPghResNode> top_;
};

template <class Less>
void TPghResTreeModel::SortChildren(TPghResNode* node, Less less) {
    if (!node || node->Children.size() < 2) return;
    emit layoutAboutToBeChanged({IndexOf(node)});
    QModelIndexList before;
    std::vector<TPghResNode*> old_order;
    for (auto& c : node->Children) {
        before.push_back(createIndex(c->Row(), 0, c.get()));
        old_order.push_back(c.get());
    }
    std::stable_sort(node->Children.begin(), node->Children.end(),
                     [&](const auto& a, const auto& b) { return less(*a, *b); });
    node->Renumber();
    QModelIndexList after;
    for (TPghResNode* n : old_order) after.push_back(createIndex(n->Row(), 0, n));
    changePersistentIndexList(before, after);
    emit layoutChanged({IndexOf(node)});
}

}  // namespace pgh
