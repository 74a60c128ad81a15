/*
 * Drives a resource tree view over a real library file in an offscreen application. Nodes are
 * built lazily as categories expand, and the recycle bin stays the last child of the library node.
 * Icons, text colours, sorting, in-place renaming, drops, cut and paste, recycling and restoring
 * are checked against both the tree's nodes and the stored resources. Tests that create the
 * library through a list view route the list's reports into the tree with FollowLibraryReports,
 * and they wire this up before the tree is shown.
 */
#include <QBuffer>
#include <QDropEvent>
#include <QIcon>
#include <QImage>
#include <QMimeData>

#include "platform/com/content_variants.h"
#include "platform/datetime/date_time.h"
#include "runtime/tests/views/views_fixture.h"
#include "runtime/views/view_helpers.h"

namespace pgh::testing {
namespace {

// Adds to the view fixture the steps these tests repeat: showing a fully featured tree and
// dropping onto a row.
class ResourceTreeTest : public ViewTest {
  protected:
    // A tree showing categories, articles and the recycle bin of library.
    void Show(TVelmPghResourceTree& tree, IPghLibrary* library) {
        // All three kinds of content are switched on so the library node's children include the
        // bin, which the tests expect to find last.
        tree.WithCategory = tree.WithArticle = tree.WithRecyclebin = true;
        // Without CanDrag the tree refuses drops, as the CanDropOn check in the drop test shows.
        tree.CanDrag = true;
        // A fixed size lays the rows out, so a visible row has a valid visual rectangle for
        // DropOnRow's drop point.
        tree.resize(300, 600);
        tree.SetLibrary(library);
        tree.show();
    }
    // Drags Data onto the node's row; whether the tree accepted it.
    static bool DropOnRow(TVelmPghResourceTree& tree, TPghResNode* node, QMimeData* data) {
        // Takes ownership so the mime data is freed after the synchronous drag events, whether or
        // not the drop was accepted.
        std::unique_ptr<QMimeData> owned(data);
        // Qt gives an empty rectangle for a row that is not shown, so a node under a collapsed
        // parent fails the check below.
        QRect r = tree.visualRect(tree.IndexOf(node));
        EXPECT_TRUE(r.isValid());
        // The drop point is the row's centre, so the view treats it as a drop onto the item rather
        // than between rows.
        return DragAndDrop(tree.viewport(), r.center(), data);
    }
};

// Builds two categories and two articles under the root and gives category A a custom icon and
// colour, then checks lazy loading, decorations and where new nodes land.
TEST_F(ResourceTreeTest, ChildrenAreMadeOnExpansionAndTheRecycleBinStaysLast) {
    OpenWork();
    TPghResPtr a = AddCategory(root_.Get(), u"A");
    AddArticle(a.Get(), u"in A");
    AddCategory(root_.Get(), u"B");
    AddArticle(root_.Get(), u"top page");
    // A 16 by 16 white bitmap with a blue square over pixels 4 to 11, so pixel (8, 8) is blue
    // whatever becomes of the corner colour.
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::white);  // the corner's colour is the transparent one
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) icon.setPixelColor(x, y, Qt::blue);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // The icon list takes raw BMP bytes, so the image is encoded into a byte array first.
    icon.save(&buffer, "BMP");
    ASSERT_TRUE(library_->GetIcon()->Add(u"blue", u"", 0, BytesToVariant(bmp.toStdString())));
    // The icon just added is referred to as ID 1; the decoration check below depends on that.
    a->SetIconID(1);
    // Colours are 0x00BBGGRR, so 0x0000C0 puts C0 in the red byte and reads back as QColor(0xC0,
    // 0, 0).
    a->SetColor(0x0000C0);

