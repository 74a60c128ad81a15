#pragma once
// What a drop on the capture assistant's window hands to the import-article dialog: the page's
// HTML (Src), address (Url) and title, read from the drop's "HTML Format" (the clipboard HTML
// description) and "CF_TEXT" (text in the system code page) data.

#include <optional>
#include <string>
#include <string_view>

namespace pgh::assistant {

struct TDroppedPage {
    std::u16string Src;
    std::u16string Url;
    std::u16string Title;
    bool operator==(const TDroppedPage&) const = default;
};

// Decodes the dropped HTML's UTF-8 bytes through the last one: bytes below 0xC0 stand for
// themselves, 0xC0-0xDF start two-byte and 0xE0-0xEF three-byte sequences, and 0xF0-0xF7 start
// four-byte sequences, which become a surrogate pair. A sequence cut off by the end of the text
// ends the decoding.
std::u16string DecodeDroppedHtml(std::string_view Bytes);

// The page of a drop; none when the drop offers neither format. With text, Title is its first
// line, trimmed. Without HTML, Src is the text between "<pre>" and "</pre>" and Url is empty.
// With HTML, line 8 of the description (its source address) gives Url after its first ":"
// ("localhost://" for any address containing "http://localhost"), and the lines after the ninth,
// joined with CR LF, give Src.
std::optional<TDroppedPage> ReadDroppedPage(const std::optional<std::string>& HtmlFormat,
                                            const std::optional<std::string>& Text);

}  // namespace pgh::assistant
