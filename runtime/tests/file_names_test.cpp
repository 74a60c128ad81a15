/*
 * Tests the file-name helpers. They cover turning text into a usable file name, finding a free
 * name with a [n] counter, the text-or-binary check on file contents, the file kind chosen by
 * extension, and size labels in KB or MB. They also cover deleting a folder tree without following
 * links, and cleaning up leftover engine files in a folder.
 */
#include "runtime/services/file_names.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"

namespace pgh {
namespace {

namespace fs = std::filesystem;

TEST(FileNames, MakesSafeFileNames) {
    // Blanks, ?, = and & become underscores, while the apostrophe, + and double quotes are
    // dropped.
    EXPECT_EQ(FormatCorrectFileName("a b?c=1&d.gif"), "a_b_c_1_d.gif");
    EXPECT_EQ(FormatCorrectFileName("it's+\"x\".gif"), "itsx.gif");
    EXPECT_EQ(FormatCorrectFileName("<>*?:&=%|/\\ "), "____________");
    // Non-ASCII letters are kept as they are.
    EXPECT_EQ(FormatCorrectFileName("图片.jpg"), "图片.jpg");
}

TEST(FileNames, FindsTheFirstFreeName) {
    testing::TempDir dir;
    const std::string name = dir.file("a.gif");
    EXPECT_EQ(FormatUniqueFileName(name, false), name);
    testing::WriteFile(name, "x");
    // The counter goes before the extension: a.gif becomes a[1].gif, then a[2].gif.
    EXPECT_EQ(FormatUniqueFileName(name, false), dir.file("a[1].gif"));
    testing::WriteFile(dir.file("a[1].gif"), "x");
    EXPECT_EQ(FormatUniqueFileName(name, false), dir.file("a[2].gif"));

    // A folder of that name does not take a file name, and the other way round.
    fs::create_directory(dir.file("f"));
    // The second argument says whether a folder is wanted. Only an existing entry of the same kind
    // makes a name taken.
    EXPECT_EQ(FormatUniqueFileName(dir.file("f"), false), dir.file("f"));
    EXPECT_EQ(FormatUniqueFileName(dir.file("f"), true), dir.file("f[1]"));
    EXPECT_EQ(FormatUniqueFileName(dir.file("a.gif"), true), dir.file("a.gif"));

    // Files stop at the counter 100 even when that name is taken too.
    testing::WriteFile(dir.file("n"), "x");
    for (int i = 1; i <= 100; ++i) testing::WriteFile(dir.file("n[" + std::to_string(i) + "]"), "");
    // With n and n[1] to n[100] all present, the result is still n[100]: the counter does not go
    // past 100.
    EXPECT_EQ(FormatUniqueFileName(dir.file("n"), false), dir.file("n[100]"));
    // A dot in a folder name is not an extension.
    fs::create_directory(dir.file("v.1"));
    testing::WriteFile(dir.file("v.1/readme"), "x");
    // Only the last path part is split at its dot, so v.1/readme becomes v.1/readme[1].
    EXPECT_EQ(FormatUniqueFileName(dir.file("v.1/readme"), false), dir.file("v.1/readme[1]"));
}

// The rule is the same as for attachment content. A missing file and a folder both count as not
// text.
TEST(FileNames, TellsTextFromBinary) {
    testing::TempDir dir;
    struct Case {
        std::string bytes;
        bool text;
    } cases[] = {
        {"", false},
        {"plain text\r\n\t\f\v\b and \x1f", true},
        {std::string("a\0b", 3), false},
        {"a\x07", false},
        {"a\x0e", false},
        {"a\x1e", false},
        {"中文 GBK \xd6\xd0", true},
        // Only the first 101 bytes count.
        {std::string(101, 'a') + '\x01', true},
        {std::string(100, 'a') + '\x01', false},
    };
    for (const Case& c : cases) {
        testing::WriteFile(dir.file("f"), c.bytes);
        EXPECT_EQ(IsTextFile(dir.file("f")), c.text) << ::testing::PrintToString(c.bytes);
    }
    EXPECT_FALSE(IsTextFile(dir.file("missing")));
    EXPECT_FALSE(IsTextFile(dir.path()));
}

TEST(FileNames, TellsPagesAndTextsByTheirNames) {
    const struct {
        const char* name;
        TTextFileKind kind;
    } cases[] = {
        {"index.html", TTextFileKind::Page},       {"A.HTM", TTextFileKind::Page},
        {"p.xhtml", TTextFileKind::Page},          {"ssi.shtml", TTextFileKind::Page},
        {"read me.txt", TTextFileKind::PlainText}, {"notes.Text", TTextFileKind::PlainText},
        {"a.md", TTextFileKind::OtherText},        {"sitemap.xml", TTextFileKind::OtherText},
        {"style.css", TTextFileKind::None},        {"html", TTextFileKind::None},
        {"dir.html/file", TTextFileKind::None},    {"photo.jpg", TTextFileKind::None},
    };
    for (const auto& c : cases) EXPECT_EQ(TextFileKindOfName(c.name), c.kind) << c.name;
}

TEST(FileNames, FormatsSizes) {
    struct Case {
        std::int64_t size;
        const char* text;
    } cases[] = {
        {0, "0 KB"},          {1536, "1.5 KB"},  {1024, "1 KB"},
        {1024000, "1000 KB"}, {1024001, "1 MB"}, {1048576, "1 MB"},
        {1572864, "1.5 MB"},  {5000, "4.9 KB"},  {3221225472LL, "3072 MB"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSizeName(c.size), c.text) << c.size;
}

TEST(FileNames, DeletesAFolderTreeButNotWhatLinksPointAt) {
    testing::TempDir dir;
    fs::create_directories(dir.file("tree/sub/deeper"));
    testing::WriteFile(dir.file("tree/sub/deeper/f"), "x");
    testing::WriteFile(dir.file("kept"), "x");
    fs::create_symlink(dir.file("kept"), dir.file("tree/link"));
    // A trailing slash is accepted. The link inside the tree is removed, but the file it points at
    // is kept.
    WinDeleteDirectory(dir.file("tree/"), "Deleting");
    EXPECT_FALSE(fs::exists(dir.file("tree")));
    EXPECT_TRUE(fs::exists(dir.file("kept")));
    WinDeleteDirectory(dir.file("missing"));  // nothing to do, nothing reported
}

TEST(FileNames, CleansUpLeftoverEngineFiles) {
    testing::TempDir dir;
    for (const char* name : {"dblog.txt", "lib.pgl.lck", "other.LCK", "lib.pgl", "notes.txt",
                             "t1.udx", "t2.udx", "t2.pbk"})
        testing::WriteFile(dir.file(name), name);
    fs::create_directory(dir.file("sub"));
    testing::WriteFile(dir.file("sub/deep.lck"), "x");

    // In the top folder only, dblog.txt and lock files, matched without regard to case, are
    // deleted. Each .udx file is renamed to .pbk with a free name, so t2.udx becomes t2[1].pbk
    // because t2.pbk exists. The subfolder is not touched.
    DeleteTempDatabaseFiles(dir.path() + "/");

    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"lib.pgl", "notes.txt", "sub", "t1.pbk", "t2.pbk",
                                              "t2[1].pbk"}));
    EXPECT_EQ(testing::ReadFile(dir.file("t2.pbk")), "t2.pbk");
    EXPECT_EQ(testing::ReadFile(dir.file("t2[1].pbk")), "t2.udx");
    EXPECT_TRUE(fs::exists(dir.file("sub/deep.lck")));
    // A missing folder leaves everything unchanged.
    DeleteTempDatabaseFiles(dir.file("missing"));
}

}  // namespace
}  // namespace pgh