    TVelmPghResourceTree tree;
    Show(tree, library_.Get());
    TPghResNode* top = tree.Model()->Top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->ResType, kResTypeLibrary);
    // A root without the encrypted property starts expanded; the password test below shows the
    // other case.
    EXPECT_TRUE(tree.isExpanded(tree.IndexOf(top)));
    // Builds the library node's children explicitly, so the checks below do not depend on when
    // expansion builds them.
    tree.Model()->EnsureLoaded(top);
    // Categories come first, then articles, and the recycle bin last.
    EXPECT_EQ(ChildNames(top), (std::vector<std::string>{"A", "B", "top page", "回收站"}));
    TPghResNode* node_a = top->Children[0].get();
    // Its icon from the library's icon list, its own text colour.
    const QVariant picture = tree.model()->data(tree.IndexOf(node_a), Qt::DecorationRole);
    ASSERT_TRUE(picture.canConvert<QIcon>());
    EXPECT_EQ(picture.value<QIcon>().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    // Category B has no icon ID, so it has no decoration at all.
    EXPECT_FALSE(
        tree.model()->data(tree.IndexOf(top->Children[1].get()), Qt::DecorationRole).isValid());
    EXPECT_EQ(tree.model()->data(tree.IndexOf(node_a), Qt::ForegroundRole).value<QColor>(),
              QColor(0xC0, 0, 0));
    // HasChildren is known before loading, so the view can draw an expander for A without building
    // its nodes.
    EXPECT_TRUE(node_a->HasChildren);
    EXPECT_FALSE(node_a->Loaded);  // not expanded yet: nothing made below it
    EXPECT_TRUE(node_a->Children.empty());
    EXPECT_FALSE(top->Children[1]->HasChildren);
    // Expanding through the view builds A's children.
    tree.expand(tree.IndexOf(node_a));
    EXPECT_EQ(ChildNames(node_a), (std::vector<std::string>{"in A"}));

    // New resources land before the bin, categories before articles.
    tree.AddNewArticle(root_.Get(), u"new page", u"<p>x</p>");
    // The new category is selected and focused and sits among the categories, before the articles.
    // The library node now holds A, B, C, top page, new page and the bin: six children.
    TPghResPtr c = tree.AddNewCategory(root_.Get(), u"C");
    EXPECT_EQ(top->Children.back()->ResType, kResTypeRecycleBin);
    EXPECT_EQ(top->Children.size(), 6u);
    EXPECT_EQ(tree.GetSelectedRes(), c);
    EXPECT_EQ(tree.FocusedNode()->ResName, u"C");
    // The bin is looked up by its resource here, not just taken as the last child, so the row
    // comparison checks the order independently.
    EXPECT_LT(tree.SearchNodeByID(c.Get())->Row(),
              tree.SearchNodeByID(TPghResPtr(library_->GetRecycleBin()).Get())->Row());
}

// Setting kPropertyEncrypted on the root before the tree is shown keeps the library node
// collapsed.
TEST_F(ResourceTreeTest, APasswordProtectedRootStartsCollapsed) {
    OpenWork();
    root_->SetProperty(root_->GetProperty() | kPropertyEncrypted);
    TVelmPghResourceTree tree;
    Show(tree, library_.Get());
    EXPECT_FALSE(tree.isExpanded(tree.IndexOf(tree.Model()->Top())));
}

