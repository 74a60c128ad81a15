/*
 * Tests ParseHtmlText. It rewrites references in the listed tags of an HTML string to local file
 * names under a prefix. It also reports, in three parallel lists, the raw attribute values, the
 * absolute addresses resolved against the page address, and the local names. Most cases go through
 * RewritePage, which fixes the page address, prefix and tag list so a test only varies the markup.
 * A few cases call ParseHtmlText directly to pass null lists, no tags, pre-filled lists or the
 * markup-stripping flag. Later cases cover broken markup, names made unique against files on disk,
 * and a whole corpus of pages read from a folder.
 */
#include "runtime/services/parse_html.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"
#include "runtime/services/file_names.h"
#include "runtime/services/url_names.h"

namespace pgh {
namespace {

namespace fs = std::filesystem;

// The default tag list is written in lower case, yet the first test's upper-case IMG tag is
// rewritten, so tag names are matched without regard to case.
const std::vector<std::string> kTags{"img",  "iframe", "script", "embed",
                                     "link", "input",  "table",  "td"};

// One call's output: the rewritten page plus the three lists, where index i of each list describes
// the same reference.
struct Rewrite {
    std::string html;
    std::vector<std::string> sources, urls, locals;
};

// Passes false for the stripping flag, so markup is kept, and forwards unique, which
// MakesLocalNamesUniqueOnDisk shows picks a name not already taken on disk.
Rewrite RewritePage(const std::string& html, const std::string& prefix = "files/",
                    const std::string& url = "http://h.com/a/b/page.html",
                    const std::vector<std::string>& tags = kTags, bool unique = false) {
    Rewrite r;
    r.html = ParseHtmlText(url, html, prefix, &tags, &r.sources, &r.urls, &r.locals, false, unique);
    return r;
}

TEST(ParseHtml, RewritesListedTagsToLocalNames) {
    Rewrite r = RewritePage(
        "<html><IMG  SRC=\"../pic/a b.gif\" alt='x'><a href=\"x.html\">"
        "<script src=//cdn.org/j.js?v=1&amp;w=2></script><td background=\"/bg.png\">");
    EXPECT_EQ(r.html,
              "<html><IMG SRC=\"files/a_b.gif\" alt='x'><a href=\"x.html\">"
              "<script src=files/j.js_v_1_amp;w_2></script><td background=\"files/bg.png\">");
    EXPECT_EQ(r.sources, (std::vector<std::string>{"../pic/a b.gif", "//cdn.org/j.js?v=1&amp;w=2",
                                                   "/bg.png"}));
    EXPECT_EQ(r.urls,
              (std::vector<std::string>{"http://h.com/a/pic/a b.gif", "http://cdn.org/j.js?v=1&w=2",
                                        "http://h.com/bg.png"}));
    EXPECT_EQ(r.locals, (std::vector<std::string>{"files/a_b.gif", "files/j.js_v_1_amp;w_2",
                                                  "files/bg.png"}));
}

// A srcset value is taken whole, descriptor included: the address keeps "b.jpg 2x" with its blank,
// while the local name turns the blank into an underscore.
TEST(ParseHtml, SrcAlsoTakesSrcsetAndWinsOverBackground) {
    Rewrite r = RewritePage("<img src='a.jpg' srcset=\"b.jpg 2x\" background=c.gif>");
    // Single quotes stay around the local name; BACKGROUND is not tried once SRC was rewritten.
    EXPECT_EQ(r.html, "<img src='files/a.jpg' srcset=\"files/b.jpg_2x\" background=c.gif>");
    EXPECT_EQ(r.locals, (std::vector<std::string>{"files/a.jpg", "files/b.jpg_2x"}));
    EXPECT_EQ(r.urls,
              (std::vector<std::string>{"http://h.com/a/b/a.jpg", "http://h.com/a/b/b.jpg 2x"}));

    // With an empty SRC, the next name is tried.
    r = RewritePage("<td src=\"\" background='c.gif'>");
    EXPECT_EQ(r.html, "<td src=\"\" background='files/c.gif'>");
    EXPECT_EQ(r.sources, (std::vector<std::string>{"c.gif"}));
}

// An empty quoted value, an attribute with no value and a data: address are left in place, and
// none of them adds a list entry.
TEST(ParseHtml, LeavesEmptyAndInlineValuesAlone) {
    const std::string html = "<img src=\"\"><img src><img src=\"data:image/png;base64,AAA/BB=\">";
    Rewrite r = RewritePage(html);
    EXPECT_EQ(r.html, html);
    EXPECT_TRUE(r.sources.empty());
    EXPECT_TRUE(r.urls.empty());
    EXPECT_TRUE(r.locals.empty());
}

// The local name is the prefix plus the part after the last slash; a folder address has an empty
// last part, so with an empty prefix the attribute is rewritten to "".
TEST(ParseHtml, AnAddressEndingInSlashGivesAnEmptyFileName) {
    Rewrite r = RewritePage("<iframe src=\"http://o.org/dir/\">");
    EXPECT_EQ(r.html, "<iframe src=\"files/\">");
    EXPECT_EQ(r.locals, (std::vector<std::string>{"files/"}));
    r = RewritePage("<iframe src=\"http://o.org/dir/\">", "");
    EXPECT_EQ(r.html, "<iframe src=\"\">");
    EXPECT_EQ(r.locals, (std::vector<std::string>{""}));
}

// The sources and locals lists are replaced (their "old" entries go), while urls keeps "kept" and
// is appended to. With an empty prefix the local name is the bare file name, so x/a.gif becomes
// a.gif.
TEST(ParseHtml, ListsStayParallelAndUrlListIsAppendedTo) {
    const std::vector<std::string> tags{"IMG"};
    std::vector<std::string> sources{"old"}, urls{"kept"}, locals{"old"};
    ParseHtmlText("http://h.com/p.html", "<img src=a.gif><img src=b.gif>", "", &tags, &sources,
                  &urls, &locals, false, false);
    EXPECT_EQ(sources, (std::vector<std::string>{"a.gif", "b.gif"}));
    EXPECT_EQ(urls, (std::vector<std::string>{"kept", "http://h.com/a.gif", "http://h.com/b.gif"}));
    EXPECT_EQ(locals, (std::vector<std::string>{"a.gif", "b.gif"}));
    // Lists may be left out.
    EXPECT_EQ(ParseHtmlText("http://h.com/p.html", "<img src=x/a.gif>", "", &tags, nullptr, nullptr,
                            nullptr, false, false),
              "<img src=a.gif>");
}

// A null tag list and an empty one both return the page unchanged. With the strip flag set,
// everything from each "<" to the next ">" is dropped, comments included, so "a < b and c > d"
// loses "< b and c >" and keeps both blanks around it.
TEST(ParseHtml, ReturnsThePageUnchangedWithoutTagsAndStripsMarkup) {
    const std::string html = "<p>Hello <b>world</b></p><!-- c -->!";
    const std::vector<std::string> none;
    EXPECT_EQ(
        ParseHtmlText("http://h/", html, "", nullptr, nullptr, nullptr, nullptr, false, false),
        html);
    EXPECT_EQ(ParseHtmlText("http://h/", html, "", &none, nullptr, nullptr, nullptr, false, false),
              html);
    EXPECT_EQ(ParseHtmlText("http://h/", html, "", nullptr, nullptr, nullptr, nullptr, true, false),
              "Hello world!");
    EXPECT_EQ(
        ParseHtmlText("", "a < b and c > d", "", nullptr, nullptr, nullptr, nullptr, true, false),
        "a  d");
}

// a.gif and a[1].gif already exist in the prefix folder, so with unique set the bracketed counter
// moves on to the first free name, a[2].gif.
TEST(ParseHtml, MakesLocalNamesUniqueOnDisk) {
    testing::TempDir dir;
    const std::string prefix = dir.path() + "/";
    testing::WriteFile(prefix + "a.gif", "");
    testing::WriteFile(prefix + "a[1].gif", "");
    Rewrite r = RewritePage("<img src=a.gif>", prefix, "http://h.com/", kTags, true);
    EXPECT_EQ(r.locals, (std::vector<std::string>{prefix + "a[2].gif"}));
}

// Each case pairs markup with its expected output; the markup is streamed into the failure message
// to show which case failed.
TEST(ParseHtml, SurvivesNastyMarkup) {
    struct Case {
        const char* html;
        const char* expected;
    } cases[] = {
        // "<" inside a script string starts a tag that runs to the next ">".
        {"<script>if (a<b && c) x='<img src=\"q.gif\">';</script>",
         "<script>if (a<b && c) x='<img src=\"files/q.gif\">';</script>"},
        // An unclosed quote swallows the rest of the tag; the rewrite closes it.
        {"<img src=\"a.gif alt=x><img src=b.gif>",
         "<img src=\"files/a.gif_alt_x\"><img src=files/b.gif>"},
        // A tag without ">" is not a tag.
        {"<p>text <img src=a.gif", "<p>text <img src=a.gif"},
        // A tag inside a tag: both attributes belong to the outer one.
        {"<img src=a.gif<img src=b.gif>", "<img src=files/a.gif_img src=files/b.gif>"},
        {"<>< >", "<>< >"},
        {">>><<<", ">>><<<"},
        {"<img\nsrc=a.gif>", "<img\nsrc=a.gif>"},  // the whole text is the name
        {"<img src=\"\xe5\x9b\xbe.gif\">", "<img src=\"files/\xe5\x9b\xbe.gif\">"},
    };
    for (const Case& c : cases) EXPECT_EQ(RewritePage(c.html).html, c.expected) << c.html;

    // Every "<" starts a tag running to the one far ">": a walk that split each of them would
    // take hours here.
    const std::string brackets = std::string(200000, '<') + "a>" + std::string(100000, '<');
    // No listed tag is found, so the output must equal the input; the case mainly checks that the
    // call returns on this input at all.
    EXPECT_EQ(RewritePage(brackets).html, brackets);
}

// PAGEHOARD_CORPUS_DIR wins when set; otherwise the shared corpus folder beside the test sources
// is used.
std::string CorpusDir() {
    const char* env = std::getenv("PAGEHOARD_CORPUS_DIR");
    return env ? env : testing::SourceDir() + "/../shared/corpus";
}

// Every page of the shared corpus: the rewrite ends, each listed reference names its local file
// (LocalPrefix + the safe form of the referenced file name) and appears in the page, and a
// second pass finds nothing but local names and changes nothing.
TEST(ParseHtml, RewritesEveryCorpusPageToLocalFiles) {
    const fs::path pages = fs::path(CorpusDir()) / "pages";
    // With no pages folder the test is skipped, but a folder that exists with no files in it fails
    // at ASSERT_FALSE below.
    if (!fs::is_directory(pages)) GTEST_SKIP() << "no corpus at " << pages;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(pages))
        if (e.is_regular_file()) files.push_back(e.path());
    // directory_iterator gives no fixed order, so sorting makes the page order, and the failure
    // output, the same on every run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    const std::string prefix = "page_files/";
    std::size_t references = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string html = testing::ReadFile(file);
        Rewrite r = RewritePage(html, prefix, "https://news.example.com/2024/story/index.html");
        ASSERT_EQ(r.sources.size(), r.locals.size());
        ASSERT_EQ(r.sources.size(), r.urls.size());
        references += r.locals.size();
        for (std::size_t i = 0; i < r.locals.size(); ++i) {
            // Each local name must follow from its raw value alone: prefix, then
            // FormatCorrectFileName applied to GetUrlFileName of the source.
            EXPECT_EQ(r.locals[i], prefix + FormatCorrectFileName(GetUrlFileName(r.sources[i])));
            EXPECT_NE(r.html.find(r.locals[i]), std::string::npos) << r.locals[i];
            EXPECT_FALSE(r.urls[i].empty());
        }
        // Strip what the rewrite put in: the page keeps its text.
        Rewrite again =
            RewritePage(r.html, prefix, "https://news.example.com/2024/story/index.html");
        // A second pass over the rewritten page must change nothing; the loop below checks that
        // every reference it still finds already begins with the prefix.
        EXPECT_EQ(again.html, r.html);
        for (const std::string& s : again.sources) EXPECT_TRUE(s.starts_with(prefix)) << s;

        // Stripping with no tags can only remove characters, so the text is never longer than the
        // page.
        const std::string text =
            ParseHtmlText("", html, "", nullptr, nullptr, nullptr, nullptr, true, false);
        EXPECT_LE(text.size(), html.size());
    }
    // Makes sure the corpus really exercised the rewrite rather than passing on pages with few
    // references.
    EXPECT_GT(references, 1000u) << "the corpus pages refer to many files";
}

}  // namespace
}  // namespace pgh
