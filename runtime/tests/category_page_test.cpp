/*
 * Tests GenerateCategoryPage, which turns a template into a category page. Placeholders are
 * replaced without regard to case. Every line ending becomes CRLF. Lines between the Article and
 * Category markers repeat once per child, and parent links and icons follow fixed ranges.
 */
#include "runtime/model/category_page.h"

#include <gtest/gtest.h>

namespace pgh {
namespace {

// The fixed input is category 12 with icon 5, parent 9, two child categories and two articles. The
// tests override single fields.
TCategoryPageInput Input(std::u16string tmpl) {
    TCategoryPageInput in;
    in.Template = std::move(tmpl);
    in.ID = 12;
    in.IconID = 5;
    in.Name = u"News";
    in.ParentID = 9;
    in.Categories = {{20, 2, u"Sport"}, {21, 4, u"Tech"}};
    in.Articles = {{30, 10, u"a1"}, {31, 11, u"a2"}};
    return in;
}

TEST(CategoryPageTest, OutsideTheSectionsOnlyTheCategoryAndParentPlaceholdersAreReplaced) {
    TCategoryPageInput in = Input(
        u"<img src=\"%This_Icon\">%This_Name\r\n"
        u"<a href=\"%This_ID\">self</a>\n"
        u"<a href=\"%Parent_ID\"><img src=\"%Parent_Icon_Default\"></a>\r"
        u"%Art_Name %Cat_Name\n");
    // The \r\n, \n and \r endings all come out as \r\n, and a final \r\n is added. The %Art_ and
    // %Cat_ placeholders stay literal outside their sections.
    EXPECT_EQ(GenerateCategoryPage(in),
              u"<img src=\"/ResIcon=5\">News\r\n"
              u"<a href=\"/Category=12\">self</a>\r\n"
              u"<a href=\"/Category=9\"><img src=\"/ResIcon=11\"></a>\r\n"
              u"%Art_Name %Cat_Name\r\n");
}

TEST(CategoryPageTest, PlaceholdersIgnoreCaseAndEveryOccurrenceIsReplaced) {
    TCategoryPageInput in = Input(u"%this_name|%THIS_NAME|%This_Name");
    EXPECT_EQ(GenerateCategoryPage(in), u"News|News|News\r\n");
}

TEST(CategoryPageTest, ParentIdAndOwnIconFollowTheirRanges) {
    struct Case {
        std::int32_t parent;
        std::int32_t icon;
        const char16_t* expected;
    } cases[] = {
        {0, 0, u"[]/ResIcon=3"},  // top level; icon below 1 shows icon 3
        {-4, 1, u"[]/ResIcon=1"},
        {1, 7, u"[/RecycleBin]/ResIcon=7"},
        {2, 7, u"[/Category=2]/ResIcon=7"},  // the library's first ordinary category
        {3, 7, u"[/Category=3]/ResIcon=7"},
        {6, 7, u"[/Category=6]/ResIcon=7"},
    };
    for (const Case& c : cases) {
        TCategoryPageInput in = Input(u"[%Parent_ID]%This_Icon");
        in.ParentID = c.parent;
        in.IconID = c.icon;
        EXPECT_EQ(GenerateCategoryPage(in), std::u16string(c.expected) + u"\r\n") << c.parent;
    }
}

// Markers may carry surrounding blanks and tabs. The output is built line by line: the li line is
// written for both articles before the a line is written for either.
TEST(CategoryPageTest, SectionLinesRepeatPerChildLineByLine) {
    TCategoryPageInput in = Input(
        u"head\r\n"
        u"  <Article>\t\r\n"
        u"<li>%Art_Name</li>\r\n"
        u"<a href=\"%Art_ID\"><img src=\"%Art_Icon\"></a>\r\n"
        u"</Article>\r\n"
        u"<Category>\r\n"
        u"%cat_name %Cat_ID %Cat_Icon\r\n"
        u"</Category>\r\n"
        u"tail\r\n");
    EXPECT_EQ(GenerateCategoryPage(in),
              u"head\r\n"
              u"<li>a1</li>\r\n<li>a2</li>\r\n"
              u"<a href=\"/Article=30\"><img src=\"/ResIcon=10\"></a>\r\n"
              u"<a href=\"/Article=31\"><img src=\"/ResIcon=11\"></a>\r\n"
              u"Sport /Category=20 /ResIcon=2\r\nTech /Category=21 /ResIcon=4\r\n"
              u"tail\r\n");
}

TEST(CategoryPageTest, EmptySectionsGiveNoLinesButTheRootPageListsTheRecycleBin) {
    TCategoryPageInput in = Input(u"<Category>\n%Cat_Name=%Cat_ID\n</Category>\n<article>\n");
    in.Categories.clear();
    // Markers compare with case: "<article>" is an ordinary line.
    EXPECT_EQ(GenerateCategoryPage(in), u"<article>\r\n");

    in.ID = 0;
    // On the root page (ID 0), a RecycleBin entry is listed in the Category section even when
    // Categories is empty, and its link is /RecycleBin.
    in.RecycleBin = TPageChild{1, 8, u"回收站"};
    EXPECT_EQ(GenerateCategoryPage(in), u"回收站=/RecycleBin\r\n<article>\r\n");
}

TEST(CategoryPageTest, EmptyTemplateGivesEmptyPage) {
    // An empty template gives no text at all, not even a line ending.
    EXPECT_EQ(GenerateCategoryPage(Input(u"")), u"");
}

}  // namespace
}  // namespace pgh
