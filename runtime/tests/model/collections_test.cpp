/*
 * Exercises the library's three side collections (bookmarks, recently added entries and icons)
 * through their ID and index accessors, and then the icon picture list built from the icon rows.
 * Each test opens a new library with OpenWork and adds rows. It then checks the live collection
 * and, where storage matters, a second Open of the same file, so stored values are compared with
 * what is read back. Bitmap encodes a small BMP in memory, which gives icon content whose pixels
 * can still be checked after scaling and masking.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/com/content_variants.h"
#include "runtime/tests/model/model_fixture.h"
#include "runtime/views/image_list.h"

namespace pgh::testing {
namespace {

using CollectionsTest = ModelTest;

TEST_F(CollectionsTest, BookmarksPointToTheirResources) {
    OpenWork();
    TPghResPtr art = AddArticle(root_.Get(), u"page");
    TPghResPtr cat = AddCategory(root_.Get(), u"cat");
    ComPtr<IPghBookmark> marks = library_->GetBookMark();
    // Add returns the new bookmark's ID. The asserts require that ID to be above zero and to grow
    // with each add, so m2 must be greater than m1.
    const std::int32_t m1 = marks->Add(u"first", u"", 0, art.Get());
    const std::int32_t m2 = marks->Add(u"second", u"", 0, cat.Get());
    ASSERT_GT(m1, 0);
    ASSERT_GT(m2, m1);
    EXPECT_EQ(marks->GetResCount(), 2);
    EXPECT_EQ(marks->GetRes(m1), art);
    EXPECT_EQ(marks->GetResName(m2), u"second");
    // Index lookups follow add order, so index 1 is the second bookmark. Index 2 is past the end
    // and gives a null resource and ID 0. The unknown ID 999 gives null and an empty name.
    EXPECT_EQ(marks->GetBookMarkIDByIndex(1), m2);
    EXPECT_EQ(marks->GetResByIndex(0), art);
    EXPECT_EQ(marks->GetResByIndex(2), nullptr);
    EXPECT_EQ(marks->GetBookMarkIDByIndex(2), 0);
    EXPECT_EQ(marks->GetRes(999), nullptr);
    EXPECT_EQ(marks->GetResName(999), u"");

    marks->SetResName(m1, u"renamed");
    EXPECT_EQ(marks->GetResName(m1), u"renamed");

    // A bookmark whose resource is gone has no resource.
    root_->DeleteRes(art.Get(), false);
    // Deleting with false erases the article without the bin. The bookmark row stays, so the count
    // is still 2, but its resource now comes back null.
    EXPECT_EQ(marks->GetRes(m1), nullptr);
    EXPECT_EQ(marks->GetResCount(), 2);

    // A second Delete of the same ID returns false. The reopened file counts one bookmark, so the
    // removal was stored and not only dropped from memory.
    EXPECT_TRUE(marks->Delete(m1));
    EXPECT_FALSE(marks->Delete(m1));
    EXPECT_EQ(Open(path_)->GetBookMark()->GetResCount(), 1);
    EXPECT_TRUE(notify_->Take().size() > 0);
}

TEST_F(CollectionsTest, RecentlyAddedListsCategoriesFirstNamedAfterTheirResources) {
    OpenWork();
    TPghResPtr art = AddArticle(root_.Get(), u"page");
    TPghResPtr cat = AddCategory(root_.Get(), u"cat");
    ComPtr<IPghRecentlyAdd> recent = library_->GetRecentAdd();
    // The entries are added with empty names, yet each reports its resource's name, so r1 reads
    // "page".
    const std::int32_t r1 = recent->Add(u"", u"", 0, art.Get());
    const std::int32_t r2 = recent->Add(u"", u"", 0, cat.Get());
    ASSERT_GT(r1, 0);
    EXPECT_EQ(recent->GetResCount(), 2);
    // The article was added first, but index 0 holds the category, so categories are listed ahead
    // of articles.
    EXPECT_EQ(recent->GetResByIndex(0), cat);
    EXPECT_EQ(recent->GetResByIndex(1), art);
    EXPECT_EQ(recent->GetResName(r1), u"page");
    EXPECT_EQ(recent->GetCreateTime(r2), recent->GetModifyTime(r2));
    // A new entry's modify time equals its create time. The create time has no fraction, because
    // casting it to a 32-bit integer and back gives the same double.
    EXPECT_EQ(recent->GetCreateTime(r2),
              static_cast<double>(static_cast<std::int32_t>(recent->GetCreateTime(r2))));
    EXPECT_TRUE(recent->Delete(r2));
    EXPECT_EQ(recent->GetResCount(), 1);
}

TEST_F(CollectionsTest, IconsAreReadOnceAndKeptInStep) {
    OpenWork();
    ComPtr<IPghIcon> icons = library_->GetIcon();
    const std::int32_t base = icons->GetResCount();
    // Icon content is arbitrary bytes, and Add accepts it without checking for a picture. base
    // counts the icons a new library already holds.
    ASSERT_TRUE(icons->Add(u"one", u"", 0, BytesToVariant("BM-not-really")));
    ASSERT_TRUE(icons->Add(u"two", u"", 0, BytesToVariant("BM2")));
    EXPECT_EQ(icons->GetResCount(), base + 2);
    // Two reloads in a row must not duplicate rows, so the count must stay at base + 2.
    icons->Reload();
    icons->Reload();
    EXPECT_EQ(icons->GetResCount(), base + 2);
    const std::int32_t id = icons->GetResIDByIndex(base + 1);
    EXPECT_EQ(icons->GetResName(id), u"two");
    EXPECT_EQ(VariantToBytes(icons->GetContent(id)), "BM2");
    // Past the end and negative indices both give -1, which differs from the bookmarks' 0.
    EXPECT_EQ(icons->GetResIDByIndex(base + 2), -1);
    EXPECT_EQ(icons->GetResIDByIndex(-1), -1);
    icons->SetResName(id, u"zwei");
    EXPECT_EQ(icons->GetResName(id), u"zwei");
    // The rename is stored, because a separate Open reads "zwei" under the same ID.
    EXPECT_EQ(Open(path_)->GetIcon()->GetResName(id), u"zwei");
    EXPECT_TRUE(icons->Delete(id));
    EXPECT_EQ(icons->GetResCount(), base + 1);

    // One picture per icon, of the list's size, even when the content is no picture.
    TPghImageList images;
    // The size set before the call decides the size of every picture in the list.
    images.Width = images.Height = 16;
    library_->GetDatabaseIconList(images);
    ASSERT_EQ(images.Images.size(), static_cast<std::size_t>(base + 1));
    EXPECT_EQ(images.Images.back().width(), 16);
}

// Draws a size by size RGB32 image filled with rest and puts 2x2 blocks of corner in the top left
// and bottom left. It returns the image encoded as BMP bytes.
std::string Bitmap(int size, QRgb corner, QRgb rest) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(rest);
    for (int d = 0; d < 2; ++d)  // 2x2 corner blocks survive halving
        for (int e = 0; e < 2; ++e) {
            image.setPixel(d, e, corner);
            // size - 1 - e puts the second block in the last two rows. For size 32 those are rows
            // 31 and 30, which become row 15 once the picture is halved to 16.
            image.setPixel(d, size - 1 - e, corner);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

// Each icon row gives one picture of the list's size, in row order; the mask colour (top left,
// or bottom left of a stretched picture) becomes transparent.
TEST_F(CollectionsTest, IconListHoldsOnePicturePerIconRow) {
    OpenWork();
    ComPtr<IPghIcon> icons = library_->GetIcon();
    // The list is built from every remaining icon row, so base is read after the clear.
    icons->ClearAllResources();
    const std::int32_t base = icons->GetResCount();
    ASSERT_TRUE(icons->Add(u"exact", u"", 0,
                           BytesToVariant(Bitmap(16, qRgb(255, 0, 255), qRgb(0, 0, 255)))));
    ASSERT_TRUE(
        icons->Add(u"large", u"", 0, BytesToVariant(Bitmap(32, qRgb(0, 255, 0), qRgb(255, 0, 0)))));
    ASSERT_TRUE(icons->Add(u"broken", u"", 0, BytesToVariant("not a picture")));
    TPghImageList images;
    // No size is set here, yet every picture is expected to come out at 16 by 16.
    library_->GetDatabaseIconList(images);
    ASSERT_EQ(images.Images.size(), static_cast<std::size_t>(base + 3));
    const QImage& exact = images.Images[base];
    // The exact 16-pixel picture takes its mask colour from the top left. Magenta at (0,0) becomes
    // alpha 0, while (5,5) keeps the blue fill.
    EXPECT_EQ(qAlpha(exact.pixel(0, 0)), 0);
    EXPECT_EQ(exact.pixel(5, 5), qRgb(0, 0, 255));
    const QImage& large = images.Images[base + 1];
    EXPECT_EQ(large.size(), QSize(16, 16));
    // The 32-pixel picture, scaled to 16, takes its mask from the bottom left. (0,15) becomes
    // transparent, while the centre keeps its red.
    EXPECT_EQ(qAlpha(large.pixel(0, 15)), 0);
    EXPECT_EQ(large.pixel(8, 8), qRgb(255, 0, 0));
    // Unreadable content still yields a 16 by 16 picture, so list positions stay aligned with icon
    // rows.
    EXPECT_EQ(images.Images[base + 2].size(), QSize(16, 16));
}

}  // namespace
}  // namespace pgh::testing
