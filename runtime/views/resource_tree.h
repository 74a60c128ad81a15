#pragma once
// TVelmPghResourceTree: the tree that shows one library: a top node for the library, under it
// the categories with their articles, and the recycle bin as the top node's last child. Nodes
// are made lazily on expansion (resource_tree_model.h). Every change goes through the resource
// actions object the tree holds; the tree does not listen to the library itself: its owner
// keeps it in step with AddNewCategoryNode, AddNewArticleNode, MoveResNode, UpdateResNode,
// DeleteResNode and ClearSubRes when the library reports a change.
//
// Owned by its Qt parent (see widget_com.h for the COM references). Thread: the UI thread.

#include <QTreeView>
#include <functional>

#include "runtime/model/res_mgr_actions_interface.h"
#include "runtime/model/view_interfaces.h"
#include "runtime/views/image_list.h"
#include "runtime/views/resource_tree_model.h"
#include "runtime/views/widget_com.h"

namespace pgh {

// Sort kinds of PghResourceSort: 0 none, 1 name, 2 type, 3 modification time, 4 size.
inline constexpr std::int32_t kSortByName = 1;
inline constexpr std::int32_t kSortByType = 2;
inline constexpr std::int32_t kSortByTime = 3;
inline constexpr std::int32_t kSortBySize = 4;

// The MIME type of a drag that starts in a resource tree or list: the text form of the address
// of the view it started in, so that a view recognises its own drags.
inline constexpr char kResourceDragMime[] = "application/x-pagehoard-resource-drag";

class TVelmPghResourceTree : public QTreeView, public TWidgetCom<IPghResMgr> {
  public:
    using TOnGetOtherResData = std::function<void(QObject* Sender, TPghResArray& ResArr)>;

    explicit TVelmPghResourceTree(QWidget* Parent = nullptr);
    ~TVelmPghResourceTree() override;

    // IPghResMgr
    void EmailRes(IPghBaseResource*) override {}
    void ImportRes(IPghBaseResource*) override {}
    void ExportRes(IPghBaseResource*) override {}
    void ShowProperty(IPghBaseResource*) override {}
    void SearchRes(IPghBaseResource*) override {}
    void BookMarkRes(IPghBaseResource*) override {}
    void SortRes(IPghBaseResource* Res, std::int32_t SortKind) override;
    void LoadAllRes() override;
    void ClearAllRes() override;
    TPghResPtr GetRootRes() override;
    void SetRootRes(IPghBaseResource*) override {}
    TPghResPtr GetSelectedRes() override;
    void SetSelectedRes(IPghBaseResource* Res) override;

    ComPtr<IPghLibrary> Library() const { return library_; }
    void SetLibrary(IPghLibrary* Library);
    TPghResPtr AddNewCategory(IPghBaseResource* Parent, std::u16string_view Name);
    TPghResPtr AddNewArticle(IPghBaseResource* Parent, std::u16string_view Name,
                             std::u16string_view Content);
    TPghResNode* AddNewCategoryNode(IPghBaseResource* Res);
    TPghResNode* AddNewArticleNode(IPghBaseResource* Res);
    void UpdateResNode(IPghBaseResource* Res);
    void MoveResNode(IPghBaseResource* Res, IPghBaseResource* OldParent,
                     IPghBaseResource* NewParent);
    // Removes the resource's node (a resource deleted for good).
    void DeleteResNode(IPghBaseResource* Res);
    void DeleteRes(IPghBaseResource* Res, bool ToRecycleBin);
    void ClearSubRes(IPghBaseResource* Res);
    void Cut(const TPghResArray& Items);
    void Copy(const TPghResArray& Items);
    void Paste(IPghBaseResource* Target);
    bool GetCanPaste();
    void EmptyRecycleBin();
    void RestoreAll();
    void RecallRes(IPghBaseResource* Res);
    void SelectResIcon(IPghBaseResource* Res);
    TPghResPtr GetResbyNode(const TPghResNode* Node) const;
    TPghResNode* SearchNodeByID(IPghBaseResource* Res) const;
    TPghResArray GetSelectedResArray();
    TPghResNode* GetFirstArticleNode(TPghResNode* Node) const;
    void PghResourceSort(TPghResNode* Node, std::int32_t Kind);

    // Whether a drop on Target is allowed; FromSelf when the drag started in this tree.
    bool CanDropOn(const TPghResNode* Target, bool FromSelf) const;
    // Carries out a drop on Target as a drop event would.
    void DropOn(TPghResNode* Target, bool FromSelf);

    TPghResTreeModel* Model() const { return model_; }
    QModelIndex IndexOf(const TPghResNode* Node) const { return model_->IndexOf(Node); }
    TPghResNode* FocusedNode() const;

    // The number of children a node shows an expand button for.
    std::int32_t ChildCount(const TPghResNode& Node) const;
    // Creates a node's children from the object model (the model's fetchMore).
    void CreateChildren(TPghResNode& Node);

    bool WithCategory = false;
    bool WithArticle = false;
    bool WithRecyclebin = false;
    bool WithRecentAdd = false;
    bool AutoEdit = false;
    bool CanDrag = false;
    std::int32_t SortKind = 0;
    TOnGetOtherResData OnGetOtherResData;
    void SetFocusedNodeColor(const QColor& Color);
    QColor FocusedNodeColor() const { return model_->FocusedColor; }

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void InitializeNodes();
    void LoadLibraryIcons();
    TPghResNode* AddNewResNode(IPghBaseResource* Res);
    void FocusNode(TPghResNode* Node);
    int Compare(const TPghResNode& A, const TPghResNode& B) const;
    bool DragIsOurs(const QMimeData* Data) const;

    TPghResTreeModel* model_;
    ComPtr<IPghLibrary> library_;
    ComPtr<IPghResMgrActions> actions_;
    TPghImageList icon_list_;  // the library's icons for the icon dialog
};

class TPghResourceTree : public TVelmPghResourceTree {
    using TVelmPghResourceTree::TVelmPghResourceTree;
};

}  // namespace pgh
