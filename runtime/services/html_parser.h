#pragma once
// A forgiving walker over HTML text: it finds tags by their angle brackets only (no
// tokenizer, no entity or comment handling), so that it works on whatever a capture brings
// in, and it lets the caller rewrite the tag under the cursor in place.
//
// Text is bytes in the system code page; only ASCII bytes ('<', '>', quotes, space) carry
// meaning, so multi-byte characters pass through untouched.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/services/gap_buffer.h"

namespace pgh {

// A parameterless notification.
using TSimpleEvent = std::function<void()>;

class TTag;

// The attributes of a tag, each exactly as written (quotes included). Every change of an item
// calls its tag's Changed, which is how a rewrite of one attribute reaches the document.
class TParams {
  public:
    explicit TParams(TTag* tag) : fTag(tag) {}
    virtual ~TParams() = default;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    std::size_t Count() const { return items_.size(); }
    const std::string& operator[](std::size_t i) const { return items_.at(i); }
    const std::vector<std::string>& Items() const { return items_; }

    void Put(std::size_t i, std::string text);
    void Add(std::string text);
    void Insert(std::size_t i, std::string text);
    void Delete(std::size_t i);
    void Clear();

  protected:
    virtual void Changed();

  private:
    friend class TTag;

    TTag* fTag;  // owner; never null
    std::vector<std::string> items_;
};

// The tag under the walker's cursor: its name as written and its attributes.
class TTag {
  public:
    TTag() : params_(this) {}
    TTag(const TTag&) = delete;
    TTag& operator=(const TTag&) = delete;

    // The name upper-cased (ASCII letters only): "IMG", "/A", "!--".
    std::string GetName() const;
    const std::string& RawName() const { return name_; }
    // Notifies only when the name differs (case-sensitive).
    void SetName(std::string name);

    TParams& Params() { return params_; }
    const TParams& Params() const { return params_; }

    // The name, then one space and the attribute for each attribute.
    std::string GetText() const;
    // Splits a tag text (what lies between '<' and '>'): the name ends at the first space; the
    // rest is cut at spaces outside quotes, and an attribute also ends right after the quote
    // that closes a quoted part. Pieces are trimmed, empty ones dropped. Only the space
    // separates: tabs and line breaks stay inside a piece. Notifies once.
    void SetText(std::string_view text);

    const TSimpleEvent& OnChange() const { return on_change_; }
    void SetOnChange(TSimpleEvent event) { on_change_ = std::move(event); }
    void Changed();

  private:
    std::string name_;
    TParams params_;
    TSimpleEvent on_change_;
};

// Walker over one HTML text. Positions are 1-based character indexes into the text. Owns its
// current tag. Single-threaded.
//
// Every "<" starts a tag that runs to the next ">", so tags may overlap ("a<b" inside a script
// string begins one). Walking costs the length of the text; splitting a tag (GetTag) costs the
// tag's length, so only a text in which many tags that are split overlap one long stretch
// costs more than its length.
class TVelmHtmlParser {
  public:
    TVelmHtmlParser();
    TVelmHtmlParser(const TVelmHtmlParser&) = delete;
    TVelmHtmlParser& operator=(const TVelmHtmlParser&) = delete;

    // Loads a text and goes to the beginning.
    void SetText(std::string text);
    std::string GetText() const { return text_.Str(); }
    std::size_t Length() const { return text_.size(); }

    // Throw std::runtime_error when the file cannot be read or written. Saving goes line by
    // line, so every line break (CR, LF or CR LF) is written as CR LF and the last line ends
    // with one.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    void GotoBeginning();  // position 0, no current tag, no between-text
    void GotoEnd();        // position at the last character, no current tag
    bool NextTag() { return FindTag(true); }
    bool PrevTag() { return FindTag(false); }

    // The current tag, or nullptr when none is current. The tag's text is split into name and
    // attributes here, on first use after a walk step.
    TTag* GetTag();
    // Whether the current tag's name equals name without regard to ASCII letter case. Does not
    // split the tag, so a walk that looks at most tags only by name stays cheap.
    bool TagNameIs(std::string_view name) const;

    std::size_t Position() const { return pos_; }
    std::size_t TagStart() const { return tag_start_; }    // index of '<', 0 when none
    std::size_t TagLength() const { return tag_length_; }  // '<' to '>' inclusive
    const std::string& GetTextBetween() const { return between_; }
    std::size_t TextBetweenStart() const { return between_start_; }  // 0 when none

    // Deletes the current tag's characters; afterwards no tag and no between-text is current.
    void RemoveTag();
    // Inserts "<" + tagText + ">" at the position and walks on from there to the next tag
    // (the inserted one, unless a tag was current: the walk then first steps past its "<").
    bool InsertTag(const std::string& tagText);
    // Inserts text at the position and moves the position behind it.
    void InsertText(const std::string& text);
    // Replaces the recorded between-text (nothing when there is none or it is equal). The
    // recorded between-text becomes the new one, so a second replacement measures it right.
    void SetTextBetween(const std::string& text);
    // Writes the current tag's text back into the document (the tag's change notification).
    void TagChanged();

  private:
    // First c at or after `from`, remembered: a walk over text where every "<" starts a tag
    // that runs to one far ">" asks the same question for each "<" and gets the answer at once.
    struct Memo {
        std::size_t from = GapBuffer::npos;  // no c in [from, at); unset when npos
        std::size_t at = 0;
    };
    std::size_t FindRemembered(char c, std::size_t from, Memo& memo) const;
    // Every change of the text goes through here (it forgets what the searches remembered).
    void Edit(std::size_t pos, std::size_t len, std::string_view s);

    bool FindTag(bool forward);
    void CheckPos();
    void ClearTag();
    // Keeps the recorded positions on the same characters after `delta` characters were
    // inserted (or removed, when negative) at 1-based index `at`.
    void ShiftAfter(std::size_t at, std::ptrdiff_t delta);

    GapBuffer text_;
    TTag tag_;
    std::string between_;
    std::size_t between_start_ = 0;
    std::size_t pos_ = 0;
    std::size_t tag_start_ = 0;
    std::size_t tag_length_ = 0;
    bool tag_split_ = false;  // tag_ holds the current tag's text
    mutable Memo gt_memo_;
    mutable Memo space_memo_;
};

}  // namespace pgh
