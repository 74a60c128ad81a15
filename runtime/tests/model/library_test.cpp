/*
 * Checks the library object itself. It covers the type codes and IDs of its special members, the
 * link from every resource back to its library, and failures when opening. It also covers lifetime
 * under reference counting, the setters and the encryption flag, and how changes made through
 * another library object on the same file become visible. Most tests start from OpenWork and
 * compare with a second Open(path_), so values are checked as stored in the file and not only in
 * memory. The fixture's TearDown then requires every model object to be gone.
 */
#include <gtest/gtest.h>

#include "platform/com/error_info.h"
#include "runtime/model/library_open_error.h"
#include "runtime/tests/model/model_fixture.h"

namespace pgh::testing {
namespace {

using LibraryTest = ModelTest;

TEST_F(LibraryTest, TypeCodesAndIdsOfTheSpecialResources) {
    OpenWork();
    TPghResPtr cat = AddCategory(root_.Get(), u"News");
    TPghResPtr art = AddArticle(cat.Get(), u"Today");
    TPghResPtr att = AddAttachment(art.Get(), u"a.gif", "GIF89a");
    ComPtr<IPghRecycleBin> bin = library_->GetRecycleBin();
    // Each case pairs a resource with its expected type code and ID. The library and root share ID
    // 0 and the bin has ID 1, so real categories get IDs above 1.
    struct Case {
        const char* what;
        IPghRootResource* res;
        std::int32_t type;
        std::int32_t id;
    } cases[] = {
        {"library", library_.Get(), 6, 0},       {"root", root_.Get(), 1, 0},
        {"recycle bin", bin.Get(), 8, 1},        {"category", cat.Get(), 1, cat->GetID()},
        {"article", art.Get(), 0, art->GetID()}, {"attachment", att.Get(), 2, att->GetID()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.res->GetResType(), c.type) << c.what;
        // The ID is checked only where the query for IPghBaseResource succeeds. For other objects
        // it yields null and the check is skipped.
        if (auto base = ComPtr<IPghRootResource>(c.res).Query<IPghBaseResource>()) {
            EXPECT_EQ(base->GetID(), c.id) << c.what;
        }
    }
    EXPECT_GT(cat->GetID(), 1);
    // The bin's name is a fixed string. The library's name is the file name "Work.pgl" without its
    // extension.
    EXPECT_EQ(bin->GetName(), u"回收站");
    EXPECT_EQ(library_->GetName(), u"Work");
    EXPECT_EQ(library_->GetBookMark()->GetResType(), 5);
    EXPECT_EQ(library_->GetRecentAdd()->GetResType(), 7);
    EXPECT_EQ(library_->GetIcon()->GetResType(), 4);
    // The bin is not one of the top level's categories.
    EXPECT_EQ(root_->GetResCount(1), 1);
    // Type 255 counts children of every type, and at the library level that count is 1.
    EXPECT_EQ(library_->GetResCount(255), 1);
}

TEST_F(LibraryTest, ObjectsAnswerForTheirLibraryAndTheLibraryForItsService) {
    OpenWork();
    TPghResPtr cat = AddCategory(root_.Get(), u"News");
    TPghResPtr art = AddArticle(cat.Get(), u"Today");
    TPghResPtr att = AddAttachment(art.Get(), u"a.gif", "GIF89a");
    for (IPghBaseResource* res :
         {cat.Get(), art.Get(), att.Get(), static_cast<IPghBaseResource*>(root_.Get())}) {
        // Every resource must give the same library both by query and through GetPghLibrary.
        EXPECT_EQ(TPghResPtr(res).Query<IPghLibrary>(), library_) << Describe(res);
        EXPECT_EQ(res->GetPghLibrary(), library_) << Describe(res);
    }
    EXPECT_EQ(root_->GetPghLibrary2(), library_);
    ComPtr<IPghDataProviderServer> service = library_.Query<IPghDataProviderServer>();
    ASSERT_TRUE(service);
    Bstr name;
    // The data service is reached by querying the library. It reports the bare file name without
    // the test folder.
    ASSERT_EQ(service->Get_DataFileName(name.Out()), S_OK);
    EXPECT_EQ(name.Utf8(), "Work.pgl");
}

TEST_F(LibraryTest, NoServiceIsAnOpenError) {
    try {
        // Null arguments must make construction throw TPghLibraryOpenError with a fixed message.
        // FAIL catches the case where nothing is thrown.
        MakeComObject<TPghLibrary>(nullptr, nullptr);
        FAIL() << "no error";
    } catch (const TPghLibraryOpenError& e) {
        EXPECT_STREQ(e.what(), "Can not open library");
    }
}

TEST_F(LibraryTest, ClosingAndConnectingAgain) {
    OpenWork();
    AddArticle(root_.Get(), u"kept");
    library_->CloseDatabase();
    // After CloseDatabase, ConnectDataBase reconnects. The root needs Reload to read rows again,
    // and the article written before closing is then found.
    EXPECT_TRUE(library_->ConnectDataBase());
    root_->Reload();
    EXPECT_EQ(root_->GetSubResourceByIndex(0, 0)->GetName(), u"kept");
    EXPECT_TRUE(library_->RebuildLibrary());
}

TEST_F(LibraryTest, NoRegisteredServiceIsAComError) {
    path_ = NewLibraryFile();
    // With the module unregistered, Open throws ComError. Registering again is required because
    // SetUpTestSuite registers only once for the whole suite, and later tests would otherwise
    // fail.
    ASSERT_EQ(UnregisterModule(PGH_DATA_PROVIDER_MODULE), S_OK);
    EXPECT_THROW(Open(path_), ComError);
    ASSERT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK);
    EXPECT_TRUE(Open(path_));
}

TEST_F(LibraryTest, AFileThatDoesNotOpenStillGivesAnEmptyLibrary) {
    // A file that does not exist still gives a library object, with an empty name, and
    // ConnectDataBase reports false.
    ComPtr<IPghLibrary> lib = Open(dir_.file("missing.pgl"));
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->GetName(), u"");
    EXPECT_FALSE(lib->ConnectDataBase());
}

