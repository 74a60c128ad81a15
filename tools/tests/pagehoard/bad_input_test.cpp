// Bad input gives a clear error with the right exit status, or a sound result, and never a
// library that check finds damaged.
#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <random>

#include "platform/files/shared_open.h"
#include "tools/tests/pagehoard/pagehoard_run.h"

namespace pgh::testing {
namespace {

using ::testing::HasSubstr;

// One row of the table in EachGivesAClearErrorOrASoundResult: the command line before Expand
// rewrites it, the exit status the run must end with, and a piece of the error text.
struct TBadCase {
    std::vector<std::string> args;  // "LIB" stands for the test's library, "DIR/" for its folder
    // The table uses 0 for the one success, 1 for bad files, resources and values, and 2 for usage
    // errors such as an unknown command or option, a missing option value, or an argument that
    // does not parse as a colour or an ID.
    int status;
    std::string message;  // expected in the error output; empty for a sound success
};

// Each test starts from a library holding only category /C, plus a folder of bad input files that
// SetUp writes next to it.
class PagehoardBadInputTest : public PagehoardTest {
  protected:
    void SetUp() override {
        PagehoardTest::SetUp();
        // A fixed seed makes the 4096 noise bytes the same on every run, so a failure can be
        // repeated.
        std::mt19937 random(15);
        std::string noise(4096, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        WriteFile(dir_.file("random.pgl"), noise);
        // The file has an .html name but binary content, so the import case with this file can
        // only pass if import judges the file by its bytes rather than its name.
        WriteFile(dir_.file("photo.html"),
                  std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + noise);
        WriteFile(dir_.file("page.html"), "<html><title>Page</title></html>");
        // A folder with the library extension, so that info must tell a folder from a library
        // file.
        std::filesystem::create_directory(dir_.file("folder.pgl"));
        // /C gets ID 2 under root 0, as the tree checks at the end of the tests expect.
        Ok({"mkdir", lib_, "/C"});
    }
    // Only an argument that is exactly "LIB", or one that starts with "DIR/", is rewritten.
    // rfind(..., 0) tests for the prefix, and substr(4) drops it, so "DIR/random.pgl" becomes
    // random.pgl in the fixture folder.
    std::vector<std::string> Expand(const std::vector<std::string>& args) {
        std::vector<std::string> out;
        for (const std::string& a : args) {
            if (a == "LIB")
                out.push_back(lib_);
            else if (a.rfind("DIR/", 0) == 0)
                out.push_back(dir_.file(a.substr(4)));
            else
                out.push_back(a);
        }
        return out;
    }
};

TEST_F(PagehoardBadInputTest, EachGivesAClearErrorOrASoundResult) {
    // "/" plus 300 characters gives a 300-byte name, over the 255-byte limit that the mkdir and
    // --title cases expect to see reported.
    const std::string long_name = "/" + std::string(300, 'n');
    // The cases run in order against one library, so every failed command must leave it unchanged
    // for the tree check after the loop.
    const TBadCase cases[] = {
        {{"info", "DIR/missing.pgl"}, 1, "missing.pgl: no such library file"},
        {{"info", "DIR/random.pgl"}, 1, "random.pgl: not a library file"},
        {{"check", "DIR/random.pgl"}, 1, "random.pgl: 1 problem found"},
        {{"info", "DIR/folder.pgl"}, 1, "folder.pgl: is a folder, not a library file"},
        {{"ls", "LIB", "/No/such"}, 1, "no such resource: /No/such"},
        {{"ls", "LIB", "pagehoard://Work.pgl/Article=999/"}, 1, "no such resource"},
        {{"mkdir", "LIB", "/Say \"cheese\" and 'smile'"}, 0, ""},
        {{"mkdir", "LIB", "/New" + long_name}, 1, "too long (300 bytes, at most 255)"},
        {{"import", "LIB", "/C", "DIR/photo.html"}, 1, "not a text or HTML file"},
        {{"import", "LIB", "/C", "DIR/missing.html"}, 1, "missing.html: no such file"},
        {{"import", "LIB", "/", "DIR/page.html"}, 1, "not at the top level"},
        {{"import", "LIB", "/C", "DIR/page.html", "--title", long_name}, 1, "too long"},
        {{"rename", "LIB", "/C", "  "}, 1, "the name is empty"},
        {{"rename", "LIB", "/C", "\xff\xfe"}, 1, "not valid UTF-8"},
        {{"cat", "LIB", "/C"}, 1, "not an article or attachment"},
        {{"mv", "LIB", "/C", "/Missing", "/"}, 1, "no such resource: /Missing"},
        {{"rm", "LIB", "/"}, 1, "cannot remove /"},
        {{"restore", "LIB", "/C"}, 1, "not in the recycle bin"},
        {{"bookmark", "LIB", "rm", "42"}, 1, "no such bookmark: 42"},
        {{"new", "LIB"}, 1, "the file exists already"},
        {{"color", "LIB", "/C", "purple"}, 2, "not a colour"},
        {{"bookmark", "LIB", "rm", "x"}, 2, "not an ID"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"ls"}, 2, "too few arguments"},
        {{"ls", "LIB", "--bogus"}, 2, "unknown option --bogus"},
        {{"import", "LIB", "/C", "DIR/page.html", "--title"}, 2, "needs a value"},
    };
    for (const TBadCase& c : cases) {
        std::string shown;
        // Each argument is cut to 40 characters in failure messages, so the 300-byte name does not
        // flood the output.
        for (const std::string& a : c.args) shown += " " + a.substr(0, 40);
        TRun run = Pagehoard(Expand(c.args));
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
        if (c.message.empty())
            EXPECT_EQ(run.err, "") << shown;
        else
            EXPECT_THAT(run.err, HasSubstr(c.message)) << shown;
    }
    // Only the sound case changed the library; the failed mv moved nothing.
    EXPECT_EQ(Ok({"tree", lib_}), "0 /\n  2 C\n  3 Say \"cheese\" and 'smile'\n");
    // /C must still be empty, so the failed mv touched nothing.
    EXPECT_EQ(Ok({"ls", lib_, "/C"}), "");
    ExpectClean();
}

TEST_F(PagehoardBadInputTest, AReadOnlyLibraryIsReadButNotChanged) {
    // Mode 0444 removes write permission for the owner as well. Reading must still work, while
    // mkdir and rebuild fail with status 1.
    ASSERT_EQ(::chmod(lib_.c_str(), 0444), 0);
    EXPECT_THAT(Ok({"tree", lib_}), HasSubstr("2 C"));
    TRun run = Pagehoard({"mkdir", lib_, "/D"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("the library file is read-only"));
    run = Pagehoard({"rebuild", lib_});
    EXPECT_EQ(run.status, 1);
    // Write permission is restored before the last tree. That tree shows that /D was never
    // created.
    ASSERT_EQ(::chmod(lib_.c_str(), 0644), 0);
    EXPECT_EQ(Ok({"tree", lib_}), "0 /\n  2 C\n");
}

TEST_F(PagehoardBadInputTest, ALibraryInExclusiveUseIsReportedAsInUse) {
    OpenError error = OpenError::kNone;
    // This process holds the library open in exclusive mode, so every pagehoard run must report it
    // as in use. This covers both a read (info) and a write (rebuild).
    SharedFile held = OpenShared(lib_, O_RDWR, ShareMode::kExclusive, &error);
    ASSERT_TRUE(held.IsOpen());
    for (const char* command : {"info", "rebuild"}) {
        TRun run = Pagehoard({command, lib_});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_THAT(run.err, HasSubstr("in use")) << command;
    }
    // The library is released before ExpectClean, which has to open it again.
    held.Close();
    ExpectClean();
}

TEST_F(PagehoardBadInputTest, NamesAreUtf8OnTheTerminalWhateverTheSystemCodePage) {
    // The system code page is changed for the whole test. Names typed in UTF-8 must still come
    // back as UTF-8.
    ScopedEnv gbk("PAGEHOARD_CODEPAGE", "936");
    const std::string lib = dir_.file("gbk.pgl");
    Ok({"new", lib});
    Ok({"mkdir", lib, "/旅行/西安"});
    EXPECT_EQ(Ok({"tree", lib}), "0 /\n  2 旅行\n    3 西安\n");
    TRun run = Pagehoard({"mkdir", lib, "/旅行/\xF0\x9F\x98\x80"});  // an emoji: not in GBK
    EXPECT_EQ(run.status, 1);
    // The name that was refused must leave the tree exactly as it was, which the next line checks.
    EXPECT_THAT(run.err, HasSubstr("cannot hold"));
    EXPECT_EQ(Ok({"tree", lib}), "0 /\n  2 旅行\n    3 西安\n");
    ExpectClean(lib);
}

}  // namespace
}  // namespace pgh::testing
