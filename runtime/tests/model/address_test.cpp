/*
 * Tests the two kinds of address every resource has. Visit addresses name a resource by keyword
 * and ID, for example Category=12, while path addresses spell out the names from the root down.
 * The tests also check how the library resolves both kinds back to a resource, and the pages it
 * generates for categories from templates. SetUp opens Work.pgl and builds a small tree: News,
 * holding Inner and Today, with Deep inside Inner, a.gif attached to Today, and Top directly under
 * root. The tests compare against addresses built from those resources' IDs.
 */
#include <gtest/gtest.h>

#include "runtime/model/resource_url.h"
#include "runtime/tests/model/model_fixture.h"

namespace pgh::testing {
namespace {

class AddressTest : public ModelTest {
  protected:
    void SetUp() override {
        OpenWork();
        news_ = AddCategory(root_.Get(), u"News");
        inner_ = AddCategory(news_.Get(), u"Inner");
        art_ = AddArticle(news_.Get(), u"Today");
        deep_ = AddArticle(inner_.Get(), u"Deep");
        top_ = AddArticle(root_.Get(), u"Top");
        att_ = AddAttachment(art_.Get(), u"a.gif", "GIF89a");
    }
    // The resource's ID in decimal, for building expected addresses.
    std::u16string N(const TPghResPtr& r) { return DecimalText(r->GetID()); }
    void TearDown() override {
        // The fixture's resource pointers are cleared before the base tear-down runs, so none of
        // them outlives it.
        news_ = inner_ = art_ = deep_ = top_ = att_ = nullptr;
        ModelTest::TearDown();
    }