// A category holds its children and every child holds the library: letting go of the library
// while a child is still held keeps the library alive through the child, and letting go of the
// child then frees everything (a cycle would be left over, and show under LeakSanitizer too).
TEST_F(LibraryTest, TheLastReferenceAnywhereFreesTheWholeLibrary) {
    OpenWork();
    TPghResPtr cat = AddCategory(root_.Get(), u"News");
    TPghResPtr art = AddArticle(cat.Get(), u"Today");
    AddAttachment(art.Get(), u"a.gif", "GIF89a");
    // Touching the bookmark, recent and icon members creates them, so they also have to be freed
    // at the end.
    library_->GetBookMark()->Add(u"mark", u"", 0, art.Get());
    library_->GetRecentAdd()->GetResCount();
    library_->GetIcon()->GetResCount();
    cat = nullptr;
    root_ = nullptr;
    library_ = nullptr;
    // After library, root and category are dropped, objects are still alive because art holds the
    // library.
    EXPECT_GT(LiveModelObjectCount(), 0u);
    EXPECT_EQ(art->GetName(), u"Today");
    ComPtr<IPghLibrary> again = art->GetPghLibrary();
    // The library reached again through the article is the same tree, with News as the first
    // category at the top level.
    EXPECT_EQ(again->GetRootCategory()->GetSubResourceByIndex(1, 0)->GetName(), u"News");
    again = nullptr;
    art = nullptr;
    // Dropping the last two references brings the count to zero, so no reference cycle between
    // children and library survives.
    EXPECT_EQ(LiveModelObjectCount(), 0u);
}

TEST_F(LibraryTest, FreeAllMemorysDropsTheMembersButHeldObjectsLiveOn) {
    OpenWork();
    ComPtr<IPghRecentlyAdd> recent = library_->GetRecentAdd();
    // Repeated calls return the same member object until FreeAllMemorys.
    EXPECT_EQ(library_->GetRecentAdd(), recent);  // created once
    TPghResPtr art = AddArticle(root_.Get(), u"Kept");
    // FreeAllMemorys drops the cached members, so later calls build new objects. The held article
    // keeps working and is read again from the file under the new root.
    library_->FreeAllMemorys();
    EXPECT_NE(library_->GetRecentAdd(), recent);
    EXPECT_NE(library_->GetRootCategory(), root_);
    EXPECT_EQ(art->GetName(), u"Kept");
    EXPECT_EQ(library_->GetRootCategory()->GetSubResourceByIndex(0, 0)->GetName(), u"Kept");
}

