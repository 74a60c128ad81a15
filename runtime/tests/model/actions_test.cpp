/*
 * Tests the library actions object on a library opened by the shared model fixture: creating
 * categories and articles, passwords, renaming, marking, icons, moving, deleting, and copy, cut
 * and paste through the resource clipboard. Batch actions skip null entries and resources they
 * cannot act on, and they return how many resources actually changed. The clipboard tests build a
 * QGuiApplication on the offscreen platform and also check that paste refuses resources of another
 * library and clipboard blocks that are cut short or altered.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "runtime/model/clipboard_data.h"
#include "runtime/model/resource_clipboard.h"
#include "runtime/tests/model/model_fixture.h"

namespace pgh::testing {
namespace {

using ActionsTest = ModelTest;

TEST_F(ActionsTest, NewResourcesGetTheirDefaultsAndOnlyUnderACategory) {
    OpenWork();
    TPghResPtr cat = actions_->AddNewCategory(root_.Get(), u"Cat");
    TPghResPtr art = actions_->AddNewArticle(cat.Get(), u"Art", u"<p>body</p>");
    ASSERT_TRUE(cat && art);
    // New categories get icon 2 and new articles icon 10.
    EXPECT_EQ(cat->GetIconID(), 2);
    EXPECT_EQ(art->GetIconID(), 10);
    EXPECT_EQ(art->GetContent().ToWide(), u"<p>body</p>");
    EXPECT_EQ(art->GetParent(), cat);
    // Only a category can be a parent: an article, the library, null and the recycle bin are all
    // refused with nullptr.
    EXPECT_EQ(actions_->AddNewCategory(art.Get(), u"x"), nullptr);
    EXPECT_EQ(actions_->AddNewArticle(library_.Get(), u"x", u""), nullptr);
    EXPECT_EQ(actions_->AddNewArticle(nullptr, u"x", u""), nullptr);
    EXPECT_EQ(actions_->AddNewCategory(library_->GetRecycleBin().Get(), u"x"), nullptr);
}

TEST_F(ActionsTest, PasswordsRenamesMarksAndIcons) {
    OpenWork();
    TPghResPtr art = AddArticle(root_.Get(), u"a");
    TPghResPtr cat = AddCategory(root_.Get(), u"c");
    TPghResPtr att = AddAttachment(art.Get(), u"f.txt", "x");

    // A password is refused for an attachment, for empty text and for null.
    EXPECT_FALSE(actions_->AddPass(att.Get(), u"pw"));
    EXPECT_FALSE(actions_->AddPass(art.Get(), u""));
    EXPECT_FALSE(actions_->AddPass(nullptr, u"pw"));
    ASSERT_TRUE(actions_->AddPass(art.Get(), u"pw"));
    EXPECT_TRUE(art->GetEncrypted());
    EXPECT_FALSE(actions_->RemovePass(art.Get(), u"PW"));  // exact comparison
    EXPECT_TRUE(art->GetEncrypted());
    EXPECT_EQ(art->GetPassword(), u"pw");
    EXPECT_TRUE(actions_->RemovePass(art.Get(), u"pw"));
    EXPECT_FALSE(art->GetEncrypted());
    EXPECT_EQ(art->GetPassword(), u"");

    EXPECT_TRUE(actions_->Rename(cat.Get(), u"renamed"));
    EXPECT_EQ(cat->GetName(), u"renamed");
    EXPECT_FALSE(actions_->Rename(nullptr, u"x"));

    TPghResArray items{art, nullptr, cat};
    // Of three entries, the null one is skipped, so both Mark and ChangeIcon count 2.
    EXPECT_EQ(actions_->Mark(items, 0xFF00), 2);
    EXPECT_EQ(actions_->ChangeIcon(items, 9), 2);
    EXPECT_EQ(art->GetColor(), 0xFF00);
    EXPECT_EQ(cat->GetIconID(), 9);
}

TEST_F(ActionsTest, MoveAndDeleteCountWhatHappened) {
    OpenWork();
    TPghResPtr target = AddCategory(root_.Get(), u"target");
    TPghResPtr a1 = AddArticle(root_.Get(), u"a1");
    TPghResPtr a2 = AddArticle(target.Get(), u"a2");
    TPghResPtr c1 = AddCategory(root_.Get(), u"c1");

    // The target a1 is an article, so nothing moves.
    EXPECT_EQ(actions_->MoveTo({a1, a2, c1}, a1.Get()), 0);               // no category
    // a2 is already in target and null is skipped, which leaves a1 and c1. After the move, target
    // holds a2, a1 and c1, 3 in all.
    EXPECT_EQ(actions_->MoveTo({a1, a2, c1, nullptr}, target.Get()), 2);  // a2 is there already
    EXPECT_EQ(target->GetResCount(255), 3);
    // The top level and the recycle bin never move.
    actions_->MoveTo({TPghResPtr(root_), TPghResPtr(library_->GetRecycleBin())}, target.Get());
    // Target still has one category, c1, because neither root nor the bin moved into it.
    EXPECT_EQ(target->GetResCount(1), 1);
    EXPECT_EQ(library_->GetRecycleBin()->GetParent(), TPghResPtr(root_));
    // Reopening the library file shows the same single category under target, so the move was
    // stored.
    EXPECT_EQ(Open(path_)->GetResByID(1, target->GetID())->GetResCount(1), 1);

    // The library and a resource without a category parent are skipped.
    TPghResArray items{TPghResPtr(library_), a1, c1};
    // With true, a1 and c1 go into the recycle bin, 2 in total, and the library entry is skipped.
    EXPECT_EQ(actions_->Delete(items, true), 2);
    EXPECT_EQ(library_->GetRecycleBin()->GetResCount(255), 2);
    // With false, resources are removed for good, which leaves only c1 in the bin.
    EXPECT_EQ(actions_->Delete({a1, a2}, false), 2);  // one from the bin, one from target
    EXPECT_EQ(library_->GetRecycleBin()->GetResCount(255), 1);
    EXPECT_EQ(target->GetResCount(255), 0);
}

class ClipboardTest : public ModelTest {
  protected:
    // This member is declared before app_, so the offscreen platform is set before QGuiApplication
    // starts.
    ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    char arg0_[8] = "test";
    char* argv_[2] = {arg0_, nullptr};
    QGuiApplication app_{argc_, argv_};
};

TEST_F(ClipboardTest, CopyAndPasteWithinALibraryMakesNewResources) {
    OpenWork();
    TPghResPtr from = AddCategory(root_.Get(), u"from");
    TPghResPtr to = AddCategory(root_.Get(), u"to");
    TPghResPtr art = AddArticle(from.Get(), u"page", u"<p>content</p>");
    art->SetIconID(4);
    AddAttachment(art.Get(), u"a.gif", "GIF");
    TPghResPtr sub = AddCategory(from.Get(), u"sub");
    AddArticle(sub.Get(), u"not copied");

    EXPECT_FALSE(actions_->GetCanPaste());
    actions_->CopyToClipboard({art, sub});
    EXPECT_TRUE(actions_->GetCanPaste());
    // Pasting makes new resources instead of reusing the copied ones.
    actions_->PasteFromClipboard(to.Get());
    actions_->PasteFromClipboard(art.Get());  // not a category: nothing
    ASSERT_EQ(to->GetResCount(255), 2);
    TPghResPtr copy = to->GetSubResourceByIndex(0, 0);
    EXPECT_NE(copy, art);
    EXPECT_EQ(copy->GetName(), u"page");
    EXPECT_EQ(copy->GetContent().ToWide(), u"<p>content</p>");
    // The copy gets the default article icon 10, not the source's 4, and no attachments, so only
    // the name and content carry over.
    EXPECT_EQ(copy->GetIconID(), 10);
    EXPECT_EQ(copy->GetResCount(2), 0);
    // The copied category arrives without the article it contained.
    EXPECT_EQ(to->GetSubResourceByIndex(1, 0)->GetResCount(255), 0);
    // Copying leaves the source category untouched.
    EXPECT_EQ(from->GetResCount(255), 2);
    EXPECT_TRUE(actions_->GetCanPaste());  // a copy stays on the clipboard
}

TEST_F(ClipboardTest, CutAndPasteMovesOnceAndEmptiesTheClipboard) {
    OpenWork();
    TPghResPtr to = AddCategory(root_.Get(), u"to");
    TPghResPtr art = AddArticle(root_.Get(), u"page");
    TPghResPtr cat = AddCategory(root_.Get(), u"cat");
    actions_->CutToClipboard({art, cat});
    // The resources leave root only when they are pasted.
    EXPECT_EQ(root_->GetResCount(255), 3);  // cutting removes nothing by itself
    actions_->PasteFromClipboard(to.Get());
    EXPECT_EQ(art->GetParent(), to);
    EXPECT_EQ(cat->GetParent(), to);
    EXPECT_EQ(root_->GetResCount(255), 1);
    EXPECT_FALSE(actions_->GetCanPaste());
    // Cut content is cleared after one paste, so this second paste adds nothing to root and leaves
    // target with its 2.
    actions_->PasteFromClipboard(root_.Get());
    EXPECT_EQ(to->GetResCount(255), 2);
}

TEST_F(ClipboardTest, ResourcesOfAnotherLibraryAreNotPasted) {
    OpenWork();
    TPghResPtr art = AddArticle(root_.Get(), u"page");
    ComPtr<IPghLibrary> other = Open(NewLibraryFile("Other.pgl"));
    ComPtr<IPghCategory> other_root = other->GetRootCategory();
    actions_->CopyToClipboard({art});
    actions_->PasteFromClipboard(other_root.Get());
    actions_->CutToClipboard({art});
    actions_->PasteFromClipboard(other_root.Get());
    // Neither the copied nor the cut article lands in the other library, and the cut article keeps
    // its parent.
    EXPECT_EQ(other_root->GetResCount(255), 0);
    EXPECT_EQ(art->GetParent(), TPghResPtr(root_));
}

TEST_F(ClipboardTest, ShortOrMalformedBlocksPasteNothing) {
    OpenWork();
    TPghResPtr art = AddArticle(root_.Get(), u"page");
    TPghResPtr to = AddCategory(root_.Get(), u"to");
    // A block with one entry for the article in Work.pgl, which pastes correctly later.
    std::string good = EncodeClipboardData({{"Work.pgl", 0, art->GetID(), 0, false}});
    std::string claims_more = good;
    // Overwrites the first byte with 3 while the block still holds one entry.
    claims_more[0] = 3;
    std::string unterminated = good;
    // Overwrites the 256 bytes that follow the first four with 'W'.
    std::fill(unterminated.begin() + 4, unterminated.begin() + 4 + 256, 'W');
    for (const std::string& block : {good.substr(0, 100), claims_more, unterminated}) {
        // Setting each altered block succeeds, so it is the paste that has to reject it.
        ASSERT_TRUE(SetResourceClipboard(block));
        actions_->PasteFromClipboard(to.Get());
    }
    EXPECT_EQ(to->GetResCount(255), 0);
    ASSERT_TRUE(SetResourceClipboard(good));
    actions_->PasteFromClipboard(to.Get());
    EXPECT_EQ(to->GetResCount(255), 1);
}

}  // namespace
}  // namespace pgh::testing