    TPghResPtr news_, inner_, art_, deep_, top_, att_;
};

TEST_F(AddressTest, VisitAndPathAddressesOfEveryKind) {
    const std::u16string lib = u"pagehoard://Work.pgl/";
    struct Case {
        const char* what;
        IPghRootResource* res;
        std::u16string visit;
        std::u16string path;
    } cases[] = {
        {"library", library_.Get(), lib, u"/"},
        {"root", root_.Get(), lib, lib},
        {"category", news_.Get(), lib + u"Category=" + N(news_) + u"/", lib + u"News/"},
        {"subcategory", inner_.Get(), lib + u"Category=" + N(inner_) + u"/", lib + u"News/Inner/"},
        {"article", art_.Get(), lib + u"Article=" + N(art_) + u"/", lib + u"News/Today/"},
        {"attachment", att_.Get(), lib + u"Attachment=" + N(att_), lib + u"News/Today/a.gif"},
        {"recycle bin", library_->GetRecycleBin().Get(), lib + u"RecycleBin/", lib + u"回收站/"},
        {"bookmarks", library_->GetBookMark().Get(), lib + u"BookMark/", lib + u"BookMark/"},
        {"recently added", library_->GetRecentAdd().Get(), lib + u"Recent/", lib + u"Recent/"},
        {"icons", library_->GetIcon().Get(), lib + u"Icon/", lib + u"Icon/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.res->GetVisitUrl(), c.visit) << c.what;
        EXPECT_EQ(c.res->GetResUrl(), c.path) << c.what;
    }
}

TEST_F(AddressTest, AddressesResolveToTheirResources) {
    // Addresses are resolved from narrow text, so the UTF-16 addresses are converted first.
    auto url = [](const std::u16string& u) { return Utf16ToSystem(u); };
    ComPtr<IPghRootResource> recent(library_->GetRecentAdd());
    ComPtr<IPghRootResource> icons(library_->GetIcon());
    struct Case {
        const char* what;
        std::string address;
        IPghRootResource* expected;
    } cases[] = {
        {"library", "pagehoard://Work.pgl/", library_.Get()},
        {"library without slash", "pagehoard://Work.pgl", library_.Get()},
        {"another library's file", "pagehoard://Other.pgl/Article=" + url(N(art_)) + "/", nullptr},
        {"file name compares with case", "pagehoard://work.pgl/", nullptr},
        {"no scheme", "Work.pgl/News/", nullptr},
        {"category visit", url(news_->GetVisitUrl()), news_.Get()},
        {"article visit", url(art_->GetVisitUrl()), art_.Get()},
        {"attachment visit", url(att_->GetVisitUrl()), att_.Get()},
        {"attachment visit takes no further names", url(att_->GetVisitUrl()) + "/x", att_.Get()},
        {"article visit and attachment name", url(art_->GetVisitUrl()) + "A.GIF", att_.Get()},
        {"recycle bin", "pagehoard://Work.pgl/RecycleBin/", library_->GetRecycleBin().Get()},
        {"recycle bin anywhere in the item", "pagehoard://Work.pgl/xRecycleBinx",
         library_->GetRecycleBin().Get()},
        {"recently added", "pagehoard://Work.pgl/RecentAdded", recent.Get()},
        {"icon", "pagehoard://Work.pgl/ResIcon=12", icons.Get()},
        {"article path", url(art_->GetResUrl()), art_.Get()},
        {"attachment path", url(att_->GetResUrl()), att_.Get()},
        {"subcategory path", url(inner_->GetResUrl()), inner_.Get()},
        {"deep article path", url(deep_->GetResUrl()), deep_.Get()},
        {"names ignore letter case", "pagehoard://Work.pgl/NEWS/today/", art_.Get()},
        {"unknown name in a category", "pagehoard://Work.pgl/News/Nothing/", nullptr},
        // Exactly two items: never walked by name.
        {"top-level category path", url(news_->GetResUrl()), nullptr},
        {"top-level article path", url(top_->GetResUrl()), nullptr},
        {"unknown keyword", "pagehoard://Work.pgl/BookMark/", nullptr},
        {"unknown article ID", "pagehoard://Work.pgl/Article=99999/", nullptr},
        {"article ID not a number", "pagehoard://Work.pgl/Article=x/", nullptr},
    };
    for (const Case& c : cases) {
        ComPtr<IPghRootResource> found = library_->GetResByUrl(c.address);
        EXPECT_EQ(found.Get(), c.expected) << c.what << ": " << c.address;
    }
    EXPECT_EQ(library_->GetIcon()->GetCurrentItemID(), 12);
    library_->GetResByUrl("pagehoard://Work.pgl/ResIcon=4/");  // the whole rest is no number
    // "4/" is not a number as a whole, so the current item ID becomes 0.
    EXPECT_EQ(library_->GetIcon()->GetCurrentItemID(), 0);
}

TEST_F(AddressTest, GeneratedPagesUseTheirOwnTemplateElseTheExternalOne) {
    // Placeholders match regardless of case, as %this_name shows. The Category and Article blocks
    // repeat once for each subcategory or article, and their marker lines do not appear in the
    // output.
    const std::u16string tmpl =
        u"<h1 id=\"%This_ID\">%this_name</h1><a href=\"%Parent_ID\">up</a>\r\n"
        u"<Category>\r\n"
        u"<img src=\"%Cat_Icon\"><a href=\"%Cat_ID\">%Cat_Name</a>\r\n"
        u"</Category>\r\n"
        u"<Article>\r\n"
        u"<a href=\"%Art_ID\">%Art_Name</a>\r\n"
        u"</Article>\r\n";
    // No template of its own and none outside: an empty page.
    EXPECT_EQ(news_->GetContent().ToWide(), u"");
    library_->SetExtTemplate(tmpl);
    inner_->SetIconID(6);
    // %Parent_ID is empty for a category directly under root. %Cat_Icon becomes /ResIcon= followed
    // by the subcategory's icon ID, 6 here.
    const std::u16string expected_news = u"<h1 id=\"/Category=" + N(news_) +
                                         u"\">News</h1><a href=\"\">up</a>\r\n"
                                         u"<img src=\"/ResIcon=6\"><a href=\"/Category=" +
                                         N(inner_) +
                                         u"\">Inner</a>\r\n"
                                         u"<a href=\"/Article=" +
                                         N(art_) + u"\">Today</a>\r\n";
    EXPECT_EQ(news_->GetContent().ToWide(), expected_news);

    // The root page lists the recycle bin after the categories.
    const std::u16string root_page = root_->GetContent().ToWide();
    // Root's page lists the recycle bin last, with icon 0 and a /RecycleBin link.
    EXPECT_NE(root_page.find(
                  u"<a href=\"/Category=" + N(news_) +
                  u"\">News</a>\r\n<img src=\"/ResIcon=0\"><a href=\"/RecycleBin\">回收站</a>\r\n"),
              std::u16string::npos)
        << Utf16ToUtf8(root_page);

    // A template of its own wins; the library's stored template is never used for a category.
    library_->SetTemplate(u"library's");
    inner_.Query<IPghCategory>()->SetTemplate(
        u"%This_Name in %Parent_ID\n<Article>\n%Art_Name\n</Article>");
    // A "\n" in the category's own template comes out as "\r\n".
    EXPECT_EQ(inner_->GetContent().ToWide(), u"Inner in /Category=" + N(news_) + u"\r\nDeep\r\n");

    // Links of the page resolve through the library.
    EXPECT_EQ(
        library_->GetResByUrl("pagehoard://Work.pgl/Category=" + Utf16ToSystem(N(inner_))).Get(),
        static_cast<IPghRootResource*>(inner_.Get()));
}

}  // namespace
}  // namespace pgh::testing