TEST_F(LibraryTest, SettersStoreInTheFileAndReportAsListed) {
    OpenWork();
    library_->SetName(u"Renamed");
    library_->SetComment(u"c");
    library_->SetColor(0x123456);
    library_->SetIconID(4);
    library_->SetCompressType(1);
    library_->SetTemplate(u"<p>%This_Name</p>");
    library_->SetLibraryAuthor(u"Me");
    library_->SetRecycleBinVisible(false);
    library_->SetSortType(3);
    library_->SetModifyTime(45000.5);
    library_->SetCreateTime(1.0);  // changes nothing, still reported
    library_->SetTag(9);
    library_->SetExtTemplate(u"ext");
    // Only eight of the thirteen setters report, and each names the library as type 6, ID 0.
    EXPECT_EQ(notify_->Take(), std::vector<std::string>(8, "updated 6:0"));
    // The tag and the external template read back from this object, but a fresh Open finds 0 and
    // empty, so they are kept only in memory.
    EXPECT_EQ(library_->GetTag(), 9);
    EXPECT_EQ(library_->GetExtTemplate(), u"ext");

    ComPtr<IPghLibrary> other = Open(path_);
    struct Check {
        const char* what;
        bool same;
    } checks[] = {
        {"name", other->GetName() == u"Renamed"},
        {"comment", other->GetComment() == u"c"},
        {"colour", other->GetColor() == 0x123456},
        {"icon", other->GetIconID() == 4},
        {"compress", other->GetCompressType() == 1},
        {"template", other->GetTemplate() == u"<p>%This_Name</p>"},
        {"author", other->GetLibraryAuthor() == u"Me"},
        {"recycle bin", !other->GetRecycleBinVisible()},
        {"sort", other->GetSortType() == 3},
        {"modify time", other->GetModifyTime() == 45000.5},
        {"create time unchanged", other->GetCreateTime() != 1.0},
        {"no tag", other->GetTag() == 0},
        {"no external template", other->GetExtTemplate().empty()},
    };
    // Every check is evaluated when the array is built, and the loop only names the ones that
    // failed.
    for (const Check& c : checks) EXPECT_TRUE(c.same) << c.what;
}

TEST_F(LibraryTest, EncryptionFlagAndPasswordGoTogether) {
    OpenWork();
    TPghResPtr art = AddArticle(root_.Get(), u"Secret");
    for (IPghBaseResource* res : {static_cast<IPghBaseResource*>(library_.Get()), art.Get()}) {
        // Starting from 0x100, SetEncrypted(true) adds bit 0x2 to give 0x102. SetEncrypted(false)
        // clears that bit and the password together.
        res->SetProperty(0x100);
        res->SetPassword(u"pw");
        res->SetEncrypted(true);
        EXPECT_EQ(res->GetProperty(), 0x102) << Describe(res);
        EXPECT_TRUE(res->GetEncrypted());
        res->SetEncrypted(false);
        EXPECT_EQ(res->GetProperty(), 0x100) << Describe(res);
        EXPECT_EQ(res->GetPassword(), u"");
        // Refresh reads the values back from the file, so both the cleared flag and the empty
        // password were stored, for the library and for the article alike.
        res->Refresh();
        EXPECT_EQ(res->GetProperty(), 0x100) << Describe(res);
        EXPECT_EQ(res->GetPassword(), u"");
    }
    TInfo<TPghLibraryInfo> info;
    library_->GetLibraryInfo(info.Out());
    // The info structure read directly from the library reports the same 0x100.
    EXPECT_EQ(info->Property_, 0x100);
}

TEST_F(LibraryTest, ChangesOfAnotherLibraryObjectAppearAfterReloadOrCheck) {
    OpenWork();
    TPghResPtr cat = AddCategory(root_.Get(), u"News");
    EXPECT_EQ(cat->GetResCount(0), 0);  // loaded now
    ComPtr<IPghCategory> mine = cat.Query<IPghCategory>();

    ComPtr<IPghLibrary> other = Open(path_);
    // A second library object on the same file finds the category by type 1 and its ID.
    TPghResPtr other_cat = other->GetResByID(1, cat->GetID());
    ASSERT_TRUE(other_cat);
    AddArticle(other_cat.Get(), u"a1");
    const std::int32_t a2 = AddArticle(other_cat.Get(), u"a2")->GetID();
    AddCategory(other_cat.Get(), u"sub");

    // Rows added through the other object do not appear in this already loaded list.
    EXPECT_EQ(cat->GetResCount(255), 0);
    notify_->Take();
    // CheckNewAddedRes returns false on every call here. Only the first call lists a2 and reports
    // it as added. The second finds a2 listed already, and 999 matches no row, so exactly one
    // event follows.
    EXPECT_FALSE(mine->CheckNewAddedRes(0, a2));
    EXPECT_FALSE(mine->CheckNewAddedRes(0, a2));  // listed already: not again
    EXPECT_FALSE(mine->CheckNewAddedRes(0, 999));
    EXPECT_EQ(notify_->Take(), std::vector<std::string>{"added 0:" + std::to_string(a2)});
    // Only a2 has been picked up, and a1 is not listed yet.
    EXPECT_EQ(cat->GetResCount(0), 1);
    cat->Reload();
    // Reload reads every row: two articles and one subcategory, each in the order they were added.
    ASSERT_EQ(cat->GetResCount(0), 2);
    ASSERT_EQ(cat->GetResCount(1), 1);
    EXPECT_EQ(cat->GetSubResourceByIndex(0, 0)->GetName(), u"a1");
    EXPECT_EQ(cat->GetSubResourceByIndex(1, 0)->GetName(), u"sub");
}

}  // namespace
}  // namespace pgh::testing
