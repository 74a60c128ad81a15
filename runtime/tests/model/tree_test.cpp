/*
 * Tests the category tree. It covers loading children on first need, lookup by name and by ID, the
 * events for each change, the sort order, moves, and the attachments of an article. Children are
 * read from the file the first time they are needed and then kept as single objects, so repeated
 * lookups return the same pointer. Where storage matters, the tests compare the live objects with
 * a separate Open of the same file.
 */
#include <gtest/gtest.h>

#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "runtime/tests/model/model_fixture.h"

namespace pgh::testing {
namespace {

using TreeTest = ModelTest;

// Type and ID of a resource as text, for comparing resources from different library objects.
std::string Id(const TPghResPtr& res) {
    return Describe(res.Get());
}

TEST_F(TreeTest, ChildrenAreListedOnFirstNeedInListOrder) {
    path_ = NewLibraryFile();
    {
        // The writer builds the file in its own scope and is released before library_ opens it, so
        // library_ starts with nothing loaded.
        ComPtr<IPghLibrary> writer = Open(path_);
        ComPtr<IPghCategory> top = writer->GetRootCategory();
        TPghResPtr news = AddCategory(top.Get(), u"News");
        AddArticle(top.Get(), u"z-first");
        AddArticle(top.Get(), u"a-second");
        AddCategory(news.Get(), u"Inner");
    }
    library_ = Open(path_, notify_.Get());
    root_ = library_->GetRootCategory();
    // The count is taken before any child is touched, so the growth shows exactly what counting
    // articles loaded.
    const std::size_t before = LiveModelObjectCount();
    EXPECT_EQ(root_->GetResCount(0), 2);
    EXPECT_EQ(LiveModelObjectCount(), before + 3);  // two articles and News; not Inner yet
    // z-first comes before a-second, so the list keeps the order of adding and not the alphabet.
    EXPECT_EQ(root_->GetSubResourceByIndex(0, 0)->GetName(), u"z-first");
    EXPECT_EQ(root_->GetSubResourceByIndex(0, 1)->GetName(), u"a-second");
    // Indices past the end or below zero give null. So does type 2, which holds attachments, and a
    // category has none.
    EXPECT_FALSE(root_->GetSubResourceByIndex(0, 2));
    EXPECT_FALSE(root_->GetSubResourceByIndex(0, -1));
    EXPECT_FALSE(root_->GetSubResourceByIndex(2, 0));
    // 255 counts every type, here two articles plus one category, while type 2 counts nothing.
    EXPECT_EQ(root_->GetResCount(255), 3);
    EXPECT_EQ(root_->GetResCount(2), 0);
    // Objects are made once: the same object every time.
    EXPECT_EQ(root_->GetSubResourceByIndex(1, 0), root_->GetSubResourceByName(1, u"news"));
    // Reading the tree alone reports nothing.
    EXPECT_TRUE(notify_->events.empty());
}

TEST_F(TreeTest, NamesCompareWithoutCaseOfAsciiLettersOnly) {
    OpenWork();
    TPghResPtr news = AddArticle(root_.Get(), u"news");
    AddArticle(root_.Get(), u"NEWS");  // the first of equal names is found
    AddArticle(root_.Get(), u"Ärger");
    EXPECT_EQ(root_->GetSubResourceByName(0, u"NEWS"), news);
    // Case is ignored only for ASCII letters, so "ärger" does not find "Ärger". A name is also
    // only found under its own type.
    EXPECT_EQ(root_->GetSubResourceByName(0, u"ärger"), nullptr);
    EXPECT_EQ(root_->GetSubResourceByName(1, u"news"), nullptr);
    news->SetName(u"old");  // renames are seen at once
    // Once the first "news" is renamed, the lookup finds "NEWS", which was added second.
    EXPECT_EQ(root_->GetSubResourceByName(0, u"news")->GetName(), u"NEWS");
    EXPECT_EQ(root_->GetSubResourceByName(0, u"OLD"), news);
}

TEST_F(TreeTest, FindsByIdDepthFirstAndParentsPointUp) {
    OpenWork();
    TPghResPtr a = AddCategory(root_.Get(), u"A");
    TPghResPtr b = AddCategory(a.Get(), u"B");
    TPghResPtr art = AddArticle(b.Get(), u"deep");
    TPghResPtr att = AddAttachment(art.Get(), u"x.css", "body{}");

    ComPtr<IPghLibrary> other = Open(path_);  // nothing loaded there yet
    EXPECT_EQ(Id(other->GetResByID(0, art->GetID())), Id(art));
    EXPECT_EQ(Id(other->GetResByID(2, att->GetID())), Id(att));
    EXPECT_EQ(Id(other->GetResByID(1, b->GetID())), Id(b));
    // Type 1 with ID 0 is the root, and type 8 with any ID gives the bin.
    EXPECT_EQ(Id(other->GetResByID(1, 0)), "1:0");
    EXPECT_EQ(Id(other->GetResByID(8, 12345)), "8:1");
    EXPECT_EQ(other->GetResByID(0, 12345), nullptr);

    EXPECT_EQ(att->GetParent(), art);
    EXPECT_EQ(art->GetParent(), b);
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(a->GetParent(), TPghResPtr(root_));
    // The bin's parent is the root by both getters, and the library itself has no parent.
    EXPECT_EQ(library_->GetRecycleBin()->GetParent(), TPghResPtr(root_));
    EXPECT_EQ(library_->GetRecycleBin()->GetParent2(), TPghResPtr(root_));
    EXPECT_EQ(library_->GetParent(), nullptr);
}

TEST_F(TreeTest, EveryChangeIsReportedOnceInOrder) {
    OpenWork();
    TPghResPtr cat = AddCategory(root_.Get(), u"C");
    TPghResPtr art = AddArticle(cat.Get(), u"A");
    TPghResPtr att = AddAttachment(art.Get(), u"f.txt", "hello");
    const std::string c = Id(cat), a = Id(art), f = Id(att);
    // Adding reports one "added" event for each resource, in the order they were made.
    EXPECT_EQ(notify_->Take(),
              (std::vector<std::string>{"added " + c, "added " + a, "added " + f}));

    // Each step runs one change and lists the exact events it must cause. The two read steps
    // expect none, and the move steps expect an update followed by the move.
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> events;
    } steps[] = {
        {"name", [&] { art->SetName(u"A2"); }, {"updated " + a}},
        {"comment", [&] { cat->SetComment(u"x"); }, {"updated " + c}},
        {"icon", [&] { art->SetIconID(7); }, {"updated " + a}},
        {"colour", [&] { cat->SetColor(255); }, {"updated " + c}},
        {"flags", [&] { art->SetProperty(0x10); }, {"updated " + a}},
        {"modify time", [&] { art->SetModifyTime(40000); }, {"updated " + a}},
        {"create time", [&] { art->SetCreateTime(1); }, {"updated " + a}},
        {"tag", [&] { cat->SetTag(5); }, {"updated " + c}},
        {"content", [&] { art->SetContent(Variant(u"<b>x</b>")); }, {"updated " + a}},
        {"address",
         [&] { art.Query<IPghArticle>()->SetOriginalUrl(u"http://e/"); },
         {"updated " + a}},
        {"template", [&] { cat.Query<IPghCategory>()->SetTemplate(u"t"); }, {"updated " + c}},
        {"sort", [&] { cat.Query<IPghCategory>()->SetSortType(2); }, {"updated " + c}},
        {"attachment icon", [&] { att->SetIconID(3); }, {"updated " + f}},
        {"read content", [&] { EXPECT_EQ(art->GetContent().ToWide(), u"<b>x</b>"); }, {}},
        {"read size", [&] { EXPECT_EQ(art->GetSize(), 8); }, {}},
        {"move article",
         [&] { art->SetParent(root_.Get()); },
         {"updated " + a, "moved " + a + " " + c + "->1:0"}},
        {"move category into itself",
         [&] { cat->SetParent(cat.Get()); },
         {"error 无法移动类别: 源类别和目标类别相同!"}},
        {"delete attachment",
         [&] { art.Query<IPghArticle>()->DeleteAttachment(att.Query<IPghAttachment>().Get()); },
         {"deleted " + f}},
        {"delete article", [&] { root_->DeleteRes(art.Get(), false); }, {"deleted " + a}},
    };
    for (Step& s : steps) {
        // Taking the events after every step keeps them apart, so a step that reports twice, late
        // or not at all fails under its own name.
        s.run();
        EXPECT_EQ(notify_->Take(), s.events) << s.what;
    }
    EXPECT_EQ(art->GetIconID(), 7);
    EXPECT_EQ(cat->GetTag(), 5);
    EXPECT_EQ(cat.Query<IPghCategory>()->GetSortType(), 2);
    EXPECT_EQ(library_->GetSortType(), 0);  // a category's sort order is its own
    EXPECT_EQ(cat.Query<IPghCategory>()->GetTemplate(), u"t");
    EXPECT_EQ(art.Query<IPghArticle>()->GetOriginalUrl(), u"http://e/");
    // The article was moved to the root and then deleted there, so the root has no article left.
    EXPECT_EQ(root_->GetResCount(0), 0);
    EXPECT_EQ(art.Query<IPghArticle>()->GetAttachmentCount(), 0);

