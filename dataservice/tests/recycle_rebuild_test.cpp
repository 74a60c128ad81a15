// Recycling and restoring, removing list entries, and the rebuild that tidies what lazy
// deletions left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dataservice/tests/library_helpers.h"
#include "dataservice/tests/service_fixture.h"
#include "engine/components/database_check.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_query.h"
#include "platform/com/com_object.h"
#include "platform/text/code_page.h"

namespace pgh::testing {
namespace {

using I4 = std::int32_t;

// Writes to the library file through the engine directly, bypassing the service; callers
// disconnect the service first, since a connected service holds the file exclusively.
void RunSql(const std::string& path, const std::string& sql) {
    TUdbDataBase db;
    db.SetDataBaseName(path);
    TUdbQuery q;
    q.SetDataBase(&db);
    q.SetSQL(sql);
    q.ExecSQL();
}

// Adds the s() shortcut and one shared out-parameter ok_ to the connected-service fixture.
class RecycleTest : public ServiceTest {
  protected:
    IPghDataProviderServer* s() { return service_.Get(); }
    // Whether the call succeeded and reported true in ok_ (pass &ok_ as its RetValue).
    bool Ok(HRESULT hr) {
        // Inside EXPECT_NO_THROW, a throw is recorded as a failure instead of ending the test, so
        // Ok still returns false and the caller's ASSERT decides whether to stop.
        EXPECT_NO_THROW(ComCheck(hr));
        return SUCCEEDED(hr) && ok_ != VARIANT_FALSE;
    }
    // Calls can leave it unwritten, so a test that must prove a call writes false sets it to
    // VARIANT_TRUE first.
    VARIANT_BOOL ok_ = VARIANT_FALSE;
};

TEST_F(RecycleTest, RecyclingAndRestoringKeepTheFormerParent) {
    // A fresh library already holds category 1, the recycle bin, so fillers take ids 2 to 6 and
    // the next category gets 7.
    for (int i = 2; i <= 6; ++i) AddCategory(s(), "filler", 0);
    const I4 seven = AddCategory(s(), "seven", 0);
    ASSERT_EQ(seven, 7);
    const I4 a = AddArticle(s(), "a", seven), b = AddArticle(s(), "b", seven);
    // Preset to 77 to show the call leaves it unwritten.
    I4 recycle_id = 77;
    ASSERT_TRUE(Ok(s()->DeleteResourceToRecycleBin(0, a, &recycle_id, &ok_)));
    ASSERT_TRUE(Ok(s()->DeleteResourceToRecycleBin(0, b, &recycle_id, &ok_)));
    EXPECT_EQ(recycle_id, 77) << "no recycle-bin list entry is made";
    // A recycled article's parent becomes the recycle bin, id 1, while its former parent is kept
    // apart.
    EXPECT_EQ(ParentOf(s(), 0, a), 1);
    I4 old_parent = 0;
    ASSERT_EQ(s()->GetResOldParent(0, a, &old_parent), S_OK);
    EXPECT_EQ(old_parent, seven);
    // Lists the articles (type 0) under category 1, in the order they were recycled.
    EXPECT_EQ(CategoryChildren(s(), 1, 0), (std::vector<I4>{a, b}));

    // Restoring puts the article back under its recorded old parent, seven.
    ASSERT_TRUE(Ok(s()->ReCallResource(0, a, &ok_)));
    EXPECT_EQ(ParentOf(s(), 0, a), seven);
    EXPECT_EQ(ParentOf(s(), 0, b), 1) << "the other article stays in the recycle bin";

    // A recycled resource moved elsewhere keeps its old parent; recycled twice, the old parent
    // is the recycle bin itself.
    ASSERT_TRUE(Ok(s()->MoveResource2Category(0, b, 5, &ok_)));
    ASSERT_EQ(s()->GetResOldParent(0, b, &old_parent), S_OK);
    EXPECT_EQ(old_parent, seven);
    ASSERT_TRUE(Ok(s()->DeleteResourceToRecycleBin(0, b, &recycle_id, &ok_)));
    ASSERT_TRUE(Ok(s()->DeleteResourceToRecycleBin(0, b, &recycle_id, &ok_)));
    ASSERT_EQ(s()->GetResOldParent(0, b, &old_parent), S_OK);
    EXPECT_EQ(old_parent, 1);
}

TEST_F(RecycleTest, RestoreAllEmptyAndDelete) {
    ASSERT_TRUE(Ok(s()->RestoreAllRecycleBin(&ok_))) << "an empty recycle bin restores fine";
    const I4 c = AddCategory(s(), "c", 0), sub = AddCategory(s(), "sub", c);
    const I4 art = AddArticle(s(), "art", c), top = AddArticle(s(), "top", 0);
    const I4 atta = AddAttachment(s(), top, "pic.png", "PNG");
    I4 unused = 0;
    // Type 1 recycles the category c itself; its child sub and article art keep c as their parent.
    ASSERT_TRUE(Ok(s()->DeleteResourceToRecycleBin(1, c, &unused, &ok_)));
    ASSERT_TRUE(Ok(s()->DeleteResourceToRecycleBin(0, top, &unused, &ok_)));
    // Both the recycled category and the recycled article return to the top level, parent 0.
    ASSERT_TRUE(Ok(s()->RestoreAllRecycleBin(&ok_)));
    EXPECT_EQ(ParentOf(s(), 1, c), 0);
    EXPECT_EQ(ParentOf(s(), 0, top), 0);

    ASSERT_TRUE(Ok(s()->DeleteResourceToRecycleBin(1, c, &unused, &ok_)));
    ASSERT_EQ(s()->EmptyRecycleBin(), S_OK);
    // ParentOf gives -1 for a resource that no longer exists.
    EXPECT_EQ(ParentOf(s(), 1, c), -1);
    EXPECT_EQ(ParentOf(s(), 1, sub), c) << "only direct children of the recycle bin go";
    // Emptying deletes only c, so sub and art still name a parent that is gone; the rebuild clears
    // them later.
    EXPECT_EQ(ParentOf(s(), 0, art), c);

    // Deletes directly, without a recycle-bin entry.
    ASSERT_TRUE(Ok(s()->DeleteResource(0, top, &ok_)));
    EXPECT_EQ(ParentOf(s(), 0, top), -1);
    TInfo<TPghAttachmentInfo> info;
    ASSERT_EQ(s()->GetAttachmentInfo(atta, info.Out()), S_OK);
    EXPECT_EQ(+info->ParentID, top) << "an article's attachments stay until a rebuild";
}

TEST_F(RecycleTest, RemovingFromTheRecycleBinListClearsTheFlag) {
    const I4 art = AddArticle(s(), "a", 0);
    // Sets three property bits; removal from the recycle-bin list must drop only 0x40.
    ASSERT_TRUE(Ok(s()->ChangeResourceProperty(0, art, 0x40 | 0x2 | 0x1000, &ok_)));
    service_->DisConnect();
    // Two rows for the same resource, so the removal below has to delete every entry of that
    // resource, not just the one named.
    for (int i = 0; i < 2; ++i)
        RunSql(path_, "insert into PghRecycleBin (PghResourceID, PghResourceType, DeleteTime) "
                      "values (" + std::to_string(art) + ", 0, '2026-12-1 10:00:00')");
    // Reconnects so the service reads the rows written behind its back.
    ASSERT_TRUE(Connect(s(), path_));
    TInfo<TPghRecycleResInfo> entry;
    ASSERT_EQ(s()->GetRecyclebinResInfo(1, entry.Out()), S_OK);
    EXPECT_EQ(+entry->ResID, art);
    EXPECT_GT(+entry->DeleteTime, 40000.0);

    ok_ = VARIANT_TRUE;
    // Entry 99 does not exist: the call still returns S_OK but writes false, which the
    // VARIANT_TRUE preset proves.
    ASSERT_EQ(s()->RemoveResourceFromRecycleBin(99, &ok_), S_OK);
    EXPECT_EQ(ok_, VARIANT_FALSE) << "no such entry";
    ASSERT_TRUE(Ok(s()->RemoveResourceFromRecycleBin(1, &ok_)));
    // 0x40 | 0x2 | 0x1000 minus 0x40 leaves 0x2 | 0x1000.
    EXPECT_EQ(PropertyOf(s(), art), 0x2 | 0x1000);
    Variant left;
    ASSERT_EQ(s()->GetRecyclebinResources(0, left.Out()), S_OK);
    EXPECT_TRUE(left.IsEmpty()) << "every entry of the resource went";
}

// Records the progress it is shown; asks to stop at the message given.
class Progress final : public ComObject<IPghDatabaseRebuildProgress> {
  public:
    explicit Progress(std::string stop_at = {}) : stop_at_(std::move(stop_at)) {}
    // The one message in the first branch is counted, not listed, because the engine's rebuild
    // sends it a varying number of times; every other message is kept in order with its percent.
    HRESULT ShowRebuildProgress(BSTR Text, std::int32_t Percent, bool* Abort) override {
        std::string text = BstrToUtf8(Text);
        if (text == "正在压缩数据库...") {
            ++engine_reports;
        } else {
            steps.emplace_back(text, Percent);
        }
        // Abort is set after the step is recorded, so the stopping message is the last entry in
        // steps; an empty stop_at_ never aborts.
        if (!stop_at_.empty() && text == stop_at_) *Abort = true;
        return S_OK;
    }
    std::vector<std::pair<std::string, int>> steps;
    int engine_reports = 0;

