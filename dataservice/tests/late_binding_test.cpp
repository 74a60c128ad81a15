// Every operation of the service by name: its dispatch identifier, and a call with the
// arguments a late-bound caller passes (records as arrays of their fields, content as byte
// arrays), answering as the vtable call does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataservice/tests/library_helpers.h"
#include "dataservice/tests/service_fixture.h"
#include "platform/text/code_page.h"

namespace pgh::testing {
namespace {

using I4 = std::int32_t;

class LateBindingTest : public ServiceTest {};

TEST_F(LateBindingTest, EveryOperationAnswersByNameWithItsDispatchIdentifier) {
    IPghDataProviderServer* s = service_.Get();
    const I4 cat = AddCategory(s, "Asia", 0);
    // One category, an article in it and an attachment on the article give every call below real
    // IDs.
    const I4 art = AddArticle(s, "Night train", cat, "<p>夜行</p>");
    const I4 atta = AddAttachment(s, art, "a.gif", "GIF89a");
    TPghCategoryInfo new_cat{};
    TPghArticleInfo new_art{};
    TPghAttachmentInfo new_atta{};
    TPghIconInfo new_icon{};
    Bstr name = Bstr::FromUtf8("By name");
    // All four records borrow the one string owned by name, which lives to the end of the test.
    new_cat.Name = new_art.Name = new_atta.Name = new_icon.Name = name.Get();
    new_art.ParentID = cat;
    new_atta.ParentID = art;
    ComPtr<IDispatch> disp;
    ASSERT_EQ(s->QueryInterface(IDispatch::kIid, disp.ReleaseAndGetVoidAddress()), S_OK);

    struct Call {
        const char* name;
        DISPID id;
        std::vector<Variant> args;
    };
    // The rows pair type 0 with art_v, type 1 with cat_v and type 2 with atta_v, the article,
    // category and attachment codes.
    const Variant i0(0), i1(1), i2(2), cat_v(cat), art_v(art), atta_v(atta), text("text");
    // Rows run in order and share state. The article is renamed, flagged with 0x100 and encrypted
    // before it is read. DisConnect, Connect and ReBuildLibrary come last, so every earlier call
    // has a connection.
    const std::vector<Call> calls = {
        {"AddRes2BookMark", 201, {i0, art_v, text}},
        {"AddNewCategory", 202, {InfoToVariant(new_cat)}},
        {"AddNewArticle", 203, {InfoToVariant(new_art), text}},
        {"AddNewAttachment", 204, {InfoToVariant(new_atta), BytesToVariant("bytes")}},
        {"AddNewIcon", 205, {InfoToVariant(new_icon), BytesToVariant("icon")}},
        {"AddRes2RecentAdd", 206, {i0, art_v}},
        {"ChangeResourceColor", 208, {i0, art_v, Variant(255)}},
        {"ChangeResourceIcon", 209, {i0, art_v, Variant(3)}},
        {"ChangeResourceSortType", 210, {i1, cat_v, Variant(2)}},
        {"ChangeResourceName", 211, {i0, art_v, Variant("Renamed")}},
        {"ChangeResourceProperty", 212, {i0, art_v, Variant(0x100)}},
        {"ChangeResourcePassword", 213, {i0, art_v, Variant("pw")}},
        {"ChangeResourceModifytime", 214, {i0, art_v, Variant::Date(46000.5)}},
        {"ChangeResourceComment", 215, {i0, art_v, Variant("note")}},
        {"ChangeArticleOriginalUrl", 216, {art_v, Variant("http://example.com/")}},
        {"ChangeLibraryAuthor", 250, {Variant("Me")}},
        {"ChangeLibraryCompressType", 249, {i2}},
        {"ChangeLibraryWithRecycleBin", 245, {Variant(false)}},
        {"ChangeArticleContent", 243, {art_v, Variant(std::string(500, 'c'))}},
        {"ChangeDisplayTemplete", 255, {i1, cat_v, Variant("<p>%This_Name</p>")}},
        {"EncryResource", 220, {i0, art_v, Variant("secret")}},
        {"GetAllResources", 221, {i0}},
        {"GetCategoryResources", 222, {cat_v, i0}},
        {"GetArticleResources", 223, {art_v, i2}},
        {"GetRecyclebinResources", 226, {i0}},
        {"GetBookMarkResources", 225, {}},
        {"GetRecentAddResources", 232, {i0}},
        {"GetLibraryInfo", 207, {}},
        {"GetCategoryInfo", 224, {cat_v}},
        {"GetArticleInfo", 227, {art_v}},
        {"GetAttachmentInfo", 228, {atta_v}},
        {"GetIconInfo", 229, {i1}},
        {"GetArticleContent", 240, {art_v}},
        {"GetAttachmentContent", 241, {atta_v}},
        {"GetIconContent", 242, {i1}},
        {"GetBookMarkResInfo", 230, {i1}},
        {"GetRecyclebinResInfo", 231, {i1}},
        {"GetIconResources", 233, {}},
        {"GetRecentAddResInfo", 234, {i1}},
        {"GetDisplayTemplete", 254, {i1, cat_v}},
        {"MoveResource2Category", 235, {i0, art_v, i0}},
        {"DeleteResourceToRecycleBin", 247, {i0, art_v}},
        {"ReCallResource", 248, {i0, art_v}},
        {"GetResOldParent", 251, {i0, art_v}},
        {"RestoreAllRecycleBin", 256, {}},
        {"EmptyRecycleBin", 246, {}},
        {"RemoveResourceFromBookMark", 236, {i1}},
        {"RemoveResourceFromRecycleBin", 237, {i1}},
        {"RemoveResourceFromRecentAdd", 238, {i1}},
        {"DeleteResource", 219, {i2, atta_v}},
        {"DataFileName", 244, {}},
        {"DataFileDirectory", 253, {}},
        {"ReadOnly_", 252, {}},
        {"Connected", 257, {}},
        {"DisConnect", 218, {}},
        {"Connect", 217, {Variant(path_), Variant(false)}},
        {"ReBuildLibrary", 239, {Variant(dir_.file("elsewhere.pgl")), Variant()}},
    };
    // The count guards the table's completeness: a dropped row would leave one operation untested.
    ASSERT_EQ(calls.size(), 57u) << "one row per operation";
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        // GetIDsOfNames takes UTF-16 names, so the name is widened and kept alive in wide for the
        // call.
        std::u16string wide = Utf8ToUtf16(c.name);
        LPOLESTR names[] = {wide.data()};
        DISPID id = 0;
        ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        EXPECT_EQ(id, c.id);
        Variant result;
        // Only the HRESULT is checked in the loop; the values the calls left are compared with
        // vtable reads below.
        EXPECT_EQ(TryInvokeByName(disp.Get(), c.name, c.args, &result), S_OK);
    }

