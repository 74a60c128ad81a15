// Every pagehoard command on real library files, through the built program, with its output.
#include <gmock/gmock.h>

#include <filesystem>
#include <map>

#include "tools/sitegen/site_generator.h"
#include "tools/tests/pagehoard/pagehoard_run.h"

namespace pgh::testing {
namespace {

using sitegen::GenerateSite;
using sitegen::TGeneratedPage;
using sitegen::TSiteOptions;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// "kind ID name" of each ls line, with the time's form checked.
std::vector<std::string> Listing(const std::string& out) {
    // Lines without exactly four fields are reported and dropped. The time field is checked only
    // for its form, so rows compare without depending on the clock.
    std::vector<std::string> rows;
    for (const std::string& line : Lines(out)) {
        std::vector<std::string> f = Fields(line);
        EXPECT_EQ(f.size(), 4u) << line;
        if (f.size() != 4) continue;
        // The system's short date and long time (the default format of this machine).
        EXPECT_THAT(f[3], MatchesRegex("[0-9]{4}-[0-9]+-[0-9]+ [0-9]+:[0-9]{2}:[0-9]{2}"));
        rows.push_back(f[0] + " " + f[1] + " " + f[2]);
    }
    return rows;
}

// Builds a map from show output. A line that does not split into two fields fails the test, but
// the other lines are kept; a repeated name keeps its last value.
std::map<std::string, std::string> Record(const std::string& out) {
    std::map<std::string, std::string> fields;
    for (const std::string& line : Lines(out)) {
        std::vector<std::string> f = Fields(line);
        if (f.size() == 2)
            fields[f[0]] = f[1];
        else
            ADD_FAILURE() << "not a Field<TAB>value line: " << line;
    }
    return fields;
}

TEST_F(PagehoardTest, ImportedSiteListsAsATreeAndEveryFileComesBackByteForByte) {
    const std::vector<TGeneratedPage> pages =
        GenerateSite(dir_.file("site"), TSiteOptions{2, 2, 1});
    // import -r prints one ID for each article it stores.
    const std::vector<std::string> ids = Lines(Ok({"import", "-r", lib_, "/", dir_.file("site")}));
    // index.html, then the sections' pages in folder order (Recipes before Travel).
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // Categories and articles are numbered separately. Categories here are 2, 3 and 4 while
    // articles run from 1 to 5, so both category 4 Travel and article 4 exist.
    EXPECT_EQ(Ok({"tree", lib_}), "0 /\n  2 site\n    3 Recipes\n    4 Travel\n");
    EXPECT_EQ(Ok({"tree", lib_, "/site/Travel"}), "4 /site/Travel\n");
    // ls lists categories before articles.
    EXPECT_THAT(Listing(Ok({"ls", lib_, "/site"})),
                ElementsAre("category 3 Recipes", "category 4 Travel", "article 1 Demo site"));
    EXPECT_THAT(Listing(Ok({"ls", lib_, "/site/Travel"})),
                ElementsAre("article 4 Night train to Xi'an", "article 5 Harbour walk"));

    for (const TGeneratedPage& page : pages) {
        // The page's folder name and its title give the resource. For example,
        // site/Travel/page1.html titled Night train to Xi'an becomes /site/Travel/Night train to
        // Xi'an.
        const std::string res = "/site/" +
                                std::filesystem::path(page.Path).parent_path().filename().string() +
                                "/" + page.Title;
        std::vector<std::string> names = Listing(Ok({"ls", lib_, res}));
        ASSERT_EQ(names.size(), page.Files.size()) << res;
        for (std::size_t i = 0; i < page.Files.size(); ++i) {
            const auto& [local, file] = page.Files[i];
            // Attachments are listed in the order of page.Files. Their IDs are not fixed, so the
            // regex accepts any number.
            EXPECT_THAT(names[i], MatchesRegex("attachment [0-9]+ " + local));
            EXPECT_EQ(Ok({"cat", lib_, res + "/" + local}), ReadFile(file)) << res << "/" << local;
        }
        // The page's references now name the attachments.
        const std::string html = Ok({"cat", lib_, res});
        // The stored page's references were rewritten to the attachment names.
        EXPECT_THAT(html, HasSubstr("<img src=\"pic1.gif\""));
        EXPECT_THAT(html, HasSubstr("href=\"page.css\""));
        std::map<std::string, std::string> record = Record(Ok({"show", lib_, res}));
        EXPECT_EQ(record["Name"], page.Title);
        EXPECT_EQ(record["OriginalUrl"], "file://" + page.Path);
        EXPECT_EQ(record["IconID"], "10");
    }
    std::map<std::string, std::string> attachment =
        Record(Ok({"show", lib_, "/site/Travel/Harbour walk/pic1.gif"}));
    EXPECT_EQ(attachment["FromArticle"], "true");
    // 5 is the article ID of Harbour walk in the listing above.
    EXPECT_EQ(attachment["ParentID"], "5");
    ExpectClean();
}

TEST_F(PagehoardTest, ImportWithoutFilesKeepsThePageAsItWasAndTitlesComeFromThreePlaces) {
    GenerateSite(dir_.file("site"), TSiteOptions{1, 1, 1});
    const std::string page = dir_.file("site/Travel/page1.html");
    // A CRLF line ending and non-ASCII text, so cat must return the bytes unchanged.
    WriteFile(dir_.file("notes.txt"), "first line\r\nsecond line, ünïcode 中文\n");
    Ok({"mkdir", lib_, "/In"});
    const std::string a = Lines(Ok({"import", lib_, "/In", page, "--no-files"}))[0];
    const std::string b = Lines(Ok({"import", lib_, "/In", dir_.file("notes.txt")}))[0];
    const std::string c =
        Lines(Ok({"import", lib_, "/In", page, "--title", "My own title", "--no-files"}))[0];
    // An address ending in "/" reads the article's own content, which must be the page byte for
    // byte.
    EXPECT_EQ(Ok({"cat", lib_, "pagehoard://Work.pgl/Article=" + a + "/"}), ReadFile(page));
    // The text file is titled after its name without the extension, so notes.txt becomes notes.
    EXPECT_EQ(Ok({"cat", lib_, "/In/notes"}), ReadFile(dir_.file("notes.txt")));
    EXPECT_THAT(Listing(Ok({"ls", lib_, "/In"})),
                ElementsAre("article " + a + " Night train to Xi'an", "article " + b + " notes",
                            "article " + c + " My own title"));
    // Without --no-files the same page brings its files; with it, none.
    EXPECT_EQ(Ok({"ls", lib_, "/In/My own title"}), "");
    ExpectClean();
}

TEST_F(PagehoardTest, ChangesShowInListingsAndRecords) {
    // This creates Travel (2) and Asia (3), but prints only the last ID.
    EXPECT_EQ(Ok({"mkdir", lib_, "/Travel/Asia"}), "3\n");
    EXPECT_EQ(Ok({"mkdir", lib_, "/Travel/Asia"}), "3\n");  // exists: its ID again
    EXPECT_EQ(Ok({"mkdir", lib_, "/Travel/Europe"}), "4\n");
    WriteFile(dir_.file("a.html"), "<html><title>Tea</title><body>oolong</body></html>");
    const std::string id = Lines(Ok({"import", lib_, "/Travel/Asia", dir_.file("a.html")}))[0];

    Ok({"rename", lib_, "/Travel/Asia/Tea", "Green tea"});
    Ok({"comment", lib_, "/Travel/Asia/Green tea", "Bought in Hangzhou"});
    Ok({"color", lib_, "/Travel/Asia/Green tea", "#FF8000"});
    std::map<std::string, std::string> record =
        Record(Ok({"show", lib_, "/Travel/Asia/Green tea"}));
    EXPECT_EQ(record["Comment"], "Bought in Hangzhou");
    // #FF8000 has R=FF, G=80 and B=00, so it is stored as 0x0080FF, which is the decimal 33023.
    EXPECT_EQ(record["Color"], std::to_string(0x0080FF));  // stored as 0x00BBGGRR

    // The destination comes last, and every argument before it is moved there.
    Ok({"mv", lib_, "/Travel/Asia/Green tea", "/Travel/Asia", "/Travel/Europe"});
    EXPECT_THAT(Listing(Ok({"ls", lib_, "/Travel/Europe"})),
                ElementsAre("category 3 Asia", "article " + id + " Green tea"));

    const std::string mark = Lines(Ok({"bookmark", lib_, "add", "/Travel/Europe/Green tea"}))[0];
    EXPECT_EQ(Ok({"bookmark", lib_, "ls"}),
              mark + "\tGreen tea\tarticle\t/Travel/Europe/Green tea\n");

    // rm moves Asia into the recycle-bin category with its ID 3 unchanged, and info counts it as
    // Recycled.
    Ok({"rm", lib_, "/Travel/Europe/Asia"});
    EXPECT_THAT(Listing(Ok({"ls", lib_, "/回收站"})), ElementsAre("category 3 Asia"));
    EXPECT_THAT(Ok({"info", lib_}), HasSubstr("\nRecycled\t1\n"));
    // restore puts Asia back under its former parent, /Travel/Europe.
    Ok({"restore", lib_, "/回收站/Asia"});
    EXPECT_THAT(Listing(Ok({"ls", lib_, "/Travel/Europe"})),
                ElementsAre("category 3 Asia", "article " + id + " Green tea"));

    // Deleting for good takes the contents and the bookmarks along, so nothing is left for a
    // rebuild to remove.
    WriteFile(dir_.file("b.html"), "<html><title>Map</title><img src=\"map.gif\"></html>");
    WriteFile(dir_.file("map.gif"), sitegen::TinyGif(3));
    Ok({"mkdir", lib_, "/Travel/Europe/Asia/Deep"});
    Ok({"import", lib_, "/Travel/Europe/Asia/Deep", dir_.file("b.html")});
    Ok({"bookmark", lib_, "add", "/Travel/Europe/Asia/Deep/Map", "The map"});
    // The two articles are Green tea and Map, the one attachment is map.gif, and the two bookmarks
    // are the one made earlier and The map.
    EXPECT_THAT(Ok({"info", lib_}), HasSubstr("\nArticles\t2\nAttachments\t1\nBookmarks\t2\n"));
    Ok({"rm", lib_, "/Travel/Europe/Green tea"});
    Ok({"empty-bin", lib_});
    // --purge skips the bin, so Asia, Deep, Map and map.gif go at once. Only Travel and Europe are
    // left as the two categories.
    Ok({"rm", "--purge", lib_, "/Travel/Europe/Asia"});
    EXPECT_EQ(Ok({"ls", lib_, "/Travel/Europe"}), "");
    EXPECT_EQ(Ok({"ls", lib_, "/回收站"}), "");
    const std::string info = Ok({"info", lib_});
    EXPECT_THAT(info, HasSubstr("\nCategories\t2\nArticles\t0\nAttachments\t0\nBookmarks\t0\n"));
    EXPECT_THAT(info, HasSubstr("\nRecycled\t0\n"));
    ExpectClean();
}

TEST_F(PagehoardTest, FindMatchesNamesOrTextWithOrWithoutCase) {
    GenerateSite(dir_.file("site"), TSiteOptions{2, 2, 0});
    Ok({"import", "-r", lib_, "/", dir_.file("site")});
    // Name matching ignores case by default, and --case makes it exact.
    EXPECT_EQ(Ok({"find", lib_, "TRAIN"}),
              "article\t4\tpagehoard://Work.pgl/site/Travel/Night train to Xi'an/\n");
    EXPECT_EQ(Ok({"find", lib_, "TRAIN", "--case"}), "");
    EXPECT_EQ(Ok({"find", lib_, "recipes"}), "category\t3\tpagehoard://Work.pgl/site/Recipes/\n");
    // lantern2x is the text of the second Travel page only; markup is not searched.
    EXPECT_EQ(Ok({"find", lib_, "Lantern2X", "--content"}),
              "article\t5\tpagehoard://Work.pgl/site/Travel/Harbour walk/\n");
    EXPECT_EQ(Ok({"find", lib_, "stylesheet", "--content"}), "");
}

TEST_F(PagehoardTest, RebuildReportsEachStatusAndLeavesTheLibraryWhole) {
    GenerateSite(dir_.file("site"), TSiteOptions{1, 3, 1});
    Ok({"import", "-r", lib_, "/", dir_.file("site")});
    const std::string before = Ok({"tree", lib_});
    TRun run = Pagehoard({"rebuild", lib_});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> statuses;
    // The last field of each status line is the status text. The final line must carry 100%.
    for (const std::string& line : Lines(run.err)) statuses.push_back(Fields(line).back());
    EXPECT_THAT(statuses, ElementsAre("准备压缩数据库...", "正在整理文章...", "正在整理类别...",
                                      "正在整理附件...", "正在整理书签...", "正在进行空间分配...",
                                      "正在压缩数据库...", "正在压缩数据库..."));
    EXPECT_EQ(Lines(run.err).back(), "100%\t正在压缩数据库...");
    // A rebuild must not change the tree.
    EXPECT_EQ(Ok({"tree", lib_}), before);
    // index.html and three pages with a style sheet, the banner and a picture each.
    EXPECT_THAT(Ok({"info", lib_}), HasSubstr("\nArticles\t4\nAttachments\t9\n"));
    ExpectClean();
}

TEST_F(PagehoardTest, CheckReportsWhatARebuildWouldRemove) {
    Ok({"mkdir", lib_, "/A/B"});
    WriteFile(dir_.file("p.html"), "<html><title>P</title><img src=\"x.gif\"></html>");
    WriteFile(dir_.file("x.gif"), sitegen::TinyGif(7));
    const std::string article = Lines(Ok({"import", lib_, "/A/B", dir_.file("p.html")}))[0];
    Ok({"bookmark", lib_, "add", "/A/B"});
    // The library is clean before the SQL runs, so the three problems below come only from those
    // statements.
    ExpectClean();
    // Damage the tables behind the data service's back with the SQL shell.
    for (const char* statement :
         {"update PghCategory set UpCatID = ID where Name = 'A'",
          "update PghArticle set UpCatID = 99", "delete from PghCategory where Name = 'B'"}) {
        TRun sql = Tabula({lib_, "-c", statement});
        ASSERT_EQ(sql.status, 0) << statement << "\n" << sql.err;
    }
    // check exits with 1, prints one line per problem on standard output, and prints the total on
    // the error output.
    TRun run = Pagehoard({"check", lib_});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "library: category 2 is its own parent\n"
              "library: article " +
                  article +
                  ": its category 99 does not exist\n"
                  "library: bookmark 1: its category 3 does not exist\n");
    EXPECT_THAT(run.err, HasSubstr("3 problems found"));
    // rebuild removes what check reported, so the library checks clean again.
    Ok({"rebuild", lib_});
    ExpectClean();
}

TEST(PagehoardHelp, ProgramAndCommandsExplainThemselves) {
    TRun run = Pagehoard({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* command :
         {"new", "info", "ls", "tree", "show", "cat", "mkdir", "import", "rename", "mv", "rm",
          "restore", "empty-bin", "bookmark", "comment", "color", "find", "rebuild", "check"}) {
        // The program's help must name every command, and each command's own help must print its
        // usage with status 0.
        EXPECT_THAT(run.out, HasSubstr("pagehoard " + std::string(command) + " "));
        TRun help = Pagehoard({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_THAT(help.out, HasSubstr("Usage: pagehoard " + std::string(command)));
    }
}

}  // namespace
}  // namespace pgh::testing