  private:
    std::string stop_at_;
};

class RebuildTest : public RecycleTest {
  protected:
    // Rebuilds the file and, with reconnect, connects again (the service stays exclusive).
    bool Rebuild(Progress* progress, bool reconnect = true) {
        // The rebuild works on the file, not through a connection, so this service lets go of it
        // first.
        service_->DisConnect();
        Bstr file = Bstr::FromUtf8(path_);
        VARIANT_BOOL ok = VARIANT_FALSE;
        // The call returns S_OK even when the rebuild is refused or aborted; the outcome comes
        // back only in ok.
        EXPECT_EQ(s()->ReBuildLibrary(file.Get(), progress, &ok), S_OK);
        // reconnect = false lets a test check afterwards whether connecting still fails.
        if (reconnect) {
            EXPECT_TRUE(Connect(s(), path_));
        }
        return ok != VARIANT_FALSE;
    }
};

TEST_F(RebuildTest, OrphansGoAndProgressIsReportedInOrder) {
    const I4 a = AddCategory(s(), "A", 0), b = AddCategory(s(), "B", a);
    const I4 self = AddCategory(s(), "own parent", 0);
    // A category moved into itself becomes its own parent, which the rebuild resolves by moving it
    // to the top level.
    ASSERT_TRUE(Ok(s()->MoveResource2Category(1, self, self, &ok_)));
    const I4 top = AddArticle(s(), "top-level", 0), under_a = AddArticle(s(), "in A", a);
    const I4 in_bin = AddArticle(s(), "recycled", 0);
    I4 unused = 0;
    ASSERT_TRUE(Ok(s()->DeleteResourceToRecycleBin(0, in_bin, &unused, &ok_)));
    const I4 gone = AddArticle(s(), "gone", 0);
    AddAttachment(s(), gone, "orphan.gif", "GIF");
    const I4 kept_atta = AddAttachment(s(), top, "kept.gif", "GIF");
    I4 bmk_gone = 0, bmk_other = 0, bmk_recent = 0;
    // Bookmarks of types 0, 5 and 7 on one article; after the article is deleted the rebuild keeps
    // only the type 5 and 7 bookmarks.
    ASSERT_EQ(s()->AddRes2BookMark(0, gone, Bstr(u"gone").Get(), &bmk_gone), S_OK);
    ASSERT_EQ(s()->AddRes2BookMark(5, gone, Bstr(u"type 5").Get(), &bmk_other), S_OK);
    ASSERT_EQ(s()->AddRes2BookMark(7, gone, Bstr(u"type 7").Get(), &bmk_recent), S_OK);
    ASSERT_TRUE(Ok(s()->DeleteResource(0, gone, &ok_)));
    // Deleting A leaves B and the article under_a pointing at a category that is gone.
    ASSERT_TRUE(Ok(s()->DeleteResource(1, a, &ok_)));

    auto progress = MakeComObject<Progress>();
    ASSERT_TRUE(Rebuild(progress.Get()));
    // The tidying steps arrive in this fixed order with rising percents; some messages repeat with
    // a new percent.
    const std::vector<std::pair<std::string, int>> expected = {
        {"准备压缩数据库...", 0},  {"正在整理文章...", 34},    {"正在整理类别...", 57},
        {"正在整理附件...", 59},   {"正在整理书签...", 61},    {"正在整理书签...", 68},
        {"正在进行空间分配...", 70}, {"正在进行空间分配...", 73}, {"正在进行空间分配...", 100},
    };
    EXPECT_EQ(progress->steps, expected);
    EXPECT_GT(progress->engine_reports, 0) << "the engine's rebuild reports too";

    EXPECT_EQ(ParentOf(s(), 1, b), -1) << "the child of a deleted category";
    EXPECT_EQ(ParentOf(s(), 1, self), 0) << "its own parent: moved to the top level";
    EXPECT_EQ(ParentOf(s(), 0, top), 0) << "top-level articles stay";
    EXPECT_EQ(ParentOf(s(), 0, in_bin), 1) << "recycled articles stay";
    EXPECT_EQ(ParentOf(s(), 0, under_a), -1) << "the article of a deleted category";
    Variant attas;
    ASSERT_EQ(s()->GetAllResources(2, attas.Out()), S_OK);
    // The attachment of the deleted article goes; only the one on the surviving top-level article
    // remains.
    EXPECT_EQ(VariantToIdList(attas).value(), std::vector<I4>{kept_atta});
    Variant bookmarks;
    ASSERT_EQ(s()->GetBookMarkResources(bookmarks.Out()), S_OK);
    EXPECT_EQ(VariantToIdList(bookmarks).value(), (std::vector<I4>{bmk_other, bmk_recent}));
    service_->DisConnect();
    // CheckDatabaseFile lists the problems it finds, so an empty list means the rebuilt file
    // passes.
    EXPECT_EQ(CheckDatabaseFile(path_), std::vector<std::string>{});
}

TEST_F(RebuildTest, AnAbortWhileTidyingStopsBeforeTheEngineRebuild) {
    const I4 a = AddCategory(s(), "A", 0);
    const I4 under_a = AddArticle(s(), "in A", a);
    const I4 self = AddCategory(s(), "own parent", 0);
    ASSERT_TRUE(Ok(s()->MoveResource2Category(1, self, self, &ok_)));
    ASSERT_TRUE(Ok(s()->DeleteResource(1, a, &ok_)));
    // Stops at the third tidying step, after the article step has run.
    auto progress = MakeComObject<Progress>("正在整理类别...");
    // An aborted rebuild reports false.
    EXPECT_FALSE(Rebuild(progress.Get()));
    EXPECT_EQ(progress->steps.back().first, "正在整理类别...");
    // No engine report means the file was never handed to the engine's rebuild.
    EXPECT_EQ(progress->engine_reports, 0);
    EXPECT_EQ(ParentOf(s(), 0, under_a), -1) << "the steps before the abort took effect";
    EXPECT_EQ(ParentOf(s(), 1, self), self) << "the step announced with the abort did not run";
    service_->DisConnect();
    EXPECT_EQ(CheckDatabaseFile(path_), std::vector<std::string>{});
}

TEST_F(RebuildTest, AFileInUseIsNotTouched) {
    const I4 a = AddCategory(s(), "A", 0), b = AddCategory(s(), "B", a);
    ASSERT_TRUE(Ok(s()->DeleteResource(1, a, &ok_)));
    ComPtr<IPghDataProviderServer> other = NewService();
    // A second service now holds the file, so the rebuild is refused before any step starts.
    ASSERT_TRUE(Connect(other.Get(), path_));
    auto progress = MakeComObject<Progress>();
    // Without reconnecting, so the check below can show that s() is still locked out while the
    // other service holds the file.
    EXPECT_FALSE(Rebuild(progress.Get(), /*reconnect=*/false));
    EXPECT_TRUE(progress->steps.empty());
    EXPECT_EQ(ParentOf(other.Get(), 1, b), a) << "nothing was tidied";
    EXPECT_FALSE(Connect(s(), path_)) << "the service stays exclusive after a rebuild";
    other->DisConnect();
    // Without a callback the rebuild runs silently.
    EXPECT_TRUE(Rebuild(nullptr));
    EXPECT_EQ(ParentOf(s(), 1, b), -1);
}

}  // namespace
}  // namespace pgh::testing
