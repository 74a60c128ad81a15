/*
 * Tests conversion between standard streams and a Variant holding a byte array (VT_ARRAY |
 * VT_UI1). StreamToVariant reads the whole stream from its start into a zero-based array.
 * VariantToStream appends the array's bytes at the current position and refuses anything else.
 */
#include "runtime/services/stream_variant.h"

#include <sstream>

#include <gtest/gtest.h>

#include "platform/com/content_variants.h"

namespace pgh {
namespace {

TEST(StreamVariantTest, WholeStreamFromTheStartIntoAZeroBasedByteArray) {
    const std::string content("ab\0\xff\ncd", 7);
    std::istringstream in(content);
    in.seekg(3);  // the position does not matter
    Variant v = StreamToVariant(in);
    EXPECT_EQ(v.Type(), VT_ARRAY | VT_UI1);
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    // 7 bytes give bounds 0..6. The upper bound is the size minus one, and the embedded NUL does
    // not cut the data.
    EXPECT_EQ(upper, 6);
    EXPECT_EQ(VariantToBytes(v), content);

    std::istringstream empty;
    Variant none = StreamToVariant(empty);
    EXPECT_EQ(none.Type(), VT_ARRAY | VT_UI1);
    // An empty stream still yields a byte array, with no elements.
    EXPECT_EQ(VariantToBytes(none), "");
}

TEST(StreamVariantTest, WritesAtTheCurrentPositionAndRefusesNonArrays) {
    std::ostringstream out;
    out << "head:";
    EXPECT_TRUE(VariantToStream(BytesToVariant(std::string("x\0y", 3)), out));
    EXPECT_EQ(out.str(), std::string("head:x\0y", 8));

    // An empty Variant, an integer and a string are refused, and nothing is written.
    for (const Variant& bad : {Variant(), Variant(42), Variant(u"text")}) {
        std::ostringstream o;
        EXPECT_FALSE(VariantToStream(bad, o));
        EXPECT_EQ(o.str(), "");
    }
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    // A stream in a failed state makes the write report false.
    EXPECT_FALSE(VariantToStream(BytesToVariant("abc"), broken));
}

}  // namespace
}  // namespace pgh
