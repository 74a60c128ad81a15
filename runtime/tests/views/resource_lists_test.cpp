/*
 * Tests the resource list views over a work library opened by the fixture. TVelmPghResMgrListView
 * shows a category's children, adds the recycle bin under the top category and moves selected rows
 * on a drop. TVelmPghSearchResultListView matches words in titles and contents and reports through
 * an IPghSearchNotify, and MaskMatch is checked alone. TVelmPghAttaMgrListView opens attachments
 * from temporary working copies and imports, exports and deletes them, and
 * TVelmPghBookMarkListView adds, renames and deletes bookmarks. Program launching and file
 * choosing go through replaceable function members, so the tests record argv instead of starting
 * programs.
 */
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "dataservice/interface/info_records.h"
#include "platform/com/content_variants.h"
#include "runtime/services/file_names.h"
#include "runtime/services/program_begin.h"
#include "runtime/services/res_type_names.h"
#include "runtime/tests/views/views_fixture.h"
#include "runtime/views/atta_mgr_list_view.h"
#include "runtime/views/bookmark_list_view.h"
#include "runtime/views/res_mgr_list_view.h"
#include "runtime/views/search_result_list_view.h"
#include "runtime/views/view_helpers.h"

namespace pgh::testing {
namespace {

using ResourceListTest = ViewTest;

// The first-column text of every row, top to bottom.
std::vector<std::string> Captions(const TVelmExtListView& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.RowCount(); ++i) names.push_back(list.RowTexts(i)[0].toStdString());
    return names;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ResourceListTest, TheTopCategoryListsTheRecycleBinBetweenCategoriesAndArticles) {
    OpenWork();
    TPghResPtr cat = AddCategory(root_.Get(), u"分类 one");
    AddArticle(root_.Get(), u"page", std::u16string(3000, u'x'));
    AddArticle(cat.Get(), u"inner");
    cat->SetModifyTime(45292.5);  // 2024-01-01 12:00

    TVelmPghResMgrListView list;
    list.SetRootRes(root_.Get());
    // Categories come first, then the recycle bin row, then articles.
    EXPECT_EQ(Captions(list), (std::vector<std::string>{"分类 one", "回收站", "page"}));
    const QStringList row = list.RowTexts(0);
    // Column 1 shows the modify time as a date only, and column 3 shows the type name.
    EXPECT_EQ(row[1], "2024-01-01");
    EXPECT_EQ(row[3].toStdString(), SystemToUtf8(FormatResTypeName(kResTypeCategory)));
    EXPECT_EQ(list.ResAt(2)->GetResType(), kResTypeArticle);

    list.SetRootRes(cat.Get());  // other categories show no bin
    EXPECT_EQ(Captions(list), (std::vector<std::string>{"inner"}));
    list.SetRootRes(library_.Get());  // a library clears and keeps the root
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(list.GetRootRes(), cat);
}

TEST_F(ResourceListTest, ADropOnACategoryRowMovesTheSelectedRows) {
    OpenWork();
    TPghResPtr target = AddCategory(root_.Get(), u"target");
    TPghResPtr p1 = AddArticle(root_.Get(), u"p1");
    TPghResPtr p2 = AddArticle(root_.Get(), u"p2");
    TVelmPghResMgrListView list;
    list.resize(400, 300);
    list.SetRootRes(root_.Get());
    list.show();
    list.SetSelectedRes(p1.Get());
    // Rows are target, the bin, p1 and p2. Selecting row 3 adds p2 to the selection that already
    // holds p1.
    list.topLevelItem(3)->setSelected(true);
    EXPECT_EQ(list.GetSelectedResArray(), (TPghResArray{p1, p2}));

    // A drag from elsewhere and an article row are refused.
    std::unique_ptr<QMimeData> foreign(MakeResourceDragData(nullptr));
    // Drag data made with a null source counts as coming from elsewhere and is refused. Row 2 is
    // the article p1, which refuses; row 1 accepts.
    EXPECT_FALSE(list.CanDropOnRow(foreign.get(), 0));
    std::unique_ptr<QMimeData> ours(MakeResourceDragData(&list));
    EXPECT_FALSE(list.CanDropOnRow(ours.get(), 2));
    EXPECT_TRUE(list.CanDropOnRow(ours.get(), 1));  // the recycle bin

    // A drop on row 0 moves both selected articles into target, and the refreshed list keeps only
    // the category and the bin.
    EXPECT_TRUE(DragAndDrop(list.viewport(), list.visualItemRect(list.topLevelItem(0)).center(),
                            ours.get()));
    EXPECT_EQ(p1->GetParent(), target);
    EXPECT_EQ(p2->GetParent(), target);
    EXPECT_EQ(Captions(list), (std::vector<std::string>{"target", "回收站"}));
}

// Records each hit as its name plus " title" or " content" and counts SearchFinished calls. It
// runs on_found after every hit so a test can act in the middle of a search.
class RecordingSearch : public ComObject<IPghSearchNotify> {
  public:
    void ResFound(IPghBaseResource* Res, TPghMatchType Type) override {
        found.push_back(Utf16ToUtf8(Res->GetName()) + (Type == nmtTitle ? " title" : " content"));
        if (on_found) on_found();
    }
    void SearchFinished() override { ++finished; }
    std::vector<std::string> found;
    int finished = 0;
    std::function<void()> on_found;
};

TEST_F(ResourceListTest, SearchMatchesEveryWordInTitlesAndContents) {
    OpenWork();
    TPghResPtr cat = AddCategory(root_.Get(), u"sub");
    AddArticle(root_.Get(), u"Linux Kernel notes", u"<p>nothing</p>");
    AddArticle(root_.Get(), u"kernel of LINUX", u"<p>kernel and linux</p>");
    AddArticle(root_.Get(), u"linux only", u"");
    AddArticle(cat.Get(), u"deep linux kernel", u"");

    TVelmPghSearchResultListView list;
    auto notify = MakeComObject<RecordingSearch>();
    // With no search resource set, Search still calls SearchFinished once.
    list.Search(u"x", {true, true, true, false}, notify.Get());  // no search resource
    EXPECT_EQ(notify->finished, 1);

    list.SetSearchRes(library_.Get());
    list.Search(u"kernel linux", {true, true, false, false}, notify.Get());
    // Every word must appear, ignoring case. "linux only" lacks "kernel", and "nothing" matches
    // neither word. The article in the sub-category is not searched with these options. The second
    // article matches both its title and its content, so it yields two hits.
    EXPECT_EQ(notify->found,
              (std::vector<std::string>{"Linux Kernel notes title", "kernel of LINUX title",
                                        "kernel of LINUX content"}));
    EXPECT_EQ(notify->finished, 2);
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.RowTexts(1)[2], "标题");
    EXPECT_EQ(list.RowTexts(2)[2], "内容");