    // What was stored is what a fresh look at the file reads.
    ComPtr<IPghLibrary> other = Open(path_);
    TPghResPtr cat2 = other->GetResByID(1, cat->GetID());
    ASSERT_TRUE(cat2);
    EXPECT_EQ(cat2->GetComment(), u"x");
    TInfo<TPghCategoryInfo> cat_info;
    // The category info is read from the original object, and its comment matches what the other
    // object read from the file.
    cat.Query<IPghCategory>()->GetCatInfo(cat_info.Out());
    EXPECT_EQ(BstrView(cat_info->Comment), u"x");
    TInfo<TPghArticleInfo> art_info;
    art.Query<IPghArticle>()->GetArtInfo(art_info.Out());
    EXPECT_EQ(BstrView(art_info->Name), u"A2");
    EXPECT_EQ(BstrView(art_info->OriginalUrl), u"http://e/");
    EXPECT_EQ(cat2->GetColor(), 255);
    // The colour is stored, but the tag is not: the fresh Open reads 0, although this object held
    // 5.
    EXPECT_EQ(cat2->GetTag(), 0);
    // The article was deleted without the bin, so it is not found in the file.
    EXPECT_EQ(other->GetResByID(0, art->GetID()), nullptr);
}

TEST_F(TreeTest, RootSortOrderIsTheLibrarys) {
    OpenWork();
    // The root's sort order is the library's own. Setting it on the root changes the library and
    // the file, and reports a single update for the root.
    root_->SetSortType(4);
    EXPECT_EQ(library_->GetSortType(), 4);
    EXPECT_EQ(Open(path_)->GetSortType(), 4);
    EXPECT_EQ(notify_->Take(), std::vector<std::string>{"updated 1:0"});
}

TEST_F(TreeTest, CategoriesMoveButNeverIntoThemselves) {
    OpenWork();
    TPghResPtr a = AddCategory(root_.Get(), u"A");
    TPghResPtr b = AddCategory(a.Get(), u"B");
    TPghResPtr c = AddCategory(b.Get(), u"C");
    TPghResPtr other = AddCategory(root_.Get(), u"Other");
    TPghResPtr art = AddArticle(root_.Get(), u"art");
    notify_->Take();

    // Moving A under its grandchild C is refused with an error event, and nothing moves.
    a->SetParent(c.Get());
    EXPECT_EQ(notify_->Take(),
              std::vector<std::string>{"error 无法移动类别: 目标类别是源类别的子类别!"});
    a->SetParent(root_.Get());  // already there
    a->SetParent(art.Get());    // not a category
    // These two calls report nothing, and A stays under the root.
    EXPECT_TRUE(notify_->Take().empty());
    EXPECT_EQ(a->GetParent(), TPghResPtr(root_));

    // A valid move reports an update of B, then the move from A to Other.
    b->SetParent(other.Get());
    EXPECT_EQ(notify_->Take(),
              (std::vector<std::string>{"updated " + Id(b),
                                        "moved " + Id(b) + " " + Id(a) + "->" + Id(other)}));
    EXPECT_EQ(a->GetResCount(1), 0);
    EXPECT_EQ(other->GetSubResourceByIndex(1, 0), b);
    EXPECT_EQ(b->GetParent(), other);
    // The move is stored: in a fresh Open, C's grandparent is Other.
    EXPECT_EQ(Open(path_)->GetResByID(1, c->GetID())->GetParent()->GetParent()->GetName(),
              u"Other");
}

TEST_F(TreeTest, AttachmentsOfAnArticle) {
    OpenWork();
    TPghResPtr art = AddArticle(root_.Get(), u"page");
    ComPtr<IPghArticle> article = art.Query<IPghArticle>();
    TPghResPtr html = AddAttachment(art.Get(), u"Frame.HTM", "<html><body>x</body></html>");
    // Giving the length keeps the zero byte inside the content, so the attachment holds 7 bytes.
    TPghResPtr gif = AddAttachment(art.Get(), u"pic.gif", std::string("GIF89\0a", 7));
    notify_->Take();

    // A second attachment of the same name is refused by the service: nothing is added.
    EXPECT_EQ(AddAttachment(art.Get(), u"pic.gif", "other"), nullptr);
    EXPECT_EQ(article->GetAttachmentCount(), 2);
    EXPECT_TRUE(notify_->Take().empty());
    // So is a rename to another attachment's name; its own name in other letter case is not.
    EXPECT_THROW(gif->SetName(u"frame.htm"), ComError);
    EXPECT_EQ(gif->GetName(), u"pic.gif");
    EXPECT_TRUE(notify_->Take().empty());
    html->SetName(u"frame.htm");
    EXPECT_EQ(html->GetName(), u"frame.htm");
    // The original name is set back, so the lookups below use "Frame.HTM".
    html->SetName(u"Frame.HTM");
    notify_->Take();

    // Attachments are type 2 children of the article, and a name matches in any letter case.
    EXPECT_EQ(art->GetSubResourceByName(2, u"frame.htm"), html);
    EXPECT_EQ(art->GetSubResourceByID(2, gif->GetID()), gif);
    EXPECT_EQ(art->GetSubResourceByIndex(2, 1), gif);
    EXPECT_EQ(art->GetSubResourceByIndex(0, 0), nullptr);
    EXPECT_EQ(art->GetResCount(0), 0);
    // The HTML attachment counts as a text file, and the GIF bytes do not.
    EXPECT_TRUE(html.Query<IPghAttachment>()->GetIsTextFile());
    EXPECT_FALSE(gif.Query<IPghAttachment>()->GetIsTextFile());
    // The size includes the embedded zero byte.
    EXPECT_EQ(gif->GetSize(), 7);
    EXPECT_EQ(VariantToBytes(gif->GetContent()), std::string("GIF89\0a", 7));
    EXPECT_EQ(gif->GetOldParentID(), 0);
    EXPECT_EQ(gif->GetColor(), 0);
    TInfo<TPghAttachmentInfo> info;
    gif.Query<IPghAttachment>()->GetAttaInfo(info.Out());
    EXPECT_EQ(BstrView(info->Name), u"pic.gif");
    // EXPECT_EQ takes its arguments by reference, and a packed member cannot bind to one, so the
    // value is copied into a local first.
    const std::int32_t parent = info->ParentID;  // a packed field
    EXPECT_EQ(parent, art->GetID());
}

}  // namespace
}  // namespace pgh::testing