    // The results agree with what the vtable reads (the rebuild by name left the service
    // disconnected and exclusive).
    ASSERT_TRUE(Connect(s, path_));
    TInfo<TPghArticleInfo> by_vtable;
    ASSERT_EQ(s->GetArticleInfo(art, by_vtable.Out()), S_OK);
    TInfo<TPghArticleInfo> by_name;
    // VariantToInfo unpacks the array-of-fields form back into the record.
    VariantToInfo(InvokeByName(disp.Get(), "GetArticleInfo", {art_v}), *by_name);
    EXPECT_EQ(BstrToUtf8(by_name->Name), "Renamed");
    EXPECT_EQ(BstrToUtf8(by_name->Name), BstrToUtf8(by_vtable->Name));
    // The 0x100 set by ChangeResourceProperty plus the encrypted flag that EncryResource adds
    // gives 0x102. The unary plus turns the field into a plain number for the comparison and its
    // printout.
    EXPECT_EQ(+by_name->Property_, 0x102) << "renamed, flagged and encrypted by name";
    EXPECT_EQ(InvokeByName(disp.Get(), "GetArticleContent", {art_v}).ToUtf8(),
              std::string(500, 'c'));
    EXPECT_EQ(InvokeByName(disp.Get(), "GetDisplayTemplete", {i1, cat_v}).ToUtf8(),
              "<p>%This_Name</p>");
    Variant library = InvokeByName(disp.Get(), "GetLibraryInfo");
    TInfo<TPghLibraryInfo> lib;
    VariantToInfo(library, *lib);
    EXPECT_EQ(BstrToUtf8(lib->Author), "Me");
    // 2 and false are the values the ChangeLibraryCompressType and ChangeLibraryWithRecycleBin
    // rows wrote.
    EXPECT_EQ(+lib->CompressType, 2);
    EXPECT_EQ(+lib->WithRecycleBin, VARIANT_FALSE);
    // An unknown name is refused.
    Variant none;
    EXPECT_EQ(TryInvokeByName(disp.Get(), "NoSuchOperation", {}, &none), DISP_E_UNKNOWNNAME);
}

}  // namespace
}  // namespace pgh::testing
