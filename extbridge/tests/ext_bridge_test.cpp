// PghFFExt's work: what reaches the import-article dialog from a hand-over file, which files go,
// and the hand-over and page files it refuses to read or delete.
#include <sys/stat.h>
#include <unistd.h>

#include "extbridge/ext_bridge.h"
#include "extbridge/hand_over.h"
#include "extbridge/tests/bridge_fixture.h"
#include "platform/testing/test_bus.h"

namespace pgh::testing {
namespace {

using extbridge::TBridgeResult;

// Fixes the names of the hand-over file and the page file inside the test's private folder.
class ExtBridgeTest : public BridgeTest {
  protected:
    std::string HandOver() const { return folder_ + "/PghFFExt.Pcf"; }
    std::string Page() const { return folder_ + "/page.html"; }
    // The mode is set after writing, so a case can give a file looser permissions than 0600; a
    // failed ASSERT here returns from this helper only.
    void Write(const std::string& path, const std::string& bytes, mode_t mode = 0600) {
        WriteFile(path, bytes);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
};

TEST_F(ExtBridgeTest, PassesThePageWithCrLfLinesAndDeletesBothFiles) {
    // Mixes LF, CR LF, a lone CR and no final break. The expected Src further down has every one
    // of them turned into CR LF, including a CR LF added at the end.
    Write(Page(), "<html>\n<body>页面\r\n</body>\r</html>");
    // The ';' in the URL and the " ; #1" in the title must reach the dialog unchanged and must not
    // be cut off as comments.
    Write(HandOver(), "[General]\r\nUrl=http://example.test/a?b=1;c=2\r\nFile=" + Page() +
                          "\r\nTitle=标题 ; #1\r\n");
    // The folder is given with a trailing slash; the hand-over is still found.
    EXPECT_EQ(extbridge::RunExtensionBridge(folder_ + "/"), TBridgeResult::Shown);
    const std::vector<TImportCall> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].Doc);
    EXPECT_FALSE(calls[0].Range);
    EXPECT_EQ(calls[0].Src, "<html>\r\n<body>页面\r\n</body>\r\n</html>\r\n");
    EXPECT_EQ(calls[0].Url, "http://example.test/a?b=1;c=2");
    EXPECT_EQ(calls[0].Title, "标题 ; #1");
    EXPECT_FALSE(Exists(HandOver()));
    EXPECT_FALSE(Exists(Page()));
}

// What each kind of hand-over leads to: whether the dialog is called, whether the two files
// stay.
TEST_F(ExtBridgeTest, HandOverCases) {
    // A hand-over text and an optional page, with the result, whether both files remain
    // afterwards, and the title the dialog should receive.
    struct Case {
        const char* name;
        std::string ini;   // "$PAGE" stands for the page file's name
        const char* html;  // null: no page file
        TBridgeResult result;
        bool files_stay;
        const char* title;  // the title the dialog gets; null: no call
    };
    // Key and section names match in any case ("url", "FILE", "[general]"), and the first of two
    // equal keys wins. Incomplete and Unreadable keep both files, while Blank deletes them without
    // calling the dialog.
    const Case cases[] = {
        {"no Url key", "[General]\nFile=$PAGE\nTitle=T\n", "<p>x</p>", TBridgeResult::Incomplete,
         true, nullptr},
        {"empty File", "[General]\nUrl=http://a/\nFile=\n", "<p>x</p>", TBridgeResult::Incomplete,
         true, nullptr},
        {"keys in another section", "[Other]\nUrl=http://a/\nFile=$PAGE\n", "<p>x</p>",
         TBridgeResult::Incomplete, true, nullptr},
        {"only blank lines", "[General]\nUrl=http://a/\nFile=$PAGE\n", "\n  \r\n\t\n",
         TBridgeResult::Blank, false, nullptr},
        {"no page file", "[General]\nUrl=http://a/\nFile=$PAGE\n", nullptr,
         TBridgeResult::Unreadable, true, nullptr},
        {"empty title", "[General]\nurl=http://a/\nFILE=$PAGE\nTitle=\n", "<p>x</p>",
         TBridgeResult::Shown, false, ""},
        {"first key wins", "[general]\nUrl=http://a/\nFile=$PAGE\nTitle=one\nTitle=two\n",
         "<p>x</p>", TBridgeResult::Shown, false, "one"},
    };
    // Each case starts with no call log and no page file, so Calls and Exists see only what that
    // case did.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(log_.c_str());
        ::unlink(Page().c_str());
        std::string ini = c.ini;
        // Only the first "$PAGE" is replaced; 5 is its length.
        if (const std::size_t at = ini.find("$PAGE"); at != std::string::npos)
            ini.replace(at, 5, Page());
        Write(HandOver(), ini);
        if (c.html) Write(Page(), c.html);
        EXPECT_EQ(extbridge::RunExtensionBridge(folder_), c.result);
        EXPECT_EQ(Exists(HandOver()), c.files_stay);
        if (c.html) {
            EXPECT_EQ(Exists(Page()), c.files_stay);
        }
        const std::vector<TImportCall> calls = Calls();
        ASSERT_EQ(calls.size(), c.title ? 1u : 0u);
        if (c.title) {
            EXPECT_EQ(calls[0].Title, c.title);
        }
        ::unlink(HandOver().c_str());
    }
    // The hand-over was removed at the end of the last case, so nothing is found; an empty folder
    // name gives the same result.
    EXPECT_EQ(extbridge::RunExtensionBridge(folder_), TBridgeResult::NoHandOver);
    EXPECT_EQ(extbridge::RunExtensionBridge(""), TBridgeResult::NoHandOver);
}