    notify->found.clear();
    // With the sub-category included, "k?rnel" matches three titles, and the sub-category's
    // article comes last.
    list.Search(u"k?rnel", {true, false, true, false}, notify.Get());  // with sub-categories
    EXPECT_EQ(notify->found.size(), 3u);
    EXPECT_EQ(notify->found.back(), "deep linux kernel title");

    list.SetSearchRes(cat.Get());
    notify->found.clear();
    list.Search(u"linux", {true, false, false, false}, notify.Get());
    // Searching cat alone finds only the article inside it.
    EXPECT_EQ(notify->found, (std::vector<std::string>{"deep linux kernel title"}));
}

TEST_F(ResourceListTest, AStoppedSearchEndsAfterTheCurrentArticleAndStillFinishes) {
    OpenWork();
    // Every article matches both in its title and in its content, giving two hits per article.
    for (int i = 0; i < 10; ++i) AddArticle(root_.Get(), u"page", u"<p>page</p>");
    TVelmPghSearchResultListView list;
    list.SetSearchRes(root_.Get());
    auto notify = MakeComObject<RecordingSearch>();
    // The stop arrives as an event, which runs only because the search lets events run.
    notify->on_found = [&] {
        // The stop is posted through a zero-delay timer, so it runs only when the search lets
        // queued events run.
        if (notify->found.size() == 3) QTimer::singleShot(0, &list, [&] { list.StopSearch(); });
    };
    list.Search(u"page", {true, true, false, false}, notify.Get());
    // The third hit is the second article's title; the stop comes at the check before the
    // third article, so the second one still ends with its content hit.
    EXPECT_EQ(notify->found.size(), 4u);
    // A stopped search still calls SearchFinished exactly once.
    EXPECT_EQ(notify->finished, 1);
    EXPECT_EQ(list.RowCount(), 4);
}

