/*
 * Builds the page text of a category by splitting its display template into lines and following,
 * line by line, whether it lies outside any section, inside an article section or inside a
 * category section. Outside lines get the category's own values and are emitted once. Section
 * lines are emitted once per child with that child's values, and category-section lines get one
 * more copy for the recycle bin when the input has one. Marker lines only switch the section and
 * never reach the output.
 */
#include "runtime/model/category_page.h"

#include <string_view>
#include <utility>

#include "platform/system/event_pump.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

// Widens the ASCII digits of std::to_string one character at a time, so -12 becomes u"-12".
std::u16string Decimal(std::int32_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Replaces every occurrence of `what` (ASCII letters compared without case) by `by`; the
// replacement text itself is not searched again.
void ReplaceAll(std::u16string& text, std::u16string_view what, std::u16string_view by) {
    // Matches are found in lowercased copies, but the pieces are cut from the original text at the
    // same positions, which relies on AsciiLowerCase keeping the length.
    std::u16string lowered = AsciiLowerCase(text);
    std::u16string key = AsciiLowerCase(what);
    std::u16string out;
    std::size_t from = 0;
    // Each search resumes past the previous match, so with what "%x" and by "1" the text "a%X%x"
    // becomes "a11", and a replacement containing "%x" is left as it is.
    for (std::size_t at = lowered.find(key); at != std::u16string::npos;
         at = lowered.find(key, from)) {
        out.append(text, from, at - from);
        out.append(by);
        from = at + key.size();
    }
    // With no match, `from` is still 0 and the text is left as it was, without building a copy.
    if (from == 0) return;
    out.append(text, from, std::u16string::npos);
    text = std::move(out);
}

using TReplacements = std::vector<std::pair<std::u16string_view, std::u16string>>;

std::u16string Replaced(std::u16string line, const TReplacements& values) {
    // Pairs are applied in list order, each to the result of the previous one, so a child name
    // that contains a later pair's placeholder is replaced as well.
    for (const auto& [what, by] : values) ReplaceAll(line, what, by);
    return line;
}

// Lines as the system's string list splits them: at CR LF, CR or LF; a final line break adds
// no empty line.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines.emplace_back(text, start, i - start);
        // Counting CR LF as one break stops an empty line from appearing between them, so
        // "a\r\nb\n" gives {"a","b"} while "a\n\nb" gives {"a","","b"}.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // A last line with no break after it is still kept; an empty text gives no lines.
    if (start < text.size()) lines.emplace_back(text, start, std::u16string::npos);
    return lines;
}

// Drops spaces and control characters (code units up to U+0020) at both ends, so indented markers
// are still recognised.
std::u16string_view Trimmed(std::u16string_view s) {
    while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
    while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
    return s;
}

std::u16string IconRef(std::int32_t icon) {
    // For example, icon 7 becomes "/ResIcon=7".
    return u"/ResIcon=" + Decimal(icon);
}

// The caller supplies the ID text so that the recycle bin can use "/RecycleBin" in place of a
// numbered address.
TReplacements ChildValues(const TPageChild& child, bool category, std::u16string id_text) {
    if (category)
        return {{u"%Cat_Icon", IconRef(child.IconID)},
                {u"%Cat_Name", child.Name},
                {u"%Cat_ID", std::move(id_text)}};
    return {{u"%Art_Icon", IconRef(child.IconID)},
            {u"%Art_Name", child.Name},
            {u"%Art_ID", std::move(id_text)}};
}

}  // namespace

std::u16string GenerateCategoryPage(const TCategoryPageInput& in) {
    // Only category 1 is the recycle bin; 2 and up are ordinary categories of the library.
    std::u16string parent_id;
    // A ParentID of 0 or below leaves %Parent_ID empty.
    if (in.ParentID == 1)
        parent_id = u"/RecycleBin";
    else if (in.ParentID > 1)
        parent_id = u"/Category=" + Decimal(in.ParentID);
    const TReplacements own = {
        {u"%This_Icon", IconRef(in.IconID < 1 ? 3 : in.IconID)},
        {u"%This_Name", in.Name},
        {u"%This_ID", u"/Category=" + Decimal(in.ID)},
        {u"%Parent_Icon_Default", IconRef(11)},
        {u"%Parent_ID", parent_id},
    };

    enum class TSection { Outside, Articles, Categories };
    TSection section = TSection::Outside;
    const std::vector<std::u16string> lines = SplitLines(in.Template);
    // One allocation for the page, close to its final size, instead of a doubling series.
    std::size_t estimate = in.Template.size();
    for (const std::u16string& line : lines) estimate += line.size() + 2;
    std::size_t names = 0;
    for (const TPageChild& c : in.Articles) names += c.Name.size();
    for (const TPageChild& c : in.Categories) names += c.Name.size();
    const std::size_t children = in.Articles.size() + in.Categories.size() + 1;
    std::u16string page;
    // For example, a 100-character template of three 30-character lines gives an estimate of 100 +
    // 3 × 32 = 196; with two articles and one subcategory that is 196 × 4 = 784, plus twice the
    // total name length.
    page.reserve(estimate * children + names * 2);
    auto emit = [&page](const std::u16string& line) {
        page += line;
        page += u"\r\n";
    };
    for (const std::u16string& line : lines) {
        std::u16string_view marker = Trimmed(line);
        // Markers are compared exactly after trimming, so unlike placeholders their case matters,
        // and a marker that shares its line with other text is treated as an ordinary line.
        if (marker == u"<Category>") {
            section = TSection::Categories;
            continue;
        }
        if (marker == u"<Article>") {
            section = TSection::Articles;
            continue;
        }
        // Either closing marker ends whichever section is open, so "</Article>" also closes a
        // category section.
        if (marker == u"</Category>" || marker == u"</Article>") {
            section = TSection::Outside;
            continue;
        }
        switch (section) {
            case TSection::Outside:
                emit(Replaced(line, own));
                break;
            case TSection::Articles:
                for (const TPageChild& art : in.Articles) {
                    // Event handlers run in the middle of generation while `in` is still being
                    // read by reference, so they must not change the input.
                    ProcessPendingEvents();
                    emit(Replaced(line, ChildValues(art, false, u"/Article=" + Decimal(art.ID))));
                }
                break;
            case TSection::Categories:
                for (const TPageChild& cat : in.Categories) {
                    ProcessPendingEvents();
                    emit(Replaced(line, ChildValues(cat, true, u"/Category=" + Decimal(cat.ID))));
                }
                // The recycle bin copy follows all the subcategories of this line.
                if (in.RecycleBin) {
                    ProcessPendingEvents();
                    emit(Replaced(line, ChildValues(*in.RecycleBin, true, u"/RecycleBin")));
                }
                break;
        }
    }
    return page;
}

}  // namespace pgh
