/*
 * Moves resources into the recycle bin and back out. It covers deletion to the bin, recall of one
 * child, RestoreAll, emptying the bin, and the bin's own stored properties. A resource in the bin
 * carries flag 0x40 and remembers its former parent's ID, and the bin itself appears as type 8, ID
 * 1. Events taken from the recording listener check the order of reports, and a second Open checks
 * what was stored.
 */
#include <gtest/gtest.h>

#include "runtime/tests/model/model_fixture.h"

namespace pgh::testing {
namespace {

using RecycleBinTest = ModelTest;

TEST_F(RecycleBinTest, DeletingToTheBinAndCallingBack) {
    OpenWork();
    TPghResPtr news = AddCategory(root_.Get(), u"News");
    TPghResPtr art = AddArticle(news.Get(), u"Today");
    TPghResPtr sub = AddCategory(news.Get(), u"Sub");
    ComPtr<IPghRecycleBin> bin = library_->GetRecycleBin();
    ComPtr<IPghCategory> news_cat = news.Query<IPghCategory>();
    // The Describe strings are taken before the moves, so the expected events can name the article
    // and News by type and ID.
    const std::string a = Describe(art.Get()), n = Describe(news.Get());
    notify_->Take();

    // Passing true moves the article to the bin instead of erasing it.
    ASSERT_TRUE(news_cat->DeleteRes(art.Get(), true));
    // Moving in sets the flag (an update), the move itself, and the deletion's own report.
    EXPECT_EQ(notify_->Take(),
              (std::vector<std::string>{"updated " + a, "moved " + a + " " + n + "->8:1",
                                        "moved " + a + " " + n + "->8:1"}));
    EXPECT_EQ(art->GetProperty() & 0x40, 0x40);
    EXPECT_EQ(art->GetParent(), TPghResPtr(bin));
    // The former parent's ID is kept so that recall knows where to put the article back.
    EXPECT_EQ(art->GetOldParentID(), news->GetID());
    EXPECT_EQ(news->GetResCount(0), 0);
    EXPECT_EQ(bin->GetResCount(0), 1);  // the bin was loaded after the row moved: still once
    EXPECT_EQ(bin->GetSubResourceByIndex(0, 0), art);
    // Lookup by ID also searches the bin's children.
    EXPECT_EQ(library_->GetResByID(0, art->GetID()), art);  // found through the bin

    // Recall clears the flag and puts the article back under News as its first article.
    ASSERT_TRUE(bin->ReCallRes(art.Get()));
    EXPECT_EQ(art->GetProperty() & 0x40, 0);
    EXPECT_EQ(art->GetParent(), news);
    EXPECT_EQ(bin->GetResCount(0), 0);
    EXPECT_EQ(news->GetSubResourceByIndex(0, 0), art);

    // A category in the bin reports the bin as its parent; the bin's addresses.
    ASSERT_TRUE(news_cat->DeleteRes(sub.Get(), true));
    EXPECT_EQ(sub->GetParent(), TPghResPtr(bin));
    // The visit address uses a fixed RecycleBin segment, while the resource address uses the bin's
    // name. SetName is ignored, so that name never changes.
    EXPECT_EQ(bin->GetVisitUrl(), u"pagehoard://Work.pgl/RecycleBin/");
    EXPECT_EQ(bin->GetVisitUrl2(), bin->GetVisitUrl());
    EXPECT_EQ(bin->GetResUrl(), u"pagehoard://Work.pgl/回收站/");
    bin->SetName(u"ignored");
    EXPECT_EQ(bin->GetName(), u"回收站");

    // Another look at the file sees the same.
    ComPtr<IPghLibrary> other = Open(path_);
    EXPECT_EQ(other->GetRecycleBin()->GetResCount(1), 1);
    // The other object sees Sub still flagged in the bin and Today back under News.
    EXPECT_EQ(other->GetResByID(1, sub->GetID())->GetProperty() & 0x40, 0x40);
    EXPECT_EQ(other->GetResByID(0, art->GetID())->GetParent()->GetName(), u"News");
}

TEST_F(RecycleBinTest, RestoreAllReturnsEveryChildToItsFormerParent) {
    OpenWork();
    TPghResPtr a = AddCategory(root_.Get(), u"A");
    TPghResPtr b = AddCategory(root_.Get(), u"B");
    TPghResPtr in_a = AddArticle(a.Get(), u"in A");
    TPghResPtr top = AddArticle(root_.Get(), u"top");
    TPghResPtr in_b = AddArticle(b.Get(), u"in B");
    ComPtr<IPghRecycleBin> bin = library_->GetRecycleBin();
    a.Query<IPghCategory>()->DeleteRes(in_a.Get(), true);
    root_->DeleteRes(top.Get(), true);
    root_->DeleteRes(b.Get(), true);
    b.Query<IPghCategory>()->DeleteRes(in_b.Get(), true);  // B is in the bin itself
    // All four are direct children of the bin, including in_b, even though its former parent B is
    // in the bin too.
    EXPECT_EQ(bin->GetResCount(255), 4);
    notify_->Take();

    // B is restored before in_b, so in_b finds its former parent back in place.
    bin->RestoreAll();
    EXPECT_EQ(bin->GetResCount(255), 0);
    EXPECT_EQ(in_a->GetParent(), a);
    EXPECT_EQ(top->GetParent(), TPghResPtr(root_));
    EXPECT_EQ(b->GetParent(), TPghResPtr(root_));
    EXPECT_EQ(in_b->GetParent(), b);
    for (const TPghResPtr& r : {in_a, top, b, in_b})
        EXPECT_EQ(r->GetProperty() & 0x40, 0) << Describe(r.Get());
    // Categories first, then articles, each last to first.
    const auto events = notify_->Take();
    // Each restored child gives two events, and the moves are at the odd positions. Categories
    // come first (only B), then the articles last to first: in_b, top, in_a.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[1], "moved " + Describe(b.Get()) + " 8:1->1:0");
    EXPECT_EQ(events[3], "moved " + Describe(in_b.Get()) + " 8:1->" + Describe(b.Get()));
    EXPECT_EQ(events[5], "moved " + Describe(top.Get()) + " 8:1->1:0");
    EXPECT_EQ(events[7], "moved " + Describe(in_a.Get()) + " 8:1->" + Describe(a.Get()));
    EXPECT_EQ(Open(path_)->GetRecycleBin()->GetResCount(255), 0);
}

TEST_F(RecycleBinTest, AChildWhoseFormerParentIsGoneStaysInTheBin) {
    OpenWork();
    TPghResPtr gone = AddCategory(root_.Get(), u"Gone");
    TPghResPtr art = AddArticle(gone.Get(), u"orphan");
    gone.Query<IPghCategory>()->DeleteRes(art.Get(), true);
    // Gone is erased outright, so art's former parent no longer exists.
    root_->DeleteRes(gone.Get(), false);
    ComPtr<IPghRecycleBin> bin = library_->GetRecycleBin();
    // With no parent to return to, RestoreAll leaves art in the bin, and the bin stays its parent.
    bin->RestoreAll();
    EXPECT_EQ(bin->GetSubResourceByIndex(0, 0), art);
    EXPECT_EQ(art->GetParent(), TPghResPtr(bin));
}

TEST_F(RecycleBinTest, EmptyingDropsTheChildren) {
    OpenWork();
    TPghResPtr art = AddArticle(root_.Get(), u"junk");
    root_->DeleteRes(art.Get(), true);
    ComPtr<IPghRecycleBin> bin = library_->GetRecycleBin();
    notify_->Take();
    bin->EmptyRecycleBin();
    // Emptying reports one cleared event for the bin and none for each child. The article is also
    // gone from the file.
    EXPECT_EQ(notify_->Take(), std::vector<std::string>{"cleared 8:1"});
    EXPECT_EQ(bin->GetResCount(255), 0);
    EXPECT_EQ(Open(path_)->GetResByID(0, art->GetID()), nullptr);
}

// The bin's own properties live in its category row.
TEST_F(RecycleBinTest, PropertiesOfTheBinAreStoredInItsCategoryRow) {
    OpenWork();
    ComPtr<IPghRecycleBin> bin = library_->GetRecycleBin();
    bin->SetComment(u"old things");
    bin->SetIconID(8);
    bin->SetColor(0x0000FF);
    // Each of the three setters reports an update naming the bin.
    EXPECT_EQ(notify_->Take(), std::vector<std::string>(3, "updated 8:1"));
    ComPtr<IPghRecycleBin> again = Open(path_)->GetRecycleBin();
    EXPECT_EQ(again->GetComment(), u"old things");
    EXPECT_EQ(again->GetIconID(), 8);
    EXPECT_EQ(again->GetColor(), 0x0000FF);
}

}  // namespace
}  // namespace pgh::testing
