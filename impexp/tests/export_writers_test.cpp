// The export writers over a real library: the files they write, checked byte for byte and, for
// the web archives, through Python's standard MIME parser.
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QString>
#include <map>

#include "impexp/export_writers.h"
#include "impexp/tests/export_fixture.h"
#include "platform/registry/registry.h"
#include "platform/text/ascii_case.h"
#include "runtime/services/charset_list.h"
#include "runtime/services/exec_and_wait.h"
#include "runtime/services/file_types.h"

namespace pgh {
namespace {

using namespace export_test;

// Prints one line per leaf part of a MIME file: type, location and the SHA-256 and length of
// its decoded bytes; then the headers asked for and the parser's defect count.
constexpr const char* kMimeLister = R"(import sys, email, hashlib
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read())
out = []
out.append('top\t%s\t%s' % (msg.get_content_type(), msg.get_param('boundary')))
for name in ('To', 'Cc', 'Subject'):
    raw = dict(msg.raw_items())
    if name in raw: out.append('header\t%s\t%s' % (name, raw[name]))
defects = len(msg.defects)
first = True
for part in msg.walk():
    defects += len(part.defects)
    if part.is_multipart(): continue
    data = part.get_payload(decode=True)
    if first:
        data = data.replace(b'\r\n', b'\n').strip()
    first = False
    out.append('part\t%s\t%s\t%s\t%d' % (part.get_content_type(),
               dict(part.raw_items()).get('Content-Location', ''),
               hashlib.sha256(data).hexdigest(), len(data)))
out.append('defects\t%d' % defects)
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8', 'surrogateescape'))
)";

