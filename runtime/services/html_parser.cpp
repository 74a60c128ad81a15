/*
 * Walks an HTML text held in a gap buffer from tag to tag and lets the caller edit it in place.
 * FindTag records the current tag by the 1-based position of its '<' and its length, plus the text
 * before it (or, walking back, after it). GetTag splits that tag into a TTag on demand and hooks
 * its change event, so a later TParams or TTag change reaches TagChanged, which rewrites the tag
 * in the text. Every text change goes through Edit, and each editing method then shifts the
 * recorded positions itself.
 */
#include "runtime/services/html_parser.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pgh {

namespace {

bool IsBlank(char c) {
    // Any byte up to the space counts as blank, control bytes included; the unsigned cast keeps
    // bytes of 128 and up, such as parts of multi-byte characters, from counting.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// ---- TParams ----------------------------------------------------------------------------

void TParams::Put(std::size_t i, std::string text) {
    // at throws std::out_of_range for a bad index, as Insert and Delete do.
    items_.at(i) = std::move(text);
    Changed();
}

void TParams::Add(std::string text) {
    items_.push_back(std::move(text));
    Changed();
}

void TParams::Insert(std::size_t i, std::string text) {
    if (i > items_.size()) throw std::out_of_range("TParams::Insert");
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(text));
    Changed();
}

void TParams::Delete(std::size_t i) {
    if (i >= items_.size()) throw std::out_of_range("TParams::Delete");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    Changed();
}

void TParams::Clear() {
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

void TParams::Changed() {
    fTag->Changed();
}

// ---- TTag -------------------------------------------------------------------------------

std::string TTag::GetName() const {
    std::string upper = name_;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

void TTag::SetName(std::string name) {
    if (name == name_) return;
    name_ = std::move(name);
    Changed();
}

std::string TTag::GetText() const {
    std::size_t n = name_.size();
    for (const std::string& p : params_.items_) n += 1 + p.size();
    std::string text;
    text.reserve(n);
    // The rebuilt text joins parts with single spaces, so a rewritten tag loses its original
    // spacing.
    text += name_;
    for (const std::string& p : params_.items_) {
        text += ' ';
        text += p;
    }
    return text;
}

void TTag::SetText(std::string_view text) {
    std::vector<std::string>& items = params_.items_;
    // Items are filled directly rather than through TParams, so the whole split notifies only
    // once, at the end.
    items.clear();
    std::size_t space = text.find(' ');
    // A text that starts with a space gets an empty name; a text without a space is all name.
    name_ = std::string(text.substr(0, space));
    if (space != std::string_view::npos) {
        std::string_view rest = text.substr(space + 1);
        bool in_double = false;
        bool in_single = false;
        std::size_t start = 0;
        auto cut = [&](std::size_t end) {  // the piece [start, end)
            std::string_view piece = Trim(rest.substr(start, end - start));
            if (!piece.empty()) items.emplace_back(piece);
            start = end;
        };
        // For a href="x y" id=1 the rest splits into href="x y" (cut after its closing quote, with
        // the space inside kept) and id=1; the space after the quote gives an empty piece, which
        // is dropped. An unclosed quote keeps everything after it in the last piece.
        for (std::size_t i = 0; i < rest.size(); ++i) {
            char c = rest[i];
            if (c == '"' && !in_single) {
                in_double = !in_double;
                if (!in_double) cut(i + 1);
            } else if (c == '\'' && !in_double) {
                in_single = !in_single;
                if (!in_single) cut(i + 1);
            } else if (c == ' ' && !in_double && !in_single) {
                cut(i);
                start = i + 1;
            }
        }
        cut(rest.size());
    }
    Changed();
}

void TTag::Changed() {
    if (on_change_) on_change_();
}

// ---- TVelmHtmlParser --------------------------------------------------------------------

TVelmHtmlParser::TVelmHtmlParser() = default;

std::size_t TVelmHtmlParser::FindRemembered(char c, std::size_t from, Memo& memo) const {
    // The memo holds that no c lies in [memo.from, memo.at) and that c is at memo.at (npos: none
    // at or after memo.from), so any from inside that range has the same answer. In "<a<b<c>" the
    // three searches for '>' cost one scan.
    if (memo.from != GapBuffer::npos && memo.from <= from &&
        (memo.at == GapBuffer::npos || from <= memo.at))
        return memo.at;
    memo.from = from;
    memo.at = text_.Find(c, from);
    return memo.at;
}

void TVelmHtmlParser::Edit(std::size_t pos, std::size_t len, std::string_view s) {
    text_.Replace(pos, len, s);
    // Any edit moves indexes, so both memos are dropped.
    gt_memo_ = Memo();
    space_memo_ = Memo();
}

void TVelmHtmlParser::SetText(std::string text) {
    text_.Assign(std::move(text));
    // Assign bypasses Edit, so the memos are reset here too.
    gt_memo_ = Memo();
    space_memo_ = Memo();
    GotoBeginning();
}

void TVelmHtmlParser::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open file " + fileName);
    std::ostringstream data;
    data << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read file " + fileName);
    SetText(std::move(data).str());
}

void TVelmHtmlParser::SaveToFile(const std::string& fileName) const {
    std::string text = GetText();
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t i = 0;
    // "a\rb\r\nc" is written as "a\r\nb\r\nc\r\n". A text that ends in a line break gets no extra
    // empty line, and an empty text writes an empty file.
    while (i < text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = text.size();
        out.append(text, i, end - i);
        out += "\r\n";
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        i = end + 1;
    }
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("cannot create file " + fileName);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Closing flushes, so a write failure shows in the stream state only after close.
    file.close();
    if (!file) throw std::runtime_error("cannot write file " + fileName);
}

void TVelmHtmlParser::ClearTag() {
    // Detaching the handler keeps later changes to the stale tag_ from writing into the text.
    tag_.SetOnChange(nullptr);
    tag_split_ = false;
    tag_start_ = 0;
    tag_length_ = 0;
}

void TVelmHtmlParser::GotoBeginning() {
    pos_ = 0;
    ClearTag();
    between_.clear();
    between_start_ = 0;
}

void TVelmHtmlParser::GotoEnd() {
    pos_ = text_.size();
    ClearTag();
}

void TVelmHtmlParser::CheckPos() {
    std::size_t n = text_.size();
    // Positions are 1-based, so the 0 left by GotoBeginning becomes 1. The empty text was handled
    // before this call in FindTag, so n is at least 1.
    if (pos_ < 1) pos_ = 1;
    if (pos_ > n) pos_ = n;
}

bool TVelmHtmlParser::FindTag(bool forward) {
    if (text_.empty()) {
        ClearTag();
        return false;
    }
    // With a tag current, pos_ sits on its '<', and stepping by one keeps the walk from finding
    // the same tag again.
    if (tag_start_) {
        if (forward)
            ++pos_;
        else if (pos_ > 0)
            --pos_;
    }
    CheckPos();
    constexpr std::size_t npos = GapBuffer::npos;
    std::size_t p = pos_ - 1;  // 0-based
    std::size_t lt = npos;
    std::size_t gt = npos;
    if (forward) {
        lt = text_.Find('<', p);
        if (lt != npos) gt = FindRemembered('>', lt, gt_memo_);
        // A '<' with no '>' after it counts as no further tag.
        if (lt != npos && gt != npos) {
            // p may still lie inside the previous tag, so the between-text starts behind the last
            // '>' before this '<'. In "ab<i>cd<b>" after "<i>", p is 3, lt is 7 and gt is 9; the
            // '>' at 4 gives the between-text "cd", starting at 1-based 6.
            std::size_t prev_gt = text_.Find('>', p, lt);
            std::size_t from = prev_gt != npos ? prev_gt + 1 : p;
            between_start_ = from + 1;
            between_ = text_.Substr(from, lt - from);
        } else {
            // The rest of the text, from behind the current tag when there is one.
            std::size_t prev_gt = text_.Find('>', p, lt);
            std::size_t from = prev_gt != npos ? prev_gt + 1 : p;
            between_start_ = from + 1;
            between_ = text_.Substr(from, npos);
            pos_ = text_.size();
            ClearTag();
            return false;
        }
    } else {
        // Walking back, the between-text is what lies after the found tag's '>', up to and
        // including p.
        gt = text_.RFind('>', p);
        if (gt != npos) lt = text_.RFind('<', gt);
        if (lt != npos && gt != npos) {
            between_start_ = gt + 2;
            between_ = text_.Substr(gt + 1, p - gt);
        } else {
            pos_ = 1;
            ClearTag();
            return false;
        }
    }
    pos_ = lt + 1;
    tag_start_ = lt + 1;
    tag_length_ = gt - lt + 1;
    tag_.SetOnChange(nullptr);
    tag_split_ = false;
    return true;
}

TTag* TVelmHtmlParser::GetTag() {
    if (!tag_start_) return nullptr;
    if (!tag_split_) {
        // The handler is attached only after the split, because SetText notifies and would
        // otherwise write the same text back at once.
        tag_.SetOnChange(nullptr);
        // tag_start_ read as a 0-based index is the byte after '<'; the length minus 2 leaves out
        // both brackets.
        tag_.SetText(text_.Substr(tag_start_, tag_length_ - 2));
        tag_.SetOnChange([this] { TagChanged(); });
        tag_split_ = true;
    }
    return &tag_;
}

bool TVelmHtmlParser::TagNameIs(std::string_view name) const {
    if (!tag_start_) return false;
    auto same = [](char a, char b) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        return up(a) == up(b);
    };
    if (tag_split_) {
        // Once the tag is split, its own name is compared, so a SetName made since then is seen.
        const std::string& own = tag_.RawName();
        return own.size() == name.size() && std::equal(own.begin(), own.end(), name.begin(), same);
    }
    std::size_t begin = tag_start_;  // 0-based index of the character after '<'
    std::size_t gt = tag_start_ - 1 + tag_length_ - 1;
    // The name ends at the first space or at the closing '>', whichever comes first; gt is that
    // '>' as a 0-based index, and it also caps a space found beyond the tag or an npos result.
    std::size_t end = std::min(FindRemembered(' ', begin, space_memo_), gt);
    if (end - begin != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (!same(text_.at(begin + i), name[i])) return false;
    return true;
}

void TVelmHtmlParser::ShiftAfter(std::size_t at, std::ptrdiff_t delta) {
    auto shift = [&](std::size_t& p) {
        if (p != 0 && p >= at) p = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + delta);
    };
    shift(between_start_);
    shift(tag_start_);
}

void TVelmHtmlParser::TagChanged() {
    if (!tag_start_ || !tag_split_) return;
    std::string text = tag_.GetText();
    // Only the text between the brackets is replaced: "a  href=x" (9 bytes) becomes "a href=x"
    // (8), so delta is -1.
    std::size_t old_inner = tag_length_ - 2;
    Edit(tag_start_, old_inner, text);  // 0-based index of the character after '<'
    auto delta = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(old_inner);
    tag_length_ = text.size() + 2;
    // pos_ sits on the '<', before the edited range, so the only thing that moves is a
    // between-text that follows the tag, as after a backward step.
    if (between_start_ > tag_start_)
        between_start_ =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(between_start_) + delta);
}

