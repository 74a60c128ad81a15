// Which references of a page name files beside it, and the page's title.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/test_env.h"
#include "tools/pagehoard/page_import.h"

namespace pgh::testing {
namespace {

namespace fs = std::filesystem;
using cli::FileBesidePage;
using cli::PageTitle;

// Each reference is resolved against the page folder; only existing regular files that stay inside
// it after resolving are taken.
TEST(PageImportTest, OnlyRelativeAddressesOfFilesInsideThePageFolderAreTaken) {
    TempDir dir;
    const fs::path page_dir = dir.file("site");
    fs::create_directories(page_dir / "img");
    fs::create_directories(page_dir / "page_files");
    WriteFile(dir.file("site/img/a.gif"), "GIF");
    WriteFile(dir.file("site/page_files/b c.css"), "css");
    WriteFile(dir.file("outside.gif"), "GIF");
    // A link inside the folder leading to a file outside it must be refused, so resolution has to
    // follow links.
    fs::create_symlink(dir.file("outside.gif"), page_dir / "link.gif");
    const struct {
        const char* reference;
        const char* file;  // relative to the page folder; null: not taken
    } cases[] = {
        {"img/a.gif", "img/a.gif"},
        {"./img/a.gif?v=2#top", "img/a.gif"},
        {"page_files/b%20c.css", "page_files/b c.css"},
        {"img/../img/a.gif", "img/a.gif"},
        {"../outside.gif", nullptr},
        {"link.gif", nullptr},  // a link that leads out of the folder
        {"img", nullptr},
        {"img/missing.gif", nullptr},
        {"/etc/passwd", nullptr},
        {"file:///etc/passwd", nullptr},
        {"http://example.com/img/a.gif", nullptr},
        {"data:image/gif;base64,R0lGOD", nullptr},
        {"javascript:alert(1)", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::optional<fs::path> file = FileBesidePage(page_dir, c.reference);
        if (c.file) {
            ASSERT_TRUE(file) << c.reference;
            // The result is compared with the canonical path: the query and fragment are dropped,
            // %20 is decoded and img/../ is folded.
            EXPECT_EQ(*file, fs::canonical(page_dir / c.file)) << c.reference;
        } else {
            // The message after << is built only when the expectation fails, that is when file
            // holds a value, so file->string() is reached only then.
            EXPECT_FALSE(file) << c.reference << " -> " << file->string();
        }
    }
}

// The tag is matched in any case and with attributes; entities are decoded and blank runs folded
// and trimmed, so "\n  Fish &amp; chips\t&lt;2&gt; " gives "Fish & chips <2>"; no title, or one
// never closed, gives an empty string.
TEST(PageImportTest, TitleIsTheTitleElementsTextWithEntitiesAndBlanksFolded) {
    EXPECT_EQ(PageTitle(u"<html><head><TITLE lang=en>\n  Fish &amp; chips\t&lt;2&gt; </title>"),
              u"Fish & chips <2>");
    EXPECT_EQ(PageTitle(u"<title>夜行列车</title>"), u"夜行列车");
    EXPECT_EQ(PageTitle(u"<html><body>no title</body></html>"), u"");
    EXPECT_EQ(PageTitle(u"<title>never closed"), u"");
}

}  // namespace
}  // namespace pgh::testing