// Modify times are day counts. 45000.25 is a quarter day after 45000.0, within half a day, so the
// two compare equal; 44990.0 is ten days earlier.
TEST_F(ResourceTreeTest, SortingAlternatesItsDirectionAndTimesWithinHalfADayAreEqual) {
    OpenWork();
    TPghResPtr cat = AddCategory(root_.Get(), u"cat");
    TPghResPtr b = AddArticle(cat.Get(), u"b");
    TPghResPtr a = AddArticle(cat.Get(), u"A");
    TPghResPtr c = AddArticle(cat.Get(), u"c");
    b->SetModifyTime(45000.0);
    a->SetModifyTime(45000.25);  // six hours later
    c->SetModifyTime(44990.0);
    TVelmPghResourceTree tree;
    Show(tree, library_.Get());
    tree.Model()->EnsureLoaded(tree.Model()->Top());
    TPghResNode* node = tree.SearchNodeByID(cat.Get());
    tree.Model()->EnsureLoaded(node);

    // A sort flips the descending bit stored in the category's sort type. This first name sort is
    // ascending and ignores case, putting A before b.
    tree.PghResourceSort(node, kSortByName);
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(TPghResPtr(cat).Query<IPghCategory>()->GetSortType() & kSortDescendingBit,
              kSortDescendingBit);
    // The bit set by the first call makes this second name sort descending.
    tree.PghResourceSort(node, kSortByName);
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"c", "b", "A"}));
    tree.PghResourceSort(node, kSortByTime);  // ascending: c first, b and A keep their order
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"c", "b", "A"}));
}

// Renames a category through the model's edit role and checks that the non-ASCII name reaches the
// file.
TEST_F(ResourceTreeTest, RenamingInPlaceStoresTheNameAndTheBinCannotBeRenamed) {
    OpenWork();
    TPghResPtr cat = AddCategory(root_.Get(), u"old");
    {
        TVelmPghResourceTree tree;
        Show(tree, library_.Get());
        tree.Model()->EnsureLoaded(tree.Model()->Top());
        TPghResNode* node = tree.SearchNodeByID(cat.Get());
        QModelIndex index = tree.IndexOf(node);
        // Ordinary categories are editable in place; the bin's flags leave editing out.
        EXPECT_TRUE(tree.model()->flags(index) & Qt::ItemIsEditable);
        EXPECT_TRUE(tree.model()->setData(index, QStringLiteral("新名字 new"), Qt::EditRole));
        EXPECT_EQ(node->ResName, u"新名字 new");
        TPghResNode* bin = tree.Model()->Top()->Children.back().get();
        ASSERT_EQ(bin->ResType, kResTypeRecycleBin);
        EXPECT_FALSE(tree.model()->flags(tree.IndexOf(bin)) & Qt::ItemIsEditable);
    }
    // The ID is read before the handles held here are dropped. The file is then opened anew, so
    // the name must have been written to disk.
    const std::int32_t id = cat->GetID();
    cat = nullptr;
    library_ = nullptr;
    root_ = nullptr;
    EXPECT_EQ(Open(path_)->GetResByID(kResTypeCategory, id)->GetName(), u"新名字 new");
}