void TVelmHtmlParser::RemoveTag() {
    if (!tag_start_) return;
    Edit(tag_start_ - 1, tag_length_, {});
    // pos_ now names the byte that followed the tag; with no tag current, the next NextTag
    // searches from exactly there.
    pos_ = tag_start_;
    ClearTag();
    between_.clear();
    between_start_ = 0;
}

bool TVelmHtmlParser::InsertTag(const std::string& tagText) {
    std::size_t pos = pos_;
    InsertText("<" + tagText + ">");
    pos_ = pos;  // the walk goes on from the inserted tag
    return NextTag();
}

void TVelmHtmlParser::InsertText(const std::string& text) {
    if (text.empty()) return;
    std::size_t at = pos_ < 1 ? 1 : std::min(pos_, text_.size() + 1);
    Edit(at - 1, 0, text);
    // Positions at or after at, a current tag included, move with the inserted text.
    ShiftAfter(at, static_cast<std::ptrdiff_t>(text.size()));
    pos_ = at + text.size();
}

void TVelmHtmlParser::SetTextBetween(const std::string& text) {
    if (!between_start_ || text == between_) return;
    std::size_t old_len = between_.size();
    // The recorded between_ length stands for the characters in the text, so it must still match
    // them. Later positions then move by the size difference: "cd" at 6 with a tag at 8, replaced
    // by "XYZ", moves the tag and the position to 9.
    Edit(between_start_ - 1, old_len, text);
    auto delta = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(old_len);
    std::size_t after = between_start_ + old_len;  // first index behind the old between-text
    if (tag_start_ >= after)
        tag_start_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(tag_start_) + delta);
    if (pos_ >= after) pos_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos_) + delta);
    between_ = text;
}

}  // namespace pgh
