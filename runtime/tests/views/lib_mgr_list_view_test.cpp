/*
 * Tests TVelmPghLibMgrListView, which finds library files along a semicolon-separated search path
 * and loads each one into a row. The first test builds two folders with three real libraries, one
 * unreadable .pgl and one text file, then checks discovery, loading, failed rows and lookups by
 * file name. The second follows the active library across a reload, then renames it both through
 * the list and through the object, and deletes its file. The third checks that reports from a
 * library the list created become the list's OnResAdded and OnResMoved events, and that those
 * reports go nowhere once the list is gone.
 */
#include <filesystem>
#include <fstream>

#include "runtime/tests/views/views_fixture.h"

namespace pgh::testing {
namespace {

using LibMgrListTest = ViewTest;

TEST_F(LibMgrListTest, ListsTheLibrariesOfEveryFolderOnceAndShowsAFileThatFailsToOpen) {
    std::filesystem::create_directories(dir_.file("one"));
    std::filesystem::create_directories(dir_.file("two"));
    const std::string a = NewLibraryFile("one/甲 library.pgl");
    const std::string b = NewLibraryFile("one/b.pgl");
    const std::string c = NewLibraryFile("two/c.pgl");
    { std::ofstream(dir_.file("two/broken.pgl"), std::ios::binary) << "not a library at all"; }
    { std::ofstream(dir_.file("two/notes.txt")) << "x"; }

    TVelmPghLibMgrListView list;
    // The path pads a separator with spaces, repeats "one" with a trailing slash and names a
    // folder that does not exist. The expected four files are the three libraries plus broken.pgl,
    // without notes.txt, so the padding is trimmed, the repeat is counted once and the missing
    // folder is skipped.
    const std::string path = " " + dir_.file("one") + " ; " + dir_.file("two") + ";" +
                             dir_.file("one") + "/;" + dir_.file("missing");
    list.SetSearchPath(Utf8ToUtf16(path));
    // The getter returns the string exactly as it was set, padding included, so normalising
    // happens only while searching.
    EXPECT_EQ(list.GetSearchPath(), Utf8ToUtf16(path));
    std::vector<std::u16string> files;
    list.SearchAllLibraryFiles(files);
    EXPECT_EQ(files.size(), 4u);

    list.LoadAllLibrarys();
    // There are four rows, not three: a file that fails to load still gets a row.
    ASSERT_EQ(list.GetLibraryCount(), 4);
    int failed = 0;
    for (int i = 0; i < list.GetLibraryCount(); ++i) {
        if (list.RowFailed(i)) {
            ++failed;
            // A failed row is captioned with the bare file name and its item is disabled. Every
            // loaded row carries a non-empty caption.
            EXPECT_EQ(list.RowTexts(i)[0], "broken.pgl");
            EXPECT_TRUE(list.topLevelItem(i)->isDisabled());
        } else {
            EXPECT_FALSE(list.RowTexts(i)[0].isEmpty());
        }
    }
    EXPECT_EQ(failed, 1);
    EXPECT_NE(list.GetLibraryByFileName(Utf8ToUtf16(a)), nullptr);
    EXPECT_NE(list.GetLibraryByFileName(Utf8ToUtf16(c)), nullptr);
    // The broken file has a row but no library object.
    EXPECT_EQ(list.GetLibraryByFileName(Utf8ToUtf16(dir_.file("two/broken.pgl"))), nullptr);
    EXPECT_NE(list.OpenLibraryByName(Utf8ToUtf16(b)), nullptr);
    std::string upper = b;
    // The replaced character, five from the end, is the "b" of "b.pgl", since ".pgl" takes four.
    // The altered name must not open a library.
    upper.replace(upper.size() - 5, 1, "B");
    EXPECT_EQ(list.OpenLibraryByName(Utf8ToUtf16(upper)), nullptr);
}

TEST_F(LibMgrListTest, TheActiveLibraryStaysBoldAndConnectedAcrossAReload) {
    std::filesystem::create_directories(dir_.file("libs"));
    const std::string a = NewLibraryFile("libs/a.pgl");
    NewLibraryFile("libs/b.pgl");
    TVelmPghLibMgrListView list;
    list.SetSearchPath(Utf8ToUtf16(dir_.file("libs")));
    list.LoadAllLibrarys();
    ASSERT_EQ(list.GetLibraryCount(), 2);
    ComPtr<IPghLibrary> active = list.GetLibraryByFileName(Utf8ToUtf16(a));
    list.SetActiveLibrary(active.Get());
    EXPECT_EQ(list.ActiveLibrary(), active);
    // Row 0 holds a.pgl and row 1 holds b.pgl; only the active row's font is bold.
    EXPECT_TRUE(list.topLevelItem(0)->font(0).bold());
    EXPECT_FALSE(list.topLevelItem(1)->font(0).bold());

    // A reload builds new library objects. The list finds the active one again by its file and
    // keeps that row bold.
    list.LoadAllLibrarys();
    ComPtr<IPghLibrary> again = list.GetLibraryByFileName(Utf8ToUtf16(a));
    EXPECT_NE(again, active);  // a new object for the same file
    EXPECT_EQ(list.ActiveLibrary(), again);
    EXPECT_TRUE(list.topLevelItem(0)->font(0).bold());
    // Connected: the library reads its categories.
    EXPECT_EQ(again->GetRootCategory()->GetResCount(kResTypeAllChildren), 0);
    // A connected library reports a non-empty data file name.
    EXPECT_NE(again->GetDataFileName(), u"");
    active = nullptr;

    // Renaming the library through the list, or through the object model, renames the row.
    EXPECT_TRUE(list.RenameLibrary(again.Get(), u"新库"));
    EXPECT_EQ(list.RowTexts(0)[0], "新库");
    again->SetName(u"Renamed elsewhere");
    // A rename made through the object's own SetName also reaches the row, so the list follows the
    // library's reports rather than only its own calls.
    EXPECT_EQ(list.RowTexts(0)[0], "Renamed elsewhere");
    EXPECT_FALSE(list.RenameLibrary(nullptr, u"x"));

    // Deleting the active library's file closes it first and removes its row.
    EXPECT_TRUE(list.DeleteLibrary(again.Get()));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(list.GetLibraryCount(), 1);
    EXPECT_EQ(list.ActiveLibrary(), nullptr);
    EXPECT_FALSE(list.DeleteLibrary(again.Get()));
    again = nullptr;
}

TEST_F(LibMgrListTest, ReportsOfItsLibrariesBecomeEvents) {
    std::filesystem::create_directories(dir_.file("libs"));
    const std::string a = NewLibraryFile("libs/a.pgl");
    // The list is held in a unique_ptr so it can be destroyed while library_, which it created,
    // stays alive.
    auto list = std::make_unique<TVelmPghLibMgrListView>();
    std::vector<std::string> events;
    list->OnResAdded = [&](QObject*, IPghBaseResource* res) {
        events.push_back("added " + Describe(res));
    };
    list->OnResMoved = [&](QObject*, IPghBaseResource* res, IPghBaseResource* from,
                           IPghBaseResource* to) {
        events.push_back("moved " + Describe(res) + " " + Describe(from) + "->" + Describe(to));
    };
    // The library comes from the list itself, which is how its reports reach the list's events.
    // The fixture's AddCategory, AddArticle and actions_ then work on this library through root_.
    library_ = list->CreateLibrary(Utf8ToUtf16(a));
    root_ = library_->GetRootCategory();
    TPghResPtr cat = AddCategory(root_.Get(), u"cat");
    TPghResPtr page = AddArticle(root_.Get(), u"page");
    actions_->MoveTo({page}, cat.Get());
    // At least three events arrive (the two adds and the move). More may come, so only the first
    // and the last are checked.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "added " + Describe(cat.Get()));
    EXPECT_EQ(events.back(), "moved " + Describe(page.Get()) + " 1:0->" + Describe(cat.Get()));

    // The library outlives the list: its reports go nowhere, and nothing breaks.
    list.reset();
    AddCategory(root_.Get(), u"after the list");
    EXPECT_EQ(root_->GetResCount(kResTypeCategory), 2);
}

}  // namespace
}  // namespace pgh::testing