// The cases show that "?" takes exactly one character and "*" takes any run, even an empty one,
// and that case is ignored. The whole text must match, so "a*b" fails on "a-b-c", and an empty
// pattern fails on non-empty text. "*ab" on "aab" needs the star to give back a character.
TEST(MaskMatchTest, WildcardsAndCase) {
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        bool match;
    } cases[] = {
        {u"*abc*", u"xxABCxx", true}, {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},       {u"*", u"", true},
        {u"**", u"any", true},        {u"a*b*c", u"a-b-b-c", true},
        {u"a*b", u"a-b-c", false},    {u"*中文*", u"有中文的", true},
        {u"", u"x", false},           {u"*ab", u"aab", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskMatch(c.pattern, c.text), c.match)
            << Utf16ToUtf8(c.pattern) << " / " << Utf16ToUtf8(c.text);
}

TEST_F(ResourceListTest, AttachmentsOpenFromOneSafeWorkingCopy) {
    OpenWork();
    TPghResPtr page = AddArticle(root_.Get(), u"page");
    AddAttachment(page.Get(), u"a.txt", "first");
    // The attachment name climbs out of its folder.
    AddAttachment(page.Get(), u"../../escape.txt", "evil");
    TVelmPghAttaMgrListView list;
    std::vector<std::vector<std::string>> started;
    list.Launcher = [&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    };
    list.SetArticle(page.Query<IPghArticle>().Get());
    ASSERT_EQ(list.GetAttachmentCount(), 2);
    EXPECT_EQ(list.RowTexts(0)[0], "a.txt");
    // Column 3 shows the size of the five-byte content.
    EXPECT_EQ(list.RowTexts(0)[3].toStdString(), SystemToUtf8(FormatSizeName(5)));

    const std::string temp = SystemToUtf8(GetTempDirectory());
    ASSERT_FALSE(temp.empty());
    TPghResPtr first = page->GetSubResourceByIndex(kResTypeAttachment, 0);
    auto atta = first.Query<IPghAttachment>();
    // The working copy is the temporary folder plus the attachment name; the folder string ends in
    // a separator. The copy is removed first so that opening must write it afresh.
    const std::string copy = temp + "a.txt";
    std::filesystem::remove(copy);
    list.OpenAttachment(atta.Get());
    ASSERT_EQ(started.size(), 1u);
    // Opening writes the copy and passes its path to xdg-open.
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", copy}));
    EXPECT_EQ(ReadFile(copy), "first");
    // An existing working copy is used as it is, even when outdated.
    { std::ofstream(copy, std::ios::trunc) << "outdated"; }
    list.OpenAttachment(atta.Get());
    EXPECT_EQ(ReadFile(copy), "outdated");
    std::filesystem::remove(copy);

    // A name with folder parts stays inside the temporary folder.
    auto evil = page->GetSubResourceByIndex(kResTypeAttachment, 1).Query<IPghAttachment>();
    // GetAttaRunfile extracts the climbing name directly into the temporary folder with its
    // content intact.
    const std::string path = list.GetAttaRunfile(evil.Get());
    EXPECT_EQ(std::filesystem::path(path).parent_path().string() + "/", temp);
    EXPECT_EQ(ReadFile(path), "evil");
    std::filesystem::remove(path);
    for (const char16_t* name : {u"..", u".", u"", u"a/..", u"x\\.."}) {
        // For each awkward name, WorkingCopyName gives a non-empty name that is neither "." nor
        // ".." and holds no "/".
        const std::string safe = TVelmPghAttaMgrListView::WorkingCopyName(name);
        EXPECT_NE(safe, "..");
        EXPECT_NE(safe, ".");
        EXPECT_FALSE(safe.empty());
        EXPECT_EQ(safe.find('/'), std::string::npos);
    }

    // Open with: the chosen program gets the working copy.
    list.FileChooser = [](bool, const std::string&) { return std::string("/usr/bin/viewer"); };
    list.OpenWithAttachment(atta.Get());
    EXPECT_EQ(started.back(), (std::vector<std::string>{"/usr/bin/viewer", copy}));
    std::filesystem::remove(copy);
}