// A hand-over file must not make the bridge read or delete a file outside the private folder,
// nor may a file that someone else could have planted or changed be trusted.
TEST_F(ExtBridgeTest, RefusesFilesItMustNotTrust) {
    // "outside" lies in another temporary folder, and the link inside the private folder points to
    // it.
    TempDir elsewhere;
    const std::string outside = elsewhere.file("precious.html");
    const std::string link = folder_ + "/link.html";
    struct Case {
        const char* name;
        std::string file;  // the File key
        mode_t hand_over_mode;
        mode_t page_mode;
        bool page_owned_by_other;  // needs root to set up
    };
    const Case cases[] = {
        {"page outside the folder", outside, 0600, 0600, false},
        {"page reached through ..", folder_ + "/../" + "escape.html", 0600, 0600, false},
        {"relative page name", "page.html", 0600, 0600, false},
        {"page through a link", link, 0600, 0600, false},
        {"hand-over others can write", Page(), 0622, 0600, false},
        {"page others can write", Page(), 0600, 0666, false},
        {"page of another user", Page(), 0600, 0600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file to uid 65534 needs root, so without root this case is skipped and passes.
        if (c.page_owned_by_other && ::geteuid() != 0) continue;  // cannot give a file away
        Write(outside, "<p>keep me</p>");
        // The file the ".." case names is written anew before each case and must still exist
        // afterwards.
        WriteFile(runtime_.file("escape.html"), "<p>keep me</p>");
        Write(Page(), "<p>x</p>", c.page_mode);
        if (c.page_owned_by_other) {
            ASSERT_EQ(::chown(Page().c_str(), 65534, 65534), 0);
        }
        ::unlink(link.c_str());
        // The link was removed just before, so symlink cannot fail because the name is already
        // taken.
        ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
        Write(HandOver(), "[General]\nUrl=http://a/\nFile=" + c.file + "\n", c.hand_over_mode);

        // Every case is refused, all four files remain and no call is recorded: nothing that was
        // refused is read or deleted.
        EXPECT_EQ(extbridge::RunExtensionBridge(folder_), TBridgeResult::Refused);
        EXPECT_TRUE(Exists(outside));
        EXPECT_TRUE(Exists(runtime_.file("escape.html")));
        EXPECT_TRUE(Exists(Page()));
        EXPECT_TRUE(Exists(HandOver()));
        EXPECT_TRUE(Calls().empty());
        ::unlink(Page().c_str());
        ::unlink(HandOver().c_str());
    }
}

// A line ends at LF, CR LF or a lone CR, and each line gets exactly one CR LF. "a\r\nb\rc\n\nd"
// has the lines a, b, c, an empty one and d. "\r\n" is one empty line, and "" stays empty.
TEST(JoinLinesCrLf, EveryLineEndsWithCrLf) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"a", "a\r\n"},
        {"a\n", "a\r\n"}, {"a\r\nb\rc\n\nd", "a\r\nb\r\nc\r\n\r\nd\r\n"},
        {"\r\n", "\r\n"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(extbridge::JoinLinesCrLf(in), out) << in;
}

// A value over 5000 bytes comes back whole, and the written file has mode 0600. In the title, CR
// and LF each become a space, so "Evil\r\nFile=…" reads back as "Evil  File=…" with two spaces and
// adds no File or Url key.
TEST(HandOverFile, ValuesKeepEveryByteAndCannotAddKeys) {
    TempDir dir;
    const std::string path = dir.file("PghFFExt.Pcf");
    const std::string long_url = "http://a.test/" + std::string(5000, 'x') + "?q=1;2#frag";
    ASSERT_TRUE(extbridge::WriteHandOver(
        path, {long_url, dir.file("p.html"), "Evil\r\nFile=/etc/passwd\nUrl=http://b/"}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::optional<extbridge::THandOver> v = extbridge::ReadHandOver(path);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Url, long_url);
    EXPECT_EQ(v->File, dir.file("p.html"));
    EXPECT_EQ(v->Title, "Evil  File=/etc/passwd Url=http://b/");
    EXPECT_FALSE(extbridge::ReadHandOver(dir.file("missing")));
}

// The program itself, as the native host starts it: no arguments, no window of its own.
TEST_F(ExtBridgeTest, TheProgramPassesThePageOn) {
    Write(Page(), "<p>页面</p>");
    Write(HandOver(), "[General]\nUrl=http://a/\nFile=" + Page() + "\nTitle=T\n");
    // The program runs with no arguments and must exit with 0 within 30 seconds; the page without
    // a final break gains a CR LF.
    const pid_t pid = SpawnProgram({PGH_FFEXT_PROGRAM});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(WaitForExit(pid, 30000), 0);
    const std::vector<TImportCall> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Src, "<p>页面</p>\r\n");
    EXPECT_FALSE(Exists(HandOver()));
}

}  // namespace
}  // namespace pgh::testing
