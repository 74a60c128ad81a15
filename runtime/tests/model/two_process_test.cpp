#include <gtest/gtest.h>

#include "runtime/tests/model/model_fixture.h"

namespace pgh::testing {
namespace {

using TwoProcessTest = ModelTest;

// Another program with the same library open: its additions reach this library object's
// lists only through Reload (or CheckNewAddedRes), and then they are there.
TEST_F(TwoProcessTest, WhatOneProcessAddsTheOtherSeesAfterReload) {
    OpenWork();
    TPghResPtr cat = AddCategory(root_.Get(), u"News");
    AddArticle(cat.Get(), u"mine");
    ASSERT_EQ(cat->GetResCount(255), 1);
    const std::int32_t cat_id = cat->GetID();

    const int status = RunInChild([&] {
        ComPtr<IPghLibrary> lib = Open(path_);
        TPghResPtr news = lib->GetResByID(1, cat_id);
        if (!news || news->GetResCount(0) != 1) return 1;
        if (!AddArticle(news.Get(), u"theirs") || !AddCategory(news.Get(), u"sub")) return 2;
        return 0;
    });
    ASSERT_EQ(status, 0);

    EXPECT_EQ(cat->GetResCount(255), 1);
    cat->Reload();
    EXPECT_EQ(cat->GetResCount(0), 2);
    ASSERT_EQ(cat->GetResCount(1), 1);
    EXPECT_EQ(cat->GetSubResourceByIndex(0, 1)->GetName(), u"theirs");
    EXPECT_EQ(cat->GetSubResourceByIndex(1, 0)->GetName(), u"sub");
}

}  // namespace
}  // namespace pgh::testing
