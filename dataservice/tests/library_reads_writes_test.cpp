// Reading and changing a library through the registered data service module, as its callers
// do: records, content, lists and single-column changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataservice/tests/service_fixture.h"
#include "engine/components/database_check.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_table.h"
#include "platform/com/content_variants.h"
#include "platform/text/code_page.h"

namespace pgh::testing {
namespace {

using I4 = std::int32_t;

Bstr B(const std::string& utf8) {
    return Bstr::FromUtf8(utf8);
}

std::string Text(BSTR s) {
    return BstrToUtf8(s);
}

// The raw stored bytes of a blob column of one row, read straight through the engine.
std::string StoredBlob(const std::string& path, const char* table, I4 id, const char* column) {
    // The file is opened straight through the engine, so callers disconnect the service first and
    // connect again afterwards.
    TUdbDataBase db;
    db.SetDataBaseName(path);
    TUdbTable t;
    t.SetDataBase(&db);
    t.SetTableName(table);
    // Opened read-only so that inspecting the file does not write to it.
    t.ReadOnly = true;
    t.Open();
    // The ID is matched as a 64-bit field value; a row that is not found fails the expectation.
    EXPECT_TRUE(t.Locate("ID", {TFieldValue(std::int64_t(id))}, {}));
    std::vector<std::uint8_t> bytes = t.ReadBlob(column);
    return std::string(bytes.begin(), bytes.end());
}

// Records a failure when the variant is not an ID list, and then returns an empty list.
std::vector<I4> Ids(const VARIANT& v) {
    auto ids = VariantToIdList(v);
    EXPECT_TRUE(ids.has_value());
    return ids.value_or(std::vector<I4>{});
}

class LibraryTest : public ServiceTest {
  protected:
    I4 AddCategory(const std::string& name, I4 parent) {
        TPghCategoryInfo info{};
        Bstr n = B(name);
        info.Name = n.Get();
        info.ParentID = parent;
        // Both times are exact in binary (halves and quarters), so the read-back test can compare
        // them with plain equality.
        info.CreateTime = 45000.5;
        info.ModifyTime = 45001.25;
        I4 id = -1;
        EXPECT_EQ(service_->AddNewCategory(info, &id), S_OK);
        return id;
    }
    I4 AddArticle(const std::string& name, I4 parent, const std::string& content = "<p>x</p>") {
        TPghArticleInfo info{};
        // The URL is built from the name so a read-back can predict it.
        Bstr n = B(name), url = B("http://example.com/" + name);
        info.Name = n.Get();
        info.OriginalUrl = url.Get();
        info.ParentID = parent;
        // A nonzero flag set at add time gives reads a Property_ value to compare, and later
        // changes something to replace.
        info.Property_ = 0x100;
        I4 id = -1;
        Bstr c = B(content);
        EXPECT_EQ(service_->AddNewArticle(info, c.Get(), &id), S_OK);
        return id;
    }
    I4 AddAttachment(I4 article, const std::string& name, const std::string& bytes) {
        TPghAttachmentInfo info{};
        Bstr n = B(name);
        info.Name = n.Get();
        info.ParentID = article;
        info.FromArticle = VARIANT_TRUE;
        I4 id = -1;
        EXPECT_EQ(service_->AddNewAttachment(info, BytesToVariant(bytes), &id), S_OK);
        return id;
    }
    std::string ArticleContent(I4 id) {
        BSTR text = nullptr;
        EXPECT_EQ(service_->GetArticleContent(id, &text), S_OK);
        // Adopt takes ownership of the returned string, so it is freed when the temporary goes.
        return Bstr::Adopt(text).Utf8();
    }
    TInfo<TPghCategoryInfo> Category(I4 id) {
        TInfo<TPghCategoryInfo> info;
        EXPECT_EQ(service_->GetCategoryInfo(id, info.Out()), S_OK);
        return info;
    }
    TInfo<TPghArticleInfo> Article(I4 id) {
        TInfo<TPghArticleInfo> info;
        // EXPECT_NO_THROW turns a failed read into a test failure instead of an exception leaving
        // the helper.
        EXPECT_NO_THROW(ComCheck(service_->GetArticleInfo(id, info.Out())));
        return info;
    }
    std::vector<I4> Children(I4 cat, I4 type) {
        Variant v;
        EXPECT_EQ(service_->GetCategoryResources(cat, type, v.Out()), S_OK);
        return Ids(v);
    }
};

TEST_F(LibraryTest, ANewLibraryHasItsRowAndTheRecycleBin) {
    TInfo<TPghLibraryInfo> lib;
    ASSERT_EQ(service_->GetLibraryInfo(lib.Out()), S_OK);
    EXPECT_EQ(Text(lib->Name), "Travel notes");
    EXPECT_EQ(Text(lib->Version), "2.0");
    // The unary plus turns the field into a plain number for the comparison.
    EXPECT_NE(+lib->WithRecycleBin, VARIANT_FALSE);
    EXPECT_GT(+lib->CreateTime, 40000.0);
    // Category 1 is the recycle bin every new library gets, under its stored name.
    EXPECT_EQ(Text(Category(1)->Name), "回收站");
    // Type 1 at category 0 lists the top-level categories, and in a new library only the bin is
    // there.
    EXPECT_EQ(Children(0, 1), std::vector<I4>{1});
    service_->DisConnect();
    EXPECT_EQ(CheckDatabaseFile(path_), std::vector<std::string>{});
}

TEST_F(LibraryTest, RecordsReadBackAndTheTopLevelIsTheLibrary) {
    I4 cat = AddCategory("Asia", 0);
    // 2, because ID 1 belongs to the recycle bin.
    EXPECT_EQ(cat, 2);
    I4 art = AddArticle("Night train to Xi'an", cat, "<html>夜行列车</html>");
    TInfo<TPghArticleInfo> a = Article(art);
    EXPECT_EQ(Text(a->Name), "Night train to Xi'an");
    EXPECT_EQ(Text(a->OriginalUrl), "http://example.com/Night train to Xi'an");
    EXPECT_EQ(+a->ParentID, cat);
    EXPECT_EQ(+a->Property_, 0x100);
    EXPECT_EQ(ArticleContent(art), "<html>夜行列车</html>");
    TInfo<TPghCategoryInfo> c = Category(cat);
    EXPECT_EQ(+c->CreateTime, 45000.5);
    EXPECT_EQ(+c->ModifyTime, 45001.25);

    VARIANT_BOOL ok = VARIANT_FALSE;
    // Type 6 addresses the library row. As the colour change shows, the ID passed with it, here 0
    // and then 77, does not pick the row.
    ASSERT_EQ(service_->ChangeResourceComment(6, 0, B("a library comment").Get(), &ok), S_OK);
    ASSERT_EQ(service_->ChangeResourceColor(6, 77, 0xFF00, &ok), S_OK);
    // Category 0 reads the library row as a category record: its name, and the comment and colour
    // just written.
    TInfo<TPghCategoryInfo> root = Category(0);
    EXPECT_EQ(Text(root->Name), "Travel notes");
    EXPECT_EQ(Text(root->Comment), "a library comment");
    EXPECT_EQ(+root->Color, 0xFF00);
    EXPECT_EQ(+root->ParentID, 0);

    // A missing row leaves the record initial and succeeds.
    TInfo<TPghArticleInfo> none = Article(999);
    EXPECT_EQ(Text(none->Name), "");
    EXPECT_EQ(+none->ParentID, 0);
    EXPECT_EQ(ArticleContent(999), "");
}

TEST_F(LibraryTest, ContentIsStoredRawUpTo200BytesAndEnvelopedAbove) {
    I4 art = AddArticle("a", 0);
    struct Case {
        std::size_t size;
        bool enveloped;
    };
    // The sizes bracket the 200-byte limit: 200 stays raw, 201 gets the four-byte marker, and 0, 1
    // and 3 check blobs shorter than the marker.
    for (Case c : {Case{0, false}, Case{1, false}, Case{3, false}, Case{200, false},
                   Case{201, true}, Case{50000, true}}) {
        SCOPED_TRACE(c.size);
        const std::string content(c.size, 'q');
        I4 atta = AddAttachment(art, "f" + std::to_string(c.size), content);
        ASSERT_GT(atta, 0);
        // StoredBlob opens the file through the engine, so the service lets go of it first and
        // connects again afterwards.
        service_->DisConnect();
        std::string stored = StoredBlob(path_, "PghAttachment", atta, "AtaContent");
        ASSERT_TRUE(Connect(service_.Get(), path_));
        // size > 3 keeps the four-byte prefix test from counting blobs too short to hold it.
        EXPECT_EQ(stored.size() > 3 && stored.substr(0, 4) == "\xFC\xFD\xFE\xFF", c.enveloped);
        if (!c.enveloped) {
            EXPECT_EQ(stored, content);
        }
        Variant back;
        ASSERT_EQ(service_->GetAttachmentContent(atta, back.Out()), S_OK);
        // Either way the service returns the bytes as given, so callers never see the envelope.
        EXPECT_EQ(VariantToBytes(back).value_or("<none>"), content);
    }
    Variant missing;
    ASSERT_EQ(service_->GetAttachmentContent(9999, missing.Out()), S_OK);
    // A missing attachment is not an error: the call succeeds and leaves an empty variant.
    EXPECT_TRUE(missing.IsEmpty());
}

TEST_F(LibraryTest, ArticleContentRawFromAddAndEnvelopedAfterChangeReadTheSame) {
    const std::string long_text(1000, 'w');
    // 1000 bytes, well past the size at which attachments are enveloped; as the stored blobs below
    // show, an add keeps article content raw while ChangeArticleContent envelopes it.
    I4 raw = AddArticle("raw", 0, long_text);
    I4 changed = AddArticle("changed", 0);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(service_->ChangeArticleContent(changed, B(long_text).Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(ArticleContent(raw), long_text);
    EXPECT_EQ(ArticleContent(changed), long_text);
    service_->DisConnect();
    EXPECT_EQ(StoredBlob(path_, "PghArticle", raw, "ArtContent"), long_text);
    EXPECT_EQ(StoredBlob(path_, "PghArticle", changed, "ArtContent").substr(0, 4),
              "\xFC\xFD\xFE\xFF");
}

TEST_F(LibraryTest, TextWithQuotesIsStoredAsGivenAndCannotChangeAStatement) {
    I4 a = AddArticle("one", 0), b = AddArticle("two", 0);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(service_->ChangeResourceName(0, a, B("Xi'an notes").Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(Text(Article(a)->Name), "Xi'an notes");
    // A text shaped to widen the statement changes only its own row.
    const std::string sly = "x' where ID=0 or ID>0 or Name='";
    // The text must reach the row as a value. Were it spliced into the statement, its quotes would
    // make the condition match every row, and b's comment would change too.
    ASSERT_EQ(service_->ChangeResourceComment(0, a, B(sly).Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(Text(Article(a)->Comment), sly);
    // b's comment staying empty shows the change touched only a's row.
    EXPECT_EQ(Text(Article(b)->Comment), "");
    ASSERT_EQ(service_->ChangeArticleOriginalUrl(b, B("http://e.com/?q='1'").Get(), &ok), S_OK);
    EXPECT_EQ(Text(Article(b)->OriginalUrl), "http://e.com/?q='1'");
    // The duplicate-name check of attachments quotes too.
    EXPECT_GT(AddAttachment(a, "it's.png", "png"), 0);
    // 0 is the answer for a name the article already holds; the check is per article.
    EXPECT_EQ(AddAttachment(a, "it's.png", "again"), 0) << "the article has that name already";
    EXPECT_GT(AddAttachment(b, "it's.png", "png"), 0) << "another article may";
}

TEST_F(LibraryTest, SingleColumnChangesFollowTheTypeAndID) {
    I4 cat = AddCategory("c", 0), art = AddArticle("a", cat), atta = AddAttachment(art, "f", "x");
    struct Case {
        const char* what;
        I4 type, id;
        bool ok;
    };
    VARIANT_BOOL ok = VARIANT_FALSE;
    // Each case answers S_OK, and success or refusal is reported only through ok.
    for (Case c : {Case{"article", 0, art, true}, Case{"category", 1, cat, true},
                   Case{"attachments have no colour", 2, atta, false},
                   Case{"the library by type", 6, 1234, true},
                   Case{"an unknown type names no table", 42, art, false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(service_->ChangeResourceColor(c.type, c.id, 0x123456, &ok), S_OK);
        EXPECT_EQ(ok != VARIANT_FALSE, c.ok);
    }
    // Only the first case addressed the article, and the failed type-42 case did not write, so the
    // colour set there stays.
    EXPECT_EQ(+Article(art)->Color, 0x123456);
    // ID 0 names the library whatever the type.
    ASSERT_EQ(service_->ChangeResourceName(0, 0, B("Renamed").Get(), &ok), S_OK);
    // The category is read as 0 because ID 0 with any type means the library row.
    EXPECT_EQ(Text(Category(0)->Name), "Renamed");
    EXPECT_EQ(Text(Article(art)->Name), "a");
    // Sort orders exist only for categories and the library: others leave RetValue alone.
    ok = 7;
    ASSERT_EQ(service_->ChangeResourceSortType(0, art, 3, &ok), S_OK);
    EXPECT_EQ(ok, 7);
    ASSERT_EQ(service_->ChangeResourceSortType(1, cat, 3, &ok), S_OK);
    EXPECT_EQ(+Category(cat)->SortType, 3);
    // The encrypted flag is added to the flags there are.
    ASSERT_EQ(service_->ChangeResourceProperty(0, art, 0x40, &ok), S_OK);
    ASSERT_EQ(service_->EncryResource(0, art, B("pw").Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    // The 0x40 just set plus the encrypted flag gives 0x42; the 0x100 from the add was replaced by
    // the property change.
    EXPECT_EQ(+Article(art)->Property_, 0x42);
    EXPECT_EQ(Text(Article(art)->Password), "pw");
    ASSERT_EQ(service_->ChangeResourceModifytime(0, art, 45100.5, &ok), S_OK);
    EXPECT_EQ(+Article(art)->ModifyTime, 45100.5);
}

TEST_F(LibraryTest, ListsAreIdArraysOrTheEmptyVariant) {
    I4 cat = AddCategory("c", 0), a1 = AddArticle("a1", cat), a2 = AddArticle("a2", cat);
    AddArticle("top", 0);
    AddAttachment(a1, "x.gif", "GIF");
    // Children come in ID order, and the top-level article and the attachment are not among them.
    EXPECT_EQ(Children(cat, 0), (std::vector<I4>{a1, a2}));
    // The recycle bin, ID 1, comes before the new category.
    EXPECT_EQ(Children(0, 1), (std::vector<I4>{1, cat}));
    Variant v;
    ASSERT_EQ(service_->GetArticleResources(a1, 0, v.Out()), S_OK);
    EXPECT_TRUE(v.IsEmpty()) << "only attachments are listed for an article";
    ASSERT_EQ(service_->GetArticleResources(a1, 2, v.Out()), S_OK);
    EXPECT_EQ(Ids(v).size(), 1u);
    ASSERT_EQ(service_->GetArticleResources(a2, 2, v.Out()), S_OK);
    EXPECT_TRUE(v.IsEmpty()) << "no rows is the empty variant";
    TPghIconInfo icon{};
    Bstr name = B("star");
    icon.Name = name.Get();
    I4 icon_id = 0;
    ASSERT_EQ(service_->AddNewIcon(icon, BytesToVariant("icon bytes"), &icon_id), S_OK);
    ASSERT_EQ(service_->GetIconResources(v.Out()), S_OK);
    // GetIconResources answers empty even with one icon stored, while GetAllResources with type 4
    // lists it.
    EXPECT_TRUE(v.IsEmpty());
    ASSERT_EQ(service_->GetAllResources(4, v.Out()), S_OK);
    EXPECT_EQ(Ids(v), std::vector<I4>{icon_id});
    // A filter on a column the table lacks is a failure with the engine's message.
    EXPECT_TRUE(FAILED(service_->GetCategoryResources(1, 4, v.Out())));
}

TEST_F(LibraryTest, BookmarksAndRecentlyAddedEntries) {
    I4 art = AddArticle("a", 0);
    I4 bmk = 0;
    ASSERT_EQ(service_->AddRes2BookMark(0, art, B("Read later").Get(), &bmk), S_OK);
    ASSERT_GT(bmk, 0);
    TInfo<TPghBookMarkInfo> info;
    ASSERT_EQ(service_->GetBookMarkResInfo(bmk, info.Out()), S_OK);
    EXPECT_EQ(Text(info->Name), "Read later");
    EXPECT_EQ(+info->ResID, art);
    EXPECT_GT(+info->CreateTime, 40000.0);
    // A new bookmark gets the same time for creation and modification.
    EXPECT_EQ(+info->ModifyTime, +info->CreateTime);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(service_->RemoveResourceFromBookMark(bmk, &ok), S_OK);
    Variant v;
    ASSERT_EQ(service_->GetBookMarkResources(v.Out()), S_OK);
    EXPECT_TRUE(v.IsEmpty());

    I4 recent = 0;
    ASSERT_EQ(service_->AddRes2RecentAdd(0, art, &recent), S_OK);
    ASSERT_GT(recent, 0);
    // Statements for recently-added entries reach their table.
    ASSERT_EQ(service_->ChangeResourceModifytime(7, recent, 45000.0, &ok), S_OK);
    // A change the table cannot take is reported through ok and not through the HRESULT.
    EXPECT_EQ(ok, VARIANT_FALSE) << "the table has no ModifyTime column";
    TInfo<TPghRecentAddResInfo> r;
    ASSERT_EQ(service_->GetRecentAddResInfo(recent, r.Out()), S_OK);
    EXPECT_EQ(+r->ResID, art);
    EXPECT_EQ(+r->AddDateTime, 0) << "nothing writes the time of a new entry";
    ASSERT_EQ(service_->GetRecentAddResources(0, v.Out()), S_OK);
    EXPECT_EQ(Ids(v), std::vector<I4>{recent});
    ASSERT_EQ(service_->RemoveResourceFromRecentAdd(recent, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    ASSERT_EQ(service_->GetRecentAddResources(0, v.Out()), S_OK);
    EXPECT_TRUE(v.IsEmpty());
    // The change and delete operations reach the recently-added table by its code.
    ASSERT_EQ(service_->AddRes2RecentAdd(0, art, &recent), S_OK);
    ASSERT_EQ(service_->ChangeResourceProperty(7, recent, 0, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE) << "the table has no Property column";
    // DeleteResource removes the entry outright, found by type 7 and its ID.
    ASSERT_EQ(service_->DeleteResource(7, recent, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    ASSERT_EQ(service_->GetRecentAddResources(0, v.Out()), S_OK);
    EXPECT_TRUE(v.IsEmpty());
}

TEST_F(LibraryTest, ThePathIsTheDirectoryAndTheFileName) {
    BSTR dir = nullptr, name = nullptr;
    ASSERT_EQ(service_->Get_DataFileDirectory(&dir), S_OK);
    ASSERT_EQ(service_->Get_DataFileName(&name), S_OK);
    std::string d = Bstr::Adopt(dir).Utf8(), n = Bstr::Adopt(name).Utf8();
    // The directory ends in a separator, so the two parts join into path_ with nothing added.
    EXPECT_EQ(d.back(), '/');
    EXPECT_EQ(n, "Travel notes.pgl");
    EXPECT_EQ(d + n, path_);
}

TEST_F(LibraryTest, SwitchingTheWriterTableKeepsWhatWasWritten) {
    // Writes alternate tables, from articles to categories to attachments and back, and each
    // earlier row must still read back after the writer moved on.
    I4 art = AddArticle("first", 0);
    I4 cat = AddCategory("then a category", 0);
    I4 atta = AddAttachment(art, "a.css", "body{}");
    EXPECT_EQ(Text(Article(art)->Name), "first");
    EXPECT_EQ(Text(Category(cat)->Name), "then a category");
    EXPECT_GT(atta, 0);
    I4 art2 = AddArticle("second", cat);
    EXPECT_EQ(Children(cat, 0), std::vector<I4>{art2});
}

// A batch's writes become visible to other connections only when it is committed, and a dropped
// batch leaves nothing, also when it wrote to several tables.
TEST_F(LibraryTest, ABatchIsCommittedOrDroppedWhole) {
    const I4 art = AddArticle("with files", 0);
    // A separate read-only service sees only what has been committed. It returns the names of
    // art's attachments in listing order.
    const auto names_seen_by_another_connection = [&] {
        ComPtr<IPghDataProviderServer> other = NewService();
        EXPECT_TRUE(Connect(other.Get(), path_, /*read_only=*/true));
        std::vector<std::string> names;
        Variant ids;
        EXPECT_EQ(other->GetArticleResources(art, 2, ids.Out()), S_OK);
        // An empty variant means no attachments, and Ids would record a failure on it.
        if (ids.vt != VT_EMPTY)
            for (I4 id : Ids(ids)) {
                TInfo<TPghAttachmentInfo> info;
                EXPECT_EQ(other->GetAttachmentInfo(id, info.Out()), S_OK);
                names.push_back(Text(info->Name));
            }
        other->DisConnect();
        return names;
    };
    const auto begin = [&] {
        VARIANT_BOOL ok = VARIANT_FALSE;
        // Both the HRESULT and the reported success are checked for every begin and end.
        EXPECT_EQ(service_->BeginBatch(&ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
    };
    const auto end = [&](bool commit) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(service_->EndBatch(commit ? VARIANT_TRUE : VARIANT_FALSE, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
    };

    begin();
    EXPECT_GT(AddAttachment(art, "a.png", "A"), 0);
    EXPECT_GT(AddAttachment(art, "b.png", "B"), 0);
    // The duplicate-name check reads the uncommitted rows, so the batch sees its own a.png.
    EXPECT_EQ(AddAttachment(art, "a.png", "again"), 0) << "the batch sees its own rows";
    end(true);
    EXPECT_EQ(names_seen_by_another_connection(), (std::vector<std::string>{"a.png", "b.png"}));

    begin();
    EXPECT_GT(AddAttachment(art, "dropped.png", "D"), 0);
    end(false);
    EXPECT_EQ(names_seen_by_another_connection(), (std::vector<std::string>{"a.png", "b.png"}));

    // The top-level articles from before the batch, compared after it is dropped.
    const std::vector<I4> top = Children(0, 0);
    begin();
    EXPECT_GT(AddAttachment(art, "dropped too.png", "D"), 0);
    // The category write moves the writer to another table in the middle of the batch.
    EXPECT_GT(AddCategory("written in between", 0), 0);
    EXPECT_GT(AddAttachment(art, "after the switch.png", "S"), 0);
    end(false);
    EXPECT_EQ(names_seen_by_another_connection(), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(Children(0, 0), top);

    begin();
    EXPECT_GT(AddAttachment(art, "kept.png", "K"), 0);
    const I4 cat = AddCategory("kept in between", 0);
    EXPECT_GT(AddAttachment(art, "after the switch.png", "S"), 0);
    EXPECT_EQ(names_seen_by_another_connection(), (std::vector<std::string>{"a.png", "b.png"}))
        << "a switch of the written table does not end the batch";
    end(true);
    EXPECT_EQ(names_seen_by_another_connection(),
              (std::vector<std::string>{"a.png", "b.png", "kept.png", "after the switch.png"}));
    EXPECT_EQ(Text(Category(cat)->Name), "kept in between");

    // By name, as late-bound callers reach them.
    ComPtr<IDispatch> disp;
    ASSERT_EQ(service_->QueryInterface(IDispatch::kIid, disp.ReleaseAndGetVoidAddress()), S_OK);
    // BeginBatch and EndBatch by name return their success flag as the call's result.
    EXPECT_TRUE(InvokeByName(disp.Get(), "BeginBatch").ToBool());
    EXPECT_GT(AddAttachment(art, "by name.png", "N"), 0);
    EXPECT_TRUE(InvokeByName(disp.Get(), "EndBatch", {Variant(true)}).ToBool());
    // a.png, b.png, kept.png, after the switch.png and by name.png make five.
    EXPECT_EQ(names_seen_by_another_connection().size(), 5u);
    service_->DisConnect();
    EXPECT_EQ(CheckDatabaseFile(path_), std::vector<std::string>{});
}

TEST_F(LibraryTest, AReadOnlyConnectionChangesNothing) {
    I4 art = AddArticle("kept", 0);
    // The same service object is connected again, this time read-only.
    ASSERT_TRUE(Connect(service_.Get(), path_, /*read_only=*/true));
    VARIANT_BOOL ro = VARIANT_FALSE, ok = VARIANT_TRUE;
    ASSERT_EQ(service_->Get_ReadOnly_(&ro), S_OK);
    EXPECT_EQ(ro, VARIANT_TRUE);
    ASSERT_EQ(service_->ChangeResourceName(0, art, B("changed").Get(), &ok), S_OK);
    // Changes and deletes answer S_OK and report the refusal through ok, which starts true so a
    // write of false can be seen.
    EXPECT_EQ(ok, VARIANT_FALSE);
    ok = VARIANT_TRUE;
    ASSERT_EQ(service_->DeleteResource(0, art, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    I4 id = 0;
    TPghCategoryInfo cat{};
    EXPECT_TRUE(FAILED(service_->AddNewCategory(cat, &id))) << "the engine refuses the insert mode";
    ok = VARIANT_TRUE;
    HRESULT hr = service_->ChangeArticleContent(art, B("new").Get(), &ok);
    // A refusal in either form, a failed HRESULT or a false flag, is accepted here.
    EXPECT_TRUE(FAILED(hr) || ok == VARIANT_FALSE);
    EXPECT_EQ(Text(Article(art)->Name), "kept");
    // The default content AddArticle wrote is still there.
    EXPECT_EQ(ArticleContent(art), "<p>x</p>");
}

TEST_F(LibraryTest, AFailedPostIsCancelledAndTheNextWriteStartsClean) {
    // A library made elsewhere whose article names are unique: a second article of the same
    // name cannot be posted.
    service_->DisConnect();
    {
        // The index is added through the engine while the file is held exclusively, and the block
        // closes the file before the service connects again.
        TUdbDataBase db;
        db.SetDataBaseName(path_);
        db.SetExclusive(true);
        db.Open();
        TUdbTable articles;
        articles.SetDataBase(&db);
        articles.SetTableName("PghArticle");
        // ixUnique makes the engine refuse, at post time, a second row with the same Name.
        articles.AddIndex("UniqueName", "Name", ixUnique);
    }
    ASSERT_TRUE(Connect(service_.Get(), path_));
    const I4 first = AddArticle("same", 0);
    ASSERT_GT(first, 0);
    TPghArticleInfo info{};
    Bstr same = B("same"), content = B("<p>second</p>");
    info.Name = same.Get();
    I4 id = -7;
    // The refused add still answers S_OK.
    ASSERT_EQ(service_->AddNewArticle(info, content.Get(), &id), S_OK);
    EXPECT_EQ(id, -7) << "not added, and the ID is not written";
    const I4 next = AddArticle("other", 0);
    EXPECT_GT(next, first) << "the failed insert did not stay pending";
    // Only the two posted articles are at the top level, so the cancelled insert left no row.
    EXPECT_EQ(Children(0, 0), (std::vector<I4>{first, next}));
}

TEST_F(LibraryTest, LateBoundCallsReachTheSameOperations) {
    ComPtr<IDispatch> disp;
    ASSERT_EQ(service_->QueryInterface(IDispatch::kIid, disp.ReleaseAndGetVoidAddress()), S_OK);
    TPghCategoryInfo cat{};
    Bstr name = B("By name");
    cat.Name = name.Get();
    // The record goes by name as an array of its fields. The result is the new ID, above 1 since
    // ID 1 is the recycle bin.
    Variant id = InvokeByName(disp.Get(), "AddNewCategory", {InfoToVariant(cat)});
    ASSERT_GT(id.ToInt(), 1);
    Variant info = InvokeByName(disp.Get(), "GetCategoryInfo", {Variant(id.ToInt())});
    TInfo<TPghCategoryInfo> back;
    VariantToInfo(info, *back);
    EXPECT_EQ(Text(back->Name), "By name");
    // Type 1 addresses the new category; the flag comes back as the call's result.
    EXPECT_TRUE(InvokeByName(disp.Get(), "ChangeResourceName",
                             {Variant(1), Variant(id.ToInt()), Variant("Renamed")})
                    .ToBool());
    EXPECT_EQ(Text(Category(id.ToInt())->Name), "Renamed");
    Variant ids = InvokeByName(disp.Get(), "GetCategoryResources", {Variant(0), Variant(1)});
    // The recycle bin comes first, then the category added by name.
    EXPECT_EQ(Ids(ids), (std::vector<I4>{1, id.ToInt()}));
    EXPECT_EQ(GetPropertyByName(disp.Get(), "DataFileName").ToUtf8(), "Travel notes.pgl");
    EXPECT_TRUE(GetPropertyByName(disp.Get(), "Connected").ToBool());
    // An out value passed by reference is written as well.
    Variant ok(false);
    VARIANT byref;
    VariantInit(&byref);
    byref.vt = VT_BYREF | VT_VARIANT;
    // The out argument is a VARIANT that points at ok, so the call writes its result through it
    // into ok.
    byref.pvarVal = &ok;
    InvokeByName(disp.Get(), "RestoreAllRecycleBin", {Variant(byref)});
    EXPECT_TRUE(ok.ToBool());
    // A failure carries the engine's message.
    try {
        // Type 4 on category 1 filters on a column the icon table lacks, so the call fails and
        // InvokeByName throws.
        InvokeByName(disp.Get(), "GetCategoryResources", {Variant(1), Variant(4)});
        ADD_FAILURE() << "a filter on a missing column must fail";
    } catch (const ComError& e) {
        // The engine's message names the missing UpCatID column.
        EXPECT_NE(std::string(e.what()).find("UpCatID"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace pgh::testing
