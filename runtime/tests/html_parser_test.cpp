/*
 * Tests TTag, which splits a tag's inner text into a name and a list of parameters, and
 * TVelmHtmlParser, which walks a document from tag to tag in either direction. The parser exposes
 * each tag with the text before it and can edit either one in place. Edits made through the
 * current tag's parameters or name are written back into the document, and the walk then continues
 * from the rewritten tag. Offsets reported by the parser are one-based. Files are saved with CR LF
 * line breaks.
 */
#include "runtime/services/html_parser.h"

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"

namespace pgh {
namespace {

// One case holds the tag text, the name expected from RawName, and the parameters expected in
// order.
struct SplitCase {
    const char* text;
    const char* name;
    std::vector<std::string> params;
};

TEST(TagText, SplitsAtSpacesOutsideQuotes) {
    const SplitCase cases[] = {
        {"img", "img", {}},
        {"IMG src=a.gif  alt=x ", "IMG", {"src=a.gif", "alt=x"}},
        {"a title=\"one two\" href='x y.html'", "a", {"title=\"one two\"", "href='x y.html'"}},
        // A double quote inside single quotes (and the other way round) opens nothing.
        {"a t='say \"hi' u=\"it's\"", "a", {"t='say \"hi'", "u=\"it's\""}},
        // An attribute ends right after its closing quote.
        {"img src=\"a.gif\"alt=\"b\"", "img", {"src=\"a.gif\"", "alt=\"b\""}},
        // Only the space separates; tabs and line breaks stay inside.
        {"img src=a.gif\talt=b\nid=c", "img", {"src=a.gif\talt=b\nid=c"}},
        // A line break after the name: the whole text is the name.
        {"img\nsrc=a.gif", "img\nsrc=a.gif", {}},
        // An unclosed quote runs to the end.
        {"img src=\"a.gif alt=b", "img", {"src=\"a.gif alt=b"}},
        {"!-- a comment --", "!--", {"a", "comment", "--"}},
    };
    for (const SplitCase& c : cases) {
        TTag tag;
        tag.SetText(c.text);
        EXPECT_EQ(tag.RawName(), c.name) << c.text;
        EXPECT_EQ(tag.Params().Items(), c.params) << c.text;
    }
}

TEST(TagText, NameIsUpperCasedAndTextRebuiltWithSingleSpaces) {
    TTag tag;
    tag.SetText("img   src=a.gif    alt='x'");
    // GetName upper-cases the name, while RawName (see above) keeps it as written.
    EXPECT_EQ(tag.GetName(), "IMG");
    // GetText rejoins the raw name and the parameters with single spaces, so runs of spaces
    // disappear but the quotes stay.
    EXPECT_EQ(tag.GetText(), "img src=a.gif alt='x'");
}

TEST(TagText, NotifiesOnChangesButNotForTheSameName) {
    TTag tag;
    tag.SetText("img src=a");
    int changes = 0;
    tag.SetOnChange([&] { ++changes; });
    // "img" equals the current name, so no change is reported.
    tag.SetName("img");
    EXPECT_EQ(changes, 0);
    // "IMG" differs from "img", so the name comparison is case-sensitive. This call, together with
    // Put, Add and Delete, gives four notifications.
    tag.SetName("IMG");
    tag.Params().Put(0, "src=b");
    tag.Params().Add("alt=c");
    tag.Params().Delete(1);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(tag.GetText(), "IMG src=b");
}

TEST(HtmlWalker, WalksForwardWithTheTextBetweenTags) {
    TVelmHtmlParser p;
    p.SetText("ab<x>cd<y z>e");
    ASSERT_TRUE(p.NextTag());
    EXPECT_EQ(p.GetTag()->RawName(), "x");
    // One-based: the '<' of "<x>" is the third character, and the length covers both brackets.
    EXPECT_EQ(p.TagStart(), 3u);
    EXPECT_EQ(p.TagLength(), 3u);
    EXPECT_EQ(p.GetTextBetween(), "ab");
    ASSERT_TRUE(p.NextTag());
    EXPECT_EQ(p.GetTag()->GetText(), "y z");
    EXPECT_EQ(p.GetTextBetween(), "cd");
    // "cd" starts at the sixth character, just after "<x>".
    EXPECT_EQ(p.TextBetweenStart(), 6u);
    EXPECT_FALSE(p.NextTag());
    // Once no tag is left, the current tag is null, and the text between is the tail after the
    // last tag.
    EXPECT_EQ(p.GetTag(), nullptr);
    EXPECT_EQ(p.GetTextBetween(), "e");
    // After the forward walk fails, Position reads 13, the length of the text.
    EXPECT_EQ(p.Position(), 13u);
}

TEST(HtmlWalker, WalksBackward) {
    TVelmHtmlParser p;
    p.SetText("<a>12<b>34");
    p.GotoEnd();
    ASSERT_TRUE(p.PrevTag());
    EXPECT_EQ(p.GetTag()->RawName(), "b");
    // When walking backward, the text between is the text after the tag just found.
    EXPECT_EQ(p.GetTextBetween(), "34");
    ASSERT_TRUE(p.PrevTag());
    EXPECT_EQ(p.GetTag()->RawName(), "a");
    EXPECT_EQ(p.GetTextBetween(), "12");
    EXPECT_FALSE(p.PrevTag());
    // The backward walk stops at the first character.
    EXPECT_EQ(p.Position(), 1u);
}

TEST(HtmlWalker, FindsNothingInEmptyTextsOrWithoutClosingBracket) {
    TVelmHtmlParser p;
    p.SetText("");
    EXPECT_FALSE(p.NextTag());
    EXPECT_FALSE(p.PrevTag());
    p.SetText("text <img src=x");
    EXPECT_FALSE(p.NextTag());
    // A '<' without a closing '>' is not a tag, so all of the text counts as text between.
    EXPECT_EQ(p.GetTextBetween(), "text <img src=x");
}

TEST(HtmlWalker, RewritingAnAttributeRewritesTheDocumentAndKeepsWalking) {
    TVelmHtmlParser p;
    p.SetText("<p>x</p><img   src=\"http://h/a.gif\"  alt=1>tail<b>");
    while (p.NextTag() && p.GetTag()->GetName() != "IMG") {
    }
    ASSERT_NE(p.GetTag(), nullptr);
    p.GetTag()->Params().Put(0, "src=\"a.gif\"");
    // Putting a parameter rewrites the whole tag from its name and parameters, so the extra spaces
    // inside the img tag go too.
    EXPECT_EQ(p.GetText(), "<p>x</p><img src=\"a.gif\" alt=1>tail<b>");
    // TagLength follows the rewritten tag, which is why the next NextTag starts right after it.
    EXPECT_EQ(p.TagLength(), std::string("<img src=\"a.gif\" alt=1>").size());
    ASSERT_TRUE(p.NextTag());
    EXPECT_EQ(p.GetTag()->RawName(), "b");
    EXPECT_EQ(p.GetTextBetween(), "tail");
}

TEST(HtmlWalker, RemovesInsertsAndReplacesText) {
    TVelmHtmlParser p;
    p.SetText("a<b>c<d>e");
    while (p.NextTag()) p.RemoveTag();
    // Removing the current tag during the walk does not skip the next tag.
    EXPECT_EQ(p.GetText(), "ace");

    p.SetText("x<b>y");
    ASSERT_TRUE(p.NextTag());
    p.SetTextBetween("longer ");
    EXPECT_EQ(p.GetText(), "longer <b>y");
    // The 7-character "longer " moves the '<' from the second to the eighth character.
    EXPECT_EQ(p.TagStart(), 8u);
    p.SetTextBetween("z");  // measured against the text written last
    EXPECT_EQ(p.GetText(), "z<b>y");
    p.GetTag()->SetName("i");
    EXPECT_EQ(p.GetText(), "z<i>y");

    p.SetText("<a>b");
    // Without a walk, the current position is the start, so the text goes before "<a>".
    p.InsertText("T");
    EXPECT_EQ(p.GetText(), "T<a>b");
    // The tag is inserted after the text just inserted, and it becomes the current tag.
    EXPECT_TRUE(p.InsertTag("br"));
    EXPECT_EQ(p.GetText(), "T<br><a>b");
    EXPECT_EQ(p.GetTag()->RawName(), "br");
}

TEST(HtmlWalker, SavesLineBreaksAsCrLf) {
    testing::TempDir dir;
    TVelmHtmlParser p;
    p.SetText("a\nb\r\nc\rd");
    p.SaveToFile(dir.file("out.html"));
    // LF, CR LF and a lone CR are all written as CR LF, and a final CR LF is added after the last
    // line.
    EXPECT_EQ(testing::ReadFile(dir.file("out.html")), "a\r\nb\r\nc\r\nd\r\n");
    TVelmHtmlParser q;
    q.LoadFromFile(dir.file("out.html"));
    EXPECT_EQ(q.GetText(), "a\r\nb\r\nc\r\nd\r\n");
    // Loading a file that does not exist throws instead of leaving empty text.
    EXPECT_THROW(q.LoadFromFile(dir.file("missing.html")), std::runtime_error);
}

}  // namespace
}  // namespace pgh