TEST_F(ResourceListTest, AttachmentsImportExportAndDelete) {
    OpenWork();
    TPghResPtr page = AddArticle(root_.Get(), u"page");
    TVelmPghAttaMgrListView list;
    list.SetArticle(page.Query<IPghArticle>().Get());
    EXPECT_EQ(list.GetAttachmentCount(), 0);
    const std::string source = dir_.file("图片.gif");
    { std::ofstream(source, std::ios::binary) << std::string("GIF89a\0\1", 8); }
    // A missing source file imports nothing and returns null.
    EXPECT_EQ(list.ImportNewAttachment(dir_.file("missing"), u"x"), nullptr);
    auto added = list.ImportNewAttachment(source, u"图片.gif");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(list.GetAttachmentCount(), 1);
    EXPECT_EQ(page.Query<IPghArticle>()->GetAttachmentCount(), 1);
    TInfo<TPghAttachmentInfo> info;
    added->GetAttaInfo(info.Out());
    // An import sets the attachment's comment to start with "Add at ".
    EXPECT_EQ(Utf16ToUtf8(info->Comment).rfind("Add at ", 0), 0u);

    const std::string out = dir_.file("out.gif");
    EXPECT_TRUE(list.ExportAttachment(added.Get(), out));
    EXPECT_EQ(ReadFile(out), std::string("GIF89a\0\1", 8));
    list.SetSelectedAttachment(added.Get());
    EXPECT_EQ(list.GetSelectedAttachment(), added);

    // Deleting removes the row and the article's attachment. A second delete of the same
    // attachment fails.
    EXPECT_TRUE(list.DeleteAttachmentRow(added.Get()));
    EXPECT_EQ(list.GetAttachmentCount(), 0);
    EXPECT_EQ(page.Query<IPghArticle>()->GetAttachmentCount(), 0);
    EXPECT_FALSE(list.DeleteAttachmentRow(added.Get()));
    list.SetArticle(nullptr);
    EXPECT_EQ(list.GetArticle(), nullptr);
}

TEST_F(ResourceListTest, BookmarksAppendRenameAndDelete) {
    OpenWork();
    TPghResPtr cat = AddCategory(root_.Get(), u"cat");
    TPghResPtr page = AddArticle(root_.Get(), u"page");
    // A bookmark added to the library before the list attaches shows up through SetPghLibrary,
    // with the linked resource's type name in column 1.
    library_->GetBookMark()->Add(u"first", u"", 0, cat.Get());
    TVelmPghBookMarkListView list;
    list.SetPghLibrary(library_.Get());
    ASSERT_EQ(list.GetBookMarkCount(), 1);
    EXPECT_EQ(list.RowTexts(0)[1].toStdU16String(), GetPghResTypeName(kResTypeCategory));

    list.AddRes2BookMark(page.Get(), u"书签");
    ASSERT_EQ(list.GetBookMarkCount(), 2);
    EXPECT_EQ(list.RowTexts(1)[0], "书签");
    list.setCurrentItem(list.topLevelItem(1));
    const std::int32_t id = list.GetSelectedBookMarkID();
    // Bookmark IDs are positive; with nothing selected the ID is 0.
    EXPECT_GT(id, 0);
    EXPECT_EQ(list.GetSelectedBookMarkLinkedRes(), page);

    EXPECT_TRUE(list.RenameBookMark(id, u"renamed"));
    EXPECT_EQ(list.RowTexts(1)[0], "renamed");
    EXPECT_EQ(library_->GetBookMark()->GetResName(id), u"renamed");
    // Renaming an ID that no bookmark has fails.
    EXPECT_FALSE(list.RenameBookMark(id + 100, u"none"));
    list.DeleteBooMark(id);
    EXPECT_EQ(list.GetBookMarkCount(), 1);
    // A reload from the library still gives one bookmark, so the delete reached the library and
    // not only the row.
    list.ReloadBookMarks();
    EXPECT_EQ(list.GetBookMarkCount(), 1);
    list.clearSelection();
    EXPECT_EQ(list.GetSelectedBookMarkID(), 0);
}

}  // namespace
}  // namespace pgh::testing