// Builds the library through a list view so moves made by the tree's drops come back as the list's
// reports. It then checks which drops are refused and when moved nodes appear.
TEST_F(ResourceTreeTest, DropsMoveThroughTheActionsAndTheTreeFollowsTheReports) {
    path_ = NewLibraryFile();
    TVelmPghLibMgrListView list;
    library_ = list.CreateLibrary(Utf8ToUtf16(path_));
    root_ = library_->GetRootCategory();
    TPghResPtr a = AddCategory(root_.Get(), u"A");
    TPghResPtr sub = AddCategory(a.Get(), u"sub");
    TPghResPtr page = AddArticle(root_.Get(), u"page");
    TVelmPghResourceTree tree;
    // Wired before showing, so every report the list raises from here on reaches the tree.
    FollowLibraryReports(list, tree);
    Show(tree, library_.Get());
    TPghResNode* top = tree.Model()->Top();
    tree.Model()->EnsureLoaded(top);
    TPghResNode* node_a = tree.SearchNodeByID(a.Get());
    // Expanding A builds the node for sub, which SearchNodeByID needs.
    tree.expand(tree.IndexOf(node_a));
    TPghResNode* node_sub = tree.SearchNodeByID(sub.Get());
    TPghResNode* bin = top->Children.back().get();

    // The refused drops.
    tree.setCurrentIndex(tree.IndexOf(node_a));
    EXPECT_FALSE(tree.CanDropOn(node_sub, true));  // into its own subtree
    EXPECT_FALSE(tree.CanDropOn(node_a, true));
    // The library node itself cannot be dropped anywhere.
    tree.setCurrentIndex(tree.IndexOf(top));
    EXPECT_FALSE(tree.CanDropOn(node_a, true));
    // Nor can the bin.
    tree.setCurrentIndex(tree.IndexOf(bin));
    EXPECT_FALSE(tree.CanDropOn(node_a, true));
    TPghResNode* node_page = tree.SearchNodeByID(page.Get());
    tree.setCurrentIndex(tree.IndexOf(node_page));
    EXPECT_FALSE(tree.CanDropOn(node_page, true));  // an article is no target
    // With dragging off, even a valid target is refused; dragging is switched back on for the
    // drops below.
    tree.CanDrag = false;
    EXPECT_FALSE(tree.CanDropOn(node_sub, true));
    tree.CanDrag = true;

    // The article dragged from the tree onto "sub".
    EXPECT_FALSE(DropOnRow(tree, tree.SearchNodeByID(page.Get()), MakeResourceDragData(&tree)));
    // Onto sub the drop is accepted and reaches the resource: page's parent becomes sub, and its
    // node leaves the library node.
    EXPECT_TRUE(DropOnRow(tree, node_sub, MakeResourceDragData(&tree)));
    EXPECT_EQ(page->GetParent(), sub);
    EXPECT_EQ(ChildNames(top), (std::vector<std::string>{"A", "回收站"}));
    // "sub" was never expanded: its children, the article among them, are made when it is.
    EXPECT_EQ(tree.SearchNodeByID(page.Get()), nullptr);
    EXPECT_TRUE(tree.model()->hasChildren(tree.IndexOf(node_sub)));
    QCoreApplication::processEvents();  // the view lays its rows out again
    tree.expand(tree.IndexOf(node_sub));
    EXPECT_EQ(ChildNames(node_sub), (std::vector<std::string>{"page"}));

    // A drop from elsewhere asks for the resources; none means nothing happens.
    int asked = 0;
    TPghResArray other;
    tree.OnGetOtherResData = [&](QObject*, TPghResArray& items) {
        ++asked;
        items = other;
    };
    QMimeData* foreign = MakeResourceDragData(&list);
    // With other empty nothing moves, but the tree still asks once.
    DropOnRow(tree, node_a, foreign);
    EXPECT_EQ(asked, 1);
    other = {page};
    DropOnRow(tree, bin, MakeResourceDragData(&list));  // onto the bin: recycled
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(page->GetProperty() & kPropertyRecycled);
    EXPECT_TRUE(node_sub->Children.empty());
    EXPECT_EQ(tree.SearchNodeByID(page.Get()), nullptr);  // the bin was never expanded
    // The bin reports children although its nodes were never built, so expanding it after the
    // layout pass shows page.
    EXPECT_TRUE(bin->HasChildren);
    QCoreApplication::processEvents();
    tree.expand(tree.IndexOf(bin));
    EXPECT_EQ(ChildNames(bin), (std::vector<std::string>{"page"}));
}

