/*
 * Tests the clipboard block format and the attachment text check. A block is a 4-byte
 * little-endian record count followed by 269-byte records. Each record holds a 256-byte
 * zero-terminated name, then type, ID and parent as 4-byte little-endian integers, then one byte
 * for the cut flag. Decoding refuses blocks that are short, inconsistent or unterminated.
 */
#include "runtime/model/clipboard_data.h"

#include <gtest/gtest.h>

#include "runtime/model/attachment.h"

namespace pgh {
namespace {

TEST(ClipboardDataTest, RecordsSitAtTheirFixedOffsets) {
    std::string block = EncodeClipboardData(
        {{"Work.pgl", 0, 0x01020304, 7, true}, {std::string(300, 'x'), 1, 9, -1, false}});
    // Two records make 4 + 2 * 269 = 542 bytes.
    ASSERT_EQ(block.size(), 4u + 2 * 269);
    EXPECT_EQ(block.substr(0, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(block.substr(4, 9), std::string("Work.pgl\0", 9));
    EXPECT_EQ(block.substr(4 + 256, 4), std::string("\0\0\0\0", 4));          // type
    // The ID 0x01020304 is stored low byte first, as 04 03 02 01.
    EXPECT_EQ(block.substr(4 + 260, 4), std::string("\x04\x03\x02\x01", 4));  // ID
    EXPECT_EQ(block.substr(4 + 264, 4), std::string("\x07\0\0\0", 4));        // parent
    EXPECT_EQ(block[4 + 268], 1);                                             // cut
    // The second record starts at 4 + 269 = 273. Its 300-character name is cut to 255 bytes so
    // that the terminator fits at offset 255.
    EXPECT_EQ(block[4 + 269 + 255], '\0');  // a long name keeps 255 bytes and its terminator
    // A parent of -1 is stored as four 0xff bytes.
    EXPECT_EQ(block.substr(4 + 269 + 264, 4), std::string("\xff\xff\xff\xff", 4));

    auto records = DecodeClipboardData(block);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].FileName, "Work.pgl");
    EXPECT_EQ((*records)[0].ResID, 0x01020304);
    EXPECT_EQ((*records)[0].ParentID, 7);
    EXPECT_TRUE((*records)[0].Cut);
    EXPECT_EQ((*records)[1].FileName, std::string(255, 'x'));
    EXPECT_EQ((*records)[1].ResType, 1);
    EXPECT_EQ((*records)[1].ParentID, -1);
    EXPECT_FALSE((*records)[1].Cut);
}

TEST(ClipboardDataTest, ShortOrMalformedBlocksDecodeToNothing) {
    const std::string one = EncodeClipboardData({{"Work.pgl", 0, 5, 0, false}});
    std::string unterminated = one;
    // Filling all 256 name bytes leaves no terminator inside the name field.
    std::fill(unterminated.begin() + 4, unterminated.begin() + 4 + 256, 'a');
    std::string claims_two = one;
    claims_two[0] = 2;
    std::string zero = one;
    zero[0] = 0;
    // Encoding does not limit the count, so 201 default records make a block that only the decoder
    // rejects.
    std::string too_many = EncodeClipboardData(std::vector<TPghClipRecord>(201));

    struct Case {
        const char* what;
        std::string block;
    } cases[] = {
        {"empty", ""},
        {"count only", one.substr(0, 4)},
        {"cut short", one.substr(0, one.size() - 1)},
        {"count beyond the block", claims_two},
        {"no records", zero},
        {"more than 200", too_many},
        {"name without terminator", unterminated},
    };
    for (const Case& c : cases) EXPECT_FALSE(DecodeClipboardData(c.block)) << c.what;

    // The limit is inclusive: exactly 200 records decode.
    EXPECT_TRUE(DecodeClipboardData(EncodeClipboardData(std::vector<TPghClipRecord>(200))));
    // Bytes after the counted records are ignored.
    EXPECT_TRUE(DecodeClipboardData(one + "padding"));  // a rounded-up block is fine
}

// Bytes 0x00 to 0x07 and 0x0e to 0x1e mark binary. Bytes 0x08 to 0x0d, 0x1f, 0x7f and 0xff are
// allowed. With 100 letters, the 0x01 is byte 101 and is checked; with 101 letters it is byte 102
// and is ignored.
TEST(AttachmentTextTest, TextUnlessAControlByteInTheFirst101Bytes) {
    struct Case {
        std::string content;
        bool text;
    } cases[] = {
        {"<html><body>hi</body></html>\r\n\t", true},
        {"", false},
        {std::string("GIF89\0a", 7), false},  // sixth byte is 0
        {"a\x07z", false},
        {"a\x08\x0d"
         "z",
         true},
        {"a\x0e", false},
        {"a\x1e", false},
        {"a\x1f\x7f\xff", true},
        {std::string(101, 'a') + '\x01', true},  // only the first 101 bytes are looked at
        {std::string(100, 'a') + '\x01', false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTextContent(c.content), c.text) << c.content;
}

}  // namespace
}  // namespace pgh