// Lowercase hex of the SHA-256, the same form as Python's hexdigest(), so lister lines compare as
// strings.
std::string Sha(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Writes the lister script into the given folder on each call, then runs it with python3 on the
// file.
std::vector<std::string> ListMime(const testing::TempDir& dir, const std::string& file) {
    const std::string script = dir.file("list_mime.py");
    testing::WriteFile(script, kMimeLister);
    return OutputLines("python3", {script, file});
}

class ExportWritersTest : public ::testing::Test {
  protected:
    ExportLibrary lib_;
    testing::TempDir out_;
};

// The page of a corpus site with its style sheets and scripts, and one with pictures, both with
// non-ASCII names; the archives hold the same parts and bytes as the library.
TEST_F(ExportWritersTest, ArchivesParseIntoTheArticleAndItsAttachments) {
    const std::string site = CorpusDir() + "/sites";
    if (!fs::is_directory(site)) GTEST_SKIP() << "no corpus at " << site;
    TPghResPtr cat = lib_.Category(lib_.Root().Get(), u"文档");
    TPghResPtr styled =
        lib_.ImportPage(cat.Get(), site + "/python-policy/python-policy.html", u"策略 policy");
    TPghResPtr pictures =
        lib_.ImportPage(cat.Get(), site + "/libxslt-docs/index.html", u"图片 index");
    lib_.Attach(pictures.Get(), u"空白.txt", "");  // no content: still a part of its own

    // For each article, entry 0 is its HTML and every further entry is one attachment.
    for (IPghBaseResource* article : {styled.Get(), pictures.Get()}) {
        const std::vector<TExportEntry> entries = ArticleExportEntries(article);
        // More than three entries means the imported page brought attachments with it.
        ASSERT_GT(entries.size(), 3u);
        // EML and MHT must hold the same parts. EML adds the To, Cc and Subject headers, with Cc
        // empty but quoted.
        for (const bool eml : {false, true}) {
            const std::string file = out_.file(eml ? "a.eml" : "a.mht");
            const bool ok = eml ? ExportArticleToEml(article, "utf-8", Utf8ToSystem("主题 S"), "",
                                                     "to@example.com", file, nullptr)
                                : ExportArticleToMht(article, "utf-8", file, nullptr);
            ASSERT_TRUE(ok);
            const std::vector<std::string> lines = ListMime(out_, file);
            std::vector<std::string> expected = {
                "top\tmultipart/related\t===Create by Pagehoard==="};
            if (eml) {
                expected.push_back("header\tTo\t\"to@example.com\"");
                expected.push_back("header\tCc\t\"\"");
                expected.push_back("header\tSubject\t主题 S");
            }
            // The lister normalises the first part by turning CRLF into LF and stripping blanks at
            // both ends. The expected text gets the same treatment: every '\r' dropped, then both
            // ends trimmed.
            std::string html = TextAsLines(entries[0].Content);
            std::string lf;
            for (char c : html)
                if (c != '\r') lf += c;
            const char* blanks = " \t\n\r\v\f";  // what Python's strip() removes
            // For an all-blank text, find_last_not_of gives npos, and npos + 1 wraps to 0, so
            // substr leaves an empty string.
            lf = lf.substr(0, lf.find_last_not_of(blanks) + 1);
            lf.erase(0, lf.find_first_not_of(blanks));
            expected.push_back("part\ttext/html\t\t" + Sha(lf) + "\t" + std::to_string(lf.size()));
            // Each attachment is expected as a part, in entry order. Its type is the lowercased
            // MIME type for its name, its Content-Location is its UTF-8 name, and the hash and
            // length are those of its stored bytes. The empty 空白.txt gives length 0.
            for (std::size_t i = 1; i < entries.size(); ++i)
                expected.push_back("part\t" + AsciiLowerCase(GetUrlMimeType(entries[i].Name)) +
                                   "\t" + SystemToUtf8(entries[i].Name) + "\t" +
                                   Sha(entries[i].Content) + "\t" +
                                   std::to_string(entries[i].Content.size()));
            // The Python parser must report no defects anywhere in the file.
            expected.push_back("defects\t0");
            EXPECT_EQ(lines, expected) << (eml ? "eml" : "mht");
        }
    }
}

TEST_F(ExportWritersTest, ArchiveOfAnArticleWithoutAttachmentsHasTheExactLayout) {
    TPghResPtr cat = lib_.Category(lib_.Root().Get(), u"C");
    TPghResPtr article = lib_.Article(cat.Get(), u"页", u"<p>一</p>\n<p>two</p>");
    const std::string file = out_.file("p.mht");
    ASSERT_TRUE(ExportArticleToMht(article.Get(), "gb2312", file, nullptr));
    const std::string text = testing::ReadFile(file);
    // The timestamp changes on each run, so only its digit layout is matched. The article's LF
    // comes out as CRLF under an 8bit, gb2312 part, and the file ends right after the closing
    // boundary.
    const QRegularExpression layout(QStringLiteral(
        "^Content-Type: multipart/related;\r\n boundary=\"===Create by Pagehoard===\";\r\n"
        " type=\"text/html\"\r\n\r\nComment: This file is created by pagehoard at "
        "\\d{4}-\\d{1,2}-\\d{1,2} \\d{1,2}:\\d\\d:\\d\\d\\.\r\n\r\n"
        "This is a multi-part message in MIME format\\.\r\n\r\n--===Create by Pagehoard===\r\n"
        "Content-Type: text/html; charset=gb2312\r\nContent-Transfer-Encoding: 8bit\r\n\r\n\r\n"
        "<p>一</p>\r\n<p>two</p>\r\n\r\n--===Create by Pagehoard===--\r\n$"));
    EXPECT_TRUE(layout.match(QString::fromStdString(text)).hasMatch()) << text;
}

TEST_F(ExportWritersTest, AttachmentPartsAreBase64In76CharacterLines) {
    std::vector<TExportEntry> entries = {{"a", "<p>"}, {"p.png", ""}};
    entries[1].Content.assign(100, '\xff');
    const std::string text = BuildMhtText(entries, "utf-8");
    // 100 bytes: one line of 76 characters, then the rest.
    const std::size_t body = text.find("Content-Location: ");
    const std::size_t start = text.find("\r\n\r\n", body) + 4;
    const std::size_t first_end = text.find("\r\n", start);
    const std::size_t second_end = text.find("\r\n", first_end + 2);
    // 100 bytes in base64 take ceil(100 / 3) = 34 groups of 4, which is 136 characters. That gives
    // a first line of 76 and a second of 60.
    EXPECT_EQ(first_end - start, 76u);
    EXPECT_EQ(second_end - first_end - 2, 136u - 76u);
}

TEST_F(ExportWritersTest, TextExportRemovesTagsAndKeepsCharacterReferences) {
    TPghResPtr cat = lib_.Category(lib_.Root().Get(), u"C");
    TPghResPtr article =
        lib_.Article(cat.Get(), u"t",
                     u"<p>a &amp; b &#20013;</p>\n<script>if (a && b) x();</script><b>中文</b>");
    const std::string file = out_.file("t.txt");
    std::vector<std::string> texts;
    const TExportProgress progress = [&](int, const std::string& text, bool) {
        texts.push_back(SystemToUtf8(text));
    };
    ASSERT_TRUE(ExportArticleToText(article.Get(), file, &progress));
    // Tags are removed without adding spaces, while character references and the script's text
    // stay as written. The source's LF becomes CRLF, and the file is in the system code page.
    EXPECT_EQ(testing::ReadFile(file),
              Utf8ToSystem("a &amp; b &#20013;\r\nif (a && b) x();中文\r\n"));
    // Exactly two progress texts, the collecting one first, then the success one.
    EXPECT_EQ(texts, (std::vector<std::string>{"正在收集文章信息...", "导出文章到文本文件成功."}));
    // A folder that does not exist makes the export fail, and the last progress text changes to
    // the failure one.
    EXPECT_FALSE(ExportArticleToText(article.Get(), out_.file("no/such/folder/t.txt"), &progress));
    EXPECT_EQ(texts.back(), "导出文章到文本文件失败.");
}

TEST_F(ExportWritersTest, HtmlExportPutsEveryPictureInItsFilesFolder) {
    const std::string site = CorpusDir() + "/sites/libxslt-docs";
    if (!fs::is_directory(site)) GTEST_SKIP() << "no corpus at " << site;
    TPghResPtr cat = lib_.Category(lib_.Root().Get(), u"C");
    TPghResPtr article = lib_.ImportPage(cat.Get(), site + "/index.html", u"首页");
    // Names from a library made elsewhere must not reach outside the files folder.
    lib_.Attach(article.Get(), u"../escape.txt", "x");
    lib_.Attach(article.Get(), u"/tmp/absolute.txt", "y");
    lib_.Attach(article.Get(), u"..", "z");
    // A target name with a space checks that the picture links use the %20-encoded files folder
    // name.
    const std::string target = out_.file("sub/页 面.html");
    fs::create_directories(out_.file("sub"));
    ASSERT_TRUE(ExportArticleToHtml(article.Get(), target, kTags, true, nullptr));

    const std::string html = testing::ReadFile(target);
    const QRegularExpression img(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
    int pictures = 0;
    for (auto it = img.globalMatch(QString::fromStdString(html)); it.hasNext();) {
        const std::string src = it.next().captured(1).toStdString();
        // rfind with position 0 returns 0 only when src starts with the prefix.
        EXPECT_EQ(src.rfind("页%20面_files/", 0), 0u) << src;
        // The file behind each link is taken as the part after the first '/', and must hold the
        // same bytes as the corpus file of that name.
        const std::string file = out_.file("sub/页 面_files/" + src.substr(src.find('/') + 1));
        EXPECT_EQ(ReadAll(file), ReadAll(site + "/" + fs::path(file).filename().string())) << src;
        ++pictures;
    }
    EXPECT_GE(pictures, 5);
    // Attachments whose names hold ".." or an absolute path are written inside the files folder
    // under their last name.
    EXPECT_EQ(ReadAll(out_.file("sub/页 面_files/escape.txt")), "x");
    EXPECT_EQ(ReadAll(out_.file("sub/页 面_files/absolute.txt")), "y");
    EXPECT_FALSE(fs::exists(out_.file("escape.txt")));
    // This fails only if /tmp/absolute.txt exists with this test's content, so a file of that name
    // left there by others does not matter.
    EXPECT_FALSE(fs::exists("/tmp/absolute.txt") && ReadAll("/tmp/absolute.txt") == "y");

    // Without attachments (or when asked for none) only the page is written.
    TPghResPtr bare = lib_.Article(cat.Get(), u"bare", u"<img src=\"a.gif\">");
    ASSERT_TRUE(ExportArticleToHtml(bare.Get(), out_.file("bare.html"), kTags, true, nullptr));
    EXPECT_FALSE(fs::exists(out_.file("bare_files")));
    // The page keeps its src unchanged and gains a CRLF ending, and no files folder is made.
    EXPECT_EQ(testing::ReadFile(out_.file("bare.html")), "<img src=\"a.gif\">\r\n");
}

TEST_F(ExportWritersTest, FolderExportMirrorsTheTreeWithSafeUniqueNames) {
    TPghResPtr top = lib_.Category(lib_.Root().Get(), u"旅行");
    // The names "..", "." and those with '?', '*' or '/' test name cleaning. The pairs
    // "Page"/"page" and "x/y"/"x/y" test uniqueness: a later clash gets "[1]".
    TPghResPtr sub = lib_.Category(top.Get(), u"..");
    lib_.Category(top.Get(), u".");
    lib_.Category(top.Get(), u"a?b");
    lib_.Category(top.Get(), u"a*b");
    lib_.Article(sub.Get(), u"夜行", u"<p>n</p>");
    for (const char16_t* name : {u"v1.2", u"Page", u"page", u"x/y", u"x/y"})
        lib_.Article(top.Get(), name, u"<p>p</p>");
    // A folder of the category's name is there already: it is left alone.
    fs::create_directories(out_.file("tree/旅行"));
    testing::WriteFile(out_.file("tree/旅行/keep.txt"), "keep");

    for (const bool mht : {false, true}) {
        const std::string base = out_.file(mht ? "mht" : "tree");
        fs::create_directories(base);
        std::vector<TExportListEntry> listing;
        std::string created;
        ASSERT_TRUE(ExportCategoryToFolder(top.Get(), base, mht, "utf-8", &listing, kTags, nullptr,
                                           &created));
        const std::string ext = mht ? ".mht" : ".html";
        // In the HTML run a 旅行 folder already exists, so the export makes 旅行[1]. Under the fresh
        // "mht" base the plain name is free. created reports the folder actually made.
        const std::string folder = mht ? "旅行" : "旅行[1]";
        EXPECT_EQ(created, base + "/" + folder);
        const std::vector<std::string> got = FilesBelow(base);
        // "Page" and "page" come in the library's order: either keeps the plain name.
        const bool lower_first = std::count(got.begin(), got.end(), folder + "/page" + ext) == 1;
        // Cleaning turns "." into "_.", ".." into "_..", and '?', '*' and '/' into '_'. "v1.2"
        // loses its ".2", and the second "a_b" and "x_y" get "[1]".
        std::vector<std::string> expected = {folder + "/",
                                             folder + "/_./",
                                             folder + "/_../",
                                             folder + "/_../夜行" + ext,
                                             folder + "/a_b/",
                                             folder + "/a_b[1]/",
                                             folder + (lower_first ? "/page" : "/Page") + ext,
                                             folder + (lower_first ? "/Page[1]" : "/page[1]") + ext,
                                             folder + "/v1" + ext,
                                             folder + "/x_y" + ext,
                                             folder + "/x_y[1]" + ext};
        // In the HTML run the folder made before the export, with its keep.txt, is also below the
        // base.
        if (!mht) expected.insert(expected.begin(), {"旅行/", "旅行/keep.txt"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
        // The listing starts with the top category entry, then "<dir>", and ends with "</dir>".
        ASSERT_GE(listing.size(), 4u);
        EXPECT_EQ(listing[0].Text, "");
        EXPECT_EQ(SystemToUtf8(listing[0].Name), "旅行");
        EXPECT_EQ(listing[1].Text, "<dir>");
        EXPECT_EQ(listing.back().Text, "</dir>");
    }
    EXPECT_EQ(testing::ReadFile(out_.file("tree/旅行/keep.txt")), "keep");
    // 26 entries: the "mht/" and "tree/" folders, 11 below each, plus the user's 旅行/ folder and
    // keep.txt.
    EXPECT_EQ(FilesBelow(out_.path()).size(), 2u + 11u + 11u + 2u) << "nothing outside";
}

TEST_F(ExportWritersTest, CharsetListComesFromTheRegistryOrTheDefaults) {
    std::vector<TCharsetItem> items = GetCharsetList();
    // With no code page keys in the registry, the list is exactly the default charsets.
    ASSERT_EQ(items.size(), kDefaultCharsets.size());
    EXPECT_EQ(items[std::size_t(FindCharset(items, "GB2312"))].CodePage, 936u);
    EXPECT_EQ(items[std::size_t(FindCharset(items, "65001"))].BodyCharset, "utf-8");
    {
        // The default charset follows the system code page. After the scope the code page is
        // loaded again, so later code sees the usual one.
        testing::ScopedEnv cp("PAGEHOARD_CODEPAGE", "936");
        ReloadSystemCodePage();
        EXPECT_EQ(items[std::size_t(DefaultCharsetIndex(items))].BodyCharset, "gb2312");
    }
    ReloadSystemCodePage();

    // After the default keys are written, one more key, for code page 1250, makes the list one
    // longer, and it comes first.
    WriteDefaultCharsetKeys();
    registry::SetValue(HKEY_CLASSES_ROOT, "MIME\\Database\\Codepage\\1250", "Description",
                       RegValue::String("中欧"));
    registry::SetValue(HKEY_CLASSES_ROOT, "MIME\\Database\\Codepage\\1250", "BodyCharset",
                       RegValue::String("windows-1250"));
    items = GetCharsetList();
    ASSERT_EQ(items.size(), kDefaultCharsets.size() + 1);
    EXPECT_EQ(items[0].CodePage, 1250u) << "keys come in the registry's order";
    EXPECT_EQ(SystemToUtf8(items[0].Description), "中欧");
}

}  // namespace
}  // namespace pgh