// Both to and the bin are expanded first, so their nodes exist and every step can be checked on
// them directly.
TEST_F(ResourceTreeTest, CutPasteRecycleAndRestoreKeepTheTreeInStep) {
    path_ = NewLibraryFile();
    TVelmPghLibMgrListView list;
    library_ = list.CreateLibrary(Utf8ToUtf16(path_));
    root_ = library_->GetRootCategory();
    TPghResPtr to = AddCategory(root_.Get(), u"to");
    TPghResPtr page = AddArticle(root_.Get(), u"page");
    TVelmPghResourceTree tree;
    FollowLibraryReports(list, tree);
    Show(tree, library_.Get());
    TPghResNode* top = tree.Model()->Top();
    tree.Model()->EnsureLoaded(top);
    TPghResNode* node_to = tree.SearchNodeByID(to.Get());
    tree.expand(tree.IndexOf(node_to));
    TPghResNode* bin = top->Children.back().get();
    tree.expand(tree.IndexOf(bin));

    tree.Cut({page});
    // Cut only marks the resource. Nothing moves until Paste, and after the paste there is nothing
    // left to paste.
    EXPECT_TRUE(tree.GetCanPaste());
    tree.Paste(to.Get());
    EXPECT_EQ(page->GetParent(), to);
    EXPECT_EQ(ChildNames(node_to), (std::vector<std::string>{"page"}));
    EXPECT_FALSE(tree.GetCanPaste());

    // With true, DeleteRes recycles: page's node moves from to into the expanded bin.
    tree.DeleteRes(page.Get(), true);
    EXPECT_TRUE(node_to->Children.empty());
    EXPECT_EQ(ChildNames(bin), (std::vector<std::string>{"page"}));
    // RecallRes puts the resource back under the category it was recycled from and empties the bin
    // again.
    tree.RecallRes(page.Get());
    EXPECT_EQ(page->GetParent(), to);
    EXPECT_EQ(ChildNames(node_to), (std::vector<std::string>{"page"}));
    EXPECT_TRUE(bin->Children.empty());

    tree.DeleteRes(page.Get(), false);  // for good: the node goes at once
    EXPECT_TRUE(node_to->Children.empty());
    // The stored category has no children left either, so the delete reached the library, not just
    // the tree.
    EXPECT_EQ(to->GetResCount(kResTypeAllChildren), 0);
}

// A second actions object over the same library makes the changes. The tree did not make them, and
// it is updated through the reports wired above.
TEST_F(ResourceTreeTest, AChangeMadeElsewhereReachesTheTreeThroughTheListener) {
    path_ = NewLibraryFile();
    TVelmPghLibMgrListView list;
    library_ = list.CreateLibrary(Utf8ToUtf16(path_));
    root_ = library_->GetRootCategory();
    TPghResPtr unseen = AddCategory(root_.Get(), u"unseen");
    TPghResPtr hidden = AddArticle(unseen.Get(), u"hidden");
    TVelmPghResourceTree tree;
    FollowLibraryReports(list, tree);
    Show(tree, library_.Get());
    tree.Model()->EnsureLoaded(tree.Model()->Top());

    // Another actions object (another view's) adds, renames and clears.
    ComPtr<IPghResMgrActions> other = MakeComObject<TPghResMgrActions>(library_.Get());
    TPghResPtr made = other->AddNewCategory(root_.Get(), u"from elsewhere");
    ASSERT_NE(tree.SearchNodeByID(made.Get()), nullptr);
    // The new category's node is placed before the bin, as with the tree's own additions.
    EXPECT_EQ(tree.Model()->Top()->Children.back()->ResType, kResTypeRecycleBin);
    other->Rename(made.Get(), u"renamed");
    EXPECT_EQ(tree.SearchNodeByID(made.Get())->ResName, u"renamed");

    // A resource under a category never expanded has no node: selecting it changes nothing.
    TPghResNode* node_unseen = tree.SearchNodeByID(unseen.Get());
    EXPECT_FALSE(node_unseen->Loaded);
    tree.setCurrentIndex(tree.IndexOf(node_unseen));
    // hidden lives under unseen, whose children were never built, so there is no node to select
    // and the selection stays on unseen.
    tree.SetSelectedRes(hidden.Get());
    EXPECT_EQ(tree.GetSelectedRes(), unseen);
    // A new child there makes the category's children and opens it.
    TPghResPtr added = other->AddNewArticle(unseen.Get(), u"added", u"");
    EXPECT_TRUE(tree.isExpanded(tree.IndexOf(node_unseen)));
    // The category's children are built from the library, so hidden comes first and the new
    // article after it.
    EXPECT_EQ(ChildNames(node_unseen), (std::vector<std::string>{"hidden", "added"}));
}

}  // namespace
}  // namespace pgh::testing
